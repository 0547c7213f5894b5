#include "KernelRig.h"

#include "../AllocationCounter.h"
#include "../postprocess/OpenToneControl.h"
#include "../psola/ShifterSpectrum.h"
#include "../psola/ShifterTestSignals.h"

#include "core/parameters/ParameterChoiceTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace KernelTesting;
using namespace ShifterTesting;

constexpr int mainBus = 0;
constexpr int voice1Bus = 1;
constexpr int midiVoice1Bus = 5;
constexpr int allMidiBus = PitchDSPKernel::allMidiBus;
constexpr int harmonyStride = ParameterIndex::Voice2State - ParameterIndex::Voice1State;

double centsBetween (double found, double intended)
{
    return 1200.0 * std::log2 (found / intended);
}

double pitchOf (const std::vector<float>& signal, double rate, size_t from, double intendedNote)
{
    const Spectrum spectrum (signal, from, static_cast<size_t> (rate), rate);
    const auto intended = noteToHz (intendedNote);
    return centsBetween (spectrum.peakFrequency (intended / 1.0595, intended * 1.0595), intended);
}

double rms (const std::vector<float>& signal, size_t from, size_t length)
{
    double sum = 0.0;

    for (size_t i = from; i < from + length; ++i)
        sum += static_cast<double> (signal[i]) * signal[i];

    return std::sqrt (sum / static_cast<double> (length));
}

/** Switches harmony part (0..3) on in Transpose mode at an interval, at full volume. */
void harmonyOn (KernelRig& rig, int part, float semitones)
{
    const auto offset = harmonyStride * part;
    rig.set (ParameterIndex::Voice1State + offset, 1.0f);
    rig.set (ParameterIndex::Voice1PitchShiftingMode + offset, 0.0f);
    rig.set (ParameterIndex::Voice1Pitch + offset, semitones);
    rig.set (ParameterIndex::Voice1Volume + offset, 0.0f);
}

//==============================================================================
TEST (ProductKernel, BeforeAnyPreparationReportsTheAnalysisLengthAndHasReactedToDefaults)
{
    PitchDSPKernel kernel;
    EXPECT_EQ (kernel.getLatencySamples(), ProductShifter::initialAnalysisLength);

    // The default scale has reached every voice slot through the Scale reaction.
    for (int slot = 0; slot < ProductShifter::numVoiceSlots; ++slot)
        EXPECT_NE (kernel.shifter->getSlot (slot).getScaleMask(), 0u) << slot;

    EXPECT_EQ (kernel.parameterBuffers->getEntry (ParameterIndex::MidiVolume)->copyCount, ParameterBufferList::perPartCopyCount);
    EXPECT_EQ (PitchDSPKernel::getModulatedParameters().size(), 67u);
}

TEST (ProductKernel, PreparingForFewerChannelsKeepsEveryHistory)
{
    PitchDSPKernel kernel;
    kernel.prepare (2, 48000.0);
    kernel.prepare (1, 48000.0);
    EXPECT_EQ (kernel.dryDelay.getNumChannels(), 2);
}

TEST (ProductKernel, ScaleTableAnswersByNameAndNeverWithAnEmptyList)
{
    EXPECT_EQ (ScaleTable::find ("Major Pentatonic").numDegrees, 5);
    EXPECT_EQ (ScaleTable::find ("Chromatic").numDegrees, 12);
    EXPECT_EQ (ScaleTable::find ("No Such Scale").numDegrees, 12);

    for (int position = -3; position < 12; ++position)
        EXPECT_GT (ScaleTable::forPosition (position).numDegrees, 0) << position;

    KernelRig rig;
    const auto pentatonic = 5;
    ASSERT_EQ (scaleName (pentatonic), "Major Pentatonic");
    rig.set (ParameterIndex::Scale, static_cast<float> (pentatonic));
    constexpr uint32_t mask = (1u << 0) | (1u << 2) | (1u << 4) | (1u << 7) | (1u << 9);

    for (int slot = 0; slot < ProductShifter::numVoiceSlots; ++slot)
        EXPECT_EQ (rig.kernel.shifter->getSlot (slot).getScaleMask(), mask) << slot;
}

//==============================================================================
struct LatencyCase
{
    double rate;
    bool realTime;
    int expected;
};

class KernelLatency : public ::testing::TestWithParam<LatencyCase>
{
};

TEST_P (KernelLatency, ReportedDelayIsTheDelayThroughTheMainOutput)
{
    const auto& c = GetParam();
    KernelRig rig (c.rate);
    rig.set (ParameterIndex::RealTime, c.realTime ? 1.0f : 0.0f);
    rig.set (ParameterIndex::TuneCorrection, 0.0f);
    EXPECT_EQ (rig.kernel.getLatencySamples(), c.expected);

    const auto latency = static_cast<size_t> (c.expected);
    const auto from = 2 * latency + static_cast<size_t> (c.rate * 0.1);
    const auto length = static_cast<size_t> (c.rate * 0.25);
    const auto maxLag = latency + static_cast<size_t> (c.rate * 0.01);
    constexpr size_t margin = 1024;
    const auto input = sungPhrase (55.0, c.rate, from + length + margin);

    // The dry path alone is delayed by exactly the reported latency.
    rig.set (ParameterIndex::DryWet, 0.0f);
    rig.set (ParameterIndex::Voice1State, 0.0f);
    rig.run (input, 512);
    const auto& dry = rig.outputs[mainBus];

    for (size_t i = latency; i < input.size(); i += 97)
        ASSERT_NEAR (dry[i], input[i - latency], 1.0e-6f) << i;

    // A part at unity ratio through the main output, with every setting at its default. Its
    // grains lie on their marks and every delay on the way is whole, so it is its source,
    // shaped by the part's tone control at its middle setting (a gentle high-pass and
    // low-pass, whose phase turns some partials by fractions of a sample), moved by exactly
    // the reported latency. Measured against the input through the same tone control, the
    // estimator (exact to 1e-5 sample on a copy) finds that to about a thousandth of a
    // sample; a hundredth still catches any stage that moves the part by a constant fraction
    // (a half-sample convention): mixed 50/50 with the dry signal at 44.1 kHz, a constant 0.6
    // sample takes almost 4 dB off 20 kHz.
    constexpr double alignment = 0.01;
    KernelRig wetRig (c.rate);
    wetRig.set (ParameterIndex::RealTime, c.realTime ? 1.0f : 0.0f);
    wetRig.set (ParameterIndex::TuneCorrection, 0.0f);
    wetRig.set (ParameterIndex::DryWet, 100.0f);
    harmonyOn (wetRig, 0, 0.0f);
    wetRig.run (input, 512);
    const auto source = ToneTesting::throughOpenToneControl (input.data(), input.size(), c.rate);
    const auto measured = subSampleDelay (source, wetRig.outputs[mainBus], from, length, maxLag, margin);
    EXPECT_NEAR (measured, static_cast<double> (c.expected), alignment);
}

