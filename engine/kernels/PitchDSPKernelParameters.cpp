// The kernel's reactions to its parameters, which may run on any thread, and the rules by
// which a parameter is randomised.

#include "engine/kernels/PitchDSPKernel.h"

#include "core/parameters/CurveBend.h"
#include "engine/kernels/ParameterValues.h"

#include <algorithm>
#include <cmath>

using ParameterValues::isOn;
using ParameterValues::lfoStride;
using ParameterValues::rounded;

namespace
{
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

// Distance between one sequencer step's parameters and the next; an index's offset from
// SequencerStep01Curve divided by it gives the step, and a zero remainder marks the step's curve.
constexpr int sequencerStepStride = ParameterIndex::SequencerStep02Curve - ParameterIndex::SequencerStep01Curve;

// Linear search of a short brace list; true if index is one of them.
bool isAmong (int index, std::initializer_list<int> indices) noexcept
{
    return std::find (indices.begin(), indices.end(), index) != indices.end();
}

/** The same parameter of each harmony part. */
bool isHarmonyParameter (int index, int firstPartIndex) noexcept
{
    constexpr int stride = ParameterIndex::Voice2State - ParameterIndex::Voice1State;
    // Matches the parameter at firstPartIndex and those one, two and three strides above it, one
    // per harmony part; firstPartIndex plus two strides, for instance, is the third part's.
    return index >= firstPartIndex && index <= firstPartIndex + 3 * stride && (index - firstPartIndex) % stride == 0;
}
} // namespace

// Offers the parameter to each handler in turn and stops at the first that takes it: the shifter
// and envelope, the fixed cases below, the arpeggiator's roles, the voice slot and LFO settings,
// and last the sequencer. A parameter none of them takes is ignored.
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
        // Dispatch mode and the arpeggiator switch change what the poly synth is handed, since
        // notesChanged chooses between the arpeggiator's output and the held notes by that switch,
        // so the notes are marked to be handed over again.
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

    // Any parameter the arpeggiator stage gives a role goes to it alone.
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
    // One velocity sensitivity is shared by every voice slot, each holding its own atomic copy.
    if (parameterIndex == ParameterIndex::MidiVelocity)
    {
        for (auto& slot : polySynth->slots)
            slot->velocitySensitivity.amount.store (value, std::memory_order_relaxed);

        return true;
    }

    // The selector's position in controllerSelectors is the controller slot index:
    // SlideDestination1 gives 2, ModWheelDestination2 gives 7.
    const auto selector = std::find (std::begin (controllerSelectors), std::end (controllerSelectors), parameterIndex);

    if (selector == std::end (controllerSelectors))
        return false;

    polySynth->setControllerDestination (static_cast<int> (selector - std::begin (controllerSelectors)), rounded (value));
    return true;
}

bool PitchDSPKernel::reactToLfoSetting (int parameterIndex, float value) noexcept
{
    // Both LFOs' settings sit in one block of indices, LFO 2's lfoStride past LFO 1's.
    if (parameterIndex < ParameterIndex::Lfo1State || parameterIndex > ParameterIndex::Lfo2Amount2)
        return false;

    const auto k = (parameterIndex - ParameterIndex::Lfo1State) / lfoStride;
    // Maps an LFO 2 index back to its LFO 1 counterpart so one switch serves both: Lfo1State plus
    // lfoStride plus 4 gives k 1 and the setting Lfo1State plus 4.
    const auto setting = parameterIndex - lfoStride * k;
    auto& share = polySynth->lfoShared[static_cast<size_t> (k)];

    // Applies an action to LFO k of every voice slot, since each slot runs its own LFOs.
    const auto forEachLfo = [this, k] (auto&& action)
    {
        for (auto& slot : polySynth->slots)
            action (*slot->lfos[static_cast<size_t> (k)]);
    };

    switch (setting)
    {
        case ParameterIndex::Lfo1State: share.enabled.store (isOn (value), std::memory_order_relaxed); return true;
        // Sync mode and retrigger are kept both in the shared record and in each slot's LFO;
        // triplets and waveform go to the LFOs only.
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
        // Settings without a case, such as the amounts, return false and go on to the sequencer
        // handler, which does not take them either.
        default: return false;
    }
}

