#pragma once

#include "core/plugin/UpdateCheck.h"
#include "presets/PresetObject.h"
#include "ui/framework/look/PresetButtonLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Describes one collection: its picture, name, preset count, description and, when the
    pack names one, a button to its web page. The browser feeds it every selected
    preset's collection whether or not it shows it. [message thread] */
class PresetPackInfoView final : public juce::Component
{
public:
    PresetPackInfoView();
    ~PresetPackInfoView() override;

    /** Shows collection; null shows nothing. Null entries are dropped from its presets. */
    void setDirectory (PresetDirectory* collection);

    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::ImageComponent picture;
    juce::Label nameLabel;
    juce::Label countLabel;
    juce::Label descriptionLabel;
    juce::ImageButton webButton;
    /** The shown pack's web address. */
    juce::URL webURL;
    /** Not owned; null until the first collection is shown. */
    const PackInfo* packInfo = nullptr;
    /** Starts the browser; empty starts it as a child process. Only an https page on the
        maker's site is ever opened, never through a shell. */
    ProgramLauncher launcher;

private:
    void openWebPage();

    PresetButtonLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPackInfoView)
};
