#pragma once

#include "../../presets/PresetTestSupport.h"
#include "../MetricsEditor.h"
#include "../SurfaceTestSupport.h"
#include "../ViewTestSupport.h"

#include "core/plugin/PitchProcessor.h"
#include "ui/framework/containers/UIContainer.h"
#include "ui/framework/design/ContainerBuilder.h"
#include "ui/framework/design/DesignModel.h"

#include <atomic>
#include <chrono>
#include <memory>

/** Records what a right click hands to the editor. */
class RecordingDelegate final : public UIContainerDelegate
{
public:
    void showControlEditor (std::vector<ControlEditorEntry> entries) override
    {
        ++calls;
        last = std::move (entries);
    }

    int calls = 0;
    std::vector<ControlEditorEntry> last;
};

/** Counts the host parameter's value changes, from any thread. */
class WriteCounter final : public juce::AudioProcessorParameter::Listener
{
public:
    explicit WriteCounter (juce::RangedAudioParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~WriteCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++writes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? gestureStarts : gestureEnds); }

    juce::RangedAudioParameter& parameter;
    std::atomic<int> writes{ 0 };
    std::atomic<int> gestureStarts{ 0 };
    std::atomic<int> gestureEnds{ 0 };
};

/** The suite's processor, under a temporary home, and an editor window at H0 = 590 for
    the containers; each test resets what it changes. */
template <typename ProcessorType>
class ContainerTestOn : public GuiTest
{
public:
    static constexpr float editorHeight = 590.0f;

    static void SetUpTestSuite()
    {
        GuiTest::SetUpTestSuite();
        home = std::make_unique<TemporaryHome>();
        processor = std::make_unique<ProcessorType>();
    }

    static void TearDownTestSuite()
    {
        processor.reset();
        home.reset();
        GuiTest::TearDownTestSuite();
    }

protected:
    void TearDown() override
    {
        deliverPendingMessages();
        processor->undoManager.clearUndoHistory();
    }

    static juce::AudioProcessorValueTreeState& tree() { return processor->parameters; }

    static Parameter* parameterAt (int index) { return processor->kernel->parameterList->getParameter (index); }
    static ParameterBase* entryAt (int index) { return processor->kernel->parameterList->getEntry (index); }

    static juce::RangedAudioParameter& hostParameter (const std::string& id)
    {
        auto* p = tree().getParameter (juce::String (id));
        jassert (p != nullptr);
        return *p;
    }

    static float valueOf (const std::string& id)
    {
        const auto& p = hostParameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    static void setValue (const std::string& id, float plainValue)
    {
        auto& p = hostParameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    /** The kernel's first read-out of the index, for a test to write. */
    static std::atomic<float>& readOut (int index) { return processor->kernel->displayValues[static_cast<size_t> (index)][0]; }

    /** Lets the tree's timer run until its state holds the parameter's present value, the
        moment the change reaches the undo manager. */
    static bool waitForTreeToTake (const std::string& id, int seconds = 5)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);

        while (std::chrono::steady_clock::now() < end)
        {
            const auto held = tree().state.getChildWithProperty ("id", juce::String (id)).getProperty ("value");

            if (! held.isVoid() && juce::approximatelyEqual (static_cast<float> (held), valueOf (id)))
                return true;

            pumpMessages (10);
        }

        return false;
    }

    /** Places the container in the editor, attaches it and gives it its first tick, as
        the editor does. */
    template <typename ContainerType>
    ContainerType& place (std::unique_ptr<ContainerType> container, int width, int height, bool attachToTree = true)
    {
        auto& c = *container;
        editor.addAndMakeVisible (c);
        c.setSize (width, height);

        if (attachToTree)
            c.attach (tree());

        tick (c);
        owned.push_back (std::move (container));
        return c;
    }

    /** What the builder makes of the design entry at index, as the editor asks for it. */
    static UIContainer* buildEntry (ContainerBuilder& builder, int index, const ControlDescriptor& descriptor)
    {
        std::vector<ParameterBase*> linked;

        for (const auto l : descriptor.linked)
            linked.push_back (entryAt (l));

        return builder.build (entryAt (index), descriptor.name, descriptor.kind, linked, descriptor.labels, descriptor.values);
    }

    /** One editor timer tick for the container. */
    static void tick (UIContainer& container)
    {
        if (container.needsRefresh)
            container.refresh();
    }

    MetricsEditor editor{ editorHeight };
    std::vector<std::unique_ptr<UIContainer>> owned;

    inline static std::unique_ptr<TemporaryHome> home;
    inline static std::unique_ptr<ProcessorType> processor;
};

/** Containers over the product's own processor and parameters. */
using ContainerTest = ContainerTestOn<PitchProcessor>;
