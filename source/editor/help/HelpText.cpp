/*
 * Holds the wording of the help page and returns it as an ordered list of sections, each with a
 * title, rows of key and description, and a body. The platform's command key, the note names, the
 * version and the build time are filled in while the list is built; the caller passes in the last
 * two. HelpPanelContent wraps, measures and draws the result, so no line breaks for width belong
 * here.
 */
#include "HelpText.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace zarnquill
{
namespace
{
// Modifier keys as the platform names them.
#if JUCE_MAC
const juce::String command = "Cmd";
#else
// This string and the one below are constructed when the binary loads, so sections must not run
// from another file's static initialiser, where they could still be unbuilt.
const juce::String command = "Ctrl";
#endif
// The pad menu's item, with its ellipsis character.
const juce::String locate = juce::String::fromUTF8 ("Locate\xe2\x80\xa6");

juce::String noteName (int note)
{
    // Sharps, with the octave number, counted so that note 60 is C3; note 36 is then C1 and note
    // 43 is G1.
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}
} // namespace

juce::String HelpText::buildTime()
{
    // The compiler fills in both macros when it compiles this source, in the form "Mmm dd yyyy
    // hh:mm:ss", with a day below 10 padded by a space.
    return juce::String (__DATE__) + " " + juce::String (__TIME__);
}

// Builds a new list at each call. Apart from the MIDI notes, the numbers in the wording are typed
// in by hand and not read from the code they describe, so a change there has to be repeated here.
// Sections appear on the page in the order they are pushed, and rows in the order they are
// written.
std::vector<HelpSection> HelpText::sections (const juce::String& version, const juce::String& built)
{
    std::vector<HelpSection> s;

    // The empty braces are the rows, so the body follows the heading directly. Adjacent literals
    // join into one string and each newline character starts a new line, so the numbered steps are
    // plain text.
    s.push_back ({ "Quick Start", {},
        "1. Load samples: drop audio files (WAV, AIFF, FLAC, Ogg Vorbis or MP3) onto pads, or choose \"Load Sample...\" from a pad's right-click menu.\n"
        "2. Start the host's transport. Zarnquill follows the host's timeline and loops every loaded pad in time.\n"
        "3. Click pads to select them as targets of the next modifier. With no pad selected, 1 to 3 pads are drawn at random.\n"
        "4. Watch the next-modifier display: the title fills up as the next modifier comes closer; when it fires, the pads it hits flash and the next one is drawn.\n"
        "5. Use the Probability tab to tune how likely each modifier is." });

    // No newline here, so the pieces form one paragraph; the space that ends a piece keeps the
    // words on both sides apart.
    s.push_back ({ "Buffer Size", {},
        "Modifiers take effect on the exact sample of their musical moment, whatever the host's buffer size, so any buffer keeps them "
        "tight to the beat. Time-stretching and pitch-shifting share the work with render threads; if your machine struggles with many "
        "stretched pads, raise the buffer one step at a time in the host's audio settings." });

    // A key has 212 - 2 * 6 = 200 pixels in its box, which is one line high and does not grow, so
    // keys have to be short; a description may wrap. The joined keys read "Ctrl + Click" or, on a
    // Mac, "Cmd + Click".
    s.push_back ({ "Pad Interactions",
        {
            { "Click", "Toggle the pad's selection as a target of the next modifier" },
            { "Right-click", "Context menu: " + locate + " (a missing sample), Load Sample..., Remove Sample, MIDI Learn, Clear MIDI Note" },
            { "Drag & drop files", "Load audio files into this pad and the ones after it; files that are not audio are skipped" },
            { "Shift + Click", "MIDI learn for this pad: play a note to assign it; Shift + Click again cancels" },
            { command + " + Click", "Clear the pad's MIDI note" },
            { "Alt + Click", "Clear the pad's MIDI note (the same)" },
            { "Shift + " + command + " + Click", "Remove the loaded sample from this pad" },
        },
        "A loaded pad's menu also says how long its loop is and where that was found (the file's tempo, a tempo in its name, or its duration). "
        "\"Fit to\" chooses its length from half a bar to 32 bars, \"Own speed (no fit)\" plays it as it was recorded, and a fitted loop follows the song's tempo "
        "by \"Fit by: Stretch\" (its pitch kept) or \"Fit by: Tape\" (faster is higher). The badge in the pad's corner shows its length, or \"own\".\n"
        "The Modifiers switch takes the same shortcuts and right-click menu for its MIDI note." });

    // The closing empty braces are the body. An empty body adds no box and no gap of its own, so
    // the section ends with its rows.
    s.push_back ({ "Session Tab Controls",
        {
            { "Modifiers switch", "Turn the modifier scheduler on or off. Learnable: right-click or Shift + Click, then play a note" },
            { "Master Volume knob", "Raise or lower the whole output, -12 dB to +12 dB, the mix and every pad's bus alike" },
            { "Preset slots A-H", "Click a filled slot to recall it, an empty slot to save into it; overwrite and clear are in the right-click menu" },
        },
        {} });

    s.push_back ({ "Modifier Presets",
        {
            { "Click (empty slot)", "Save every pad's modifier state into this slot" },
            { "Click (filled slot)", "Recall it: at once while nothing plays, else at the next modifier or musical cue" },
            { "Right-click", "Menu: Save (overwrite), Recall, Clear, MIDI Learn, Clear MIDI Note" },
            { "Shift + Click", "MIDI learn for this slot; Shift + Click again cancels" },
            { command + " + Click", "Clear the slot's MIDI note" },
        },
        "A preset holds every pad's transforms (speed, stretch, pitch, slicing, ping-pong) and effects (reverb, delay, filters, tremolo, chorus, auto-pan, volume ramp, granular) across all 8 pads.\n"
        "There are eight slots, A to H. A recall asked for while the music plays waits for the next modifier, or for the next musical cue when modifiers are off, and replaces that modifier.\n"
        "Presets do not store the parts setting, the pads' files, the probability weights or the timing. They are saved with the host project." });

    // Rows are pairs of strings with no link to the controls they name, so a renamed control needs
    // its key changed here too.
    s.push_back ({ "Settings Tab",
        {
            { "Theme", "Choose the look of the window" },
            { "Parts", "Split each pad into 1 to 4 equal parts (part 1 to part 4); while the host plays, a change waits for the next modifier or cue" },
            { "Cadence Mode", "Fixed: a modifier every n bars; Variable: a random number of bars in a range; Timed: a random time in seconds" },
            { "Bars / Modifier", "Bars between modifiers in Fixed mode, 1 to 32" },
            { "Quantize", "Snap the next modifier to a grid of the bar" },
            { "Fit new loops", "Loops loaded from now on follow the song's tempo; off, they keep their own speed" },
            { "Animation", "Background animation, its speed and mode (Static, Slow Cycle, Reactive)" },
        },
        {} });

    // The sentence on the wheel states what WindowSlider::mouseWheelMove does, and the one on
    // "Undo" what WindowUndo records, so a change to either belongs here too. Neighbouring
    // literals join before + applies, which lets command stand in the middle of a sentence.
    s.push_back ({ "Probability Tab", {},
        "Each modifier type has a weight from 0 to 100 %. 0 % never draws the type; the others are drawn in proportion, so 100 % is twice as likely as 50 %. "
        "Each pad has a target probability in the same way.\n"
        "The weights are host automation parameters. To drive one with a MIDI controller, right-click its slider, choose \"MIDI CC Learn\" and move the control; "
        "\"LEARN\" shows until it is assigned.\n"
        "The mouse wheel scrolls the page. It moves a slider only with Shift, " + command + " or Alt held, or while the slider is held down (one step a notch). "
        "\"Undo\" takes back the last change made with any slider of the window, a preset loaded or a reset, one at a time (also " + command + " + Z; "
        + command + " + Shift + Z redoes)." });

    s.push_back ({ "Probability Presets",
        {
            { "Preset menu", "Choose a saved preset to load it" },
            { "Save", "Overwrite the chosen preset with the current weights (with no preset chosen, Save As)" },
            { "Save As", "Save under a new name; asks before overwriting a preset of the same name" },
            { "Delete", "Delete the chosen preset, after asking" },
        },
        "Probability presets keep every modifier weight and pad probability under a name, in your user folder, shared by every project and host." });

    // Pads count from 0 in the loop and from 1 in the text: pad 0 gives "Note 36 (C1)" with
    // "Toggle pad 1", pad 7 gives "Note 43 (G1)" with "Toggle pad 8". The numbers come from the
    // loop alone, so a note learned for a pad does not change this table.
    std::vector<std::pair<juce::String, juce::String>> notes;
    for (int pad = 0; pad < 8; ++pad)
        notes.push_back ({ "Note " + juce::String (36 + pad) + " (" + noteName (36 + pad) + ")", "Toggle pad " + juce::String (pad + 1) });
    s.push_back ({ "MIDI Control", notes,
        "Each pad's note can be learned again with Shift + Click. Note-offs are ignored; a note-on of any velocity above 0 counts.\n"
        "Notes act whether or not this window is open. The Modifiers switch and each preset slot can have a note of their own, learned from their menus or with Shift + Click." });

    // A new type needs only a new pair here, since the page measures each description and makes
    // its row at least 22 pixels high. Stripes go by position, so inserting a pair shifts them for
    // the rows below it.
    s.push_back ({ "Modifier Types",
        {
            { "Reverse", "Flip the playback direction" },
            { "Speed", "Play at 0.25x, 0.5x, 1x or 2x, tape-style: the pitch follows the speed" },
            { "Stretch", "Time-stretch to 0.25x, 0.5x or 2x, keeping the pitch" },
            { "Pitch Up Octave", "Raise the pitch one octave, keeping the length" },
            { "Pitch Down Octave", "Lower the pitch one octave, keeping the length" },
            { "Beat Slice", "Cut the loop into 4 to 64 equal slices and play them in random order" },
            { "Arp Slice", "Play a short sequence of slices over and over" },
            { "Slice Repeater", "Repeat one slice 4 to 32 times" },
            { "Ping Pong", "Turn around at every drawn note division" },
            { "Delay", "Echoes at a drawn division, mix and feedback" },
            { "Delay Dub Burst", "A dub-style echo that rises and falls away" },
            { "Reverb", "Reverb at a drawn mix, faded in" },
            { "Low-Pass Filter", "Sweep a low-pass filter down to 4 kHz over a bar" },
            { "High-Pass Filter", "Sweep a high-pass filter up to 120 Hz over a bar" },
            { "Volume Ramp Down", "Fade to silence over 1 to 4 bars, hold, then come back" },
            { "Tremolo", "Eighth-note tremolo growing to 50 % depth" },
            { "Chorus", "Chorus at a drawn depth, rate and mix" },
            { "Auto-Pan", "Stereo panning in time with the bars" },
            { "S&H Low-Pass", "A low-pass filter whose cutoff jumps in time" },
            { "S&H High-Pass", "A high-pass filter whose cutoff jumps in time" },
            { "Granular", "A cloud of grains from the pad's own sound" },
            { "Granular Burst", "A grain cloud that comes and goes over bars" },
            { "Master High-Pass", "A high-pass filter on the whole mix for 2 to 16 bars" },
            { "Master Low-Pass", "A low-pass filter on the whole mix for 2 to 16 bars" },
            { "Switch Part", "Move every pad to another part" },
            { "Quarter-Note Burst", "A modifier on every quarter note for 1 to 4 bars" },
            { "Swap Stack", "Exchange the whole modifier state between pads" },
            { "Reset", "Return the targeted pads to normal" },
        },
        {} });

    // Pad n is on outputs 2n + 1 and 2n + 2, after the Mix on 1 and 2: pad 1 is on 3/4, and pad 8
    // on 16 + 1 and 16 + 2, that is 17/18.
    s.push_back ({ "Multi-Output Routing", {},
        "Zarnquill has a stereo Mix bus and eight stereo pad buses. Mix is on outputs 1/2, pad 1 on 3/4, pad 2 on 5/6 and so on up to pad 8 on 17/18. "
        "Every pad is always in the Mix as well as on its own bus, whether or not the host uses the pad buses." });

    // The dashes are part of the text; the page draws no bullets. A piece that ends without a
    // newline carries on the same item, and locate is joined in so that the label matches the one
    // in the pad section.
    s.push_back ({ "Tips & Known Issues", {},
        "- Scheduling and MIDI run with the window closed; the window only shows and edits them.\n"
        "- Octave shifts at the extremes can sound grainy.\n"
        "- Loading samples never blocks the audio thread.\n"
        "- A session whose samples moved looks for them next to the session, in your sample folders and by name; what it finds is relinked. "
        "A pad still missing shows \"[missing]\" and plays silence: choose \""
            + locate + "\" from its right-click menu, and the other missing samples in that folder can be relinked too.\n"
        "- The master volume makes up for the headroom each pad keeps." });

    // Both values go in as given; the page passes the version with a "v" in front. An empty value
    // would still draw its row and key, at the minimum height.
    s.push_back ({ "About & License",
        {
            { "Version", version },
            { "Built", built },
            { "License", "GNU GPL v3 or later" },
        },
        "Zarnquill is free software: you can redistribute it and/or modify it under the terms of the GNU General Public License as published by "
        "the Free Software Foundation, either version 3 of the License, or (at your option) any later version.\n"
        "It is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without even the implied warranty of MERCHANTABILITY "
        "or FITNESS FOR A PARTICULAR PURPOSE. See the GNU General Public License for more details: https://www.gnu.org/licenses/\n"
        "Built with JUCE (GPL v3) and SoundTouch (LGPL v2.1)." });
    return s;
}
} // namespace zarnquill
