#include "core/plugin/PluginProcessor.h"

#include "core/plugin/HostParameters.h"
#include "core/plugin/StateBlock.h"
#include "core/plugin/UpdateCheck.h"
#include "core/processing/ProcessBlock.h"
#include "core/processing/VectorOps.h"
#include "presets/SettingsFile.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
/** MIDI time stamps count tenths of a millisecond. */
constexpr double timeStampUnitsPerMillisecond = 10.0;

double hiResTimeStamp() noexcept
{
    return timeStampUnitsPerMillisecond * juce::Time::getMillisecondCounterHiRes();
}

/** The rate assumed when a host gives none that can be used. */
constexpr double fallbackSampleRate = 44100.0;

/** Pitch bends within 1/1500 s of each other (32 samples at 48 kHz) take effect together.
    Controllers that bend expressively send about once a millisecond, so each of their bends
    still moves the pitch on its own, and the step is a small part of the 12.5 ms the bend
    glides over, so the motion stays smooth; bends sent faster cost one sub-block a step. */
constexpr double bendStepsPerSecond = 1500.0;

int64_t bendStepFor (double sampleRate) noexcept
{
    return std::max<int64_t> (1, std::llround (sampleRate / bendStepsPerSecond));
}

bool isFiniteRate (double sampleRate) noexcept
{
    return std::isfinite (sampleRate) && sampleRate > 0.0;
}

uint32_t instanceSeed()
{
    if (const auto* text = std::getenv (PluginProcessor::randomSeedVariable); text != nullptr && *text != '\0')
    {
        char* end = nullptr;
        const auto value = std::strtoull (text, &end, 10);

        if (end != nullptr && *end == '\0')
            return static_cast<uint32_t> (value);
    }

    return RandomSource::systemSeed();
}
} // namespace

/** The timer of one instance, kept apart from it: the framework calls a timer after it has
    let go of its own lock, so a processor deleted on another thread than the message
    thread could otherwise be called while or after it goes. The processor detaches
    itself, which waits for a callback under way, and the timer object is deleted on the
    message thread, where no callback of it can be running. */
class PluginProcessor::Heartbeat final : public juce::Timer
{
public:
    explicit Heartbeat (PluginProcessor& processorToCall)
        : owner (&processorToCall)
    {
    }
    ~Heartbeat() override { stopTimer(); }

    void timerCallback() override
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (owner != nullptr)
            owner->timerCallback();
    }

    /** No callback reaches the processor after this returns. [any thread] */
    void detach()
    {
        const std::lock_guard<std::mutex> guard (lock);
        owner = nullptr;
    }

private:
    std::mutex lock;
    PluginProcessor* owner;
};

PluginProcessor::PluginProcessor (std::unique_ptr<DSPKernel> kernelToUse, std::string identifier, std::unique_ptr<PresetManager> manager, const BusesProperties& buses)
    : juce::AudioProcessor (buses)
    , kernel (std::move (kernelToUse))
    , parameters (*this, &undoManager, stateType, createParameterLayout())
    , presetManager (std::move (manager))
    , settingsFile (SettingsFile::createSettingsFile())
    , midiStartTime (hiResTimeStamp())
{
    jassert (kernel != nullptr && kernel->parameterList != nullptr && presetManager != nullptr);
    kernel->finishBuilding();

    connectParametersToKernel();
    presetManager->setUp (this, kernel.get(), parameters.copyState());

    productIdentifier = std::move (identifier);
    updateCheck = UpdateCheck::shared (productIdentifier);

    // Once per instance, so that no two instances or sessions draw alike.
    kernel->random.seed (instanceSeed());

    // Last: a host may build the instance on a thread other than the one that runs the
    // timer, whose work on the presets must not meet their set-up.
    heartbeat = std::make_shared<Heartbeat> (*this);
    heartbeat->startTimer (timerIntervalMs);
}

