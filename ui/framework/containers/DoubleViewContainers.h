#pragma once

#include "core/parameters/Parameter.h"
#include "ui/framework/containers/UIContainer.h"
#include "ui/framework/views/CompressorViews.h"
#include "ui/framework/views/DoubleSliderView.h"
#include "ui/framework/views/FilterViews.h"

#include <memory>
#include <vector>

/** Two frequency parameters as the thumbs of one range. Tree changes from any thread only
    move a thumb's stored position; refresh repaints. A right click offers both parameters.
    [message thread, but for parameterChanged] */
class DoubleSliderContainer final : public UIContainer, public juce::AudioProcessorValueTreeState::Listener
{
public:
    DoubleSliderContainer (Parameter* firstParameter, Parameter* secondParameter, const std::string& title, const std::vector<float>& values);
    ~DoubleSliderContainer() override;

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    /** [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void refresh() override;
    void mouseDown (const juce::MouseEvent& event) override;

    std::unique_ptr<DoubleSliderView> view;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoubleSliderContainer)
};

/** A low-pass and a high-pass filter in one response display, each with frequency,
    resonance and, where given, gain and switch. The first filter's handle and switch take
    a lighter shade of the accent, the second's a darker one. [message thread, but for
    parameterChanged] */
class DoubleFilterContainer final : public UIContainer, public juce::AudioProcessorValueTreeState::Listener
{
public:
    DoubleFilterContainer (const DoubleFilterView::Group& first, const DoubleFilterView::Group& second, const std::string& title);
    ~DoubleFilterContainer() override;

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void setAccentColour (juce::uint32 argb) override;
    /** [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void refresh() override;
    void mouseDown (const juce::MouseEvent& event) override;

    /** The accent with every colour channel moved this share of the way towards white
        (light) or kept (dark). */
    static constexpr float shadeFactor = 0.8333333f;
    static juce::Colour darkShadeOf (juce::Colour c) noexcept;
    static juce::Colour lightShadeOf (juce::Colour c) noexcept;

    std::unique_ptr<DoubleFilterView> view;
    /** The tree's parameters this container listens to. */
    int listenerCount = 0;

private:
    /** The slots of the view's parameters that attach binds. */
    bool isBound (size_t slot) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoubleFilterContainer)
};

/** A two-threshold compressor's display fed by the level read-out of its index.
    [message thread] */
class DoubleCompressorViewContainer final : public UIContainer
{
public:
    DoubleCompressorViewContainer (ParameterBase* parameterToShow, const std::string& title);

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void refresh() override;

    /** Owner's switches of the display; the window draws its level band while the third is
        set. */
    bool firstFlag = true;
    bool secondFlag = false;
    bool levelShown = true;
    std::unique_ptr<DoubleCompressorWindow> window;
    juce::AudioProcessorValueTreeState* state = nullptr;
    /** The kernel's read-out of the container's index; not owned, may be null. */
    std::atomic<float>* levelReadout = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoubleCompressorViewContainer)
};
