#pragma once

#include "GuiTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <thread>
#include <vector>

/** The component drawn over the editor's background colour, as it appears in the editor. */
inline juce::Image renderOnBackground (juce::Component& component)
{
    return renderWith (component.getWidth(), component.getHeight(), [&component] (juce::Graphics& g)
                       {
                           g.fillAll (juce::Colour (0xff1d1d1d));
                           g.drawImageAt (render (component), 0, 0); });
}

/** A processor that only holds a parameter tree with an undo manager, as the plug-in's
    processor does, for views that edit host parameters. */
class ParameterTreeHolder final : public juce::AudioProcessor
{
public:
    explicit ParameterTreeHolder (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : tree (*this, &undoManager, "Parameters", std::move (layout))
    {
    }

    const juce::String getName() const override { return "tree"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    /** The value of the parameter with that ID in its own range. */
    float valueOf (const juce::String& id) const
    {
        auto* p = tree.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    /** Lets the tree's timer run until its state holds the parameter's present value, which
        is when the change reaches the undo manager; false when it does not within seconds. */
    bool waitForTreeToTake (const juce::String& id, int seconds = 5)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);

        while (std::chrono::steady_clock::now() < end)
        {
            const auto held = tree.state.getChildWithProperty ("id", id).getProperty ("value");

            if (! held.isVoid() && juce::approximatelyEqual (static_cast<float> (held), valueOf (id)))
                return true;

            pumpMessages (10);
        }

        return false;
    }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState tree;
};
