#pragma once

#include "LayerImage.h"
#include "WaveformThumbnails.h"
#include "editor/theme/Animator.h"
#include "editor/theme/ThemeEngine.h"
#include "playback/LoopWindow.h"
#include "playback/PadFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace zarnquill
{
// What one pad shows; the Session tab's hub writes it from the engine.
struct PadView
{
    juce::String path; // stored path; empty for an empty pad
    juce::String problem; // why the last load failed; empty when none
    bool loaded = false;
    bool playing = false;
    bool selected = false;
    bool learning = false;
    bool searching = false; // a restored session is looking for the pad's moved sample
    bool missing = false; // the engine found the stored file missing
    int note = -1;
    double durationSamples = 0.0;
    double playheadSamples = 0.0;
    LoopWindow loopWindow;
    bool showLoopWindow = false; // only when the session has more than one part
    PadFit fit; // how the pad plays against the song
    LoopLength foundLength; // the length found in the loaded file
};

// The eight pads as a 2 x 4 grid (pads 5 to 8 on top): waveform, loop window,
// playhead, number, note and length badges, selection, learning, playing and flash
// states, the sample's name underneath. It owns no audio state: clicks, menu
// choices and dropped files become callbacks. Pointed at, a pad says what its clicks
// do and its name says which file it plays, or why it has none.
//
// While the music plays only the playheads move: each pad keeps what does not move
// (body, vignette, border, guides, waveform, loop window) as an image, and a moving
// playhead repaints the narrow strips it leaves and enters, nothing more. A pad
// repaints whole only when its states change or it flashes.
class PadGridComponent : public juce::Component,
                         public juce::FileDragAndDropTarget,
                         public juce::TooltipClient,
                         private juce::Timer,
                         private ThemeListener
{
public:
    static constexpr int numPads = 8;
    static constexpr int maxNameLength = 14;
    static constexpr int timerHz = 15;

    explicit PadGridComponent (WaveformThumbnails::Opener opener);
    ~PadGridComponent() override;

    std::function<void (int pad)> onSelectionToggled;
    std::function<void (int pad)> onMidiLearn;
    std::function<void (int pad)> onClearMidiNote;
    std::function<void (int pad)> onRemoveSample;
    std::function<void (int pad)> onLoadSample;
    std::function<void (int pad)> onLocateSample;
    std::function<void (int pad, const juce::StringArray& paths)> onFilesDropped;
    // A choice in the pad's length and fit items: the fit the pad should have.
    std::function<void (int pad, const PadFit& fit)> onFitChosen;

    // Takes a pad's display values; repaints only what changed (a moved playhead,
    // its old and new strips). A new path starts its waveform summary.
    void setPadView (int pad, const PadView& view);
    const PadView& getPadView (int pad) const { return views[static_cast<size_t> (pad)]; }

    void flashPads (const juce::Array<int>& targets);
    // One 15 Hz animation step (the timer's tick).
    void advanceAnimations();
    // Takes finished waveform summaries; true when one arrived.
    bool collectWaveforms();
    bool hasWaveform (int pad) const { return !peaks[static_cast<size_t> (pad)].isEmpty(); }
    // Whether anyone can see the grid: while not, its timer stands still (no
    // flashes, no waveforms taken in) until it shows again.
    void setOnScreen (bool onScreen);
    bool isOnScreen() const noexcept { return onScreen; }
    WaveformThumbnails& getThumbnails() noexcept { return thumbnails; }

    juce::Rectangle<int> getPadBounds (int pad) const { return bodies[static_cast<size_t> (pad)]; }
    // All a pad draws, outlines and glow included.
    juce::Rectangle<int> getPadArea (int pad) const { return bodies[static_cast<size_t> (pad)].expanded (6); }
    // What the pad's playhead covers where it is now; empty without one.
    juce::Rectangle<int> getPlayheadStrip (int pad) const;
    // Where the grid paints every pixel opaquely whenever it paints (the pads'
    // insides), so that nothing behind it need be drawn there.
    juce::RectangleList<int> getOpaqueArea() const;
    // How many times the pad's still layer (body to loop window) was drawn.
    int getStillLayerRenderCount (int pad) const { return stills[static_cast<size_t> (pad)].getRenderCount(); }
    juce::Label& getNameLabel (int pad) { return *nameLabels[static_cast<size_t> (pad)]; }
    int getPadAt (juce::Point<int> point) const;
    // A pad waiting for its MIDI note shows the wait cursor until the note comes or
    // learning is cancelled.
    juce::MouseCursor getMouseCursor() override;
    juce::MouseCursor cursorAt (juce::Point<int> point) const;
    int getFlashFrames (int pad) const { return flashFrames[static_cast<size_t> (pad)]; }
    // The small badge in the pad's lower right corner: its length when fitted, "own"
    // at its own speed, nothing on an empty pad; and where it is drawn.
    juce::String getLengthBadgeText (int pad) const;
    juce::Rectangle<float> getLengthBadgeBounds (int pad) const;
    int getDragHoverPad() const noexcept { return dragHoverPad; }
    int getDragFileCount() const noexcept { return dragFileCount; }
    bool isDragActive() const noexcept { return dragActive; }

    // The label text for a stored path: the file's name cut at maxNameLength
    // characters, "[missing]" for a path marked missing. Only the text: the engine
    // says whether the file is there (PadView::missing).
    static juce::String labelTextFor (const juce::String& path);
    static bool isAudioPath (const juce::String& path);
    static int countAudioFiles (const juce::StringArray& paths);
    // The pad's context menu; item ids as in MenuItem, and PadFitMenu's for the
    // length and fit of a pad with a sample loaded.
    juce::PopupMenu buildContextMenu (int pad) const;
    void handleMenuResult (int pad, int result);
    enum MenuItem
    {
        loadSampleItem = 1,
        removeSampleItem,
        midiLearnItem,
        clearNoteItem,
        locateItem
    };

    // What the pointer at a point of the grid is told; the name labels have their own.
    juce::String tooltipAt (juce::Point<int> point) const;
    juce::String getTooltip() override { return tooltipAt (getMouseXYRelative()); }

    void resized() override;
    void paint (juce::Graphics& g) override;
    // Also hears the name labels: a right-click on a pad's name opens its menu.
    void mouseDown (const juce::MouseEvent& e) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void timerCallback() override;
    // Labels keep a colour and a font: a new theme (or the pixel font) sets them again.
    void themeChanged() override;
    void updateLabel (int pad);
    void repaintPad (int pad);
    float playheadX (int pad) const;
    void endFlashes();
    void paintPad (juce::Graphics& g, int pad);
    void paintStill (juce::Graphics& g, int pad);
    void paintPlayhead (juce::Graphics& g, int pad);
    void paintWaveform (juce::Graphics& g, int pad, juce::Rectangle<float> inner);
    void paintLengthBadge (juce::Graphics& g, int pad);
    void paintDropHighlight (juce::Graphics& g);
    void showContextMenu (int pad);

    std::array<PadView, numPads> views;
    std::array<std::unique_ptr<juce::Label>, numPads> nameLabels;
    std::array<juce::Rectangle<int>, numPads> bodies;
    std::array<int, numPads> flashFrames {};
    std::array<float, numPads> flashGlow {};
    std::array<Animator, numPads> flashAnimators;
    WaveformThumbnails thumbnails;
    std::array<WaveformPeaks, numPads> peaks;
    std::array<LayerImage, numPads> stills;
    bool onScreen = true;
    bool dragActive = false;
    int dragHoverPad = -1;
    int dragFileCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadGridComponent)
};

// The name of the key held with a click for shortcuts: Cmd on macOS, Ctrl elsewhere.
juce::String shortcutKeyName();
} // namespace zarnquill
