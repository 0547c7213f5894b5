#pragma once

#include "core/parameters/ModulatedParameter.h"
#include "core/parameters/ModulationDestination.h"
#include "core/parameters/ParameterBufferList.h"
#include "core/parameters/ParameterList.h"
#include "core/parameters/ParameterSpec.h"
#include "core/processing/PitchConversions.h"
#include "core/processing/RandomSource.h"
#include "core/processing/WorkBuffer.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** A parameter and the value the randomise action drew for it. */
struct RandomValue
{
    Parameter* parameter = nullptr;
    float value = 0.0f;
};

/** The base of every signal engine: it owns the instance's parameter list, knows the
    sample rate, channel count, ramp length and host transport, turns parameter changes
    into ramp targets or immediate reactions, draws random values for the randomise
    action and publishes read-outs for an editor.

    The kernel takes no lock. setParameter runs on whichever thread changed a parameter;
    process and publishDisplayValues run on the audio thread; an editor reads
    displayValues and modulatedFlags on its own timer.
*/
class DSPKernel
{
public:
    DSPKernel();
    virtual ~DSPKernel();

    DSPKernel (const DSPKernel&) = delete;
    DSPKernel& operator= (const DSPKernel&) = delete;

    /** Scratch made without a length while the kernel is built; first of the members, so
        that it outlives every buffer that joins it. */
    WorkBufferPool workBuffers;
    /** The most samples one process call is given; set by the processor before prepare. */
    int maximumBlockSize = ProcessBlock::maxBlockSize;
    /** How many samples the last process call on bus 0 rendered: all it was given, or fewer
        where the kernel has something of its own to start at a later one of them. The
        processor renders the other buses for as many, then calls again from there. */
    int renderedSamples = 0;

    /** Ends the collection of scratch that the constructor started. Subclasses call it when
        built; calling it again does nothing. */
    void finishBuilding() noexcept { workBuffers.finishCollecting(); }

    /** Whether prepare has run since the kernel was built. */
    bool isPrepared() const noexcept { return scratchPrepared; }

    /** Clears the engine's state. [audio thread] */
    virtual void reset (int numSamples, int startSample, int bus) = 0;

    /** Resets and, beyond that, forgets every sample of earlier input, as a host expects
        after its reset or a new preparation. The base only resets. [audio thread] */
    virtual void clearInput (int numSamples, int startSample, int bus);

    /** Reshapes a value the randomise action drew; valuesSoFar holds the values drawn
        before it, by parameter index. The base keeps the value. [message thread] */
    virtual float randomiseParameter (const std::map<int, float>& valuesSoFar, int parameterIndex, float value);

    /** The parameter ID a destination name binds to. The base keeps the name. */
    virtual std::string mapDestinationName (const std::string& name) const;

    /** Prepares the blocks for the fields the processor has just set. [message thread] */
    virtual void prepare (int channels, double rate);

    virtual void allNotesOff();

    /** Runs a pending clear or reset, then, on bus 0, re-aims every parameter ramp for this block
        over the parameter list's ramp length. [audio thread] */
    virtual void process (int numSamples, int startSample, int bus);

    /** One complete MIDI message: status byte and one or two data bytes. The base
        ignores it. [audio thread, or message thread for the on-screen keyboard] */
    virtual void handleMidiMessage (const uint8_t* message, int64_t timeStamp);

    /** Reaction to an immediate parameter's new value, clamped and stepped. [any thread] */
    virtual void parameterChanged (int parameterIndex, float value) = 0;

    virtual int getLatencySamples() const;

    /** How many samples after its own sample a host MIDI event is to take effect, so that
        what the engine plays from MIDI comes out as late as the latency it reports. The
        base takes MIDI at once. [any thread] */
    virtual int getMidiDelaySamples() const { return 0; }

    /** How long the engine may go on sounding after its input stops, in samples; the base
        answers its latency. [any thread] */
    virtual int getTailSamples() const;

    /** Clamps and steps a host parameter's new value (non-finite values become its
        default) and either stores it and reports it to parameterChanged (immediate
        parameters) or makes it the target of its ramp over at least the kernel's ramp
        length. Indices of no host parameter are ignored. [any thread] */
    virtual void setParameter (int index, float value, int64_t rampSamples);

