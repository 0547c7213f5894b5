#pragma once

#include "core/parameters/Parameter.h"
#include "core/parameters/ParameterIndex.h"
#include "core/parameters/ParameterUI.h"
#include "core/parameters/SyncRateParameter.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

/** Every setting of one instance, by fixed index: host parameters and display-only
    entries. A kernel owns one; entries are made when the list is built and never added
    or removed afterwards.

    The add functions are for building the list [message thread]; they throw
    std::out_of_range for an index outside the list and std::invalid_argument for an ID
    with ':' or a slot that is already filled: programming errors of the table.
*/
class ParameterList
{
public:
    ParameterList();
    virtual ~ParameterList();

    ParameterList (const ParameterList&) = delete;
    ParameterList& operator= (const ParameterList&) = delete;

    /** A group of related indices; nothing in the engine asks for it. */
    virtual std::vector<int> indexGroup() const = 0;
    /** The indices that the randomise action leaves alone. */
    virtual std::vector<int> randomiseExclusions() const;
    /** Nothing in the engine asks for it. */
    virtual bool query() const;

    /** Stores p at its index and appends it to the host parameters. */
    Parameter& addParameter (std::unique_ptr<Parameter> p);
    Parameter& addFromSpec (int index, std::string id, const ParameterSpec& spec, float defaultValue, int displayValueCount);
    /** An integer parameter with no choices, labels or callbacks. */
    Parameter& addPlain (int index, std::string id, float minValue, float maxValue, float defaultValue, std::initializer_list<int> flagValues, float scale);
    SyncRateParameter& addSyncRate (int index, std::string id, const SyncRateSpec& spec, SyncRate defaultRate, int displayValueCount);
    /** A display-only entry; it does not become a host parameter. */
    ParameterUI& addDisplayEntry (int index, std::string id, int displayValueCount);

    /** The entry at index, or null for an empty slot or an index outside the list. [any thread] */
    ParameterBase* getEntry (int index) const noexcept;
    /** The host parameter at index, or null when the slot holds none. [any thread] */
    Parameter* getParameter (int index) const noexcept;
    /** The number of slots. */
    int size() const noexcept { return static_cast<int> (parameters.size()); }

    /** Counts the targets given to the host parameters' ramps and the preparations that
        move their buffers, so that a block in which it stands still and no ramp moves can
        leave the ramps' buffers as the last block left them. */
    std::atomic<uint32_t> rampRequests{ 0 };
    /** Ramp length in samples; 0 until the processor is prepared. */
    std::atomic<int64_t> rampLength{ 0 };
    /** One slot per ParameterIndex; owns every entry. */
    std::vector<std::unique_ptr<ParameterBase>> parameters;
    /** The host parameters in creation order, which is the host's order. */
    std::vector<Parameter*> hostParameters;

private:
    void checkSlot (int index, const std::string& id) const;

    std::vector<Parameter*> parametersByIndex;
};
