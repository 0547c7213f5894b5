#include "engine/kernels/PitchDSPKernel.h"

#include "core/parameters/CurveBend.h"
#include "core/parameters/ModulationDestination.h"
#include "core/processing/TimeUnits.h"
#include "core/processing/VectorOps.h"
#include "engine/midi/SafeConversions.h"
#include "engine/modulation/ModulationMath.h"
#include "engine/parameters/PitchParameterList.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float productModulationRangeFactor = 0.01f;
constexpr float onThreshold = 0.5f;
constexpr float dispatchStepSize = 0.125f;
constexpr int lastDispatchStep = PitchDSPKernel::numDispatchSteps - 1;

constexpr float defaultArpSyncRate = 1.0f;
constexpr float defaultArpFreeRateMs = 250.0f;
constexpr double quarterNotesPerBar = 4.0;
constexpr double quarterOfABar = 0.25;
constexpr float grooveCentre = 50.0f;
constexpr float grooveScale = 2.0f / 100.0f;
constexpr double maxChance = 100.0;

enum DispatchModes : int
{
    divergeMode = 0,
    convergeMode = 1,
    randomMode = 2
};

enum ArpRateModes : int
{
    freeRateMode = 0,
    syncRateMode = 1,
    beatRateMode = 2
};

bool isOn (float value) noexcept
{
    return value >= onThreshold;
}

int rounded (float value) noexcept
{
    return SafeConversions::roundSaturated<int> (value);
}

/** The controller destination selectors, in the order of the voice slots' controller slots. */
constexpr int controllerSelectors[PitchPolySynth::numControllerSlots] = {
    ParameterIndex::ModWheelDestination1,
    ParameterIndex::KeyboardDestination1,
    ParameterIndex::SlideDestination1,
    ParameterIndex::PressureDestination1,
    ParameterIndex::NoteOnVelocityDestination1,
    ParameterIndex::NoteOffVelocityDestination1,
    ParameterIndex::DispatchDestination1,
    ParameterIndex::ModWheelDestination2,
    ParameterIndex::KeyboardDestination2,
    ParameterIndex::SlideDestination2,
    ParameterIndex::PressureDestination2,
    ParameterIndex::NoteOnVelocityDestination2,
    ParameterIndex::NoteOffVelocityDestination2,
    ParameterIndex::DispatchDestination2,
};

/** The level read-outs of the harmony parts, in part order. */
constexpr int partMeterIndices[PitchDSPKernel::numHarmonyParts] = { ParameterIndex::Voice1Meter, ParameterIndex::Voice2Meter, ParameterIndex::Voice3Meter, ParameterIndex::Voice4Meter };

constexpr int lfoStride = ParameterIndex::Lfo2State - ParameterIndex::Lfo1State;
constexpr const char* midiFineDestinationName = "MidiFine";
constexpr int sequencerStepStride = ParameterIndex::SequencerStep02Curve - ParameterIndex::SequencerStep01Curve;
} // namespace

PitchDSPKernel::PitchDSPKernel()
    : parameterBuffers (std::make_unique<ParameterBufferList> (0))
    , shifter (std::make_unique<ProductShifter>())
    , outputGain (std::make_unique<Gain>())
    , dryWet (std::make_unique<VarnokDSP::DryWet>())
    , arpStage (std::make_unique<ArpStage>())
    , envelopeGain (std::make_unique<Gain>())
    , envelopeFollower (std::make_unique<EnvelopeFollower>())
    , envelopeDestinations (buildModulationDestinations (ModulationDestinationKind::envelopeDestinations))
    , harmonyParts{ { { 0, ParameterIndex::Voice1State, ParameterIndex::Voice1PitchShiftingMode },
                      { 1, ParameterIndex::Voice2State, ParameterIndex::Voice2PitchShiftingMode },
                      { 2, ParameterIndex::Voice3State, ParameterIndex::Voice3PitchShiftingMode },
                      { 3, ParameterIndex::Voice4State, ParameterIndex::Voice4PitchShiftingMode } } }
    , shifterSettings (static_cast<size_t> (ProductShifter::numVoiceSlots))
    , modulatedParameters (getModulatedParameters())
{
    setModulationRangeFactor (productModulationRangeFactor);
    reservedFlag1 = true;
    reservedFlag2 = true;

    for (int slot = numHarmonyParts; slot < ProductShifter::numVoiceSlots; ++slot)
    {
        shifter->getSlot (slot).setEnabled (true);
        shifter->getSlot (slot).setPitchShiftingMode (ProductShifter::Voice::flattenMode);
    }

    // As the slots start: enabled, at full level.
    for (auto& partSwitch : partSwitches)
        partSwitch.store (true, std::memory_order_relaxed);

    partLevels.fill (1.0f);

    attachParameterList (std::make_unique<PitchParameterList>());
    polySynth = std::make_unique<PitchPolySynth> (parameterBuffers.get(), parameterList.get());
    // The copies get their length when the host's largest block is known.
    parameterBuffers->setCopyLength (0);
    parameterBuffers->allocateCopies (modulatedParameters);
    parameterBuffers->ensureIndex (numParameterIndices - 1);

    arpStage->parameterRoles = makeArpParameterRoles();
    arpStage->arpeggiator->output.clearOnAcknowledge = false;
    connectRandomDraws();
    buildEnvelopeDestinations();

    applyDefaults();

    for (int i = 0; i < numMeters; ++i)
        meters.push_back (std::make_unique<PeakMeter>());

    heldNotes.dispatchProvider = [this] (int)
    { return nextDispatchValue(); };

    finishBuilding();
}

PitchDSPKernel::~PitchDSPKernel()
{
    parameterBuffers.reset();
    envelopeGain.reset();
    envelopeFollower.reset();
    envelopeDestinations.clear();
    outputGain.reset();
    dryWet.reset();
    shifter.reset();
    polySynth.reset();
    arpStage.reset();
    meters.clear();
    inputHistories.clear();
}

void PitchDSPKernel::buildEnvelopeDestinations()
{
    for (auto& destination : envelopeDestinations)
    {
        // The fine tunings have no parameter: they modulate the poly synth's buffers, whose
        // addresses are taken at every preparation.
        if (destination.name == midiFineDestinationName || harmonyFinePart (destination.name) >= 0)
            continue;

        const auto& hosts = parameterList->hostParameters;
        const auto found = std::find_if (hosts.begin(), hosts.end(), [&destination] (const auto* p)
                                         { return p->id == destination.name; });

        if (found == hosts.end())
            continue;

        auto* p = *found;
        parameterBuffers->ensureIndex (static_cast<uint64_t> (p->index));
        bindModulationDestination (envelopeDestinations, p);
        destination.bufferList = parameterBuffers.get();
        destination.copyIndex = 0;
        destination.perPart = parameterBuffers->getEntry (static_cast<uint64_t> (p->index))->copyCount > 1;
    }

    // The follower is one source for all MIDI-played parts, and each of them reads its own
    // copy of a per-part setting.
    for (size_t part = 0; part < partEnvelopeDestinations.size(); ++part)
    {
        auto& list = partEnvelopeDestinations[part];
        list = envelopeDestinations;

        for (auto& destination : list)
            if (destination.perPart)
                destination.copyIndex = static_cast<int64_t> (part);
    }
}

void PitchDSPKernel::bindEnvelopeFineTuning()
{
    for (auto& destination : envelopeDestinations)
        if (const auto part = harmonyFinePart (destination.name); part >= 0)
            destination.directBuffer = polySynth->voiceFineBuffers[static_cast<size_t> (part)].data.get();

    for (size_t part = 0; part < partEnvelopeDestinations.size() && part < polySynth->slots.size(); ++part)
        for (auto& destination : partEnvelopeDestinations[part])
        {
            if (destination.name == midiFineDestinationName)
                destination.directBuffer = polySynth->slots[part]->getFineBuffer();
            else if (const auto harmony = harmonyFinePart (destination.name); harmony >= 0)
                destination.directBuffer = polySynth->voiceFineBuffers[static_cast<size_t> (harmony)].data.get();
        }
}

int PitchDSPKernel::harmonyFinePart (const std::string& name)
{
    for (int part = 0; part < numHarmonyParts; ++part)
        if (name == "Voice" + std::to_string (part + 1) + "Fine")
            return part;

    return -1;
}