std::vector<LatencyCase> latencyCases()
{
    std::vector<LatencyCase> cases;

    for (const auto& [rate, n] : { std::pair{ 22050.0, 1024 }, std::pair{ 44100.0, 2048 }, std::pair{ 48000.0, 2048 }, std::pair{ 96000.0, 4096 }, std::pair{ 192000.0, 8192 } })
    {
        cases.push_back ({ rate, false, n });
        cases.push_back ({ rate, true, ProductShifter::Voice::realTimeLatency });
    }

    return cases;
}

INSTANTIATE_TEST_SUITE_P (Table, KernelLatency, ::testing::ValuesIn (latencyCases()));

//==============================================================================
struct MixCase
{
    float dryWet;
    double dryLevel; // dry level relative to the input
    double wetLevel; // wet level relative to the wet signal alone
};

class DryWetMix : public ::testing::TestWithParam<MixCase>
{
};

/** Each harmonic's magnitude in the main output. */
std::vector<double> harmonicMagnitudes (const std::vector<float>& signal, double rate, size_t from, double note, int count)
{
    const Spectrum spectrum (signal, from, static_cast<size_t> (rate * 0.5), rate);
    std::vector<double> magnitudes;

    for (int h = 1; h <= count; ++h)
        magnitudes.push_back (spectrum.magnitudeAt (noteToHz (note) * h));

    return magnitudes;
}

