/*
 * Holds the product's parameter entries in slots by ParameterIndex. parameters owns every entry,
 * whether a host Parameter or a display-only ParameterUI, while parametersByIndex and
 * hostParameters point only at Parameters, the latter in the order they were added. Each add
 * checks its slot before changing anything and throws on an index outside the list, an ID
 * containing ':' or a slot already filled. Adding a parameter that has a ramp hooks the ramp to
 * rampRequests, the counter that ParameterBufferList::renderRamps compares to decide whether to
 * render.
 */
#include "core/parameters/ParameterList.h"

#include <stdexcept>

// Both vectors have a slot for every index from the start, each empty until filled.
ParameterList::ParameterList()
    : parameters (static_cast<size_t> (numParameterIndices))
    , parametersByIndex (static_cast<size_t> (numParameterIndices), nullptr)
{
}

ParameterList::~ParameterList() = default;

std::vector<int> ParameterList::randomiseExclusions() const
{
    // No parameter is excluded from randomising here.
    return {};
}

bool ParameterList::query() const
{
    return true;
}

void ParameterList::checkSlot (int index, const std::string& id) const
{
    if (index < 0 || index >= size())
        throw std::out_of_range ("parameter index " + std::to_string (index) + " is outside the list");

    if (id.find (':') != std::string::npos)
        throw std::invalid_argument ("parameter ID " + id + " contains ':'");

    // Refilling a slot would leave a dangling host parameter behind.
    if (parameters[static_cast<size_t> (index)] != nullptr)
        throw std::invalid_argument ("parameter index " + std::to_string (index) + " is already filled");
}

Parameter& ParameterList::addParameter (std::unique_ptr<Parameter> p)
{
    jassert (p != nullptr);
    checkSlot (p->index, p->id);

    // The reference is taken before p is moved into its slot at the end.
    auto& stored = *p;
    const auto slot = static_cast<size_t> (p->index);
    parametersByIndex[slot] = p.get();
    hostParameters.push_back (p.get());

    if (auto* ramp = p->smoother->ramp.get())
        ramp->signalRequestsTo (&rampRequests);

    parameters[slot] = std::move (p);
    return stored;
}

Parameter& ParameterList::addFromSpec (int index, std::string id, const ParameterSpec& spec, float defaultValue, int displayValueCount)
{
    return addParameter (std::make_unique<Parameter> (index, std::move (id), spec, defaultValue, displayValueCount));
}

Parameter& ParameterList::addPlain (int index, std::string id, float minValue, float maxValue, float defaultValue, std::initializer_list<int> flagValues, float scale)
{
    ParameterSpec spec;
    spec.minValue = minValue;
    spec.maxValue = maxValue;
    spec.type = ParameterType::integer;
    // Plain entries are of the integer kind and keep no read-out values.
    spec.flags = combineFlags (flagValues);
    spec.scale = scale;
    return addFromSpec (index, std::move (id), spec, defaultValue, 0);
}

SyncRateParameter& ParameterList::addSyncRate (int index, std::string id, const SyncRateSpec& spec, SyncRate defaultRate, int displayValueCount)
{
    auto parameter = std::make_unique<SyncRateParameter> (index, std::move (id), spec, defaultRate, displayValueCount);
    auto& stored = *parameter;
    addParameter (std::move (parameter));
    return stored;
}

ParameterUI& ParameterList::addDisplayEntry (int index, std::string id, int displayValueCount)
{
    checkSlot (index, id);
    auto entry = std::make_unique<ParameterUI> (index, std::move (id), displayValueCount);
    auto& stored = *entry;
    // A display entry fills only parameters, so getParameter answers null for its index and it
    // never appears in hostParameters.
    parameters[static_cast<size_t> (index)] = std::move (entry);
    return stored;
}

ParameterBase* ParameterList::getEntry (int index) const noexcept
{
    if (index < 0 || index >= size())
        return nullptr;

    return parameters[static_cast<size_t> (index)].get();
}

Parameter* ParameterList::getParameter (int index) const noexcept
{
    if (index < 0 || index >= size())
        return nullptr;

    return parametersByIndex[static_cast<size_t> (index)];
}
