/*
 * Renders eight stereo loops from arithmetic and seeded noise, then saves them as WAV files.
 * synthesise calls one function per instrument; six of them lay notes on a Canvas through add,
 * while the noise swell and the drone set its samples directly, and each normalises its result
 * before returning it. The noisy instruments draw from one shared juce::Random, so the order of
 * the calls and the number of draws in one loop shape the noise in the later ones. writeLoops
 * numbers the files by their place in the vector and needs the sample rate the loops were rendered
 * at, or their pitch and tempo shift.
 */
#include "DemoKit.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace zarnquill
{
namespace DemoKit
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr int barsPerLoop = 2;
constexpr int stepsPerBar = 16;

// Note 69 is 440 Hz and twelve semitones double the frequency, so 57 gives 220 Hz and 33 gives 55
// Hz.
double midiToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

// A small helper that adds notes with simple envelopes into a stereo loop.
struct Canvas
{
    Canvas (double rate, double tempo) : sampleRate (rate),
                                         bpm (tempo)
    {
        const auto samplesPerStep = stepSamples();
        // The whole loop is rounded once, not step by step. At 48 kHz and 120 BPM a step is 6000
        // samples and the loop 192000. Rate and tempo must be above zero, since the tempo is a
        // divisor here and the length is one in add.
        audio.setSize (2, static_cast<int> (std::round (samplesPerStep * stepsPerBar * barsPerLoop)));
        audio.clear();
    }

    double stepSamples() const { return sampleRate * 60.0 / bpm / 4.0; }
    // Rounds from the loop's start each time, so fractions of a sample do not pile up. At 44.1 kHz
    // and 130 BPM a step is 5088.46 samples and step 2 starts at 10177, not at twice 5088.
    int stepStart (int step) const { return static_cast<int> (std::round (step * stepSamples())); }
    int length() const { return audio.getNumSamples(); }

    // Adds a sample generator over [start, start + count), wrapping around the loop
    // so that tails ring into the next repetition instead of being cut.
    template <typename Generator>
    void add (int start, int count, float pan, Generator&& generator)
    {
        // Equal-power panning: -1 is hard left, 1 hard right, and 0 gives both sides about 0.707,
        // so the squares of the two gains add up to 1 at any position.
        const auto left = static_cast<float> (std::cos ((static_cast<double> (pan) + 1.0) * juce::MathConstants<double>::pi / 4.0));
        const auto right = static_cast<float> (std::sin ((static_cast<double> (pan) + 1.0) * juce::MathConstants<double>::pi / 4.0));
        for (int i = 0; i < count; ++i)
        {
            // The generator runs once per sample in rising order, with the time counted from the
            // note's start. The instruments rely on this to keep filter and phase state between
            // samples.
            const auto value = static_cast<float> (generator (i, i / sampleRate));
            const int index = (start + i) % length();
            audio.addSample (0, index, value * left);
            audio.addSample (1, index, value * right);
        }
    }

    void normalise (float peak)
    {
        // The peak is taken over both channels and one gain is applied to both, which keeps the
        // panning. A silent loop is left alone, as its peak would be a division by zero.
        const auto magnitude = audio.getMagnitude (0, length());
        if (magnitude > 0.0f)
            audio.applyGain (peak / magnitude);
    }

    double sampleRate, bpm;
    juce::AudioBuffer<float> audio;
};

// Chord roots of the progression Am - F - C - G, one chord per half bar.
constexpr int progression[4][3] = { { 57, 60, 64 }, { 53, 57, 60 }, { 48, 52, 55 }, { 55, 59, 62 } };
// Indexed by the same chord number as the progression. bass() takes off another octave, so 45 is
// played as note 33, 55 Hz.
constexpr int bassRoots[4] = { 45, 41, 36, 43 };

juce::AudioBuffer<float> drums (double rate, double bpm, juce::Random& random)
{
    Canvas c (rate, bpm);
    for (int step = 0; step < stepsPerBar * barsPerLoop; ++step)
    {
        const int inBar = step % stepsPerBar;
        if (inBar == 0 || inBar == 8 || inBar == 10)
            c.add (c.stepStart (step), static_cast<int> (rate * 0.35), 0.0f, [] (int, double t) {
                // The frequency term drops from 158 towards 48 as the hit decays. The extra phase
                // term makes the sine start away from zero, which gives the hit its click.
                const double pitch = 48.0 + 110.0 * std::exp (-t * 30.0);
                return std::sin (twoPi * pitch * t - 2.0 * std::exp (-t * 30.0)) * std::exp (-t * 7.0);
            });
        // Beats two and four: white noise mixed with a 190 Hz tone under one decay. The generator
        // is captured by reference so that its draws advance the shared sequence.
        if (inBar == 4 || inBar == 12)
            c.add (c.stepStart (step), static_cast<int> (rate * 0.25), 0.05f, [&random] (int, double t) {
                return (0.55 * (random.nextDouble() * 2.0 - 1.0) + 0.5 * std::sin (twoPi * 190.0 * t)) * std::exp (-t * 18.0);
            });
        // Starts at zero for every hit, so no filter state leaks from one hat into the next.
        double previous = 0.0;
        // The step halfway through each beat (2, 6, 10 and 14) rings longer, like an open hat; the
        // other steps are short ticks.
        const double hatDecay = inBar % 4 == 2 ? 14.0 : 45.0;
        c.add (c.stepStart (step), static_cast<int> (rate * 0.12), -0.2f, [&random, &previous, hatDecay] (int, double t) {
            const double noise = random.nextDouble() * 2.0 - 1.0;
            // The difference between neighbouring noise samples acts as a simple high-pass and
            // leaves mostly the bright part.
            const double high = noise - previous;
            previous = noise;
            return 0.3 * high * std::exp (-t * hatDecay);
        });
    }
    c.normalise (0.9f);
    return c.audio;
}

juce::AudioBuffer<float> bass (double rate, double bpm)
{
    Canvas c (rate, bpm);
    const int pattern[8] = { 0, 0, 12, 0, 0, 7, 0, 10 };
    for (int step = 0; step < stepsPerBar * barsPerLoop; step += 2)
    {
        const int chord = step / 8;
        // Each chord lasts 8 steps, while the pattern runs over 16 and so spans two chords. Step
        // 10 takes chord 1 and pattern entry 5: 41 + 7 - 12 = 36, about 65 Hz.
        const double hz = midiToHz (bassRoots[chord] + pattern[(step / 2) % 8] - 12);
        double phase = 0.0, lowPass = 0.0;
        // A note fills 1.8 of the 2 steps up to the next one, leaving a short gap between them.
        // Phase and filter are captured by reference, so they carry on from sample to sample and
        // start afresh with the next note.
        c.add (c.stepStart (step), static_cast<int> (c.stepSamples() * 1.8), 0.0f, [&, hz] (int, double t) {
            phase += hz / rate;
            const double saw = 2.0 * (phase - std::floor (phase)) - 1.0;
            // The one-pole coefficient falls from 0.29 to 0.04, so the note opens bright and
            // dulls. It applies per sample, so the tone also depends on the sample rate.
            const double cutoff = 0.04 + 0.25 * std::exp (-t * 12.0);
            lowPass += cutoff * (saw - lowPass);
            // The ramp reaches full level after 2.5 ms and avoids a click at the start.
            return lowPass * std::min (1.0, t * 400.0) * std::exp (-t * 3.0);
        });
    }
    c.normalise (0.85f);
    return c.audio;
}

juce::AudioBuffer<float> chords (double rate, double bpm)
{
    Canvas c (rate, bpm);
    for (int chord = 0; chord < 4; ++chord)
        for (int voice = 0; voice < 3; ++voice)
            for (int detune = -1; detune <= 1; ++detune)
            {
                // Three copies of each voice lie 0.4 % apart and are panned left, centre and
                // right. For note 57 they are 219.12, 220 and 220.88 Hz, which beat slowly against
                // each other.
                const double hz = midiToHz (progression[chord][voice]) * (1.0 + detune * 0.004);
                const int count = static_cast<int> (c.stepSamples() * 8);
                c.add (c.stepStart (chord * 8), count, 0.3f * static_cast<float> (detune), [hz, count, rate] (int i, double t) {
                    const double attack = std::min (1.0, t * 12.0);
                    // Fades over the last 50 ms, so the chord reaches almost zero where the next
                    // one begins.
                    const double release = std::min (1.0, (count - i) / (rate * 0.05));
                    double value = 0.0;
                    for (int harmonic = 1; harmonic <= 5; ++harmonic)
                        value += std::sin (twoPi * hz * harmonic * t) / (harmonic * harmonic);
                    return value * attack * release;
                });
            }
    c.normalise (0.7f);
    return c.audio;
}

juce::AudioBuffer<float> arpeggio (double rate, double bpm)
{
    Canvas c (rate, bpm);
    const int order[4] = { 0, 1, 2, 1 };
    for (int step = 0; step < stepsPerBar * barsPerLoop; ++step)
    {
        const int chord = step / 8;
        // The chord goes up and back down an octave above the progression, and one octave higher
        // still in the second half of each chord. Step 2 gives 64 + 12 = 76, step 6 gives 88.
        const double hz = midiToHz (progression[chord][order[step % 4]] + 12 + (step % 8 >= 4 ? 12 : 0));
        c.add (c.stepStart (step), static_cast<int> (c.stepSamples() * 1.5), step % 2 == 0 ? -0.5f : 0.5f, [hz] (int, double t) {
            // The first two partials of a square wave, enough for a hollow tone with little high
            // content.
            const double square = std::sin (twoPi * hz * t) + std::sin (3.0 * twoPi * hz * t) / 3.0;
            return square * std::exp (-t * 14.0);
        });
    }
    c.normalise (0.6f);
    return c.audio;
}

juce::AudioBuffer<float> percussion (double rate, double bpm, juce::Random& random)
{
    Canvas c (rate, bpm);
    for (int step = 0; step < stepsPerBar * barsPerLoop; ++step)
    {
        const bool accent = step % 4 == 2;
        double band = 0.0, previous = 0.0;
        c.add (c.stepStart (step), static_cast<int> (rate * 0.08), 0.4f, [&, accent] (int, double t) {
            const double noise = random.nextDouble() * 2.0 - 1.0;
            // A one-pole low-pass over the differenced noise leaves a band in the middle. Both
            // states are reset for each hit.
            band += 0.3 * ((noise - previous) - band);
            previous = noise;
            return (accent ? 0.9 : 0.45) * band * std::exp (-t * 40.0);
        });
        if (step % 16 == 6 || step % 16 == 14)
            c.add (c.stepStart (step), static_cast<int> (rate * 0.2), -0.3f, [] (int, double t) {
                return std::sin (twoPi * (300.0 - 120.0 * std::min (1.0, t * 8.0)) * t) * std::exp (-t * 16.0);
            });
    }
    c.normalise (0.7f);
    return c.audio;
}

juce::AudioBuffer<float> bells (double rate, double bpm)
{
    Canvas c (rate, bpm);
    const int melody[8] = { 76, 72, 74, 71, 69, 72, 67, 71 };
    for (int note = 0; note < 8; ++note)
    {
        const double hz = midiToHz (melody[note]);
        // Odd notes come one step late, so the starts are 0, 5, 8, 13, 16, 21, 24 and 29. At 120
        // BPM and 48 kHz the last one starts at sample 174000 and rings for 57600, so its final
        // 39600 samples land at the loop's start.
        c.add (c.stepStart (note * 4 + (note % 2)), static_cast<int> (rate * 1.2), note % 2 == 0 ? 0.3f : -0.3f, [hz] (int, double t) {
            // Frequency modulation at 3.5 times the note gives overtones outside the harmonic
            // series. It decays faster than the volume, so the strike is metallic and the tail
            // nearly a pure sine.
            const double modulator = std::sin (twoPi * hz * 3.5 * t) * 2.0 * std::exp (-t * 6.0);
            return std::sin (twoPi * hz * t + modulator) * std::exp (-t * 3.5);
        });
    }
    c.normalise (0.6f);
    return c.audio;
}

juce::AudioBuffer<float> noiseSwell (double rate, double bpm, juce::Random& random)
{
    Canvas c (rate, bpm);
    const int length = c.length();
    double low = 0.0, lowRight = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double phase = static_cast<double> (i) / length;
        // Rises from 0 to 1 and back once per bar, so the loop ends as quietly as it began. The
        // same curve drives both the filter and the volume.
        const double swell = 0.5 - 0.5 * std::cos (twoPi * phase * 2.0);
        const double cutoff = 0.01 + 0.2 * swell;
        low += cutoff * ((random.nextDouble() * 2.0 - 1.0) - low);
        // A separate draw per channel keeps the sides unrelated and the noise wide.
        lowRight += cutoff * ((random.nextDouble() * 2.0 - 1.0) - lowRight);
        c.audio.setSample (0, i, static_cast<float> (low * (0.2 + swell)));
        c.audio.setSample (1, i, static_cast<float> (lowRight * (0.2 + swell)));
    }
    c.normalise (0.5f);
    return c.audio;
}