    /** Takes ownership of the list, sizes the read-outs to it and binds the destination
        selectors' lists by name to host parameters. A second call does nothing.
        [message thread, once, from the constructor of the derived kernel] */
    void attachParameterList (std::unique_ptr<ParameterList> list);

    /** The current unmodulated value in user units: the position for a choice list, the
        stored value of an immediate parameter, otherwise the ramp's current value back
        in user units. 0 for an index of no host parameter. [any thread] */
    float getParameterValue (int index) const;

    /** Sets resetPending and draws a value for every host parameter that the list does
        not exclude, in host order. [message thread] */
    std::vector<RandomValue> drawRandomValues();

    /** Writes the read-outs of the modulated parameters and marks the chosen
        destinations as modulated, while editorOpen is set. [audio thread] */
    void publishDisplayValues (ParameterBufferList* buffers, const std::vector<ModulatedParameter>& modulated);

    /** The host parameter that position of a destination selector names, or null. */
    Parameter* getDestinationParameter (int selectorIndex, int position) const noexcept;

    /** floor (sampleRate × 0.02f), with the single-precision constant widened. */
    static uint64_t rampLengthForSampleRate (double sampleRate) noexcept;

    //==============================================================================
    /** Set by the product kernel; no operation of the base reads them. */
    bool reservedFlag1 = false;
    bool reservedFlag2 = false;

    /** Host transport, written by the processor before every host block. [audio thread] */
    double tempo = 120.0;
    double timeSignatureNumerator = 4.0;
    int timeSignatureDenominator = 4;
    double ppqPosition = 0.0;
    double reservedTransport1 = 0.0;
    double reservedTransport2 = 0.0;
    bool isPlaying = false;
    int64_t timeInSamples = 0;
    double loopStartPpq = 0.0;
    double loopEndPpq = 0.0;

    /** Per-channel output pointers of the current block; not owned. */
    float** outputChannels = nullptr;
    float inverseHalfSampleRate;
    float halfSampleRate;
    /** Parameter ramp length in samples. */
    std::atomic<uint64_t> rampLength;
    double sampleRate;
    int numChannels = 2;

    /** Per ParameterIndex: displayValueCount read-out floats, or null. Written by the
        audio thread while editorOpen is set, read by the editor. */
    std::vector<std::unique_ptr<std::atomic<float>[]>> displayValues;
    /** Per ParameterIndex: the parameter is being modulated. */
    std::vector<std::unique_ptr<std::atomic<bool>>> modulatedFlags;
    /** Read-outs and meters run only while it is set: an editor sets it while it exists, so
        an instance with no editor open spends nothing on them. */
    std::atomic<bool> editorOpen{ false };
    std::unique_ptr<ParameterList> parameterList;
    bool parametersAttached = false;
    bool defaultsApplied = false;
    /** The next process call runs reset first. [any thread] */
    std::atomic<bool> resetPending{ false };
    /** The next process call runs clearInput first, which takes a pending reset along. [any thread] */
    std::atomic<bool> clearInputPending{ false };
    /** Set by the processor for each host block the host bypasses: the main output then
        carries the input delayed by the latency and every other output silence, reached
        and left through a short fade. Kernels that do not render a dry delay ignore it.
        [audio thread] */
    bool bypassed = false;

    /** Serves every draw the engine's random rules make. [any thread] */
    RandomSource random;

private:
    void bindDestinationSelectors();
    void setImmediate (Parameter& p, float value);
    void setRamped (Parameter& p, float value, int64_t rampSamples);
    float readOutOf (const Parameter& p, float engineValue) const noexcept;

    /** Per ParameterIndex of a destination selector, the bound parameter index of each of
        its positions (-1 when unbound). Kept per kernel so that destination lists shared
        by several instances are never written. */
    std::vector<std::vector<int>> destinationBindings;
    bool scratchPrepared = false;
    /** The parameter list's request count when its ramps were last restarted. */
    uint32_t restartedRequests = 0;
    bool rampsRestarted = false;
};

/** The ParameterSpec of a destination selector over a destination list: positions 0..size-1, one
    label per destination, immediate and marked as selector. The list must outlive
    every parameter made from it. */
ParameterSpec makeDestinationSpec (const std::vector<ModulationDestination>& destinations);
