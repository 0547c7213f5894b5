#pragma once

#include "core/plugin/PluginProcessor.h"
#include "ui/editor/ControlEditorOverlay.h"
#include "ui/editor/DisplayErrorGuard.h"
#include "ui/editor/DisplayEventPump.h"
#include "ui/editor/EmbeddedKeyboardFocus.h"
#include "ui/editor/PluginHeader.h"
#include "ui/framework/containers/UIContainer.h"
#include "ui/framework/design/ContainerBuilder.h"
#include "ui/framework/design/DesignModel.h"
#include "ui/framework/look/UIMetrics.h"
#include "ui/framework/overlays/Overlay.h"
#include "ui/framework/overlays/PageSelector.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <optional>

/** The plug-in's editor window, built from a design: one container per design entry,
    placed in the sections of the design's pages, coloured by section, with the design's
    header, a page selector, the overlays (control editor, preset browser, about), the
    design's dim and switch rules and a timer that refreshes what changed. It carries out
    the header's preset requests with the preset manager. Page and size live on in the
    processor, so a reopened window looks as it was left.
    [message thread, but for parameterChanged] */
class Editor : public juce::AudioProcessorEditor,
               public juce::AudioProcessorValueTreeState::Listener,
               public PluginHeaderDelegate,
               public UIContainerDelegate,
               public PageSelectorDelegate,
               public juce::Timer,
               public UIMetricsOwner,
               public TextFieldKeyboard
{
public:
    /** The share of the main display's width a new window may take at most. */
    static constexpr float maximumDisplayShare = 0.8f;
    static constexpr juce::uint32 backgroundColour = 0xff1d1d1d;
    /** The header's preset name while the manager has no current preset. */
    static constexpr const char* noPresetName = "DEFAULT";

    Editor (PluginProcessor& processor, std::unique_ptr<PluginDesign> design, std::unique_ptr<ContainerBuilder> builder);
    ~Editor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    /** The part holds the keyboard from now on, in hosts that keep the input focus to
        themselves too. */
    void giveKeyboardTo (juce::Component& part) override;

    /** Stores the value a rule tests and marks it for the timer; touches nothing else.
        [any thread, the audio thread included] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    /** Opens the control editor on the entries' host parameters, at most two; entries
        without one are dropped, and with none left nothing opens. */
    void showControlEditor (std::vector<ControlEditorEntry> entries) override;
    void pageSelected (int pageIndex) override;

    // PluginHeaderDelegate
    void collectionSelected (PresetDirectory* collection) override;
    void presetSelected (Preset* preset) override;
    bool savePreset (Preset* preset) override;
    /** Saves, then makes the saved user preset current and selected. */
    bool savePresetAs (juce::String name, std::vector<juce::String> categories, bool replaceExisting) override;
    bool deletePreset (Preset* preset) override;
    void categoriesChanged (std::vector<juce::String> categories) override;
    void searchTextChanged (juce::String text) override;
    void favouritesChanged() override;
    void randomiseParameters() override;
    void undo() override;
    void redo() override;
    void overlayHidden() override;

    /** The filtered presets into the header and the browser, the selected one shown. */
    void refreshPresetLists();

    /** Every rule condition and selector from the parameters' present values, rounded,
        then the rules applied. */
    void readRuleValues();
    void applyRules();
    void applyDimRule (DimRule& rule);
    void applySwitchRule (SwitchRule& rule);

    /** The size a new window of a design opens at: the design's size, narrowed to the
        given share of the main display's width when there is a display, in the design's
        aspect ratio. */
    static juce::Point<float> initialSize (int designWidth, int designHeight, std::optional<float> displayWidth);

    PluginProcessor& processor;
    std::unique_ptr<PluginDesign> design;
    /** One per parameter index that got a control. */
    std::map<int, std::unique_ptr<UIContainer>> containers;
    std::unique_ptr<ControlEditorOverlay> controlEditorOverlay;
    PresetManager* presetManager = nullptr;
    /** The design's header; not owned. */
    PluginHeader* header = nullptr;
    std::unique_ptr<PageSelector> pageSelector;
    /** The sections' header-switch rules, then the design's dim rules; not owned. */
    std::vector<DimRule*> dimRules;
    bool constructed = false;

private:
    /** Lists the presets again and loads and selects the one the last save wrote. */
    void selectSavedPreset();

    /** A value a rule tests as the listener last saw it: handed from whichever thread
        changed the parameter to the timer. */
    struct PendingValue
    {
        explicit PendingValue (int* target)
            : ruleValue (target)
        {
        }

        int* ruleValue;
        std::atomic<int> value{ 0 };
        std::atomic<bool> changed{ false };
    };

    struct PendingRule
    {
        bool* changed;
        std::vector<std::pair<int, PendingValue*>> values; // parameter index, pending value
    };

    void buildContainers();
    void colourDestinationLists (const std::vector<Parameter*>& lists);
    void showPage (int pageIndex);
    void setWindowSize();
    void takePendingRuleValues();
    int valueOf (int parameterIndex) const;
    UIContainer* containerAt (int parameterIndex) const;

    std::unique_ptr<ContainerBuilder> builder;
    /** Keeps the X errors of the module's own connection from the host while the window is open. */
    DisplayErrorGuard displayErrorGuard;
    /** Hands on the clicks and keys the module's connection read while nothing watched its queue. */
    DisplayEventPump displayEventPump;
    /** Lets the text fields have the keyboard in hosts that keep the X input focus to themselves. */
    EmbeddedKeyboardFocus embeddedKeyboardFocus{ *this };
    std::deque<PendingValue> pendingValues;
    std::vector<PendingRule> pendingDimRules, pendingSwitchRules;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