TEST_P (DryWetMix, DryAndWetAtTheirLevelsAndAligned)
{
    const auto& c = GetParam();
    constexpr double rate = 44100.0;
    constexpr double note = 50.0;
    constexpr int harmonics = 8;
    const auto from = static_cast<size_t> (rate * 0.5);
    const auto input = vowel (note, rate, static_cast<size_t> (rate * 1.1));

    const auto render = [&] (float dryWet, bool partOn)
    {
        KernelRig rig (rate);
        rig.set (ParameterIndex::TuneCorrection, 0.0f);
        rig.set (ParameterIndex::DryWet, dryWet);

        for (int part = 0; part < 4; ++part)
            rig.set (ParameterIndex::Voice1State + harmonyStride * part, 0.0f);

        if (partOn)
            harmonyOn (rig, 0, 0.0f);

        rig.run (input, 256);
        return harmonicMagnitudes (rig.outputs[mainBus], rate, from, note, harmonics);
    };

    const auto in = harmonicMagnitudes (input, rate, from, note, harmonics);
    const auto dryOnly = render (c.dryWet, false);
    const auto wetAlone = render (100.0f, true);
    const auto both = render (c.dryWet, true);

    for (size_t h = 0; h < in.size(); ++h)
    {
        EXPECT_NEAR (dryOnly[h] / in[h], c.dryLevel, 0.01) << "harmonic " << h + 1;
        // Aligned parts add up; a delay between them would notch some harmonics.
        const auto expected = c.dryLevel * in[h] + c.wetLevel * wetAlone[h];
        EXPECT_NEAR (both[h] / expected, 1.0, 0.05) << "harmonic " << h + 1;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, DryWetMix, ::testing::Values (MixCase{ 0.0f, 1.0, 0.0 }, MixCase{ 50.0f, 1.0, 1.0 }, MixCase{ 100.0f, 0.0, 1.0 }));

//==============================================================================
TEST (ProductKernel, TransposedPartIsAFifthOnItsBusAndInTheMix)
{
    constexpr double rate = 44100.0;
    constexpr double note = 55.0;
    KernelRig rig (rate);
    rig.set (ParameterIndex::TuneCorrection, 0.0f);
    rig.set (ParameterIndex::DryWet, 100.0f);
    harmonyOn (rig, 0, 7.0f);

    const auto input = vowel (note, rate, static_cast<size_t> (rate * 1.5));
    rig.run (input, 512);
    const auto from = static_cast<size_t> (rate * 0.4);

    EXPECT_NEAR (pitchOf (rig.outputs[voice1Bus], rate, from, note + 7.0), 0.0, 1.0);
    EXPECT_NEAR (pitchOf (rig.outputs[mainBus], rate, from, note + 7.0), 0.0, 1.0);
    // The other parts' buses stay silent.
    EXPECT_EQ (rms (rig.outputs[2], from, 4096), 0.0);
    EXPECT_EQ (rms (rig.outputs[allMidiBus], from, 4096), 0.0);
}

// Hosts hand the input over in the main output's own channels; the result must not
// depend on it.
TEST (ProductKernel, InPlaceBuffersGiveTheSameOutputAsSeparateOnes)
{
    constexpr double rate = 44100.0;
    const auto input = vowel (52.0, rate, static_cast<size_t> (rate * 0.6));

    const auto render = [&] (bool inPlace)
    {
        KernelRig rig (rate);
        rig.inPlace = inPlace;
        rig.set (ParameterIndex::DryWet, 50.0f);
        harmonyOn (rig, 0, 4.0f);
        rig.run (input, 256);
        return rig.outputs;
    };

    const auto separate = render (false);
    const auto inPlace = render (true);
    EXPECT_GT (rms (separate[mainBus], input.size() / 2, input.size() / 4), 0.01);

    for (size_t bus = 0; bus < separate.size(); ++bus)
        EXPECT_EQ (separate[bus], inPlace[bus]) << "bus " << bus;
}

//==============================================================================
struct CorrectionCase
{
    int mask;
    std::vector<bool> corrected; // harmony parts 1 to 4, then the MIDI-played part
};

class TuneCorrectionMask : public ::testing::TestWithParam<CorrectionCase>
{
};

TEST_P (TuneCorrectionMask, CorrectsExactlyThePartsItsBitsName)
{
    const auto& c = GetParam();
    constexpr double rate = 44100.0;
    // 40 cents above a semitone, so a corrected part moves by 40 cents.
    constexpr double inputNote = 57.4;
    constexpr int playedNote = 62;
    KernelRig rig (rate);
    rig.set (ParameterIndex::Scale, 0.0f); // Chromatic
    rig.set (ParameterIndex::QuantizeSpeed, 0.0f);
    rig.set (ParameterIndex::TuneCorrection, static_cast<float> (c.mask));
    rig.set (ParameterIndex::DryWet, 100.0f);
    rig.set (ParameterIndex::MidiAttack, 2.0f);
    rig.set (ParameterIndex::MidiSustain, 1.0f);

    for (int part = 0; part < 4; ++part)
        harmonyOn (rig, part, 0.0f);

    // A global bend of +0.4 semitone moves the played part off its note.
    rig.midi ({ 0xE0, 0x00, 0x4C });
    rig.noteOn (playedNote);

    const auto input = vowel (inputNote, rate, static_cast<size_t> (rate * 1.6));
    rig.run (input, 512);
    const auto from = static_cast<size_t> (rate * 0.5);
    const auto bend = 2.0 * (0x4C * 128 - 8192) / 8191.0;

    for (int part = 0; part < 4; ++part)
    {
        const auto expected = c.corrected[static_cast<size_t> (part)] ? std::round (inputNote) : inputNote;
        EXPECT_NEAR (pitchOf (rig.outputs[static_cast<size_t> (voice1Bus + part)], rate, from, expected), 0.0, 3.0) << "part " << part + 1;
    }

    const auto played = playedNote + bend;
    const auto expected = c.corrected.back() ? std::round (played) : played;
    EXPECT_NEAR (pitchOf (rig.outputs[midiVoice1Bus], rate, from, expected), 0.0, 3.0) << "MIDI part";
}

INSTANTIATE_TEST_SUITE_P (Table,
                          TuneCorrectionMask,
                          ::testing::Values (CorrectionCase{ 5, { false, true, false, false, true } },
                                             CorrectionCase{ 26, { true, false, true, true, false } }));

//==============================================================================
TEST (ProductKernel, MidiNotesPlayOnTheirOwnBusesAndOnTheSumBus)
{
    constexpr double rate = 44100.0;
    KernelRig rig (rate);
    rig.set (ParameterIndex::DryWet, 100.0f);
    rig.set (ParameterIndex::TuneCorrection, 0.0f);
    rig.set (ParameterIndex::MidiPolyMode, 1.0f);
    rig.set (ParameterIndex::MidiAttack, 2.0f);
    rig.set (ParameterIndex::MidiSustain, 1.0f);
    rig.noteOn (60);
    rig.noteOn (67);

    const auto input = vowel (50.0, rate, static_cast<size_t> (rate * 1.5));
    rig.run (input, 512);
    const auto from = static_cast<size_t> (rate * 0.4);

    const auto slotOf60 = rig.kernel.polySynth->getSlot (0).currentNote.note == 60 ? 0 : 1;
    EXPECT_NEAR (pitchOf (rig.outputs[static_cast<size_t> (midiVoice1Bus + slotOf60)], rate, from, 60.0), 0.0, 3.0);
    EXPECT_NEAR (pitchOf (rig.outputs[static_cast<size_t> (midiVoice1Bus + 1 - slotOf60)], rate, from, 67.0), 0.0, 3.0);

    // The sum bus carries both parts exactly; an unused part's bus is silent.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (rig.outputs[allMidiBus][i], rig.outputs[midiVoice1Bus][i] + rig.outputs[midiVoice1Bus + 1][i], 1.0e-5f) << i;

    EXPECT_GT (rms (rig.outputs[allMidiBus], from, 4096), 0.01);
    EXPECT_EQ (rms (rig.outputs[midiVoice1Bus + 2], from, 4096), 0.0);
}

TEST (ProductKernel, NullOutputPointersAreSkippedAndExtraChannelsCleared)
{
    KernelRig rig (44100.0);
    harmonyOn (rig, 1, 3.0f);
    std::vector<float> input (256, 0.25f);
    std::array<std::vector<float>, 4> wide;
    std::array<float*, 4> widePointers{};

    for (size_t c = 0; c < wide.size(); ++c)
    {
        wide[c].assign (256, 7.0f);
        widePointers[c] = wide[c].data();
    }

    std::array<float*, 2> nullPointers{};

    for (int block = 0; block < 4; ++block)
    {
        rig.kernel.inputBusChannels[0] = { rig.inputPointers.data(), 2 };
        rig.inputData[0] = input;
        rig.inputData[1] = input;
        rig.inputPointers = { rig.inputData[0].data(), rig.inputData[1].data() };

        for (int b = 0; b < KernelRig::numBuses; ++b)
            rig.kernel.outputBusChannels[static_cast<size_t> (b)] = { nullPointers.data(), 2 };

        rig.kernel.outputBusChannels[3] = { widePointers.data(), 4 };

        for (int b = 0; b < KernelRig::numBuses; ++b)
            rig.kernel.process (256, 0, b);
    }

    for (size_t c = 2; c < wide.size(); ++c)
        for (const auto v : wide[c])
            ASSERT_EQ (v, 0.0f) << "channel " << c;
}

TEST (ProductKernel, AnUnpreparedKernelIsSilentAndAPreparedOneWritesOnlyItsBlockAtEverySize)
{
    constexpr int maxBlock = 48;
    constexpr int guard = 16;
    constexpr float untouched = 7.0f;
    constexpr int numBuses = KernelRig::numBuses;
    std::array<std::vector<float>, 2> input;
    std::array<float*, 2> inputPointers{};
    std::array<std::array<std::vector<float>, 2>, numBuses> outputs;
    std::array<std::array<float*, 2>, numBuses> outputPointers{};

    PitchDSPKernel kernel;
    kernel.inputBusChannels.resize (1);
    kernel.outputBusChannels.resize (numBuses);

    for (size_t c = 0; c < input.size(); ++c)
    {
        input[c].resize (maxBlock + guard);

        for (size_t i = 0; i < input[c].size(); ++i)
            input[c][i] = 0.3f * std::sin (0.05f * static_cast<float> (i));

        inputPointers[c] = input[c].data();
    }

    // Every bus's channels are longer than the block and start out holding a marker.
    const auto render = [&] (int n)
    {
        kernel.inputBusChannels[0] = { inputPointers.data(), 2 };

        for (size_t b = 0; b < outputs.size(); ++b)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                outputs[b][c].assign (maxBlock + guard, untouched);
                outputPointers[b][c] = outputs[b][c].data();
            }

            kernel.outputBusChannels[b] = { outputPointers[b].data(), 2 };
        }

        for (int b = 0; b < numBuses; ++b)
            kernel.process (n, 0, b);
    };

    // A host may play before it prepares: with no scratch yet the kernel is silent.
    render (maxBlock);

    for (size_t b = 0; b < outputs.size(); ++b)
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < outputs[b][c].size(); ++i)
                ASSERT_EQ (outputs[b][c][i], i < static_cast<size_t> (maxBlock) ? 0.0f : untouched) << "bus " << b << " channel " << c << " sample " << i;

    kernel.maximumBlockSize = maxBlock;
    kernel.prepare (2, 48000.0);

    for (const auto* p : kernel.parameterList->hostParameters)
        if (const auto* ramp = p->smoother->ramp.get())
            ASSERT_EQ (ramp->getCapacity(), static_cast<uint64_t> (maxBlock)) << p->id << " is sized to the host's largest block";

    // Parts and MIDI voices sounding, so that their ramps and scratch are all in use.
    kernel.setParameter (ParameterIndex::Voice1State, 1.0f, 0);
    kernel.setParameter (ParameterIndex::Voice1Pitch, 7.0f, 0);
    const uint8_t noteOn[3] = { 0x90, 60, 100 };
    kernel.handleMidiMessage (noteOn, 0);

    for (int n = 1; n <= maxBlock; ++n)
    {
        render (n);

        for (size_t b = 0; b < outputs.size(); ++b)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                for (size_t i = 0; i < outputs[b][c].size(); ++i)
                {
                    if (i < static_cast<size_t> (n))
                        ASSERT_TRUE (std::isfinite (outputs[b][c][i])) << "block " << n << " bus " << b;
                    else
                        ASSERT_EQ (outputs[b][c][i], untouched) << "block " << n << " bus " << b << " channel " << c << " sample " << i;
                }
            }
        }
    }
}

