// Feeds arbitrary bytes to the preset reader as a preset file's content: reading the
// values, the categories and a pack description must never crash, every value read must
// be finite and inside its parameter's range, and the numbers read must write and read
// back unchanged.

#include "engine/parameters/PitchParameterList.h"
#include "presets/ParameterState.h"
#include "presets/PresetParser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const PitchParameterList parameters;
    static const auto defaults = ParameterState::makeDefault (parameters);
    static PresetParser parser;

    juce::MemoryInputStream stream (data, size, false);
    const auto document = PresetFormat::readDocument (stream);

    const auto read = parser.readPreset (defaults, document.get(), parameters);
    parser.readCategories (document.get());
    parser.readPackInfo (document.get());

    const auto text = PresetFormat::toText (*parser.writePreset (read.state, parameters, {}));
    const auto again = parser.readPreset (defaults, PresetFormat::makeDocument (text).get(), parameters);
    const auto& list = parameters.hostParameters;

    // Every child of the default state is a host parameter.
    for (int i = 0; i < read.state.getNumChildren(); ++i)
    {
        const auto child = read.state.getChild (i);
        const auto id = child.getProperty ("id").toString().toStdString();
        const auto* p = *std::find_if (list.begin(), list.end(), [&id] (const auto* q)
                                       { return q->id == id; });
        const auto value = static_cast<double> (child.getProperty ("value"));

        if (! std::isfinite (value) || value < p->minValue || value > p->maxValue)
            __builtin_trap();

        // Values stored as text are written as whole positions, so only numbers compare.
        const auto after = static_cast<float> (again.state.getChild (i).getProperty ("value"));

        if (! p->hasFlag (storedAsTextFlag) && p->namedEntries.empty() && after != static_cast<float> (value))
            __builtin_trap();
    }

    return 0;
}
