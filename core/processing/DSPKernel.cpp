/*
 * Implements the base engine's shared work. setParameter sanitises a value and either stores it
 * and reports it to parameterChanged or aims the parameter's ramp at it. process runs a pending
 * clear or reset first, completing the ramps, and on bus 0 restarts every ramp only when the
 * list's request count has moved since the last restart. Until attachParameterList runs, setting a
 * parameter does nothing and reading one answers 0; it also sizes the read-outs and destination
 * bindings that publishDisplayValues and getDestinationParameter index.
 */
#include "core/processing/DSPKernel.h"

#include "core/parameters/ParameterConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
// The rate the constructor derives halfSampleRate, its reciprocal and the ramp length from.
constexpr double defaultSampleRate = 44100.0;
/** Seconds of a parameter ramp, as the single-precision constant the lengths derive from. */
constexpr float rampSeconds = 0.02f;
// A draw turns an on/off parameter on when its remainder modulo 1000 is 501 to 999, and off for 0
// to 500.
constexpr int onOffDrawRange = 1000;
constexpr int onOffDrawThreshold = 500;
// Recorded for a destination whose mapped name matches no host parameter's ID.
constexpr int unboundDestination = -1;

// std::clamp needs low ≤ high, but scaled bounds can come out reversed: min 0, max 10 with scale
// -1 give 0 and -10, ordered here to -10..0.
std::pair<float, float> orderedRange (float a, float b) noexcept
{
    return { std::min (a, b), std::max (a, b) };
}
} // namespace

DSPKernel::DSPKernel()
    : inverseHalfSampleRate (1.0f / static_cast<float> (defaultSampleRate * 0.5))
    , halfSampleRate (static_cast<float> (defaultSampleRate * 0.5))
    , rampLength (rampLengthForSampleRate (defaultSampleRate))
    , sampleRate (defaultSampleRate)
{
    // Scratch made while the kernel is built joins the pool from here until finishBuilding.
    workBuffers.startCollecting();
}

DSPKernel::~DSPKernel()
{
    displayValues.clear();
    modulatedFlags.clear();
    parameterList.reset();
}

float DSPKernel::randomiseParameter (const std::map<int, float>&, int, float value)
{
    return value;
}

std::string DSPKernel::mapDestinationName (const std::string& name) const
{
    return name;
}

void DSPKernel::prepare (int, double)
{
    // Called here too, so collection has ended even if a subclass never called it.
    finishBuilding();
    // The block size is clamped to 1..ProcessBlock::maxBlockSize, so a zero or oversized setting
    // still prepares usable scratch.
    workBuffers.prepare (std::clamp (maximumBlockSize, 1, ProcessBlock::maxBlockSize));
    scratchPrepared = true;

    // The ramps' buffers may have moved: the next block takes them all again.
    if (parameterList != nullptr)
        parameterList->rampRequests.fetch_add (1, std::memory_order_release);
}

void DSPKernel::clearInput (int numSamples, int startSample, int bus)
{
    reset (numSamples, startSample, bus);
}

void DSPKernel::allNotesOff() {}

void DSPKernel::process (int numSamples, int startSample, int bus)
{
    auto startsAfresh = false;

    // A pending clear wins and drops a pending reset, since clearInput resets as well; at most one
    // of the two runs per call.
    if (clearInputPending.exchange (false))
    {
        resetPending = false;
        clearInput (numSamples, startSample, bus);
        startsAfresh = true;
    }
    else if (resetPending.exchange (false))
    {
        reset (numSamples, startSample, bus);
        startsAfresh = true;
    }

    // A start from a preparation, a loaded state or settings made before playback plays the
    // values set from its first sample rather than ramping from what held before.
    if (startsAfresh && parameterList != nullptr)
        for (auto* parameter : parameterList->hostParameters)
            if (auto* ramp = parameter->smoother->ramp.get())
                ramp->complete();

    if (bus == 0)
        renderedSamples = numSamples;

    if (bus != 0 || parameterList == nullptr)
        return;

    // Restarting takes requests only: with none since the last block, there is nothing to take.
    const auto requests = parameterList->rampRequests.load (std::memory_order_acquire);

    // rampsRestarted is false on the first call, so the first block on bus 0 always restarts the
    // ramps; after that they restart only when the count differs from the one last taken.
    if (rampsRestarted && requests == restartedRequests)
        return;

    rampsRestarted = true;
    restartedRequests = requests;
    // A negative list ramp length becomes 0.
    const auto length = static_cast<uint64_t> (std::max<int64_t> (parameterList->rampLength.load (std::memory_order_relaxed), 0));

    for (auto* parameter : parameterList->hostParameters)
        if (auto* ramp = parameter->smoother->ramp.get())
            ramp->restart (length);
}

