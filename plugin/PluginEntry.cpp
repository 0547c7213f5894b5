#include "core/plugin/PitchProcessor.h"

// The creation hook every plug-in wrapper calls for a new instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PitchProcessor();
}