PluginProcessor::~PluginProcessor()
{
    heartbeat->detach();

    // The timer goes on the message thread, where none of its callbacks can be under way.
    // Without a message loop there is no callback to meet.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && ! messageManager->isThisTheMessageThread())
        juce::MessageManager::callAsync ([beat = std::move (heartbeat)] {});

    heartbeat.reset();

    updateCheck.reset();
    presetManager->saveFavourites();

    for (const auto& [id, index] : indexById)
        parameters.removeParameterListener (id, this);

    settingsFile.reset();
    // The manager stops its category scan and waits for it. The kernel, whose parameter
    // model the host parameters' texts read, goes only after the parameter tree.
    presetManager.reset();
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout() const
{
    return HostParameters::makeLayout (*kernel->parameterList);
}

void PluginProcessor::connectParametersToKernel()
{
    const auto ramp = static_cast<int64_t> (kernel->rampLength.load());

    for (auto* p : kernel->parameterList->hostParameters)
    {
        const juce::String id (p->id);

        if (parameters.getParameter (id) != nullptr && indexById.emplace (id, p->index).second)
            parameters.addParameterListener (id, this);

        kernel->setParameter (p->index, p->defaultValue, ramp);
    }
}

//==============================================================================
const juce::String PluginProcessor::getName() const
{
    return productName;
}

const juce::String PluginProcessor::getProgramName (int)
{
    // Hosts and validators refuse a program without a name.
    return defaultPresetName;
}

void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    VectorOps::initialise();

    const auto rate = isFiniteRate (sampleRate) ? sampleRate : fallbackSampleRate;
    const auto* mainOutput = getBus (false, 0);
    const auto channels = mainOutput != nullptr ? mainOutput->getNumberOfChannels() : 0;

    kernel->numChannels = channels;
    kernel->sampleRate = static_cast<double> (static_cast<float> (rate));
    // Scratch is sized to the host's largest block; a host that hands over more anyway has
    // its block rendered in pieces of that size.
    kernel->maximumBlockSize = maximumExpectedSamplesPerBlock > 0 ? std::min (maximumExpectedSamplesPerBlock, ProcessBlock::maxBlockSize) : ProcessBlock::maxBlockSize;

    const auto half = static_cast<float> (rate * 0.5);

    if (half != kernel->halfSampleRate)
    {
        kernel->halfSampleRate = half;
        kernel->inverseHalfSampleRate = 1.0f / half;
    }

    const auto ramp = DSPKernel::rampLengthForSampleRate (kernel->sampleRate);
    kernel->rampLength.store (ramp);
    kernel->parameterList->rampLength.store (static_cast<int64_t> (ramp));
    kernel->prepare (channels, kernel->sampleRate);
    // Nothing of what was played before this preparation may come out after it: the held
    // notes are cleared with the kernel, and MIDI still waiting goes with them.
    kernel->clearInputPending = true;
    pendingMidi.clear();
    pendingBends.clear();
    pendingBends.setStep (bendStepFor (kernel->sampleRate));
    dropPendingMidi.store (false, std::memory_order_relaxed);
    transportHistory.clear();
    streamPosition = 0;

    // Reported here and from the timer, never from the audio thread: telling the host
    // takes the framework's listener lock.
    reportLatencyChange();
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOutput = layouts.getMainOutputChannelSet();

    if (mainOutput != juce::AudioChannelSet::mono() && mainOutput != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == mainOutput;
}

void PluginProcessor::releaseResources()
{
    kernel->clearInputPending = true;
}

void PluginProcessor::reset()
{
    // Taken by the audio thread at its next block, so that a host calling from another
    // thread never meets a block under way.
    kernel->clearInputPending = true;
}

double PluginProcessor::getTailLengthSeconds() const
{
    const auto rate = isFiniteRate (kernel->sampleRate) ? kernel->sampleRate : fallbackSampleRate;
    return static_cast<double> (kernel->getTailSamples()) / rate;
}

//==============================================================================
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderBlock (buffer, midi, false);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderBlock (buffer, midi, true);
}

