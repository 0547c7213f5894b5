#include "engine/kernels/PitchDSPKernel.h"

#include "core/parameters/ModulationDestination.h"
#include "core/processing/VectorOps.h"
#include "engine/kernels/ParameterValues.h"
#include "engine/parameters/PitchParameterList.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float productModulationRangeFactor = 0.01f;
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
            list.push_back ({ index + ParameterValues::lfoStride * lfo, true });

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
    dryDelay.clear();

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
        balance.reset (slot);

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

    balance.prepare (rate);

    envelopeGain->prepare (1, rate);
    envelopeFollower->prepare (1, rate);
    arpStage->prepare (rate);
    polySynth->prepare (1, rate);
    // The shifter starts its slots afresh at the next block.
    partRendered.fill (false);

    for (auto& meter : meters)
        meter->prepare (maxChannels, rate);

    bypass.prepare (rate);

    // The dry delay never exceeds the analysis length, the longer of the two latencies.
    dryDelay.prepare (numChannels, shifter->getAnalysisLength(), longestBlock);
    // Scratch buffers may have moved with the preparation.
    bindEnvelopeFineTuning();
    prepared = true;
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
        renderedSamples = numSamples;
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
    {
        renderedSamples = samplesBeforeNextStep (n, startSample);
        renderBusZero (renderedSamples, startSample);
    }
    else
        copyPartOutputs (bus, n, startSample);
}

void PitchDSPKernel::renderBusZero (int n, int startSample) noexcept
{
    midiPartsSounding = false;

    const auto position = transportPosition();
    const auto state = transportState();
    polySynth->updateTransport (position, state, startSample);
    arpStage->updateTransport (position, state);

    parameterBuffers->renderRamps (*parameterList, static_cast<uint64_t> (n));
    bypass.render (keepsBypassing(), n);
    const auto blockBypassed = bypass.isBypassedThroughout();

    if (blockBypassed && ! wetClearedForBypass)
        beginBypass();
    else if (! blockBypassed)
        wetClearedForBypass = false;

    followPartSwitches (n);

    // While bypassed no note reaches the parts, from the host or from the arpeggiator.
    if (! blockBypassed)
        renderArpeggiator (n, startSample);

    delayDryInput (n, startSample);

    polySynth->displayedSlot = editorOpen.load (std::memory_order_relaxed) ? static_cast<int> (parameterBuffers->displayCopyIndex) : -1;
    polySynth->render (n);

    if (envelopeClearPending.exchange (false, std::memory_order_acq_rel))
    {
        std::fill (envelopeBuffer.data.get(), envelopeBuffer.data.get() + envelopeBuffer.size, 0.0f);
        envelopeFollower->reset();
    }

    if (envelopeFollowerOn.load (std::memory_order_relaxed) && dryDelay.getNumChannels() > 0)
        processEnvelopeFollower (dryDelay.delayed (0), n);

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

TransportPosition PitchDSPKernel::transportPosition() const noexcept
{
    return { tempo, timeSignatureNumerator, timeSignatureDenominator, ppqPosition, reservedTransport1, reservedTransport2 };
}

TransportState PitchDSPKernel::transportState() const noexcept
{
    return { isPlaying, timeInSamples, loopStartPpq, loopEndPpq };
}

bool PitchDSPKernel::keepsBypassing() const noexcept
{
    return bypassed || wetSettling > 0;
}

bool PitchDSPKernel::holdsBypass() const noexcept
{
    return bypass.getLevel() <= 0.0f && keepsBypassing();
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

    for (int c = 0; c < numChannels && c < dryDelay.getNumChannels(); ++c)
        if (auto* out = outputs.channel (c))
        {
            const auto* delayed = dryDelay.delayed (c);
            std::copy (delayed, delayed + n, out + startSample);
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

void PitchDSPKernel::delayDryInput (int n, int startSample) noexcept
{
    const auto latency = getLatencySamples();

    for (int c = 0; c < numChannels && c < dryDelay.getNumChannels(); ++c)
    {
        const auto* in = inputChannel (c);
        dryDelay.process (c, in != nullptr ? in + startSample : nullptr, n, latency);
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
    const auto* history = dryDelay.delayed (c);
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
    if (bypass.isFading() && history != nullptr)
    {
        const auto* levels = bypass.getLevels();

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
