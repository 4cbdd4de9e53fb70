#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zarnquill::editortest
{
// A desktop window without a display, around a component. Everything above the
// window system is JUCE's own: a repaint travels up the components to the window,
// isShowing() asks the window whether it is minimised. The window keeps the areas
// it is asked to repaint, as a window's repaint manager does, and paints them into
// its image when told to, clipped to those areas, counting the pixels painted.
// Restored or shown again, it asks for a repaint of everything, as the display
// server's exposure of a window does.
class HeadlessWindow : public juce::Component
{
public:
    explicit HeadlessWindow (juce::Component& content)
    {
        setSize (content.getWidth(), content.getHeight());
        addAndMakeVisible (content);
        setVisible (true);
        addToDesktop (0);
        image = juce::Image (juce::Image::RGB, getWidth(), getHeight(), true, juce::SoftwareImageType());
    }

    ~HeadlessWindow() override { removeFromDesktop(); }

    void setMinimised (bool minimised)
    {
        if (auto* p = getPeer())
            p->setMinimised (minimised);
    }

    // Paints what was asked for since the last call, as a window does at its next
    // frame; returns the number of pixels painted.
    juce::int64 paintPending()
    {
        auto* p = dynamic_cast<Peer*> (getPeer());
        if (p == nullptr || p->pending.isEmpty())
            return 0;
        auto region = std::exchange (p->pending, {});
        region.clipTo (getLocalBounds());
        juce::int64 pixels = 0;
        for (const auto& r : region)
            pixels += static_cast<juce::int64> (r.getWidth()) * r.getHeight();
        if (!region.isEmpty())
        {
            juce::LowLevelGraphicsSoftwareRenderer context (image, {}, region);
            p->handlePaint (context);
        }
        return pixels;
    }

    // What the window shows now.
    const juce::Image& getImage() const noexcept { return image; }

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new Peer (*this, styleFlags); }

private:
    struct Peer : public juce::ComponentPeer
    {
        Peer (juce::Component& c, int flags) : juce::ComponentPeer (c, flags) {}

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool shouldBeVisible) override
        {
            if (shouldBeVisible && !visible)
                exposeAll();
            visible = shouldBeVisible;
        }
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>& newBounds, bool) override
        {
            bounds = newBounds;
            handleMovedOrResized();
        }
        juce::Rectangle<int> getBounds() const override { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
        using juce::ComponentPeer::globalToLocal;
        using juce::ComponentPeer::localToGlobal;
        void setMinimised (bool shouldBeMinimised) override
        {
            if (minimised && !shouldBeMinimised)
                exposeAll();
            minimised = shouldBeMinimised;
        }
        bool isMinimised() const override { return minimised; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool) override {}
        void toBehind (juce::ComponentPeer*) override {}
        bool isFocused() const override { return false; }
        void grabFocus() override {}
        void repaint (const juce::Rectangle<int>& area) override { pending.add (area); }
        void performAnyPendingRepaintsNow() override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

        void exposeAll() { pending.add (bounds.withZeroOrigin()); }

        juce::Rectangle<int> bounds;
        juce::RectangleList<int> pending;
        bool visible = false;
        bool minimised = false;
    };

    juce::Image image;
};
} // namespace zarnquill::editortest