bool PitchDSPKernel::reactToSequencerSetting (int parameterIndex, float value) noexcept
{
    switch (parameterIndex)
    {
        // These three go to every voice slot's sequencer stage, which reads them by index.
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

    // Step parameters run from step 1's curve to step 16's value.
    if (parameterIndex < ParameterIndex::SequencerStep01Curve || parameterIndex > ParameterIndex::SequencerStep16Value)
        return false;

    const auto step = (parameterIndex - ParameterIndex::SequencerStep01Curve) / sequencerStepStride;
    // An offset of two strides is step index 2's curve; any nonzero remainder is taken as that
    // step's value.
    const auto isCurve = (parameterIndex - ParameterIndex::SequencerStep01Curve) % sequencerStepStride == 0;

    // Every voice slot keeps its own sequencer, so each receives the step.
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
        // The optional callbacks bracket the change, and the shifter's reset is requested before
        // real-time mode is switched.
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
            // Every voice slot, harmony and MIDI-played alike, takes the same key, as applyScale
            // does for the scale.
            for (int slot = 0; slot < ProductShifter::numVoiceSlots; ++slot)
                shifter->getSlot (slot).setKey (rounded (value));

            return true;
        case ParameterIndex::TuneCorrection:
        {
            // Bit 0 corrects every MIDI-played part, bits 1 to 4 harmony parts 1 to 4.
            const auto mask = rounded (value);

            for (int slot = 0; slot < ProductShifter::numVoiceSlots; ++slot)
            {
                // Harmony slots below numHarmonyParts read bits 1 upwards and all MIDI slots share
                // bit 0: a mask of 5 corrects harmony slot 1 and the MIDI-played parts and leaves
                // slot 0 uncorrected.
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

        // The mode also decides, in fillHarmonySettings, whether the part reads its pitch or its
        // note parameter.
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
    // One scale table entry, its degree offsets and their count, is handed to every voice slot.
    const auto& scale = ScaleTable::forPosition (position);

    for (int slot = 0; slot < ProductShifter::numVoiceSlots; ++slot)
        shifter->getSlot (slot).setScale (scale.offsets.data(), scale.numDegrees);
}

// Gives a randomised value for one parameter, shaped by its rule and then bounded by the
// parameter's declared range.
float PitchDSPKernel::randomiseParameter (const std::map<int, float>& valuesSoFar, int index, float value)
{
    // Some rules reach past their parameter's range (an attack below its shortest time, a
    // release past its longest); every result is kept inside the range.
    const auto shaped = shapeRandomValue (valuesSoFar, index, value);
    // An index with no parameter gets the shaped value unbounded.
    const auto* p = parameterList->getParameter (index);

    if (p == nullptr)
        return shaped;

    // The lower and higher of the two limits are taken, so a range declared high to low still
    // bounds; integer parameters are rounded after clamping, so a shaped 3.6 with limits 0 and 4
    // becomes 4.
    const auto clamped = std::clamp (shaped, std::min (p->minValue, p->maxValue), std::max (p->minValue, p->maxValue));
    return p->type == ParameterType::integer ? std::round (clamped) : clamped;
}

// Reshapes the incoming random value, or draws a fresh one, per parameter; indices without a rule
// return the value unchanged. valuesSoFar holds the values already chosen in this pass.
float PitchDSPKernel::shapeRandomValue (const std::map<int, float>& valuesSoFar, int index, float value)
{
    // r draws from 0 to 1, chance(n) is true when the draw is a multiple of n, about one time in
    // n, and uniform maps r onto low to high.
    const auto r = [this]
    { return static_cast<float> (random.next()) / static_cast<float> (RandomSource::maxValue); };
    const auto chance = [this] (int n)
    { return random.next() % n == 0; };
    const auto uniform = [&r] (float low, float high)
    { return low + r() * (high - low); };

    constexpr float sequencerOnThreshold = 0.5f;
    // The sequencer counts as off unless SequencerState is already in valuesSoFar at 0.5 or more,
    // so step values depend on the state having been randomised first.
    const auto sequencerOff = [&valuesSoFar, sequencerOnThreshold]
    {
        const auto found = valuesSoFar.find (ParameterIndex::SequencerState);
        return (found != valuesSoFar.end() ? found->second : 0.0f) < sequencerOnThreshold;
    };

    // Dry/wet is fully wet one time in three, otherwise uniform between 30 and 100.
    if (index == ParameterIndex::DryWet)
        return chance (3) ? 100.0f : uniform (30.0f, 100.0f);
    if (index == ParameterIndex::OutputGain)
        return uniform (-6.0f, 0.0f);
    if (index == ParameterIndex::ArpState)
        return chance (6) ? 1.0f : 0.0f;
    if (isAmong (index, { ParameterIndex::ArpOctaveRange, ParameterIndex::ArpRepeat }))
    {
        // Cubing skews toward zero: x 0.5 gives 0.5, rounded to 1; x 0.8 gives 2.048, rounded to
        // 2; only x 1 reaches 4.
        const auto x = r();
        return std::round (x * x * x * 4.0f);
    }
    if (index == ParameterIndex::MidiPolyMode)
        return chance (3) ? 0.0f : 1.0f;
    // Formant, stereo and pan keep the drawn value one time in three and are set to zero
    // otherwise.
    if (isAmong (index, { ParameterIndex::MidiFormant, ParameterIndex::MidiPan }) || isHarmonyParameter (index, ParameterIndex::Voice1Formant) || isHarmonyParameter (index, ParameterIndex::Voice1Stereo) || isHarmonyParameter (index, ParameterIndex::Voice1Pan))
        return chance (3) ? value : 0.0f;
    // Scaled by 60 and lowered by 60, so a curve output of 0 gives -60 and 1 gives 0.
    if (index == ParameterIndex::MidiVolume || isHarmonyParameter (index, ParameterIndex::Voice1Volume))
        return applyCurve (r(), -0.9f) * 60.0f - 60.0f;
    // The value is moved from 0 to 1 onto -1 to 1 for the curve and back afterwards.
    if (index == ParameterIndex::MidiFilter || isHarmonyParameter (index, ParameterIndex::Voice1Filter))
        return (applyCurve (2.0f * value - 1.0f, 0.9f) + 1.0f) * 0.5f;
    // Delays and modulation destinations keep the drawn value one time in four and are zeroed
    // otherwise.
    if (index == ParameterIndex::MidiDelay || isHarmonyParameter (index, ParameterIndex::Voice1Delay) || isAmong (index, { ParameterIndex::Lfo1Destination1, ParameterIndex::Lfo1Destination2, ParameterIndex::Lfo2Destination1, ParameterIndex::Lfo2Destination2, ParameterIndex::EnvelopeDestination1, ParameterIndex::EnvelopeDestination2 }))
        return chance (4) ? value : 0.0f;
    if (index == ParameterIndex::MidiGlide)
        return chance (3) ? uniform (0.0f, 200.0f) : 0.0f;
    // One time in three a long attack from 20 upward, otherwise a short one up to 15.
    if (index == ParameterIndex::MidiAttack)
        return chance (3) ? applyCurve (r(), 0.7f) * 2000.0f + 20.0f : uniform (0.0f, 15.0f);
    if (index == ParameterIndex::MidiSustain)
        return chance (4) ? value : uniform (0.75f, 1.0f);
    if (index == ParameterIndex::MidiRelease)
        return applyCurve (r(), 0.85f) * 5000.0f;
    if (isHarmonyParameter (index, ParameterIndex::Voice1PitchShiftingMode) || index == ParameterIndex::SequencerState)
        return chance (3) ? 1.0f : 0.0f;
    // Harmony pitch is zeroed on odd draws, about half the time.
    if (isHarmonyParameter (index, ParameterIndex::Voice1Pitch))
        return random.next() % 2 != 0 ? 0.0f : value;
    // A shift of 1 to 4 gives a length of 2, 4, 8 or 16.
    if (index == ParameterIndex::SequencerLength)
        return static_cast<float> (1 << (random.next() % 4 + 1));
    if (index == ParameterIndex::SequencerRandomness)
        return chance (6) ? value : 0.0f;

    if (index >= ParameterIndex::SequencerStep01Curve && index <= ParameterIndex::SequencerStep16Value)
    {
        const auto isCurve = (index - ParameterIndex::SequencerStep01Curve) % sequencerStepStride == 0;

        // With the sequencer off, steps are set to a curve of 0 and a value of 0.5 rather than
        // left random; with it on they keep the drawn value.
        if (sequencerOff())
            return isCurve ? 0.0f : 0.5f;
    }

    return value;
}