void PluginProcessor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    const juce::ScopedNoDenormals noDenormals;

    // A host that plays before preparing hears silence: the scratch is not there yet.
    if (! kernel->isPrepared())
    {
        buffer.clear();
        midi.clear();
        return;
    }

    kernel->bypassed = bypassed;
    updateTransportFromHost();

    if (dropPendingMidi.exchange (false, std::memory_order_acquire))
    {
        pendingMidi.clear();
        pendingBends.clear();
    }

    // The engine takes MIDI, and the tempo and position its synced steps follow, as late as
    // it delays its audio (see MidiDelayQueue). The on-screen keyboard is played by hand,
    // against no grid of the host's: its messages skip the wait and reach the engine at the
    // start of the next block, as soon as it can play them.
    const auto delay = static_cast<int64_t> (std::max (kernel->getMidiDelaySamples(), 0));
    const auto numSamples = buffer.getNumSamples();
    const auto blockStart = streamPosition;
    SubBlocks::queueHostEvents (midi, numSamples, blockStart, delay, pendingBends, pendingMidi, [this, blockStart] (const MidiDelayQueue::Event&)
                                { takeOldestAtOnce (blockStart); });

    const auto rate = kernel->sampleRate;
    transportHistory.add (hostTransport, blockStart, rate);
    transportHistory.forgetBefore (blockStart - delay);
    std::array<int, maxTransportChangesPerBlock> transportChanges{};
    const auto numChanges = transportHistory.changesWithin (blockStart - delay, blockStart - delay + numSamples, transportChanges.data(), transportChanges.size());

    const auto taken = SubBlocks::forEach (pendingMidi, blockStart, numSamples, delay, transportChanges.data(), numChanges, pendingBends, [this, &buffer, delay] (const SubBlock& subBlock)
                                           {
                                               applyTransport (subBlock.blockStart + subBlock.startSample - delay, subBlock.startSample);
                                               processMidiSubBlock (subBlock);
                                               processSubBlockAudio (buffer, subBlock); });
    pendingMidi.pop (taken);
    streamPosition += numSamples;

    // The host gets back only what the engine itself sends, none of the input.
    midi.clear();
    fillMidiOutput (midi, numSamples);
}

void PluginProcessor::applyTransport (int64_t sample, int64_t startSample) noexcept
{
    const auto t = transportHistory.at (sample, kernel->sampleRate);
    constexpr double secondsPerMinute = 60.0;
    const auto beatsPerSample = kernel->sampleRate > 0.0 ? t.tempo / secondsPerMinute / kernel->sampleRate : 0.0;

    kernel->tempo = t.tempo;
    kernel->timeSignatureNumerator = t.timeSignatureNumerator;
    kernel->timeSignatureDenominator = t.timeSignatureDenominator;
    // The kernel counts its sub-blocks' starts from the host block's: the position handed
    // over is the one that gives the sample's own from there.
    kernel->ppqPosition = t.ppqPosition - static_cast<double> (startSample) * beatsPerSample;
    kernel->timeInSamples = t.timeInSamples - startSample;
    kernel->loopStartPpq = t.loopStartPpq;
    kernel->loopEndPpq = t.loopEndPpq;
    kernel->isPlaying = t.isPlaying;
}

void PluginProcessor::takeOldestAtOnce (int64_t blockStart)
{
    // Before any sample of the block: the event takes effect at the block's start.
    SubBlock oldest;
    oldest.queue = &pendingMidi;
    oldest.endEvent = 1;
    oldest.blockStart = blockStart;
    oldest.delay = std::numeric_limits<int32_t>::min();
    processMidiSubBlock (oldest);
}

void PluginProcessor::processSubBlockAudio (juce::AudioBuffer<float>& buffer, const SubBlock& subBlock)
{
    // Work buffers hold the prepared block's samples, so longer stretches go in pieces.
    const int64_t piece = std::clamp (kernel->maximumBlockSize, 1, ProcessBlock::maxBlockSize);

    for (auto start = subBlock.startSample; start < subBlock.endSample;)
    {
        const auto length = std::min<int64_t> (piece, subBlock.endSample - start);
        start += std::clamp<int64_t> (processAudioSubBlock (buffer, length, start), 1, length);
    }
}