std::vector<ModulatedParameter> PitchDSPKernel::getModulatedParameters()
{
    std::vector<ModulatedParameter> list{ { ParameterIndex::QuantizeSpeed, false } };
    constexpr int harmonyStride = ParameterIndex::Voice2State - ParameterIndex::Voice1State;

    for (int part = 0; part < 4; ++part)
        for (const int index : { ParameterIndex::Voice1Pitch, ParameterIndex::Voice1Note, ParameterIndex::Voice1Formant, ParameterIndex::Voice1Stereo, ParameterIndex::Voice1Volume, ParameterIndex::Voice1Filter, ParameterIndex::Voice1Delay, ParameterIndex::Voice1Pan })
            list.push_back ({ index + harmonyStride * part, false });

    for (const int index : { ParameterIndex::MidiGlide, ParameterIndex::MidiFormant, ParameterIndex::MidiStereo, ParameterIndex::MidiVolume, ParameterIndex::MidiPan, ParameterIndex::MidiFilter, ParameterIndex::MidiDelay, ParameterIndex::MidiAttack, ParameterIndex::MidiDecay, ParameterIndex::MidiSustain, ParameterIndex::MidiRelease })
        list.push_back ({ index, true });

    list.push_back ({ ParameterIndex::OutputGain, false });
    list.push_back ({ ParameterIndex::DryWet, false });

    for (int lfo = 0; lfo < PitchPolySynth::numLfos; ++lfo)
        for (const int index : { ParameterIndex::Lfo1FreeRate, ParameterIndex::Lfo1SyncRate, ParameterIndex::Lfo1TimeOffset, ParameterIndex::Lfo1TimeShape, ParameterIndex::Lfo1Smooth, ParameterIndex::Lfo1Amount1, ParameterIndex::Lfo1Amount2 })
            list.push_back ({ index + lfoStride * lfo, true });

    for (const int index : { ParameterIndex::EnvelopeGain, ParameterIndex::EnvelopeAttack, ParameterIndex::EnvelopeRelease, ParameterIndex::EnvelopeAmount1, ParameterIndex::EnvelopeAmount2 })
        list.push_back ({ index, false });

    list.push_back ({ ParameterIndex::SequencerAmount1, true });
    list.push_back ({ ParameterIndex::SequencerAmount2, true });
    return list;
}

void PitchDSPKernel::applyDefaults()
{
    if (defaultsApplied)
        return;

    for (auto* p : parameterList->hostParameters)
    {
        setParameter (p->index, p->defaultValue, static_cast<int64_t> (rampLength.load()));

        if (auto* ramp = p->smoother->ramp.get())
            ramp->complete();
    }

    defaultsApplied = true;
}

void PitchDSPKernel::connectRandomDraws() noexcept
{
    // Every random draw of the instance comes from the kernel's one source, so that seeding
    // it seeds the chance of the arpeggiator and the sequencers' random steps as well.
    arpStage->clock->setRandomSource (random);
    arpStage->arpeggiator->setRandomSource (random);

    for (auto& slot : polySynth->slots)
    {
        slot->sequencerStage->clock->setRandomSource (random);
        slot->sequencerStage->sequencer->setRandomSource (random);
    }
}

void PitchDSPKernel::reset (int, int, int)
{
    clearWetState();
    envelopeGain->reset();
    outputGain->reset();
    dryWet->reset();
    dryGlide.reset();
    wetGlide.reset();
    polySynth->reset();
}

void PitchDSPKernel::clearInput (int numSamples, int startSample, int bus)
{
    reset (numSamples, startSample, bus);

    // The dry path is a delay line too: nothing of earlier input may come out of it.
    for (auto& history : inputHistories)
    {
        std::fill (history.data.get(), history.data.get() + history.capacity, 0.0f);
        std::fill (history.delayed.get(), history.delayed.get() + history.delayedLength, 0.0f);
    }

    for (auto& sum : midiSums)
        std::fill (sum.data.get(), sum.data.get() + sum.size, 0.0f);
}

void PitchDSPKernel::clearWetState() noexcept
{
    shifter->reset();
    envelopeFollower->reset();
    std::fill (envelopeBuffer.data.get(), envelopeBuffer.data.get() + envelopeBuffer.size, 0.0f);

    for (auto& meter : meters)
        meter->reset();

    for (int slot = 0; slot < ProductShifter::numVoiceSlots; ++slot)
        resetBalanceGlides (slot);

    partRendered.fill (false);
}

void PitchDSPKernel::prepare (int channels, double rate)
{
    DSPKernel::prepare (channels, rate);
    parameterBuffers->setCopyLength (static_cast<uint64_t> (std::clamp (maximumBlockSize, 1, ProcessBlock::maxBlockSize)));
    numChannels = std::clamp (channels, 1, maxChannels);
    sampleRate = rate;
    // The parts are always rendered in stereo: auxiliary buses stay stereo on a mono track,
    // and a mono main output is folded down from both sides.
    const auto longestBlock = std::clamp (maximumBlockSize, 1, ProcessBlock::maxBlockSize);
    shifter->prepare (maxChannels, rate, longestBlock);
    outputGain->prepare (numChannels, rate);
    dryWet->prepare (numChannels, rate);
    dryGlide.prepare (rate);
    wetGlide.prepare (rate);

    for (auto& glides : panGlides)
        for (auto& glide : glides)
            glide.prepare (rate);

    envelopeGain->prepare (1, rate);
    envelopeFollower->prepare (1, rate);
    arpStage->prepare (rate);
    polySynth->prepare (1, rate);
    // The shifter starts its slots afresh at the next block.
    partRendered.fill (false);

    for (auto& meter : meters)
        meter->prepare (maxChannels, rate);

    constexpr double bypassFadeSeconds = 0.01;
    bypassFadeStep = static_cast<float> (1.0 / std::max (1.0, std::round (bypassFadeSeconds * rate)));

    while (static_cast<int> (inputHistories.size()) < numChannels)
        inputHistories.emplace_back();

    // The dry delay never exceeds the analysis length, the longer of the two latencies.
    growInputHistories (shifter->getAnalysisLength(), longestBlock);
    // Scratch buffers may have moved with the preparation.
    bindEnvelopeFineTuning();
    prepared = true;
}

void PitchDSPKernel::growInputHistories (int64_t longestDelay, int64_t longestBlock)
{
    for (auto& history : inputHistories)
    {
        const auto delayedLength = std::max (history.delayedLength, longestBlock);
        const auto capacity = longestDelay + delayedLength;

        if (history.capacity < capacity)
        {
            // The samples held so far move over oldest first, so that the delay runs on.
            auto data = std::make_unique<float[]> (static_cast<size_t> (capacity));

            for (int64_t i = 0; i < history.capacity; ++i)
                data[static_cast<size_t> (i)] = history.data[static_cast<size_t> ((history.writePosition + i) % history.capacity)];

            history.writePosition = history.capacity;
            history.capacity = capacity;
            history.data = std::move (data);
        }

        if (history.delayedLength < delayedLength)
        {
            history.delayed = std::make_unique<float[]> (static_cast<size_t> (delayedLength));
            history.delayedLength = delayedLength;
        }
    }
}

int PitchDSPKernel::getLatencySamples() const
{
    return shifter->getLatencySamples();
}

int PitchDSPKernel::getMidiDelaySamples() const
{
    return std::max (getLatencySamples() - VoicePostProcess::shortestDelay, 0);
}

int PitchDSPKernel::getTailSamples() const
{
    // At any setting: the look-ahead of the analysed mode (the longer one), the longest part
    // delay and the last grains, which reach up to two periods of the lowest pitch the
    // shifter follows past the end of the input, with the tone control settling after them.
    constexpr double lastGrainsSeconds = 0.1;
    constexpr double millisecond = 0.001;
    const auto rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : ProcessBlock::defaultSampleRate;
    const auto delaySeconds = static_cast<double> (DelayLine::defaultMaxDelayMs) * millisecond;
    return shifter->getAnalysisLength() + static_cast<int> (std::ceil ((delaySeconds + lastGrainsSeconds) * rate));
}