void DSPKernel::handleMidiMessage (const uint8_t*, int64_t) {}

int DSPKernel::getLatencySamples() const
{
    return 0;
}

int DSPKernel::getTailSamples() const
{
    return getLatencySamples();
}

void DSPKernel::setParameter (int index, float value, int64_t rampSamples)
{
    auto* p = parameterList != nullptr ? parameterList->getParameter (index) : nullptr;

    // Every caller passes indices taken from the list; anything else is ignored.
    jassert (p != nullptr);

    if (p == nullptr)
        return;

    // Sanitising comes before the split, so both paths work on a finite value.
    value = p->sanitise (value);

    if (p->isImmediate())
        setImmediate (*p, value);
    else
        setRamped (*p, value, rampSamples);
}

void DSPKernel::setImmediate (Parameter& p, float value)
{
    // The value is clamped to the range in scaled units, then rounded when the smoother steps;
    // rounding after clamping keeps it in range whenever the bounds are whole numbers.
    const auto [low, high] = orderedRange (p.minValue * p.scale, p.maxValue * p.scale);
    auto v = std::clamp (value, low, high);

    if (p.smoother->roundToInteger)
        v = std::round (v);

    // With a ramp the new value is a target of length 0; without one it is stored directly.
    if (auto* ramp = p.smoother->ramp.get())
        ramp->setTarget (v, 0, p.smoother->roundToInteger);
    else
        p.smoother->value.store (v);

    // The reaction gets the value as stored: clamped and stepped, so that indices it
    // derives stay inside their lists.
    if (const auto* syncRate = dynamic_cast<const SyncRateParameter*> (&p))
        parameterChanged (p.index, syncRate->rateValueAt (v));
    else
        parameterChanged (p.index, v);
}

void DSPKernel::setRamped (Parameter& p, float value, int64_t rampSamples)
{
    // The ramp lasts the longer of the caller's request (negative counts as 0) and the kernel's
    // ramp length: 100 requested with a ramp length of 881 gives 881.
    const auto length = std::max (static_cast<uint64_t> (std::max<int64_t> (rampSamples, 0)),
                                  rampLength.load (std::memory_order_relaxed));
    float target = 0.0f;

    if (p.hasChoices())
    {
        // choiceIndex keeps the clamped position that getParameterValue answers, while the ramp
        // aims at the value the list holds for it; positions are capped by both the list and
        // maxValue + 1, so 5 choices with maxValue 3 give 4.
        p.choiceIndex.store (std::clamp (value, 0.0f, std::max (p.maxValue, 0.0f)));
        const auto positions = std::min (p.choices.size(), static_cast<size_t> (std::max (static_cast<int> (p.maxValue), 0)) + 1);
        target = p.choices[static_cast<size_t> (p.listIndex (value, positions))];
    }
    else if (p.rampsInNotes())
    {
        // These parameters ramp in notes: value and bounds go through frequencyToNote, and
        // getParameterValue turns the ramp's value back with noteToFrequency.
        const auto [low, high] = orderedRange (frequencyToNote (p.minValue), frequencyToNote (p.maxValue));
        target = std::clamp (frequencyToNote (value), low, high);
    }
    else
    {
        const auto [low, high] = orderedRange (p.minValue * p.scale, p.maxValue * p.scale);
        target = std::clamp (value * p.scale, low, high);
    }

    if (auto* ramp = p.smoother->ramp.get())
        ramp->setTarget (target, length, p.smoother->roundToInteger);
    else
        p.smoother->value.store (target);
}