TEST (ProductKernel, SwitchingAPartOffSilencesItsBusOnceItHasFadedOut)
{
    KernelRig rig (44100.0);
    harmonyOn (rig, 1, 4.0f);
    const auto input = vowel (52.0, 44100.0, 22050);
    rig.run (input, 512);
    EXPECT_GT (rms (rig.outputs[2], 11025, 4096), 0.01);

    rig.set (ParameterIndex::Voice2State, 0.0f);
    rig.run (input, 512);

    // It fades over 10 ms rather than stopping mid-waveform, then is silent and costs
    // nothing: its slot is switched off.
    constexpr size_t fade = 441;
    EXPECT_GT (rms (rig.outputs[2], 0, fade / 4), 0.005);

    for (size_t i = fade; i < rig.outputs[2].size(); ++i)
        ASSERT_EQ (rig.outputs[2][i], 0.0f) << i;

    EXPECT_FALSE (rig.kernel.shifter->getSlot (1).isEnabled());
}

/** Part 1 alone and fully wet over a steady sine, whose own steps are small beside its
    level, so that a part stopped or started mid-waveform stands out: on, switched off mid-note and switched
    on again, each switch at a multiple of every block size tried. */
struct PartSwitchRun
{
    static constexpr int onFor = 16384;
    static constexpr int offFor = 8192;

    std::vector<float> part;
    std::vector<float> main;
    /** Whether the part's slot is enabled at the end of each stretch. */
    std::vector<bool> enabledAfter;
};

PartSwitchRun switchPartOffAndOn (int blockSize)
{
    KernelRig rig (44100.0);

    for (int part = 1; part < PitchDSPKernel::numHarmonyParts; ++part)
        rig.set (ParameterIndex::Voice1State + harmonyStride * part, 0.0f);

    harmonyOn (rig, 0, 4.0f);
    rig.set (ParameterIndex::DryWet, 100.0f);
    const auto input = sine (57.0, 44100.0, 2 * PartSwitchRun::onFor + PartSwitchRun::offFor);
    PartSwitchRun result;
    auto start = input.begin();

    const std::array<std::pair<float, int>, 3> stretches{ { { 1.0f, PartSwitchRun::onFor }, { 0.0f, PartSwitchRun::offFor }, { 1.0f, PartSwitchRun::onFor } } };

    for (const auto& [state, length] : stretches)
    {
        rig.set (ParameterIndex::Voice1State, state);
        rig.run ({ start, start + length }, blockSize);
        result.part.insert (result.part.end(), rig.outputs[voice1Bus].begin(), rig.outputs[voice1Bus].end());
        result.main.insert (result.main.end(), rig.outputs[mainBus].begin(), rig.outputs[mainBus].end());
        result.enabledAfter.push_back (rig.kernel.shifter->getSlot (0).isEnabled());
        start += length;
    }

    return result;
}

float largestStep (const std::vector<float>& signal, size_t from, size_t to)
{
    auto step = 0.0f;

    for (auto i = std::max<size_t> (from, 1); i < to; ++i)
        step = std::max (step, std::abs (signal[i] - signal[i - 1]));

    return step;
}

TEST (ProductKernel, APartSwitchedOffAndOnMidNoteEndsAndRestartsWithoutAClick)
{
    constexpr size_t offAt = PartSwitchRun::onFor;
    constexpr size_t onAt = offAt + PartSwitchRun::offFor;
    constexpr size_t fade = 441;
    // Past the analysis look-ahead and the first grains, the part plays steadily.
    constexpr size_t settled = 8192;
    constexpr size_t restartSpan = 8192;
    const auto reference = switchPartOffAndOn (512);

    for (const auto* name : { "part", "main" })
    {
        const auto& signal = std::string (name) == "part" ? reference.part : reference.main;
        const auto steady = std::max (largestStep (signal, settled, offAt), largestStep (signal, onAt + restartSpan, signal.size()));
        const auto off = largestStep (signal, offAt, offAt + fade + 1);
        const auto on = largestStep (signal, onAt, onAt + restartSpan);
        std::cout << "[ measured ] " << name << " largest step: steady " << steady << ", switching off " << off << ", switching on " << on << "\n";

        EXPECT_GT (steady, 0.001f) << name;
        EXPECT_LT (off, 1.1f * steady) << name;

        // Switched on, it starts afresh and rises from silence with its first grain. (A
        // grain later its level settles to the overlap of the grains, a step below twice the
        // steady one; cut in mid-waveform it would jump by about the part's peak, over twenty
        // times the steady step.)
        const auto sounds = std::find_if (signal.begin() + onAt, signal.end(), [] (float v)
                                          { return v != 0.0f; });
        ASSERT_NE (sounds, signal.end()) << name;
        const auto start = static_cast<size_t> (sounds - signal.begin());
        EXPECT_LT (largestStep (signal, start, start + 64), 0.25f * steady) << name;
        EXPECT_LT (on, 2.0f * steady) << name;

        for (auto i = offAt + fade; i < onAt; ++i)
            ASSERT_EQ (signal[i], 0.0f) << name << " " << i;
    }

    // Silent and off after the fade; on again after the second switch.
    EXPECT_EQ (reference.enabledAfter, (std::vector<bool>{ true, false, true }));

    for (const auto blockSize : { 1, 64 })
    {
        const auto run = switchPartOffAndOn (blockSize);
        EXPECT_EQ (run.part, reference.part) << blockSize;
        EXPECT_EQ (run.main, reference.main) << blockSize;
    }
}