void PitchDSPKernel::process (int numSamples, int startSample, int bus)
{
    // Scratch and ramp buffers are made when the kernel is prepared: until then it is silent.
    if (! isPrepared())
    {
        const auto outputs = outputsOf (bus);

        for (int c = 0; c < outputs.numChannels; ++c)
            if (auto* out = outputs.channel (c))
                std::fill (out + startSample, out + startSample + std::max (numSamples, 0), 0.0f);

        return;
    }

    // A pending reset, then on bus 0 the ramps are re-aimed.
    DSPKernel::process (numSamples, startSample, bus);

    const auto n = std::clamp (numSamples, 0, std::min (maximumBlockSize, shifter->getMaximumBlockSize()));
    const auto outputs = outputsOf (bus);

    // Every channel bus 0 has past the ones it renders is cleared, so that none is left
    // holding an earlier block. The channels it renders are written whole later and may
    // share their memory with the input, which a host processing in place hands over in
    // them: those keep their samples until then. The other buses are written whole, each
    // channel copied or cleared, after bus 0.
    if (bus == 0)
        for (int c = n > 0 ? numChannels : 0; c < outputs.numChannels; ++c)
            if (auto* out = outputs.channel (c))
                std::fill (out + startSample, out + startSample + n, 0.0f);

    if (bus == 0)
    {
        takeEditorMessages();

        // While bypassed the held notes follow the host but the parts take nothing from
        // them: they are handed what is still held when bypass ends, once.
        if (! holdsBypass() && notesHaveChanged.exchange (false, std::memory_order_acq_rel))
        {
            notesChanged();
            channelPitchBendChanged();
            pressureChanged (pressure[0]);
            slideChanged();
        }
    }

    if (n == 0)
        return;

    if (bus == 0)
        renderBusZero (n, startSample);
    else
        copyPartOutputs (bus, n, startSample);
}

void PitchDSPKernel::renderBusZero (int n, int startSample) noexcept
{
    midiPartsSounding = false;

    const TransportPosition position{ tempo, timeSignatureNumerator, timeSignatureDenominator, ppqPosition, reservedTransport1, reservedTransport2 };
    const TransportState state{ isPlaying, timeInSamples, loopStartPpq, loopEndPpq };
    polySynth->updateTransport (position, state, startSample);
    arpStage->updateTransport (position, state);

    parameterBuffers->renderRamps (*parameterList, static_cast<uint64_t> (n));
    renderProcessedLevels (n);

    if (blockBypassed && ! wetClearedForBypass)
        beginBypass();
    else if (! blockBypassed)
        wetClearedForBypass = false;

    followPartSwitches (n);

    // While bypassed no note reaches the parts, from the host or from the arpeggiator.
    if (! blockBypassed)
        renderArpeggiator (n, startSample);

    appendToHistories (n, startSample);

    polySynth->displayedSlot = editorOpen.load (std::memory_order_relaxed) ? static_cast<int> (parameterBuffers->displayCopyIndex) : -1;
    polySynth->render (n);

    if (envelopeClearPending.exchange (false, std::memory_order_acq_rel))
    {
        std::fill (envelopeBuffer.data.get(), envelopeBuffer.data.get() + envelopeBuffer.size, 0.0f);
        envelopeFollower->reset();
    }

    if (envelopeFollowerOn.load (std::memory_order_relaxed) && ! inputHistories.empty())
        processEnvelopeFollower (inputHistories.front().delayed.get(), n);

    polySynth->processVoiceModulation (n);
    polySynth->renderPitches (n);

    for (auto& slot : polySynth->slots)
        if (slot->active)
            slot->renderEnvelope (n);

    // The parts' settings are taken once every modulation of the block is done, so that a
    // buffer nothing modulates is read where it is rather than copied.
    fillHarmonySettings (n);
    fillMidiPartSettings (n);
    computeMixGains (n);

    for (int slot = numHarmonyParts; slot < ProductShifter::numVoiceSlots; ++slot)
        midiPartsSounding = midiPartsSounding || shifter->getSlot (slot).isEnabled();

    // The MIDI-played parts' sums are cleared for the block while a part sounds, and whole
    // once after the last one stops, so that silent parts cost nothing there.
    if (midiPartsSounding)
    {
        for (auto& sum : midiSums)
            std::fill (sum.data.get(), sum.data.get() + n, 0.0f);

        midiSumsHoldSound = true;
    }
    else if (midiSumsHoldSound)
    {
        for (auto& sum : midiSums)
            std::fill (sum.data.get(), sum.data.get() + sum.size, 0.0f);

        midiSumsHoldSound = false;
    }

    for (int c = 0; c < maxChannels; ++c)
    {
        shiftChannel (c, n, startSample);

        if (numChannels == maxChannels && ! blockBypassed)
            writeMainChannel (c, n, startSample);
    }

    wetSettling = std::max<int64_t> (wetSettling - n, 0);

    // The parts ran on unheard, so that they are there the moment bypass ends; the main
    // output carries the dry delay alone, which keeps the latency the host compensates.
    if (blockBypassed)
    {
        writeBypassedOutput (n, startSample);
        clearMeterReadOuts();
        return;
    }

    if (numChannels < maxChannels)
    {
        foldPartsToMono (n);
        writeMainChannel (0, n, startSample);
    }

    writeReadOuts (n);
}

bool PitchDSPKernel::keepsBypassing() const noexcept
{
    return bypassed || wetSettling > 0;
}

bool PitchDSPKernel::holdsBypass() const noexcept
{
    return processedLevel <= 0.0f && keepsBypassing();
}

void PitchDSPKernel::beginBypass() noexcept
{
    // Nothing the parts held from before bypass may sound after it: the shifter starts
    // afresh and is fed the input from here on, the MIDI-played parts stop, and the notes
    // still held when bypass ends begin then.
    clearWetState();
    polySynth->silenceAllSlots();
    partWasSounding.fill (false);
    restartArpeggio = true;
    heldNotes.changed = true;
    markNotesChanged();
    // Until the shifter has heard a look-ahead's worth of input and made grains from it, what
    // it gives is still rising from the clear: bypass lasts at least that long.
    wetSettling = shifter->getAnalysisLength() + shifter->getLatencySamples();
    wetClearedForBypass = true;
}

void PitchDSPKernel::writeBypassedOutput (int n, int startSample) noexcept
{
    const auto outputs = outputsOf (0);

    for (int c = 0; c < numChannels && c < static_cast<int> (inputHistories.size()); ++c)
        if (auto* out = outputs.channel (c))
        {
            const auto* delayed = inputHistories[static_cast<size_t> (c)].delayed.get();
            std::copy (delayed, delayed + n, out + startSample);
        }
}

void PitchDSPKernel::renderProcessedLevels (int n) noexcept
{
    const auto target = keepsBypassing() ? 0.0f : 1.0f;
    blockBypassed = processedLevel == 0.0f && target == 0.0f;
    blockFading = processedLevel != target;

    auto* levels = processedLevels.data.get();

    for (int i = 0; i < n; ++i)
    {
        processedLevel = target > processedLevel ? std::min (processedLevel + bypassFadeStep, target)
                                                 : std::max (processedLevel - bypassFadeStep, target);
        levels[i] = processedLevel;
    }
}

void PitchDSPKernel::foldPartsToMono (int n) noexcept
{
    auto* mono = workBuffer.data.get();
    std::fill (mono, mono + n, 0.0f);

    for (int slotIndex = 0; slotIndex < ProductShifter::numVoiceSlots; ++slotIndex)
    {
        const auto& slot = shifter->getSlot (slotIndex);
        const auto* left = slot.getChannelOutput (0);
        const auto* right = slot.getChannelOutput (1);

        if (slot.isEnabled() && left != nullptr && right != nullptr)
            addBalancedFoldDown (left, right, shifterSettings[static_cast<size_t> (slotIndex)].postProcess, mono, static_cast<unsigned> (n));
    }
}

BusChannels PitchDSPKernel::outputsOf (int bus) const noexcept
{
    if (bus >= 0 && static_cast<size_t> (bus) < outputBusChannels.size())
        return outputBusChannels[static_cast<size_t> (bus)];

    if (bus == 0)
        return { outputChannels, numChannels };

    return {};
}

float* PitchDSPKernel::inputChannel (int channel) const noexcept
{
    if (inputBusChannels.empty())
        return nullptr;

    // A mono input feeds both sides of the parts.
    const auto& input = inputBusChannels.front();
    return input.channel (std::min (channel, input.numChannels - 1));
}