void DSPKernel::attachParameterList (std::unique_ptr<ParameterList> list)
{
    // A second call or a null list leaves everything as it was.
    if (parametersAttached || list == nullptr)
        return;

    parameterList = std::move (list);
    const auto count = static_cast<size_t> (parameterList->size());
    displayValues.clear();
    displayValues.resize (count);
    modulatedFlags.clear();
    modulatedFlags.resize (count);

    // Each flag is allocated on its own because std::atomic cannot be moved, so it cannot live
    // directly in a vector that resizes.
    for (auto& flag : modulatedFlags)
        flag = std::make_unique<std::atomic<bool>> (false);

    for (size_t i = 0; i < count; ++i)
    {
        const auto* entry = parameterList->getEntry (static_cast<int> (i));

        if (entry != nullptr && entry->displayValueCount > 0)
        {
            const auto values = static_cast<size_t> (entry->displayValueCount);
            displayValues[i] = std::make_unique<std::atomic<float>[]> (values);

            // Every read-out is stored as 0 explicitly, so an editor reads 0 until the audio
            // thread publishes.
            for (size_t j = 0; j < values; ++j)
                displayValues[i][j].store (0.0f);
        }
    }

    bindDestinationSelectors();
    parametersAttached = true;
}

void DSPKernel::bindDestinationSelectors()
{
    // Bindings are indexed by parameter index with one entry per destination, in list order, found
    // by a linear search on the mapped ID.
    destinationBindings.assign (static_cast<size_t> (parameterList->size()), {});

    for (const auto* selector : parameterList->hostParameters)
    {
        if (selector->destinations == nullptr)
            continue;

        auto& bindings = destinationBindings[static_cast<size_t> (selector->index)];

        for (const auto& destination : *selector->destinations)
        {
            const auto id = mapDestinationName (destination.name);
            const auto& hosts = parameterList->hostParameters;
            const auto found = std::find_if (hosts.begin(), hosts.end(), [&id] (const auto* p)
                                             { return p->id == id; });
            bindings.push_back (found != hosts.end() ? (*found)->index : unboundDestination);
        }
    }
}

Parameter* DSPKernel::getDestinationParameter (int selectorIndex, int position) const noexcept
{
    // An index or position outside the bindings answers null rather than reading past them.
    if (parameterList == nullptr || selectorIndex < 0 || static_cast<size_t> (selectorIndex) >= destinationBindings.size())
        return nullptr;

    const auto& bindings = destinationBindings[static_cast<size_t> (selectorIndex)];

    if (position < 0 || static_cast<size_t> (position) >= bindings.size())
        return nullptr;

    return parameterList->getParameter (bindings[static_cast<size_t> (position)]);
}

float DSPKernel::getParameterValue (int index) const
{
    const auto* p = parameterList != nullptr ? parameterList->getParameter (index) : nullptr;

    if (p == nullptr)
        return 0.0f;

    if (p->hasChoices())
        return p->choiceIndex.load();

    const auto* ramp = p->smoother->ramp.get();

    // Immediate parameters and those without a ramp answer their stored value as it is.
    if (p->isImmediate() || ramp == nullptr)
        return p->smoother->value.load();

    // A ramped value is read from the ramp, left in the stored value too, and turned back into
    // user units: with scale 10, a ramp at 55 answers 5.5; scale 0 answers the ramp value
    // unchanged.
    const auto current = ramp->getCurrentValue();
    p->smoother->value.store (current);

    if (p->rampsInNotes())
        return noteToFrequency (current);

    return p->scale != 0.0f ? current / p->scale : current;
}

std::vector<RandomValue> DSPKernel::drawRandomValues()
{
    // Set before the early return, so the next block resets even when there is no list.
    resetPending.store (true);
    std::vector<RandomValue> answer;

    if (parameterList == nullptr)
        return answer;

    const auto exclusions = parameterList->randomiseExclusions();
    std::map<int, float> drawn;

    for (auto* p : parameterList->hostParameters)
    {
        if (std::find (exclusions.begin(), exclusions.end(), p->index) != exclusions.end())
            continue;

        float value = 0.0f;

        if (p->type == ParameterType::onOff)
        {
            value = random.next() % onOffDrawRange > onOffDrawThreshold ? 1.0f : 0.0f;
        }
        else
        {
            // The raw draw over RandomSource::maxValue gives the fraction that the parameter's
            // range maps: linearly, min 20 and max 200 with 0.5 give 110.
            value = static_cast<float> (random.next()) / static_cast<float> (RandomSource::maxValue);

            if (p->fromNormalised != nullptr)
                p->fromNormalised (p->minValue, p->maxValue, &value, 1);
            else
                value = p->minValue + (p->maxValue - p->minValue) * value;

            if (p->type == ParameterType::integer)
                value = std::round (value);
        }

        // randomiseParameter sees the values drawn earlier in host order, so a parameter can
        // depend on ones before it; the reshaped value is the one recorded and returned.
        const auto result = randomiseParameter (drawn, p->index, value);
        drawn[p->index] = result;
        answer.push_back ({ p, result });
    }

    return answer;
}