TEST (ProductKernel, ASubBlockLaterInTheHostBlockWritesFromItsStart)
{
    KernelRig whole (44100.0);
    KernelRig split (44100.0);

    for (auto* rig : { &whole, &split })
    {
        rig->set (ParameterIndex::DryWet, 0.0f);
        rig->set (ParameterIndex::OutputGain, -6.0f);
    }

    const auto input = vowel (52.0, 44100.0, 512 * 12);
    whole.run (input, 512);

    // The same host blocks, each cut into sub-blocks of 100 and 412 samples.
    std::vector<float> output (input.size(), 0.0f);
    std::array<float*, 2> mainPointers{};
    std::array<std::vector<float>, 2> host;

    for (size_t start = 0; start < input.size(); start += 512)
    {
        for (int c = 0; c < 2; ++c)
        {
            split.inputData[static_cast<size_t> (c)].assign (input.begin() + static_cast<long> (start), input.begin() + static_cast<long> (start + 512));
            split.inputPointers[static_cast<size_t> (c)] = split.inputData[static_cast<size_t> (c)].data();
            host[static_cast<size_t> (c)].assign (512, 7.0f);
            mainPointers[static_cast<size_t> (c)] = host[static_cast<size_t> (c)].data();
        }

        split.kernel.inputBusChannels[0] = { split.inputPointers.data(), 2 };
        split.kernel.outputBusChannels.assign (1, BusChannels{ mainPointers.data(), 2 });
        split.kernel.process (100, 0, 0);
        split.kernel.process (412, 100, 0);
        std::copy (host[0].begin(), host[0].end(), output.begin() + static_cast<long> (start));
    }

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (output[i], whole.outputs[mainBus][i], 1.0e-6f) << i;
}

TEST (ProductKernel, ReadOutsChangeOnlyWhileTheEditorIsOpen)
{
    KernelRig rig (44100.0);
    harmonyOn (rig, 0, 5.0f);
    const auto meterValue = [&rig]
    { return rig.kernel.displayValues[ParameterIndex::Voice1Meter][0].load(); };

    rig.kernel.editorOpen.store (false);
    const auto before = meterValue();
    const auto input = vowel (52.0, 44100.0, 22050);
    rig.run (input, 512);
    EXPECT_EQ (meterValue(), before);

    rig.kernel.editorOpen.store (true);
    rig.run (input, 512);
    EXPECT_GT (meterValue(), before);
}

// The position of a destination, by name, in the list the controller selectors offer.
float controllerDestinationOf (KernelRig& rig, const std::string& name)
{
    const auto& list = rig.kernel.polySynth->getSlot (0).destinations;
    const auto found = std::find_if (list.begin(), list.end(), [&name] (const auto& d)
                                     { return d.name == name; });
    EXPECT_NE (found, list.end()) << name;
    return static_cast<float> (found - list.begin());
}

// The position of a parameter in a modulation selector's list of destinations.
float destinationOf (const PitchDSPKernel& kernel, int selector, int destination)
{
    constexpr int longestList = 256;

    for (int position = 0; position < longestList; ++position)
        if (const auto* bound = kernel.getDestinationParameter (selector, position); bound != nullptr && bound->index == destination)
            return static_cast<float> (position);

    ADD_FAILURE() << "no destination " << destination;
    return 0.0f;
}

// A MIDI part that sleeps until a note wakes it must sound exactly as one kept awake
// throughout: the editor's shown part is never put to sleep, so a rig with an editor
// showing part 3 is the reference. Parts 1 to 3 wake on a chord after a silent stretch,
// with an LFO, the sequencer and the controllers modulating every part.
TEST (ProductKernel, ASleepingMidiPartWokenByANoteSoundsAsOneKeptAwake)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr int shownSlot = 2;
    KernelRig sleeping (rate);
    KernelRig awake (rate);

    for (auto* rig : { &sleeping, &awake })
    {
        rig->set (ParameterIndex::DryWet, 50.0f);
        rig->set (ParameterIndex::MidiPolyMode, 1.0f);
        rig->set (ParameterIndex::Lfo1State, 1.0f);
        rig->set (ParameterIndex::Lfo1Amount1, 60.0f);
        rig->set (ParameterIndex::Lfo1Destination1, destinationOf (rig->kernel, ParameterIndex::Lfo1Destination1, ParameterIndex::MidiPan));
        rig->set (ParameterIndex::SequencerState, 1.0f);
        harmonyOn (*rig, 0, 4.0f);
    }

    awake.kernel.editorOpen.store (true);
    awake.kernel.parameterBuffers->displayCopyIndex = shownSlot;

    const auto input = sungPhrase (55.0, rate, static_cast<size_t> (block * 60));
    const auto silentBlocks = 20;
    std::array<std::vector<float>, 2> partOutput;
    int allocations = 0;

    for (size_t start = 0, b = 0; start < input.size(); start += block, ++b)
    {
        for (auto* rig : { &sleeping, &awake })
        {
            if (b == silentBlocks)
                for (const auto note : { 55, 59, 62 })
                    rig->noteOn (note);

            const ScopedAllocationCounter counter;
            rig->renderBlock (input.data() + start, block);
            allocations += counter.getCount();
        }

        for (size_t r = 0; r < 2; ++r)
        {
            const auto& bus = (r == 0 ? sleeping : awake).busData[static_cast<size_t> (midiVoice1Bus + shownSlot)][0];
            partOutput[r].insert (partOutput[r].end(), bus.begin(), bus.begin() + block);
        }
    }

    const auto noteStart = static_cast<size_t> (silentBlocks * block);

    for (size_t i = 0; i < partOutput[0].size(); ++i)
        ASSERT_EQ (partOutput[0][i], partOutput[1][i]) << i;

    EXPECT_EQ (rms (partOutput[0], 0, noteStart), 0.0);
    EXPECT_GT (rms (partOutput[0], noteStart, partOutput[0].size() - noteStart), 0.01);
    EXPECT_EQ (allocations, 0);
}