void PitchDSPKernel::appendToHistories (int n, int startSample) noexcept
{
    // The dry signal is delayed by exactly the latency the kernel reports, so that it lines
    // up with the shifted parts at any mix and the host's delay compensation is right.
    const auto latency = getLatencySamples();

    for (int c = 0; c < numChannels && c < static_cast<int> (inputHistories.size()); ++c)
    {
        auto& history = inputHistories[static_cast<size_t> (c)];
        auto* data = history.data.get();
        const auto delay = static_cast<int> (std::clamp<int64_t> (latency, 0, history.capacity - history.delayedLength));

        if (history.delay != delay)
        {
            std::fill (data, data + history.capacity, 0.0f);
            history.delay = delay;
            history.writePosition = 0;
        }

        // The block goes into the ring, then the block that lies delay samples before it
        // comes out; both in at most two runs around the ring's end.
        const auto capacity = history.capacity;
        const auto write = history.writePosition;
        const auto* in = inputChannel (c);

        for (int64_t done = 0; done < n;)
        {
            const auto at = (write + done) % capacity;
            const auto run = std::min<int64_t> (n - done, capacity - at);

            if (in != nullptr)
                std::copy (in + startSample + done, in + startSample + done + run, data + at);
            else
                std::fill (data + at, data + at + run, 0.0f);

            done += run;
        }

        auto* delayed = history.delayed.get();

        for (int64_t done = 0; done < n;)
        {
            const auto at = (write - delay + done + capacity) % capacity;
            const auto run = std::min<int64_t> (n - done, capacity - at);
            std::copy (data + at, data + at + run, delayed + done);
            done += run;
        }

        history.writePosition = (write + n) % capacity;
    }
}

void PitchDSPKernel::followPartSwitches (int n) noexcept
{
    for (const auto& part : harmonyParts)
    {
        const auto p = static_cast<size_t> (part.slot);
        auto& slot = shifter->getSlot (part.slot);
        auto& level = partLevels[p];
        const auto on = partSwitches[p].load (std::memory_order_relaxed);

        // A part that has faded out, or that is switched off before anything of it was
        // heard, stops here: from now on it costs one check a block, and switched on again
        // it starts afresh, its first grains rising from silence.
        if (slot.isEnabled() && (level <= 0.0f || (! on && ! partRendered[p])))
        {
            slot.setEnabled (false);
            slot.requestReset();
        }

        if (on && ! slot.isEnabled())
        {
            slot.setEnabled (true);
            level = 1.0f;
        }

        partFading[p] = false;

        if (! slot.isEnabled())
            continue;

        // Switched off while sounding, it fades out over the bypass fade's length instead of
        // stopping mid-waveform; switched on again meanwhile, it fades back in.
        partRendered[p] = true;
        const auto target = on ? 1.0f : 0.0f;

        if (level == target)
            continue;

        partFading[p] = true;
        auto* levels = partFades[p].data.get();

        for (int i = 0; i < n; ++i)
        {
            level = target > level ? std::min (level + bypassFadeStep, target) : std::max (level - bypassFadeStep, target);
            levels[i] = level;
        }
    }
}

void PitchDSPKernel::fillHarmonySettings (int n) noexcept
{
    auto& buffers = *parameterBuffers;
    const auto valueOf = [&buffers] (int index)
    {
        auto* buffer = buffers.getReadBuffer (0, static_cast<uint64_t> (index));
        return ValueOrBuffer{ 0.0f, buffer, buffer != nullptr };
    };
    constexpr int stride = ParameterIndex::Voice2State - ParameterIndex::Voice1State;

    for (const auto& part : harmonyParts)
    {
        const auto offset = stride * part.slot;
        // A part that is off reads none of its settings, so none of its buffers is copied;
        // switched on again, it starts at its balance.
        if (! shifter->getSlot (part.slot).isEnabled())
        {
            resetBalanceGlides (part.slot);
            continue;
        }

        auto& record = shifterSettings[static_cast<size_t> (part.slot)];
        const auto transpose = shifter->getSlot (part.slot).getPitchShiftingMode() == ProductShifter::Voice::transposeMode;
        record.pitch = valueOf ((transpose ? ParameterIndex::Voice1Pitch : ParameterIndex::Voice1Note) + offset);
        record.formant = valueOf (ParameterIndex::Voice1Formant + offset);
        record.stereo = valueOf (ParameterIndex::Voice1Stereo + offset);
        record.quantizeSpeed = valueOf (ParameterIndex::QuantizeSpeed);
        record.fine = ValueOrBuffer{ 0.0f, polySynth->voiceFineBuffers[static_cast<size_t> (part.slot)].data.get(), true };
        // The chain's settings come as one value whenever they hold still over the block.
        record.postProcess.volume = buffers.getReadSetting (0, static_cast<uint64_t> (ParameterIndex::Voice1Volume + offset));
        record.postProcess.pan = buffers.getReadSetting (0, static_cast<uint64_t> (ParameterIndex::Voice1Pan + offset));
        glideBalance (part.slot, record.postProcess, n);
        record.postProcess.filter.control = buffers.getReadBuffer (0, static_cast<uint64_t> (ParameterIndex::Voice1Filter + offset));
        record.postProcess.delay = buffers.getReadSetting (0, static_cast<uint64_t> (ParameterIndex::Voice1Delay + offset));
        // The fade acts on everything the part sends: its own bus, the main mix and the meters.
        const auto fading = partFading[static_cast<size_t> (part.slot)];
        record.postProcess.amplitude = ValueOrBuffer{ 1.0f, fading ? partFades[static_cast<size_t> (part.slot)].data.get() : nullptr, fading };
        record.postProcess.assigned = true;
    }
}

void PitchDSPKernel::fillMidiPartSettings (int n) noexcept
{
    auto& buffers = *parameterBuffers;

    for (int i = 0; i < numMidiParts && static_cast<size_t> (i) < polySynth->slots.size(); ++i)
    {
        auto& voice = *polySynth->slots[static_cast<size_t> (i)];
        auto& slot = shifter->getSlot (numHarmonyParts + i);
        const auto sounding = voice.active;
        slot.setEnabled (sounding);

        if (partWasSounding[static_cast<size_t> (i)] && ! sounding)
            slot.requestReset();

        partWasSounding[static_cast<size_t> (i)] = sounding;

        // A silent part is not rendered: its settings stay unread, and unfetched; sounding
        // again, it starts at its balance.
        if (! sounding)
        {
            resetBalanceGlides (numHarmonyParts + i);
            continue;
        }

        // A note that rises from silence starts the part afresh at its own sample, as it
        // would had the part stopped in between, wherever the block began.
        for (size_t k = 0; k < voice.getNumFreshStarts(); ++k)
            slot.startAfreshAt (voice.getFreshStarts()[k].offset, voice.getFreshStarts()[k].silentFrom);

        const auto copy = static_cast<uint64_t> (i);
        const auto valueOf = [&buffers, copy] (int index)
        {
            auto* buffer = buffers.getReadBuffer (copy, static_cast<uint64_t> (index));
            return ValueOrBuffer{ 0.0f, buffer, buffer != nullptr };
        };

        auto& record = shifterSettings[static_cast<size_t> (numHarmonyParts + i)];
        record.pitch = ValueOrBuffer{ 0.0f, voice.getPitchOut(), true };
        record.formant = valueOf (ParameterIndex::MidiFormant);
        record.stereo = valueOf (ParameterIndex::MidiStereo);
        auto* quantize = buffers.getReadBuffer (0, static_cast<uint64_t> (ParameterIndex::QuantizeSpeed));
        record.quantizeSpeed = ValueOrBuffer{ 0.0f, quantize, quantize != nullptr };
        record.fine = ValueOrBuffer{ 0.0f, voice.getFineBuffer(), true };
        record.postProcess.volume = buffers.getReadSetting (copy, ParameterIndex::MidiVolume);
        record.postProcess.pan = buffers.getReadSetting (copy, ParameterIndex::MidiPan);
        glideBalance (numHarmonyParts + i, record.postProcess, n);
        record.postProcess.filter.control = buffers.getReadBuffer (copy, static_cast<uint64_t> (ParameterIndex::MidiFilter));
        record.postProcess.delay = buffers.getReadSetting (copy, ParameterIndex::MidiDelay);
        auto* envelope = voice.getEnvelope();
        record.postProcess.amplitude = ValueOrBuffer{ 1.0f, envelope, envelope != nullptr };
        auto* leaving = voice.getLeavingEnvelope();
        record.postProcess.leavingAmplitude = ValueOrBuffer{ 1.0f, leaving, leaving != nullptr };
        record.postProcess.hasLeavingAmplitude = true;
        record.postProcess.assigned = true;
    }
}

