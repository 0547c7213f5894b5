#pragma once

#include "../../presets/PresetTestSupport.h"
#include "../GuiTestSupport.h"

#include "core/plugin/PitchProcessor.h"
#include "ui/editor/Editor.h"
#include "ui/editor/PitchDesign.h"

#include <memory>

/** The product's processor, with or without the performance strip below the pages. */
class StripChoiceProcessor final : public PitchProcessor
{
public:
    explicit StripChoiceProcessor (bool showsStrip)
        : strip (showsStrip)
    {
    }

    bool hasPerformanceView() const override { return strip; }

private:
    const bool strip;
};

/** An editor of the product's design on the processor, as a host opens it. */
inline std::unique_ptr<Editor> openPitchEditor (PluginProcessor& processor)
{
    return std::make_unique<Editor> (processor, std::make_unique<PitchDesign>(), std::make_unique<ContainerBuilder>());
}

/** Whether the main display is wide enough for a window at the product's design size. */
inline bool displayFitsTheDesign()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return display != nullptr && Editor::maximumDisplayShare * static_cast<float> (display->userArea.getWidth()) >= static_cast<float> (PitchDesign::designWidth);
}