juce::AudioBuffer<float> droneAndCrackle (double rate, double bpm, juce::Random& random)
{
    Canvas c (rate, bpm);
    const int length = c.length();
    const double root = midiToHz (33.0);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double wobble = 1.0 + 0.3 * std::sin (twoPi * 0.5 * t);
        const double drone = 0.5 * std::sin (twoPi * root * t) + 0.25 * std::sin (twoPi * root * 1.5 * t) * wobble;
        // About 72 clicks a second at 48 kHz. The second draw happens only on a click, so the
        // number of draws used depends on the seed.
        const double crackle = random.nextDouble() < 0.0015 ? (random.nextDouble() * 2.0 - 1.0) : 0.0;
        c.audio.setSample (0, i, static_cast<float> (drone + crackle));
        // The crackle has opposite signs left and right, so it cancels in a mono sum while the
        // drone stays.
        c.audio.setSample (1, i, static_cast<float> (drone - crackle));
    }
    // Fade the loop's ends into each other so the drone's repetition has no seam.
    const int fade = static_cast<int> (rate * 0.01);
    for (int i = 0; i < fade; ++i)
    {
        // Both ends ramp linearly to zero over 10 ms (480 samples at 48 kHz), so the loop's last
        // and first samples are both silent.
        const float gain = static_cast<float> (i) / fade;
        for (int channel = 0; channel < 2; ++channel)
        {
            c.audio.setSample (channel, i, c.audio.getSample (channel, i) * gain);
            c.audio.setSample (channel, length - 1 - i, c.audio.getSample (channel, length - 1 - i) * gain);
        }
    }
    c.normalise (0.6f);
    return c.audio;
}
} // namespace