void PluginProcessor::processMidiSubBlock (const SubBlock& subBlock)
{
    applyDueBends (subBlock);

    // Only complete channel messages were queued; the engine handles nothing else.
    for (auto i = subBlock.firstEvent; i < subBlock.endEvent; ++i)
    {
        const auto& event = subBlock.event (i);

        if (SubBlocks::isPitchBend (event))
        {
            // A bend on the sub-block's own step takes effect at once, before a later bend of
            // its channel, waiting for the next step, takes its place.
            pendingBends.hold (event.bytes, subBlock.blockStart + subBlock.positionOf (event));
            applyDueBends (subBlock);
        }
        else
        {
            const auto stamp = timeStampAt (subBlock.positionOf (event));

            if (SubBlocks::startsNote (event))
                pendingBends.takeChannel (SubBlocks::channelOf (event), [this, stamp] (const std::array<uint8_t, 3>& bytes)
                                          { kernel->handleMidiMessage (bytes.data(), stamp); });

            kernel->handleMidiMessage (event.bytes.data(), stamp);
        }
    }
}

void PluginProcessor::applyDueBends (const SubBlock& subBlock)
{
    const auto stamp = timeStampAt (static_cast<int> (subBlock.startSample));
    pendingBends.takeDue (subBlock.blockStart + subBlock.startSample, [this, stamp] (const std::array<uint8_t, 3>& bytes)
                          { kernel->handleMidiMessage (bytes.data(), stamp); });
}

int64_t PluginProcessor::timeStampAt (int samplePosition) const noexcept
{
    return static_cast<int64_t> (static_cast<double> (samplePosition) + hiResTimeStamp() - midiStartTime);
}

void PluginProcessor::allNotesOff()
{
    // Nothing still waiting may start a note after the notes were ended.
    dropPendingMidi.store (true, std::memory_order_release);
    kernel->allNotesOff();
}

void PluginProcessor::fillMidiOutput (juce::MidiBuffer&, int) {}

void PluginProcessor::updateTransportFromHost() noexcept
{
    auto* head = getPlayHead();

    if (head == nullptr)
        return;

    const auto position = head->getPosition();

    if (! position.hasValue())
        return;

    // A tempo that is no number would make every position counted from it none too: the
    // last good one holds.
    if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm))
        hostTransport.tempo = *bpm;

    if (const auto ppq = position->getPpqPosition())
        hostTransport.ppqPosition = *ppq;

    if (const auto signature = position->getTimeSignature())
    {
        hostTransport.timeSignatureNumerator = signature->numerator;
        hostTransport.timeSignatureDenominator = signature->denominator;
    }

    if (const auto samples = position->getTimeInSamples())
        hostTransport.timeInSamples = *samples;

    if (const auto loop = position->getLoopPoints())
    {
        hostTransport.loopStartPpq = loop->ppqStart;
        hostTransport.loopEndPpq = loop->ppqEnd;
    }

    hostTransport.isPlaying = position->getIsPlaying();
}

//==============================================================================
void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (kernel != nullptr)
    {
        const auto match = indexById.find (parameterID);

        if (match != indexById.end())
            kernel->setParameter (match->second, newValue, static_cast<int64_t> (kernel->rampLength.load()));
    }

    presetManager->presetModified = true;
    presetManager->presetNameChanged = true;
}

void PluginProcessor::timerCallback()
{
    applyPendingHostChanges();
    reportLatencyChange();

    // Sorting and rereading favourites touch the settings file, so they happen here on the
    // message thread rather than in the audio callback.
    if (presetManager->presetListNeedsSorting)
        presetManager->performPendingSort();

    presetManager->applyScannedCategories();
}

void PluginProcessor::applyPendingHostChanges()
{
    for (const auto& [id, value] : pendingHostChanges)
    {
        if (auto* parameter = parameters.getParameter (id))
        {
            const auto& range = parameter->getNormalisableRange();
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
            parameter->endChangeGesture();
        }
    }

    pendingHostChanges.clear();
}