// With no note, a MIDI part is awake only as the focus, and then applies only the controller
// routes aimed at what every part shares: it must sound as the focus kept fully awake (the
// editor showing it) both while the parts sleep and once a note wakes them, and the shared
// route must act throughout.
TEST (ProductKernel, TheFocusWithoutANoteModulatesWhatAllPartsShareAsWhenKeptAwake)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr int silentBlocks = 20;
    KernelRig awake (rate);
    KernelRig sleeping (rate);
    KernelRig unrouted (rate);

    for (auto* rig : { &awake, &sleeping, &unrouted })
    {
        rig->set (ParameterIndex::DryWet, 100.0f);
        rig->set (ParameterIndex::TuneCorrection, 0.0f);
        harmonyOn (*rig, 0, 4.0f);

        if (rig != &unrouted)
        {
            rig->set (ParameterIndex::ModWheelDestination1, controllerDestinationOf (*rig, "Voice1Fine"));
            rig->set (ParameterIndex::ModWheelAmount1, 100.0f);
            rig->set (ParameterIndex::ModWheelDestination2, controllerDestinationOf (*rig, "MidiPan"));
            rig->set (ParameterIndex::ModWheelAmount2, 100.0f);
        }

        rig->midi ({ 0xb0, 1, 110 });
    }

    awake.kernel.editorOpen.store (true);
    awake.kernel.parameterBuffers->displayCopyIndex = 0;

    const auto input = sungPhrase (55.0, rate, static_cast<size_t> (block * 50));
    std::array<std::array<std::vector<float>, 3>, 2> outputs; // harmony, MIDI part 1

    for (size_t start = 0, b = 0; start < input.size(); start += block, ++b)
    {
        size_t r = 0;

        for (auto* rig : { &awake, &sleeping, &unrouted })
        {
            if (b == silentBlocks)
                rig->noteOn (60);

            rig->renderBlock (input.data() + start, block);

            for (size_t bus = 0; bus < 2; ++bus)
            {
                // The MIDI part's right side: the wheel pans it far right.
                const auto& data = rig->busData[bus == 0 ? voice1Bus : midiVoice1Bus][bus];
                outputs[bus][r].insert (outputs[bus][r].end(), data.begin(), data.begin() + block);
            }

            ++r;
        }
    }

    for (size_t bus = 0; bus < 2; ++bus)
        for (size_t i = 0; i < outputs[bus][0].size(); ++i)
            ASSERT_EQ (outputs[bus][1][i], outputs[bus][0][i]) << "bus " << bus << ", sample " << i;

    // The wheel retunes the harmony part while every MIDI part sleeps.
    const auto silence = static_cast<size_t> (silentBlocks * block);
    double difference = 0.0;

    for (size_t i = 0; i < silence; ++i)
        difference += std::abs (outputs[0][1][i] - outputs[0][2][i]);

    EXPECT_GT (difference, 1.0);
    EXPECT_GT (rms (outputs[1][1], silence, outputs[1][1].size() - silence), 0.01);
}

struct EnvelopeRouteCase
{
    bool firstSlotUsed;
};

class EnvelopeRoute : public ::testing::TestWithParam<EnvelopeRouteCase>
{
};

TEST_P (EnvelopeRoute, EachSlotModulatesWhateverTheOtherIsSetTo)
{
    KernelRig rig (44100.0);
    rig.set (ParameterIndex::Voice1State, 0.0f);
    rig.set (ParameterIndex::DryWet, 40.0f);
    rig.set (ParameterIndex::EnvelopeState, 1.0f);

    const auto& destinations = rig.kernel.envelopeDestinations;
    const auto found = std::find_if (destinations.begin(), destinations.end(), [] (const auto& d)
                                     { return d.name == "DryWet"; });
    ASSERT_NE (found, destinations.end());
    const auto position = static_cast<float> (found - destinations.begin());

    const auto used = GetParam().firstSlotUsed;
    rig.set (ParameterIndex::EnvelopeDestination1, used ? position : 0.0f);
    rig.set (ParameterIndex::EnvelopeDestination2, used ? 0.0f : position);
    rig.set (used ? ParameterIndex::EnvelopeAmount1 : ParameterIndex::EnvelopeAmount2, 100.0f);

    // At 40 % the dry signal is at full level; the follower pushes the mix past the middle,
    // and with no part on the output drops.
    const auto input = vowel (52.0, 44100.0, 44100);
    rig.run (input, 512);
    EXPECT_LT (rms (rig.outputs[mainBus], 22050, 11025), 0.8 * rms (input, 22050 - 2048, 11025));
}

INSTANTIATE_TEST_SUITE_P (Table, EnvelopeRoute, ::testing::Values (EnvelopeRouteCase{ true }, EnvelopeRouteCase{ false }));

//==============================================================================
struct FineRouteCase
{
    const char* destination;
    int bus;
    const char* name;
};

class ControllerFineRoute : public ::testing::TestWithParam<FineRouteCase>
{
};

/** Prepares the kernel for small blocks and then large ones, which moves the fine buffers,
    and sets up harmony part 1 at the sung pitch and a MIDI part that holds its notes. */
void prepareForAFineRoute (KernelRig& rig, double rate)
{
    for (const auto blockSize : { 64, 2048 })
    {
        rig.kernel.maximumBlockSize = blockSize;
        rig.kernel.prepare (2, rate);
    }

    rig.set (ParameterIndex::DryWet, 100.0f);
    rig.set (ParameterIndex::TuneCorrection, 0.0f);
    rig.set (ParameterIndex::MidiAttack, 2.0f);
    rig.set (ParameterIndex::MidiSustain, 1.0f);
    harmonyOn (rig, 0, 0.0f);
}

// The fine buffers a controller modulates are scratch that a preparation for another
// block size moves; the wheel must still reach the part after it.
TEST_P (ControllerFineRoute, TheModWheelRetunesThePartAfterAPreparationForAnotherBlockSize)
{
    constexpr double rate = 44100.0;
    constexpr double harmonyNote = 55.0;
    constexpr double midiNote = 60.0;
    const auto& route = GetParam();
    std::array<double, 2> cents{};

    for (size_t wheel = 0; wheel < cents.size(); ++wheel)
    {
        KernelRig rig (rate);
        prepareForAFineRoute (rig, rate);
        rig.set (ParameterIndex::ModWheelDestination1, controllerDestinationOf (rig, route.destination));
        rig.set (ParameterIndex::ModWheelAmount1, 100.0f);
        rig.midi ({ 0xb0, 1, static_cast<uint8_t> (wheel == 0 ? 0 : 127) });
        rig.noteOn (static_cast<int> (midiNote));

        const auto input = vowel (harmonyNote, rate, static_cast<size_t> (rate * 1.5));
        rig.run (input, 2048);
        const auto intended = route.bus == voice1Bus ? harmonyNote : midiNote;
        cents[wheel] = pitchOf (rig.outputs[static_cast<size_t> (route.bus)], rate, static_cast<size_t> (rate * 0.4), intended);
    }

    // The wheel reads bipolar: from its bottom to its top it sweeps the fine parameter's
    // whole range, a semitone each way.
    EXPECT_NEAR (cents[0], -100.0, 3.0);
    EXPECT_NEAR (cents[1], 100.0, 3.0);
}