void PitchDSPKernel::resetBalanceGlides (int slot) noexcept
{
    for (auto& glide : panGlides[static_cast<size_t> (slot)])
        glide.reset();
}

void PitchDSPKernel::glideBalance (int slot, VoicePostProcessParameters& settings, int n) noexcept
{
    auto& glides = panGlides[static_cast<size_t> (slot)];
    const auto& pan = settings.pan;
    settings.panGains = {};

    // A pan at rest, with its gains there, is applied as one value, as it always was.
    if (! pan.readsBuffer())
    {
        auto resting = true;

        for (size_t c = 0; c < glides.size(); ++c)
            resting = glides[c].restsOn (panGainForChannel (pan.value, static_cast<unsigned> (c))) && resting;

        if (resting)
            return;
    }

    for (size_t c = 0; c < glides.size(); ++c)
    {
        auto* gains = panGains[static_cast<size_t> (slot)][c].data.get();
        const auto channel = static_cast<unsigned> (c);

        if (pan.readsBuffer())
        {
            for (int i = 0; i < n; ++i)
                gains[i] = panGainForChannel (pan.buffer[i], channel);

            glides[c].process (gains, gains, n);
        }
        else
        {
            glides[c].processTowards (panGainForChannel (pan.value, channel), gains, n);
        }

        settings.panGains[c] = gains;
    }
}

void PitchDSPKernel::shiftChannel (int c, int n, int startSample) noexcept
{
    auto* work = workBuffer.data.get();

    if (const auto* in = inputChannel (c))
        std::copy (in + startSample, in + startSample + n, work);
    else
        std::fill (work, work + n, 0.0f);

    shifter->process (work, static_cast<unsigned> (n), static_cast<unsigned> (c), shifterSettings);

    if (! midiPartsSounding)
        return;

    auto* sum = midiSums[static_cast<size_t> (c)].data.get();

    for (int slotIndex = numHarmonyParts; slotIndex < ProductShifter::numVoiceSlots; ++slotIndex)
    {
        const auto& slot = shifter->getSlot (slotIndex);

        if (! slot.isEnabled())
            continue;

        if (const auto* part = slot.getChannelOutput (c))
            for (int i = 0; i < n; ++i)
                sum[i] += part[i];
    }
}

void PitchDSPKernel::writeMainChannel (int c, int n, int startSample) noexcept
{
    auto* out = outputsOf (0).channel (c);

    if (out == nullptr)
        return;

    const auto* work = workBuffer.data.get();
    const auto* dry = dryWet->dryGain.data.get();
    const auto* wet = dryWet->wetGain.data.get();
    const auto* history = static_cast<size_t> (c) < inputHistories.size() ? inputHistories[static_cast<size_t> (c)].delayed.get() : nullptr;
    auto* target = out + startSample;

    if (history != nullptr)
        for (int i = 0; i < n; ++i)
            target[i] = dry[i] * history[i] + wet[i] * work[i];
    else
        for (int i = 0; i < n; ++i)
            target[i] = 0.0f + wet[i] * work[i];

    GainParameters gain;
    gain.gainDbBuffer = parameterBuffers->getBuffer (0, ParameterIndex::OutputGain);
    gain.perSample = gain.gainDbBuffer != nullptr;
    outputGain->process (target, static_cast<unsigned> (n), gain);

    // Into or out of bypass: the processed output and the delayed input cross over.
    if (blockFading && history != nullptr)
    {
        const auto* levels = processedLevels.data.get();

        for (int i = 0; i < n; ++i)
            target[i] = levels[i] * target[i] + (1.0f - levels[i]) * history[i];
    }
}