void PluginProcessor::reportLatencyChange()
{
    const auto latency = kernel->getLatencySamples();

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void PluginProcessor::randomiseParameters()
{
    undoManager.beginNewTransaction();

    for (const auto& drawn : kernel->drawRandomValues())
    {
        auto* parameter = parameters.getParameter (drawn.parameter->id);

        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto current = range.convertFrom0to1 (parameter->getValue());

        if (juce::approximatelyEqual (current, drawn.value))
            continue;

        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (drawn.value)));
    }

    // The tree records changes for undo only when it takes them in, which it otherwise
    // does later on its own timer, perhaps after a newer transaction has begun.
    parameters.copyState();
}

const ParameterBase* PluginProcessor::entryAt (int parameterIndex) const noexcept
{
    const auto& entries = kernel->parameterList->parameters;

    if (parameterIndex < 0 || static_cast<size_t> (parameterIndex) >= entries.size())
        return nullptr;

    return entries[static_cast<size_t> (parameterIndex)].get();
}

float PluginProcessor::getParameterValue (int parameterIndex) const
{
    const auto* entry = entryAt (parameterIndex);

    if (entry == nullptr)
        return 0.0f;

    const auto child = parameters.state.getChildWithProperty ("id", juce::String (entry->id));
    return child.isValid() ? static_cast<float> (child.getProperty ("value")) : 0.0f;
}

bool PluginProcessor::isParameterAtIndex (const juce::String& id, int parameterIndex) const
{
    const auto* entry = entryAt (parameterIndex);
    return entry != nullptr && id == entry->id.c_str();
}

juce::String PluginProcessor::getLatestVersion() const
{
    return updateCheck != nullptr ? updateCheck->getLatestVersion() : juce::String();
}

juce::String PluginProcessor::getUpdateLink() const
{
    return updateCheck != nullptr ? updateCheck->getUpdateLink() : juce::String();
}

//==============================================================================
juce::String PluginProcessor::presetNameForSaving() const
{
    if (keepRestoredName)
        return presetManager->restoredPresetName;

    return presetManager->currentPreset != nullptr ? presetManager->currentPreset->name : juce::String (defaultPresetName);
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();
    presetManager->parser->prepareStateForSaving (state);
    state.setProperty (presetNameProperty, presetNameForSaving(), nullptr);
    state.setProperty (modifiedProperty, presetManager->presetModified.load(), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = StateBlock::readXml (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (stateType))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);

    if (! restored.isValid())
        return;

    HostParameters::sanitiseState (restored, *kernel->parameterList);
    kernel->resetPending = true;
    parameters.replaceState (restored);
    presetManager->parser->stateRestored (*xml);

    const auto name = xml->getStringAttribute (presetNameProperty);
    presetManager->restoredPresetName = name;
    presetManager->presetModified = xml->getBoolAttribute (modifiedProperty, false);
    keepRestoredName = ! presetManager->selectPresetByName (name, false);
}

//==============================================================================
void PluginProcessor::applyPresetState (juce::ValueTree state)
{
    HostParameters::sanitiseState (state, *kernel->parameterList);
    kernel->resetPending = true;
    keepRestoredName = false;
    parameters.replaceState (state);
}

void PluginProcessor::storeFavourites (const juce::String& text)
{
    if (settingsFile != nullptr)
        SettingsFile::storeFavourites (*settingsFile, text);
}

void PluginProcessor::restoreFavourites()
{
    if (settingsFile == nullptr)
        return;

    const auto text = SettingsFile::readFavourites (*settingsFile);

    if (text.isNotEmpty())
        presetManager->applyFavourites (text);
}

const ParameterList& PluginProcessor::getParameterList()
{
    return *kernel->parameterList;
}

juce::ValueTree PluginProcessor::getCurrentState()
{
    auto state = parameters.copyState();
    // Only the parameters belong to a preset, not what the state block adds to the root.
    state.removeAllProperties (nullptr);
    return state;
}