INSTANTIATE_TEST_SUITE_P (Table, ControllerFineRoute, ::testing::Values (FineRouteCase{ "MidiFine", midiVoice1Bus, "MidiPart" }, FineRouteCase{ "Voice1Fine", voice1Bus, "HarmonyPart" }), [] (const auto& info)
                          { return std::string (info.param.name); });

class EnvelopeFineRoute : public ::testing::TestWithParam<FineRouteCase>
{
};

// The envelope reaches the fine buffers too, which a preparation for another block size
// moves; a loud line holds the follower at its top, +1 bipolar, so an amount of 50 moves
// the part by 50 cents. MidiFine moves every MIDI-played part that sounds.
TEST_P (EnvelopeFineRoute, TheEnvelopeRetunesThePartAfterAPreparationForAnotherBlockSize)
{
    constexpr double rate = 44100.0;
    constexpr double harmonyNote = 55.0;
    constexpr double midiNotes[] = { 60.0, 67.0 };
    const auto& route = GetParam();
    const auto midi = route.bus != voice1Bus;
    std::array<std::array<double, 2>, 2> cents{};

    for (size_t routed = 0; routed < cents.size(); ++routed)
    {
        KernelRig rig (rate);
        prepareForAFineRoute (rig, rate);
        rig.set (ParameterIndex::EnvelopeState, 1.0f);
        rig.set (ParameterIndex::EnvelopeGain, 24.0f);
        rig.set (ParameterIndex::EnvelopeAttack, 1.0f);
        const auto& destinations = rig.kernel.envelopeDestinations;
        const auto found = std::find_if (destinations.begin(), destinations.end(), [&route] (const auto& d)
                                         { return d.name == route.destination; });
        ASSERT_NE (found, destinations.end());
        rig.set (ParameterIndex::EnvelopeDestination1, routed == 0 ? 0.0f : static_cast<float> (found - destinations.begin()));
        rig.set (ParameterIndex::EnvelopeAmount1, 50.0f);

        for (const auto note : midiNotes)
            rig.noteOn (static_cast<int> (note));

        const auto input = vowel (harmonyNote, rate, static_cast<size_t> (rate * 1.5));
        rig.run (input, 2048);

        for (size_t part = 0; part < (midi ? 2u : 1u); ++part)
        {
            const auto bus = static_cast<size_t> (route.bus) + part;
            cents[routed][part] = pitchOf (rig.outputs[bus], rate, static_cast<size_t> (rate * 0.4), midi ? midiNotes[part] : harmonyNote);
        }
    }

    for (size_t part = 0; part < (midi ? 2u : 1u); ++part)
        EXPECT_NEAR (cents[1][part] - cents[0][part], 50.0, 3.0) << "part " << part;
}

INSTANTIATE_TEST_SUITE_P (Table, EnvelopeFineRoute, ::testing::Values (FineRouteCase{ "MidiFine", midiVoice1Bus, "MidiParts" }, FineRouteCase{ "Voice1Fine", voice1Bus, "HarmonyPart" }), [] (const auto& info)
                          { return std::string (info.param.name); });

//==============================================================================
TEST (ProductKernel, RandomiseKeepsItsExclusionsAndRanges)
{
    PitchDSPKernel kernel;
    const auto exclusions = kernel.parameterList->randomiseExclusions();

    for (int round = 0; round < 40; ++round)
    {
        const auto values = kernel.drawRandomValues();
        float sequencerState = 0.0f;

        for (const auto& [p, value] : values)
        {
            EXPECT_EQ (std::find (exclusions.begin(), exclusions.end(), p->index), exclusions.end()) << p->id;
            EXPECT_GE (value, std::min (p->minValue, p->maxValue)) << p->id;
            EXPECT_LE (value, std::max (p->minValue, p->maxValue)) << p->id;

            if (p->index == ParameterIndex::SequencerState)
                sequencerState = value;

            if (p->index >= ParameterIndex::SequencerStep01Curve && p->index <= ParameterIndex::SequencerStep16Value && sequencerState < 0.5f)
            {
                const auto isCurve = (p->index - ParameterIndex::SequencerStep01Curve) % 2 == 0;
                EXPECT_EQ (value, isCurve ? 0.0f : 0.5f) << p->id;
            }

            if (p->index == ParameterIndex::MidiVolume)
            {
                EXPECT_LE (value, 0.0f);
            }
        }
    }
}

