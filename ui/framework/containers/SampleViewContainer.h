#pragma once

#include "core/parameters/Parameter.h"
#include "ui/framework/containers/UIContainer.h"
#include "ui/framework/views/SampleView.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/** A sample's zoomable display bound to eight parameters: the waveforms' direction and
    gain, the three cursors, and the mode, switch and amount that decide the third
    cursor's region. Tree changes from any thread are stored per parameter; refresh
    applies the latest of each. Cursor drags write the cursor parameters back.
    [message thread, but for parameterChanged] */
class SampleViewContainer final : public UIContainer, public SampleControlViewDelegate, public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr size_t linkedCount = 8;

    enum Linked : size_t
    {
        directionLink = 0,
        gainLink,
        firstCursorLink,
        secondCursorLink,
        thirdCursorLink,
        modeLink,
        switchLink,
        amountLink
    };

    /** linked holds at least linkedCount parameters. */
    SampleViewContainer (ParameterBase* parameterToShow, const std::vector<Parameter*>& linked, const std::string& title);
    ~SampleViewContainer() override;

    void resized() override;
    void attach (juce::AudioProcessorValueTreeState& tree) override;
    void refresh() override;
    /** [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void cursorMoved1 (float position) override;
    void cursorMoved2 (float position) override;
    void cursorMoved3 (float position) override;

    /** The value refresh applies for linked parameter k at value v in its own units. */
    static float storedValue (size_t k, float v) noexcept;

    /** A value from the tree waiting for the next refresh. */
    struct PendingChange
    {
        int parameterIndex = 0;
        std::atomic<float> value{ 0.0f };
        std::atomic<bool> pending{ false };
    };

    juce::AudioProcessorValueTreeState* state = nullptr;
    std::unique_ptr<SampleView> view;
    /** Made ready for an owner that wants to load a file; nothing here opens it. */
    std::unique_ptr<juce::FileChooser> fileChooser;
    /** Where the chooser starts: the user's desktop. */
    juce::File chooserFolder;
    std::array<Parameter*, linkedCount> linked{};
    std::array<juce::RangedAudioParameter*, 3> cursorParameters{};
    int mode = 0;
    int thirdCursorSwitch = 0;
    float amount = 0.0f;
    std::vector<std::unique_ptr<PendingChange>> pendingChanges;

private:
    void apply (size_t k, float value);
    void updateModeDisplay();
    void writeCursor (size_t cursor, float position);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleViewContainer)
};
