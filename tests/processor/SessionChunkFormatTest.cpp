// The session chunk's format: sessions saved by earlier versions keep restoring, and
// every saved setting follows its one declaration (key, default, range).
#include "EngineHarness.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace session_chunk_format_test
{

using namespace zarnquill;

namespace
{
juce::File fixture (const char* name)
{
    return juce::File (ZARNQUILL_TEST_FIXTURES).getChildFile (name);
}

float weightParameter (TavriloAudioProcessor& processor, int type)
{
    return processor.parameters.getParameter ("prob_" + juce::String (type))->getValue();
}
} // namespace

TEST (SessionChunkFormat, SessionsOfEveryEarlierFormatRestore)
{
    // Written by the first version: pads, weights, pad probabilities, tempo, parts,
    // MIDI notes; no preset bank, no appearance and none of the settings added later.
    {
        TavriloAudioProcessor processor (0);
        restoreState (processor, fixture ("session-first-format.json").loadFileAsString());
        const auto& s = processor.getSettings();
        EXPECT_EQ (s.getPadPath (0), "/home/musician/kit/1-drums.wav");
        EXPECT_EQ (s.getPadPath (7), "/home/musician/kit/8-drone.wav");
        EXPECT_FLOAT_EQ (weightParameter (processor, 0), 0.25f);
        EXPECT_FLOAT_EQ (weightParameter (processor, 5), 0.5f);
        EXPECT_FLOAT_EQ (weightParameter (processor, 28), 0.0f);
        EXPECT_FLOAT_EQ (s.padProbabilities[2].get(), 0.125f);
        EXPECT_FLOAT_EQ (s.padProbabilities[3].get(), 0.75f);
        EXPECT_EQ (s.bpm.get(), 96.0);
        EXPECT_EQ (s.barsBetweenModifiers.get(), 2);
        EXPECT_FALSE (s.modifiersEnabled.get());
        EXPECT_EQ (s.numParts.get(), 3);
        EXPECT_EQ (s.activePart.get(), 2);
        EXPECT_EQ (s.projectName, "Old Session");
        EXPECT_EQ (s.midiNotes[7].get(), 55);
        EXPECT_EQ (s.modifierToggleMidiNote.get(), 60);
        EXPECT_EQ (s.presetMidiNotes[1].get(), 71);
        EXPECT_EQ (s.midiProbCC[3].get(), 21);
        EXPECT_FALSE (processor.playbackEnabled.load());
        // What that format did not save keeps its default.
        EXPECT_EQ (s.cadenceMode.get(), 0);
        EXPECT_FALSE (s.quantizeEnabled.get());
        EXPECT_EQ (s.getThemeName(), "Neon Rave (Dark)");
    }

    // Written by the version with presets and every session setting: restoring and
    // saving again gives the same bytes, followed by the keys added since (the
    // editor's size, unset; nothing known of where the missing samples lay).
    {
        const auto text = fixture ("session-with-presets-and-settings.json").loadFileAsString();
        ASSERT_TRUE (text.isNotEmpty());
        TavriloAudioProcessor processor (0);
        restoreState (processor, text);
        const auto& s = processor.getSettings();
        EXPECT_EQ (s.cadenceMode.get(), 1);
        EXPECT_EQ (s.barsRangeMin.get(), 3);
        EXPECT_EQ (s.barsRangeMax.get(), 9);
        EXPECT_TRUE (processor.appState.scheduler.isQuantizationEnabled());
        EXPECT_EQ (processor.appState.scheduler.getQuantizationSubdivision(), 8);
        EXPECT_EQ (s.numParts.get(), 3);
        EXPECT_EQ (s.editorWidth.get(), 0);
        const auto closingBrace = text.lastIndexOfChar ('}');
        ASSERT_GT (closingBrace, 0);
        auto laterKeys = juce::String (",\r\n  \"editorWidth\": 0,\r\n  \"editorHeight\": 0,\r\n  \"padFiles\": [");
        for (int pad = 0; pad < 8; ++pad)
            laterKeys << "\r\n    null" << (pad < 7 ? "," : "");
        laterKeys << "\r\n  ],\r\n  \"fitNewLoops\": true,\r\n  \"padFits\": [";
        const auto saved = savedState (processor);
        EXPECT_TRUE (saved.startsWith (text.substring (0, closingBrace).trimEnd() + laterKeys)) << saved;
        // Every pad of a session saved before pads were fitted plays at its own speed.
        const auto state = juce::JSON::parse (saved);
        const auto fitsValue = state.getProperty ("padFits", {});
        const auto* fits = fitsValue.getArray();
        ASSERT_NE (fits, nullptr);
        ASSERT_EQ (fits->size(), 8);
        for (const auto& fit : *fits)
            EXPECT_EQ (fit.getProperty ("mode", {}).toString(), "own");
    }

    // The same chunk restored into a session whose pads were fitted: the pads go back
    // to their own speed, as that session played them.
    {
        TavriloAudioProcessor processor (0);
        auto fitted = PadFit::fittedToFile (PadFit::By::tape);
        fitted.bars = 2.0;
        for (int pad = 0; pad < 8; ++pad)
            processor.getSettings().setPadFit (pad, fitted);
        restoreState (processor, fixture ("session-with-presets-and-settings.json").loadFileAsString());
        for (int pad = 0; pad < 8; ++pad)
            EXPECT_FALSE (processor.getSettings().getPadFit (pad).isFitted()) << pad;
    }
}

TEST (SessionChunkFormat, EverySavedSettingIsWrittenUnderItsKeyInItsPlace)
{
    juce::StringArray chunkKeys;
    for (const auto& key : TavriloAudioProcessor::chunkKeys())
    {
        chunkKeys.add (key.key);
        if (key.write == nullptr)
        {
            EXPECT_NE (SessionSettings::savedField (key.key), nullptr) << key.key << " names no saved setting";
        }
    }
    for (const auto& field : SessionSettings::savedFields())
        EXPECT_TRUE (chunkKeys.contains (field.key)) << field.key << " is never saved";

    // A fresh session writes exactly these keys, in this order.
    TavriloAudioProcessor processor (0);
    const auto state = juce::JSON::parse (savedState (processor));
    const auto& written = state.getDynamicObject()->getProperties();
    ASSERT_EQ (written.size(), chunkKeys.size());
    for (int i = 0; i < written.size(); ++i)
        EXPECT_EQ (written.getName (i).toString(), chunkKeys[i]);
}

TEST (SessionChunkFormat, EverySavedSettingRestoresWithinItsRangeAndKeepsItsDefaultOtherwise)
{
    // Settings read through a key of their own (the active part, clamped to the parts
    // there are; quantisation, through the scheduler) are tested where that is.
    juce::StringArray readTheirOwnWay;
    for (const auto& key : TavriloAudioProcessor::chunkKeys())
        if (key.read != nullptr)
            readTheirOwnWay.add (key.key);

    for (const auto& field : SessionSettings::savedFields())
    {
        if (readTheirOwnWay.contains (field.key))
            continue;
        SCOPED_TRACE (field.key);
        const auto restored = [&] (const juce::String& value) {
            auto processor = std::make_unique<TavriloAudioProcessor> (0);
            restoreState (*processor, "{\"pads\":[],\"" + juce::String (field.key) + "\":" + value + "}");
            return field.get (processor->getSettings());
        };
        const SessionSettings fresh;
        EXPECT_EQ (field.get (fresh), field.defaultValue) << "the default";
        EXPECT_EQ (restored ("\"text\""), field.defaultValue) << "a value of another type";
        EXPECT_EQ (restored ("[]"), field.defaultValue);
        if (field.kind == saved::Field<SessionSettings>::Kind::flag)
        {
            EXPECT_EQ (restored ("true"), 1.0);
            EXPECT_EQ (restored ("false"), 0.0);
        }
        else
        {
            EXPECT_EQ (restored ("1e300"), field.highest) << "clamped from above";
            EXPECT_EQ (restored ("-1e300"), field.positiveOnly ? field.defaultValue : field.lowest) << "clamped from below";
            const bool whole = field.kind == saved::Field<SessionSettings>::Kind::whole;
            const auto inside = whole ? std::floor ((field.lowest + field.highest) / 2.0) : (field.lowest + field.highest) / 2.0;
            EXPECT_NEAR (restored (juce::String (inside, 6)), inside, std::abs (inside) * 1.0e-6);
        }
    }
}
TEST (SessionChunkFormat, PadFitsComeBackAsSavedAndDamagedOnesPlayAtTheirOwnSpeed)
{
    // Saved and restored: every field of a fit, on the pad it belongs to.
    {
        TavriloAudioProcessor processor (0);
        PadFit tape = PadFit::fittedToFile (PadFit::By::tape);
        tape.bars = 2.0;
        tape.source = LoopLength::Source::fileTempo;
        tape.bpm = 95.0;
        PadFit chosen = PadFit::fittedToFile();
        chosen.bars = 0.5;
        chosen.source = LoopLength::Source::user;
        PadFit ownWithLength = chosen;
        ownWithLength.mode = PadFit::Mode::own;
        ownWithLength.bars = 3.0;
        ownWithLength.source = LoopLength::Source::duration;
        processor.getSettings().setPadFit (1, tape);
        processor.getSettings().setPadFit (4, chosen);
        processor.getSettings().setPadFit (7, ownWithLength);
        processor.getSettings().fitNewLoops = false;
        const auto chunk = savedState (processor);

        TavriloAudioProcessor restored (0);
        restoreState (restored, chunk);
        const auto& s = restored.getSettings();
        EXPECT_EQ (s.getPadFit (1), tape);
        EXPECT_EQ (s.getPadFit (4), chosen);
        EXPECT_EQ (s.getPadFit (7), ownWithLength);
        EXPECT_EQ (s.getPadFit (0), PadFit::own());
        EXPECT_FALSE (s.fitNewLoops.get());
    }

    // One damaged entry per pad: each restores as what it can be read as.
    struct Case
    {
        const char* entry;
        bool fitted;
        double bars;
    };
    const Case cases[] = {
        { "null", false, 0.0 },
        { "\"fitted\"", false, 0.0 },
        { "{\"mode\":\"fitted\",\"bars\":1e300}", true, PadFit::maxBars },
        { "{\"mode\":\"fitted\",\"bars\":-4}", false, 0.0 }, // waits for a length it never gets
        { "{\"mode\":\"fitted\",\"bars\":\"two\"}", false, 0.0 },
        { "{\"mode\":\"sideways\",\"bars\":2}", false, 2.0 },
        { "{\"mode\":\"fitted\",\"bars\":0.001}", true, PadFit::minBars },
        { "{\"mode\":\"fitted\",\"bars\":4,\"by\":\"tape\",\"source\":\"??\"}", true, 4.0 },
    };
    juce::String entries;
    for (const auto& c : cases)
        entries << (entries.isEmpty() ? "" : ",") << c.entry;
    TavriloAudioProcessor processor (0);
    restoreState (processor, "{\"pads\":[],\"padFits\":[" + entries + "]}");
    for (int pad = 0; pad < 8; ++pad)
    {
        const auto fit = processor.getSettings().getPadFit (pad);
        EXPECT_EQ (fit.isFitted(), cases[pad].fitted) << cases[pad].entry;
        EXPECT_DOUBLE_EQ (fit.bars, cases[pad].bars) << cases[pad].entry;
    }
    EXPECT_EQ (processor.getSettings().getPadFit (7).by, PadFit::By::tape);
    EXPECT_EQ (processor.getSettings().getPadFit (7).source, LoopLength::Source::none);
}
} // namespace session_chunk_format_test