std::vector<Loop> synthesise (double sampleRate, double bpm, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<Loop> loops;
    loops.push_back ({ "drums", drums (sampleRate, bpm, random) });
    loops.push_back ({ "bass", bass (sampleRate, bpm) });
    loops.push_back ({ "chords", chords (sampleRate, bpm) });
    loops.push_back ({ "arpeggio", arpeggio (sampleRate, bpm) });
    loops.push_back ({ "percussion", percussion (sampleRate, bpm, random) });
    loops.push_back ({ "bells", bells (sampleRate, bpm) });
    loops.push_back ({ "noise-swell", noiseSwell (sampleRate, bpm, random) });
    loops.push_back ({ "drone", droneAndCrackle (sampleRate, bpm, random) });
    return loops;
}

juce::Array<juce::File> writeLoops (const std::vector<Loop>& loops, const juce::File& folder, double sampleRate)
{
    juce::Array<juce::File> files;
    if (!folder.createDirectory())
        return {};

    juce::WavAudioFormat wav;
    for (size_t i = 0; i < loops.size(); ++i)
    {
        const auto file = folder.getChildFile (juce::String (i + 1) + "-" + loops[i].name + ".wav");
        // A JUCE file stream opens an existing file at its end, so an old file must go first or
        // the new data would follow it.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        if (stream == nullptr)
            return {};
        // The writer takes over the stream only if it is created. On failure the unique_ptr still
        // owns the stream and closes it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (loops[i].audio.getNumChannels()), 24, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release(); // the writer owns it now
        if (!writer->writeFromAudioSampleBuffer (loops[i].audio, 0, loops[i].audio.getNumSamples()))
            return {};
        // Destroying the writer at the end of this pass completes the WAV header, so the file is
        // finished before the next one begins. A later failure returns an empty list but leaves
        // the earlier files on disk.
        files.add (file);
    }
    return files;
}
} // namespace DemoKit
} // namespace zarnquill