//==============================================================================
TEST (ProductKernel, LongRunWithEverythingOnStaysFiniteAndNeverAllocates)
{
    constexpr double rate = 48000.0;
    KernelRig rig (rate);
    rig.set (ParameterIndex::DryWet, 60.0f);
    rig.set (ParameterIndex::MidiPolyMode, 1.0f);
    rig.set (ParameterIndex::EnvelopeState, 1.0f);
    rig.set (ParameterIndex::EnvelopeDestination2, 3.0f);
    rig.set (ParameterIndex::Lfo1State, 1.0f);
    rig.set (ParameterIndex::Lfo1Destination1, 2.0f);
    rig.set (ParameterIndex::SequencerState, 1.0f);
    rig.set (ParameterIndex::ArpState, 0.0f);
    rig.set (ParameterIndex::TuneCorrection, 31.0f);

    for (int part = 0; part < 4; ++part)
        harmonyOn (rig, part, static_cast<float> (3 * part - 4));

    const auto input = sungPhrase (55.0, rate, static_cast<size_t> (rate * 3.0));
    std::atomic<bool> running{ true };
    std::thread automation ([&]
                            {
                                std::mt19937 generator (7);
                                int i = 0;

                                while (running.load())
                                {
                                    const auto part = i % 4;
                                    rig.kernel.setParameter (ParameterIndex::Voice1Pitch + harmonyStride * part, static_cast<float> (generator() % 25) - 12.0f, 0);
                                    rig.kernel.setParameter (ParameterIndex::Scale, static_cast<float> (generator() % 7), 0);
                                    rig.kernel.setParameter (ParameterIndex::Voice1PitchShiftingMode + harmonyStride * part, static_cast<float> (generator() % 2), 0);
                                    rig.kernel.setParameter (ParameterIndex::Voice1State + harmonyStride * part, part == 0 || (i / 40) % 2 == 0 ? 1.0f : 0.0f, 0);
                                    rig.kernel.setParameter (ParameterIndex::DryWet, static_cast<float> (generator() % 101), 0);
                                    rig.kernel.setParameter (ParameterIndex::ArpState, static_cast<float> ((i / 50) % 2), 0);
                                    rig.kernel.setParameter (ParameterIndex::EnvelopeState, static_cast<float> ((i / 30) % 2), 0);
                                    rig.kernel.setParameter (ParameterIndex::RealTime, static_cast<float> ((i / 200) % 2), 0);
                                    // An editor opening and closing turns the meters and read-outs on and off.
                                    rig.kernel.editorOpen.store ((i / 60) % 2 == 0);
                                    ++i;
                                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                                } });

    std::mt19937 sizes (11);
    const int chords[][3] = { { 48, 55, 64 }, { 50, 57, 65 }, { 53, 60, 69 }, { 45, 52, 60 } };
    size_t start = 0;
    int chord = 0;
    int allocations = 0;
    bool finite = true;

    while (start < input.size())
    {
        const auto wanted = static_cast<int> (sizes() % 4096) + 1;
        const auto n = static_cast<int> (std::min (input.size() - start, static_cast<size_t> (wanted)));

        {
            const ScopedAllocationCounter counter;

            for (const auto note : chords[chord % 4])
                rig.noteOff (note);

            ++chord;

            for (const auto note : chords[chord % 4])
                rig.noteOn (note);

            rig.renderBlock (input.data() + start, n);
            allocations += counter.getCount();
        }

        for (int b = 0; b < KernelRig::numBuses; ++b)
            for (int i = 0; i < n; ++i)
                finite = finite && std::isfinite (rig.busData[static_cast<size_t> (b)][0][static_cast<size_t> (i)]);

        start += static_cast<size_t> (n);
    }

    running.store (false);
    automation.join();
    EXPECT_TRUE (finite);
    EXPECT_EQ (allocations, 0);
}
} // namespace

TEST (ProductKernel, AResetRestartsThePartsAndAClearForgetsTheDryDelayToo)
{
    // Each case: the request made between two runs, and whether the dry delay still gives
    // the end of the first run's input at the start of the second.
    const struct
    {
        const char* name;
        bool clear;
        bool dryRunsOn;
    } cases[] = {
        { "reset (preset load, randomise)", false, true },
        { "clear (host reset, new preparation)", true, false },
    };
    constexpr double rate = 48000.0;

    for (const auto& c : cases)
    {
        KernelRig rig (rate);
        rig.set (ParameterIndex::DryWet, 50.0f);
        const auto latency = static_cast<size_t> (rig.kernel.getLatencySamples());
        const auto input = sungPhrase (55.0, rate, static_cast<size_t> (rate));
        rig.run (input, 512);

        if (c.clear)
            rig.kernel.clearInputPending = true;
        else
            rig.kernel.resetPending = true;

        const std::vector<float> silence (2 * latency, 0.0f);
        rig.run (silence, 512);
        const auto& main = rig.outputs[mainBus];

        // The parts start afresh either way: none of them sounds from earlier input.
        for (int bus = 1; bus < KernelRig::numBuses; ++bus)
            EXPECT_LT (rms (rig.outputs[static_cast<size_t> (bus)], 0, silence.size()), 1.0e-6) << c.name << ", bus " << bus;

        for (size_t i = 0; i < silence.size(); i += 31)
        {
            const auto dry = i < latency ? input[input.size() - latency + i] : 0.0f;
            ASSERT_NEAR (main[i], c.dryRunsOn ? dry : 0.0f, 1.0e-6f) << c.name << ", sample " << i;
        }

        EXPECT_FALSE (rig.kernel.resetPending) << c.name;
        EXPECT_FALSE (rig.kernel.clearInputPending) << c.name;
    }
}

// A host may announce and use any block length: the kernel's output must not depend on it,
// to the last bit, on any bus.
TEST (ProductKernel, EveryBusIsTheSameWhateverTheHostsBlockSize)
{
    constexpr double rate = 48000.0;
    const auto input = vowel (55.0, rate, static_cast<size_t> (rate * 0.6), 40.0);
    const float intervals[] = { 4.0f, 7.0f, -5.0f, -12.0f };

    const auto render = [&] (int blockSize)
    {
        KernelRig rig (rate, 2, blockSize);
        rig.set (ParameterIndex::TuneCorrection, 31.0f);
        rig.set (ParameterIndex::Scale, 1.0f);
        rig.set (ParameterIndex::DryWet, 70.0f);

        for (int part = 0; part < 4; ++part)
            harmonyOn (rig, part, intervals[part]);

        for (const auto note : { 48, 55, 64 })
            rig.noteOn (note);

        rig.run (input, blockSize);
        return rig.outputs;
    };

    const auto reference = render (ProcessBlock::maxBlockSize);

    for (const auto blockSize : { 1, 64, 512 })
    {
        const auto outputs = render (blockSize);

        for (size_t bus = 0; bus < outputs.size(); ++bus)
            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ (outputs[bus][i], reference[bus][i]) << "block " << blockSize << ", bus " << bus << ", sample " << i;
    }

    // The parts did sound.
    EXPECT_GT (rms (reference[voice1Bus], input.size() / 2, input.size() / 4), 1.0e-3);
    EXPECT_GT (rms (reference[allMidiBus], input.size() / 2, input.size() / 4), 1.0e-3);
}

// Preparing again for longer host blocks makes the dry delay longer inside, but what it
// holds comes out on time.
TEST (ProductKernel, PreparingForLongerBlocksKeepsTheDryDelayRunning)
{
    constexpr double rate = 48000.0;
    KernelRig rig (rate, 2, 64);
    rig.set (ParameterIndex::DryWet, 0.0f);
    const auto latency = static_cast<size_t> (rig.kernel.getLatencySamples());
    const auto input = sungPhrase (55.0, rate, static_cast<size_t> (rate / 2));
    rig.run (input, 64);

    rig.kernel.maximumBlockSize = ProcessBlock::maxBlockSize;
    rig.kernel.prepare (2, rate);
    const std::vector<float> silence (2 * latency, 0.0f);
    rig.run (silence, ProcessBlock::maxBlockSize);

    for (size_t i = 0; i < silence.size(); ++i)
        ASSERT_EQ (rig.outputs[mainBus][i], i < latency ? input[input.size() - latency + i] : 0.0f) << i;
}