void DSPKernel::publishDisplayValues (ParameterBufferList* buffers, const std::vector<ModulatedParameter>& modulated)
{
    // Without an open editor nothing is written, so the audio thread spends nothing on read-outs.
    if (! editorOpen.load (std::memory_order_relaxed) || parameterList == nullptr)
        return;

    const auto slots = displayValues.size();

    for (const auto& record : modulated)
    {
        const auto index = record.parameterIndex;

        if (index < 0 || static_cast<size_t> (index) >= slots || displayValues[static_cast<size_t> (index)] == nullptr)
            continue;

        const auto* p = parameterList->getParameter (static_cast<int> (index));

        if (p == nullptr)
            continue;

        // Each modulated record resets its flag to whether the parameter is always modulated; the
        // selector pass below then marks the chosen destinations.
        modulatedFlags[static_cast<size_t> (index)]->store (p->hasFlag (alwaysModulatedFlag), std::memory_order_relaxed);

        // Per-voice records read the buffer copy displayCopyIndex (negative counts as 0), others
        // copy 0; only the first read-out slot is written.
        const auto copy = record.perVoice ? static_cast<uint64_t> (std::max<int64_t> (buffers != nullptr ? buffers->displayCopyIndex : 0, 0)) : 0;
        const auto* buffer = buffers != nullptr ? buffers->getBuffer (copy, static_cast<uint64_t> (index)) : nullptr;

        if (buffer != nullptr)
            displayValues[static_cast<size_t> (index)][0].store (readOutOf (*p, buffer[0]), std::memory_order_relaxed);
    }

    for (const auto* selector : parameterList->hostParameters)
    {
        if (selector->destinations == nullptr || selector->destinations->empty())
            continue;

        // The selector's current position picks the destination that is marked as modulated.
        const auto position = selector->listIndex (getParameterValue (selector->index), selector->destinations->size());

        if (const auto* bound = getDestinationParameter (selector->index, position))
            modulatedFlags[static_cast<size_t> (bound->index)]->store (true, std::memory_order_relaxed);
    }
}

float DSPKernel::readOutOf (const Parameter& p, float engineValue) const noexcept
{
    auto v = engineValue;

    // Choices are quantised; other values are divided back by the scale and clamped to the user
    // range, then answered as they are when the flag asks for unnormalised read-outs.
    if (p.hasChoices())
    {
        v = quantiseToChoices (p, v, p.quantiseHint);
    }
    else
    {
        const auto [low, high] = orderedRange (p.minValue, p.maxValue);
        v = std::clamp (p.scale != 0.0f ? v / p.scale : v, low, high);
    }

    if (p.hasFlag (unnormalisedReadOutFlag))
        return v;

    if (p.toNormalised != nullptr)
    {
        p.toNormalised (p.minValue, p.maxValue, &v, 1);
        return v;
    }

    // Without a toNormalised function the value is mapped linearly: min 20, max 200 and 110 give
    // 0.5; a zero-width range gives 0.
    const auto width = p.maxValue - p.minValue;
    return width != 0.0f ? (v - p.minValue) / width : 0.0f;
}

uint64_t DSPKernel::rampLengthForSampleRate (double rate) noexcept
{
    // 0.02f widened to double is just under 0.02, so 44100 Hz gives floor (881.99998…) = 881
    // samples; a negative rate gives 0.
    return static_cast<uint64_t> (std::max (0.0, std::floor (rate * static_cast<double> (rampSeconds))));
}

ParameterSpec makeDestinationSpec (const std::vector<ModulationDestination>& destinations)
{
    ParameterSpec spec;
    spec.minValue = 0.0f;
    // Positions run 0..size-1: four destinations give a maximum of 3, and an empty list gives -1.
    spec.maxValue = static_cast<float> (destinations.size()) - 1.0f;
    spec.type = ParameterType::integer;
    spec.flags = immediateFlag | destinationSelectorFlag;
    spec.scale = 1.0f;
    // The spec keeps only a pointer to the list, so the list has to outlive every parameter made
    // from it.
    spec.destinations = &destinations;

    for (const auto& destination : destinations)
        spec.labels.push_back (destination.name);

    return spec;
}
