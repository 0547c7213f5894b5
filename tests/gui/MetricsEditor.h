#pragma once

#include "../presets/PresetTestSupport.h"
#include "editor/EditorTestSupport.h"

#include "core/plugin/PitchProcessor.h"
#include "ui/editor/Editor.h"
#include "ui/framework/design/PageSection.h"

#include <memory>
#include <vector>

/** A design of empty pages, two when the window has a page selector, else one, and no
    controls: a window the tests' own components are measured in. */
class EmptyPagesDesign final : public PluginDesign
{
public:
    EmptyPagesDesign (int w, int h, int pageCount)
        : PluginDesign (w, h, 0.5f, 1.2f)
    {
        for (int i = 0; i < pageCount; ++i)
        {
            emptyPages.push_back (std::make_unique<Page> (std::vector<PagePlacement>{}, "PAGE " + std::to_string (i + 1)));
            // The tests' components lie over the pages: the pages take no clicks.
            emptyPages.back()->setInterceptsMouseClicks (false, false);
        }
    }

    std::vector<Page*> getPages() override
    {
        std::vector<Page*> p;

        for (auto& page : emptyPages)
            p.push_back (page.get());

        return p;
    }

    std::map<int, ControlDescriptor> getControlDescriptors() override { return {}; }

    std::vector<std::unique_ptr<Page>> emptyPages;
};

/** What a test's editor runs on: a processor of its own under a home of its own, holding
    the size of a window built at H0 = h0, 2 h0 wide. */
struct MetricsEditorParts
{
    MetricsEditorParts (float h0, bool hasPerformanceStrip)
        : ownProcessor (hasPerformanceStrip)
    {
        // A window opened at a stored size is that size whatever the display, with the
        // metrics of the height it first opened at.
        ownProcessor.savedEditorSize = { true, 2.0f * h0, h0, h0 };
    }

    TemporaryHome home;
    StripChoiceProcessor ownProcessor;
};

/** A real editor window built at height h0 with or without a page selector and a
    performance strip, for views that need an editor's metrics; it holds only empty pages,
    so the tests' components are what it shows. */
class MetricsEditor final : private MetricsEditorParts, public Editor
{
public:
    explicit MetricsEditor (float h0, bool hasPageSelector = true, bool hasPerformanceStrip = true)
        : MetricsEditorParts (h0, hasPerformanceStrip)
        , Editor (ownProcessor, std::make_unique<EmptyPagesDesign> (static_cast<int> (2.0f * h0), static_cast<int> (h0), hasPageSelector ? 2 : 1), std::make_unique<ContainerBuilder>())
    {
        // Nothing of the window's own is drawn over or among the tests' components: no
        // corner resizer, no header, no tabs (the metrics still leave the selector its room).
        setResizable (false, false);
        pageSelector->setVisible (false);
        header->setVisible (false);
    }
};