void PitchDSPKernel::computeMixGains (int n) noexcept
{
    auto& mix = *dryWet;
    const auto* amount = parameterBuffers->getBuffer (0, ParameterIndex::DryWet);
    constexpr float fullyWet = 100.0f;
    constexpr float percent = 0.01f;

    const auto gainsFor = [&mix] (float dryWet)
    {
        const auto m = std::clamp (dryWet * percent, 0.0f, 1.0f);
        auto w = mix.fullLevelAtCentre ? std::clamp (2.0f * m, 0.0f, 1.0f) : m;
        auto d = mix.fullLevelAtCentre ? std::clamp (2.0f - 2.0f * m, 0.0f, 1.0f) : 1.0f - m;

        if (mix.fullLevelAtCentre && mix.powerCurve)
        {
            w = std::pow (w, VarnokDSP::DryWet::powerCurveExponent);
            d = std::pow (d, VarnokDSP::DryWet::powerCurveExponent);
        }

        return std::array<float, 3>{ m, d, w };
    };

    // A mix that holds still over the block (the usual case) takes one evaluation.
    const auto steady = amount == nullptr || VectorOps::holdsOneValue (amount, static_cast<size_t> (n));

    if (steady)
    {
        const auto [m, d, w] = gainsFor (amount != nullptr ? amount[0] : fullyWet);
        std::fill (mix.mixAmount.data.get(), mix.mixAmount.data.get() + n, m);
        const auto dryRests = dryGlide.restsOn (d);

        if (wetGlide.restsOn (w) && dryRests)
        {
            std::fill (mix.dryGain.data.get(), mix.dryGain.data.get() + n, d);
            std::fill (mix.wetGain.data.get(), mix.wetGain.data.get() + n, w);
            return;
        }

        dryGlide.processTowards (d, mix.dryGain.data.get(), n);
        wetGlide.processTowards (w, mix.wetGain.data.get(), n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto [m, d, w] = gainsFor (amount[i]);
        mix.mixAmount.data[i] = m;
        mix.dryGain.data[i] = d;
        mix.wetGain.data[i] = w;
    }

    // The gains' law has corners (each is clamped, then curved): a mix that steps, however
    // smoothly, bends them sharply; the glides round those bends off.
    dryGlide.process (mix.dryGain.data.get(), mix.dryGain.data.get(), n);
    wetGlide.process (mix.wetGain.data.get(), mix.wetGain.data.get(), n);
}

void PitchDSPKernel::copyPartOutputs (int bus, int n, int startSample) noexcept
{
    const auto outputs = outputsOf (bus);

    // Each channel is either a copy of what it carries or cleared, written once.
    for (int c = 0; c < outputs.numChannels; ++c)
    {
        auto* out = outputs.channel (c);

        if (out == nullptr)
            continue;

        const float* source = nullptr;
        const auto rendered = ! blockBypassed && c < maxChannels;

        if (rendered && bus == allMidiBus && midiPartsSounding)
        {
            source = midiSums[static_cast<size_t> (c)].data.get();
        }
        else if (rendered && bus >= 1 && bus < allMidiBus)
        {
            const auto& slot = shifter->getSlot (bus - 1);
            source = slot.isEnabled() ? slot.getChannelOutput (c) : nullptr;
        }

        if (source == nullptr)
        {
            std::fill (out + startSample, out + startSample + n, 0.0f);
            continue;
        }

        std::copy (source, source + n, out + startSample);

        if (blockFading)
            VectorOps::multiply (out + startSample, processedLevels.data.get(), out + startSample, static_cast<size_t> (n));
    }
}

void PitchDSPKernel::setDisplay (int index, int position, float value) noexcept
{
    if (index < 0 || static_cast<size_t> (index) >= displayValues.size() || displayValues[static_cast<size_t> (index)] == nullptr)
        return;

    const auto* entry = parameterList->getEntry (index);

    if (entry == nullptr || position < 0 || position >= entry->displayValueCount)
        return;

    displayValues[static_cast<size_t> (index)][static_cast<size_t> (position)].store (value, std::memory_order_relaxed);
}

void PitchDSPKernel::writeReadOuts (int n) noexcept
{
    if (! editorOpen.load (std::memory_order_relaxed))
        return;

    publishDisplayValues (parameterBuffers.get(), modulatedParameters);
    setDisplay (ParameterIndex::ModWheelFeedback, 0, modWheel);

    static constexpr std::pair<int, MonoSynth::Source> feedbacks[] = {
        { ParameterIndex::PressureFeedback, MonoSynth::pressureSource },
        { ParameterIndex::SlideFeedback, MonoSynth::slideSource },
        { ParameterIndex::NoteOnVelocityFeedback, MonoSynth::noteOnVelocitySource },
        { ParameterIndex::NoteOffVelocityFeedback, MonoSynth::noteOffVelocitySource },
        { ParameterIndex::KeyboardFeedback, MonoSynth::keyboardSource },
        { ParameterIndex::DispatchFeedback, MonoSynth::dispatchSource },
    };
    constexpr float notSounding = -2.0f;
    constexpr int numLeds = 8;
    constexpr float ledExponent = 0.1f;

    for (size_t i = 0; i < polySynth->slots.size(); ++i)
    {
        const auto& voice = *polySynth->slots[i];

        for (const auto& [index, source] : feedbacks)
            setDisplay (index, static_cast<int> (i), voice.active ? voice.getSource (source)[0] : notSounding);

        if (static_cast<int> (i) < numLeds)
            setDisplay (ParameterIndex::MidiLEDs, static_cast<int> (i), std::pow (std::max (polySynth->slots[i]->getEnvelope()[0], 0.0f), ledExponent));
    }

    const ProcessBlockParameters none{};

    for (int c = 0; c < maxChannels; ++c)
    {
        for (int part = 0; part < numHarmonyParts; ++part)
        {
            const auto& slot = shifter->getSlot (part);
            const auto* output = slot.getChannelOutput (c);
            auto level = 0.0f;

            if (slot.isEnabled() && output != nullptr)
            {
                // The meter reads its input only, never writes it.
                meters[static_cast<size_t> (part)]->process (const_cast<float*> (output), static_cast<unsigned> (n), static_cast<unsigned> (c), none);
                level = meters[static_cast<size_t> (part)]->getLevel (c);
            }

            setDisplay (partMeterIndices[part], c, level);
        }

        meters.back()->process (midiSums[static_cast<size_t> (c)].data.get(), static_cast<unsigned> (n), static_cast<unsigned> (c), none);
        setDisplay (ParameterIndex::MidiMeter, c, meters.back()->getLevel (c));
    }

    setDisplay (ParameterIndex::Lfo1Meter, 0, polySynth->lfoShared[0].meter.load (std::memory_order_relaxed));
    setDisplay (ParameterIndex::Lfo2Meter, 0, polySynth->lfoShared[1].meter.load (std::memory_order_relaxed));
    setDisplay (ParameterIndex::EnvelopeMeter, 0, 1.0f - envelopeBuffer.data[0]);
    setDisplay (ParameterIndex::SequencerFeedback, 0, polySynth->getSequencerPosition());
    setDisplay (ParameterIndex::SequencerFeedback, 1, polySynth->getSequencerValue());
}

void PitchDSPKernel::clearMeterReadOuts() noexcept
{
    // Nothing sounds from the parts while bypassed, and the meters say so.
    if (! editorOpen.load (std::memory_order_relaxed))
        return;

    for (int c = 0; c < maxChannels; ++c)
    {
        for (const auto index : partMeterIndices)
            setDisplay (index, c, 0.0f);

        setDisplay (ParameterIndex::MidiMeter, c, 0.0f);
    }
}

void PitchDSPKernel::processEnvelopeFollower (const float* input, int n) noexcept
{
    auto* envelope = envelopeBuffer.data.get();
    std::copy (input, input + n, envelope);

    auto& buffers = *parameterBuffers;
    const auto valueOf = [&buffers] (int index)
    {
        auto* buffer = buffers.getBuffer (0, static_cast<uint64_t> (index));
        return ValueOrBuffer{ 0.0f, buffer, buffer != nullptr };
    };

    GainParameters gain;
    gain.gainDbBuffer = buffers.getBuffer (0, ParameterIndex::EnvelopeGain);
    gain.perSample = gain.gainDbBuffer != nullptr;
    envelopeGain->process (envelope, static_cast<unsigned> (n), gain);

    EnvelopeFollowerParameters follower;
    follower.attackMs = valueOf (ParameterIndex::EnvelopeAttack);
    follower.releaseMs = valueOf (ParameterIndex::EnvelopeRelease);
    follower.amount = ValueOrBuffer{ 1.0f, nullptr, false };
    envelopeFollower->process (envelope, static_cast<unsigned> (n), 0, follower);

    constexpr int amountIndices[2] = { ParameterIndex::EnvelopeAmount1, ParameterIndex::EnvelopeAmount2 };

    for (size_t k = 0; k < envelopeSlots.size(); ++k)
    {
        auto& slot = envelopeSlots[k];
        slot.destination = envelopeDestinationPositions[k].load (std::memory_order_relaxed);
        slot.amount = buffers.getBuffer (0, static_cast<uint64_t> (amountIndices[k]));

        if (slot.destination <= 0 || static_cast<size_t> (slot.destination) >= envelopeDestinations.size() || slot.amount == nullptr)
            continue;

        if (envelopeDestinations[static_cast<size_t> (slot.destination)].perPart)
            applyToMidiParts (slot, envelope, n);
        else
            slot.apply (static_cast<uint64_t> (n), envelope, workBuffer.data.get(), envelopeDestinations, true, 1.0f);
    }
}

void PitchDSPKernel::applyToMidiParts (const ModulationSlot& slot, const float* envelope, int n) noexcept
{
    // As the controllers do: every part that sounds, and the one whose values the editor
    // shows. The others are not worked on, and their copies are not even filled.
    for (size_t part = 0; part < partEnvelopeDestinations.size() && part < polySynth->slots.size(); ++part)
    {
        const auto& voice = *polySynth->slots[part];

        if (voice.active || voice.index == polySynth->displayedSlot)
            slot.apply (static_cast<uint64_t> (n), envelope, workBuffer.data.get(), partEnvelopeDestinations[part], true, 1.0f);
    }
}

void PitchDSPKernel::renderArpeggiator (int numSamples, int startSample) noexcept
{
    const auto* syncRateBuffer = parameterBuffers->getBuffer (0, ParameterIndex::ArpSyncRate);
    const auto* freeRateBuffer = parameterBuffers->getBuffer (0, ParameterIndex::ArpFreeRate);
    const auto* chanceBuffer = parameterBuffers->getBuffer (0, ParameterIndex::ArpChance);
    const auto* grooveBuffer = parameterBuffers->getBuffer (0, ParameterIndex::ArpGroove);

    const auto r = syncRateBuffer != nullptr ? syncRateBuffer[0] : defaultArpSyncRate;
    const auto freeRate = freeRateBuffer != nullptr ? freeRateBuffer[0] : defaultArpFreeRateMs;
    const auto mode = arpStage->rateMode.load (std::memory_order_relaxed);
    const auto syncedLength = static_cast<float> (TimeUnits::secondsPerMinute / tempo * TimeUnits::millisecondsPerSecond * quarterNotesPerBar * static_cast<double> (r));
    const auto stepMs = mode == freeRateMode ? freeRate : syncedLength;
    const auto followsTransport = mode == beatRateMode && arpStage->playing;
    const auto stepsPerBeat = quarterOfABar / static_cast<double> (r);

    auto& clock = *arpStage->clock;
    auto& arp = *arpStage->arpeggiator;
    clock.periodMs = stepMs;
    clock.synced = followsTransport;
    clock.stepsPerBeat = stepsPerBeat;
    arp.periodMs = stepMs;
    arp.synced = followsTransport;
    arp.stepsPerBeat = stepsPerBeat;

    const auto chance = chanceBuffer != nullptr ? std::clamp (static_cast<double> (chanceBuffer[0]), 0.0, maxChance) : maxChance;
    clock.chance = chance;
    arp.chance = chance;
    clock.swing = grooveBuffer != nullptr ? static_cast<double> ((grooveBuffer[0] - grooveCentre) * grooveScale) : 0.0;

    arpStage->process (numSamples, startSample);

    if (arpStage->on.load (std::memory_order_relaxed))
        polySynth->assignNotes (arp.output);
}

//==============================================================================
void PitchDSPKernel::noteOn (int64_t)
{
    ++heldNoteCount;
}

void PitchDSPKernel::noteOff (int64_t)
{
    const auto n = heldNoteCount;
    // A note-off for a key that is not held must not drive the count below zero.
    heldNoteCount = std::max (n - 1, 0);
    dispatchStep = n <= 1 ? 0 : (dispatchStep - 1 < 0 ? lastDispatchStep : dispatchStep - 1);
}

void PitchDSPKernel::noteOffVelocityChanged (float)
{
    polySynth->channelRamps->setTargets (ChannelRampSet::Controller::releaseVelocity, releaseVelocity.data(), curves[noteOffVelocityCurve]);
}

void PitchDSPKernel::pitchBendChanged()
{
    polySynth->setPitchBend (pitchBend);
}

void PitchDSPKernel::channelPitchBendChanged()
{
    polySynth->channelRamps->setTargets (ChannelRampSet::Controller::channelPitchBend, channelPitchBend.data(), 0.0f);
}

void PitchDSPKernel::slideChanged()
{
    polySynth->channelRamps->setTargets (ChannelRampSet::Controller::slide, slide.data(), curves[slideCurve]);
}

void PitchDSPKernel::pressureChanged (float)
{
    polySynth->channelRamps->setTargets (ChannelRampSet::Controller::pressure, pressure.data(), curves[pressureCurve]);
}

void PitchDSPKernel::modWheelChanged()
{
    polySynth->setModWheel (applyCurve (modWheel, curves[modWheelCurve]));
}

void PitchDSPKernel::allSoundOff (int channel)
{
    polySynth->chokeChannel (channel);
}

void PitchDSPKernel::notesChanged()
{
    if (! prepared)
        return;

    if (arpStage->on.load (std::memory_order_relaxed))
    {
        arpStage->notesChanged (heldNotes, restartArpeggio);
        restartArpeggio = false;
        polySynth->assignNotes (arpStage->arpeggiator->output);
    }
    else
    {
        polySynth->assignNotes (heldNotes);
    }

    if (heldNotes.notes.empty())
    {
        restartArpeggio = true;
        dispatchStep = 0;
    }
}

float PitchDSPKernel::nextDispatchValue() noexcept
{
    const auto s = dispatchStep;
    auto value = 0.0f;

    switch (dispatchMode.load (std::memory_order_relaxed))
    {
        case divergeMode:
        {
            const auto c = s + 1;
            const auto p = c % 2;
            value = static_cast<float> ((c - p) * (p != 0 ? -1 : 1)) * dispatchStepSize;
            break;
        }
        case convergeMode:
        {
            const auto p = s % 2;
            const auto g = p != 0 ? -1.0f : 1.0f;
            value = g - static_cast<float> (s - p) * g * dispatchStepSize;
            break;
        }
        case randomMode:
            value = (static_cast<float> (random.next()) / static_cast<float> (RandomSource::maxValue) - 0.5f) * 2.0f;
            break;
        default: break;
    }

    dispatchStep = (s + 1) % numDispatchSteps;
    return std::clamp (value, -1.0f, 1.0f);
}

//==============================================================================
void PitchDSPKernel::parameterChanged (int parameterIndex, float value)
{
    if (reactToShifterSetting (parameterIndex, value) || reactToEnvelopeSetting (parameterIndex, value))
        return;

    switch (parameterIndex)
    {
        case ParameterIndex::ModWheelCurve: setCurve (modWheelCurve, value); return;
        case ParameterIndex::PressureCurve: setCurve (pressureCurve, value); return;
        case ParameterIndex::SlideCurve: setCurve (slideCurve, value); return;
        case ParameterIndex::SlideMode: setRelativeSlide (isOn (value)); return;
        case ParameterIndex::NoteOnVelocityCurve: setCurve (noteOnVelocityCurve, value); return;
        case ParameterIndex::NoteOffVelocityCurve: setCurve (noteOffVelocityCurve, value); return;
        case ParameterIndex::KeyboardCurve: setCurve (keyboardCurve, value); return;
        case ParameterIndex::DispatchCurve: setCurve (dispatchCurve, value); return;
        case ParameterIndex::DispatchMode:
            dispatchMode.store (rounded (value), std::memory_order_relaxed);
            markNotesChanged();
            return;
        case ParameterIndex::ArpState:
            arpStage->on.store (isOn (value), std::memory_order_relaxed);
            markNotesChanged();
            return;
        case ParameterIndex::MidiPolyMode: polySynth->setPolyMode (isOn (value)); return;
        default: break;
    }

    if (arpStage->roleOf (parameterIndex) != SyncStage::noRole)
    {
        arpStage->setParameter (parameterIndex, value);
        return;
    }

    if (reactToSlotSetting (parameterIndex, value) || reactToLfoSetting (parameterIndex, value))
        return;

    reactToSequencerSetting (parameterIndex, value);
}

bool PitchDSPKernel::reactToSlotSetting (int parameterIndex, float value) noexcept
{
    if (parameterIndex == ParameterIndex::MidiVelocity)
    {
        for (auto& slot : polySynth->slots)
            slot->velocitySensitivity.amount.store (value, std::memory_order_relaxed);

        return true;
    }

    const auto selector = std::find (std::begin (controllerSelectors), std::end (controllerSelectors), parameterIndex);

    if (selector == std::end (controllerSelectors))
        return false;

    polySynth->setControllerDestination (static_cast<int> (selector - std::begin (controllerSelectors)), rounded (value));
    return true;
}

bool PitchDSPKernel::reactToLfoSetting (int parameterIndex, float value) noexcept
{
    if (parameterIndex < ParameterIndex::Lfo1State || parameterIndex > ParameterIndex::Lfo2Amount2)
        return false;

    const auto k = (parameterIndex - ParameterIndex::Lfo1State) / lfoStride;
    const auto setting = parameterIndex - lfoStride * k;
    auto& share = polySynth->lfoShared[static_cast<size_t> (k)];

    const auto forEachLfo = [this, k] (auto&& action)
    {
        for (auto& slot : polySynth->slots)
            action (*slot->lfos[static_cast<size_t> (k)]);
    };

    switch (setting)
    {
        case ParameterIndex::Lfo1State: share.enabled.store (isOn (value), std::memory_order_relaxed); return true;
        case ParameterIndex::Lfo1SyncMode:
            share.syncMode.store (rounded (value), std::memory_order_relaxed);
            forEachLfo ([value] (VarnokDSP::Lfo2& lfo)
                        { lfo.setSyncMode (rounded (value)); });
            return true;
        case ParameterIndex::Lfo1NoTriplets:
            forEachLfo ([value] (VarnokDSP::Lfo2& lfo)
                        { lfo.setNoTriplets (isOn (value)); });
            return true;
        case ParameterIndex::Lfo1Retrigger:
            share.retrigger.store (isOn (value), std::memory_order_relaxed);
            forEachLfo ([value] (VarnokDSP::Lfo2& lfo)
                        { lfo.setRetrigger (isOn (value)); });
            return true;
        case ParameterIndex::Lfo1Waveform:
            forEachLfo ([value] (VarnokDSP::Lfo2& lfo)
                        { lfo.setWaveform (rounded (value)); });
            return true;
        case ParameterIndex::Lfo1Destination1: polySynth->setLfoDestination (k, 0, rounded (value)); return true;
        case ParameterIndex::Lfo1Destination2: polySynth->setLfoDestination (k, 1, rounded (value)); return true;
        default: return false;
    }
}

bool PitchDSPKernel::reactToSequencerSetting (int parameterIndex, float value) noexcept
{
    switch (parameterIndex)
    {
        case ParameterIndex::SequencerState:
        case ParameterIndex::SequencerLength:
        case ParameterIndex::SequencerRandomness:
            for (auto& slot : polySynth->slots)
                slot->sequencerStage->setParameter (parameterIndex, value);
            return true;
        case ParameterIndex::SequencerMotionMode: polySynth->setSequencerMotionMode (rounded (value)); return true;
        case ParameterIndex::SequencerLoopMode: polySynth->setSequencerLoop (isOn (value)); return true;
        case ParameterIndex::SequencerDestination1: polySynth->setSequencerDestination (0, rounded (value)); return true;
        case ParameterIndex::SequencerDestination2: polySynth->setSequencerDestination (1, rounded (value)); return true;
        default: break;
    }

    if (parameterIndex < ParameterIndex::SequencerStep01Curve || parameterIndex > ParameterIndex::SequencerStep16Value)
        return false;

    const auto step = (parameterIndex - ParameterIndex::SequencerStep01Curve) / sequencerStepStride;
    const auto isCurve = (parameterIndex - ParameterIndex::SequencerStep01Curve) % sequencerStepStride == 0;

    for (auto& slot : polySynth->slots)
    {
        if (isCurve)
            slot->sequencerStage->setStepCurve (step, value);
        else
            slot->sequencerStage->setStepValue (step, value);
    }

    return true;
}

bool PitchDSPKernel::reactToShifterSetting (int parameterIndex, float value) noexcept
{
    constexpr int harmonyStride = ParameterIndex::Voice2State - ParameterIndex::Voice1State;

    switch (parameterIndex)
    {
        case ParameterIndex::RealTime:
            if (beforeRealTimeChange)
                beforeRealTimeChange (parameterIndex, value);

            shifter->requestReset();
            shifter->setRealTime (isOn (value));

            if (afterRealTimeChange)
                afterRealTimeChange();

            return true;
        case ParameterIndex::Scale: applyScale (rounded (value)); return true;
        case ParameterIndex::Key:
            for (int slot = 0; slot < ProductShifter::numVoiceSlots; ++slot)
                shifter->getSlot (slot).setKey (rounded (value));

            return true;
        case ParameterIndex::TuneCorrection:
        {
            // Bit 0 corrects every MIDI-played part, bits 1 to 4 harmony parts 1 to 4.
            const auto mask = rounded (value);

            for (int slot = 0; slot < ProductShifter::numVoiceSlots; ++slot)
            {
                const auto bit = slot < numHarmonyParts ? slot + 1 : 0;
                shifter->getSlot (slot).setCorrectionAmount ((mask >> bit) & 1 ? 1.0f : 0.0f);
            }

            return true;
        }
        default: break;
    }

    for (const auto& part : harmonyParts)
    {
        auto& slot = shifter->getSlot (part.slot);

        if (parameterIndex == part.stateParameter)
        {
            // Taken by the audio thread at its next block, which fades the part out first.
            partSwitches[static_cast<size_t> (part.slot)].store (isOn (value), std::memory_order_relaxed);
            return true;
        }

        if (parameterIndex == part.modeParameter)
        {
            slot.setPitchShiftingMode (rounded (value));
            return true;
        }
    }

    static_assert (harmonyStride > 0);
    return false;
}

void PitchDSPKernel::applyScale (int position) noexcept
{
    const auto& scale = ScaleTable::forPosition (position);

    for (int slot = 0; slot < ProductShifter::numVoiceSlots; ++slot)
        shifter->getSlot (slot).setScale (scale.offsets.data(), scale.numDegrees);
}

bool PitchDSPKernel::reactToEnvelopeSetting (int parameterIndex, float value) noexcept
{
    switch (parameterIndex)
    {
        case ParameterIndex::EnvelopeState:
            envelopeFollowerOn.store (isOn (value), std::memory_order_relaxed);

            if (! isOn (value))
                envelopeClearPending.store (true, std::memory_order_release);

            return true;
        case ParameterIndex::EnvelopeDestination1: envelopeDestinationPositions[0].store (rounded (value), std::memory_order_relaxed); return true;
        case ParameterIndex::EnvelopeDestination2: envelopeDestinationPositions[1].store (rounded (value), std::memory_order_relaxed); return true;
        default: return false;
    }
}

//==============================================================================
namespace
{
bool isAmong (int index, std::initializer_list<int> indices) noexcept
{
    return std::find (indices.begin(), indices.end(), index) != indices.end();
}

/** The same parameter of each harmony part. */
bool isHarmonyParameter (int index, int firstPartIndex) noexcept
{
    constexpr int stride = ParameterIndex::Voice2State - ParameterIndex::Voice1State;
    return index >= firstPartIndex && index <= firstPartIndex + 3 * stride && (index - firstPartIndex) % stride == 0;
}
} // namespace

float PitchDSPKernel::randomiseParameter (const std::map<int, float>& valuesSoFar, int index, float value)
{
    // Some rules reach past their parameter's range (an attack below its shortest time, a
    // release past its longest); every result is kept inside the range.
    const auto shaped = shapeRandomValue (valuesSoFar, index, value);
    const auto* p = parameterList->getParameter (index);

    if (p == nullptr)
        return shaped;

    const auto clamped = std::clamp (shaped, std::min (p->minValue, p->maxValue), std::max (p->minValue, p->maxValue));
    return p->type == ParameterType::integer ? std::round (clamped) : clamped;
}

float PitchDSPKernel::shapeRandomValue (const std::map<int, float>& valuesSoFar, int index, float value)
{
    const auto r = [this]
    { return static_cast<float> (random.next()) / static_cast<float> (RandomSource::maxValue); };
    const auto chance = [this] (int n)
    { return random.next() % n == 0; };
    const auto uniform = [&r] (float low, float high)
    { return low + r() * (high - low); };

    constexpr float sequencerOnThreshold = 0.5f;
    const auto sequencerOff = [&valuesSoFar, sequencerOnThreshold]
    {
        const auto found = valuesSoFar.find (ParameterIndex::SequencerState);
        return (found != valuesSoFar.end() ? found->second : 0.0f) < sequencerOnThreshold;
    };

    if (index == ParameterIndex::DryWet)
        return chance (3) ? 100.0f : uniform (30.0f, 100.0f);
    if (index == ParameterIndex::OutputGain)
        return uniform (-6.0f, 0.0f);
    if (index == ParameterIndex::ArpState)
        return chance (6) ? 1.0f : 0.0f;
    if (isAmong (index, { ParameterIndex::ArpOctaveRange, ParameterIndex::ArpRepeat }))
    {
        const auto x = r();
        return std::round (x * x * x * 4.0f);
    }
    if (index == ParameterIndex::MidiPolyMode)
        return chance (3) ? 0.0f : 1.0f;
    if (isAmong (index, { ParameterIndex::MidiFormant, ParameterIndex::MidiPan }) || isHarmonyParameter (index, ParameterIndex::Voice1Formant) || isHarmonyParameter (index, ParameterIndex::Voice1Stereo) || isHarmonyParameter (index, ParameterIndex::Voice1Pan))
        return chance (3) ? value : 0.0f;
    if (index == ParameterIndex::MidiVolume || isHarmonyParameter (index, ParameterIndex::Voice1Volume))
        return applyCurve (r(), -0.9f) * 60.0f - 60.0f;
    if (index == ParameterIndex::MidiFilter || isHarmonyParameter (index, ParameterIndex::Voice1Filter))
        return (applyCurve (2.0f * value - 1.0f, 0.9f) + 1.0f) * 0.5f;
    if (index == ParameterIndex::MidiDelay || isHarmonyParameter (index, ParameterIndex::Voice1Delay) || isAmong (index, { ParameterIndex::Lfo1Destination1, ParameterIndex::Lfo1Destination2, ParameterIndex::Lfo2Destination1, ParameterIndex::Lfo2Destination2, ParameterIndex::EnvelopeDestination1, ParameterIndex::EnvelopeDestination2 }))
        return chance (4) ? value : 0.0f;
    if (index == ParameterIndex::MidiGlide)
        return chance (3) ? uniform (0.0f, 200.0f) : 0.0f;
    if (index == ParameterIndex::MidiAttack)
        return chance (3) ? applyCurve (r(), 0.7f) * 2000.0f + 20.0f : uniform (0.0f, 15.0f);
    if (index == ParameterIndex::MidiSustain)
        return chance (4) ? value : uniform (0.75f, 1.0f);
    if (index == ParameterIndex::MidiRelease)
        return applyCurve (r(), 0.85f) * 5000.0f;
    if (isHarmonyParameter (index, ParameterIndex::Voice1PitchShiftingMode) || index == ParameterIndex::SequencerState)
        return chance (3) ? 1.0f : 0.0f;
    if (isHarmonyParameter (index, ParameterIndex::Voice1Pitch))
        return random.next() % 2 != 0 ? 0.0f : value;
    if (index == ParameterIndex::SequencerLength)
        return static_cast<float> (1 << (random.next() % 4 + 1));
    if (index == ParameterIndex::SequencerRandomness)
        return chance (6) ? value : 0.0f;

    if (index >= ParameterIndex::SequencerStep01Curve && index <= ParameterIndex::SequencerStep16Value)
    {
        const auto isCurve = (index - ParameterIndex::SequencerStep01Curve) % sequencerStepStride == 0;

        if (sequencerOff())
            return isCurve ? 0.0f : 0.5f;
    }

    return value;
}
