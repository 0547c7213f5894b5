#pragma once

#include "core/plugin/UpdateCheck.h"
#include "presets/PresetBrowser.h"
#include "ui/framework/overlays/Overlay.h"

#include <memory>
#include <vector>

/** A web link drawn as a hyperlink whose click opens its page only through openInBrowser,
    never through the framework's own launcher, which hands the address to a shell.
    [message thread] */
class BrowserLinkButton final : public juce::HyperlinkButton
{
public:
    BrowserLinkButton (const juce::String& caption, const juce::String& address);

    /** Starts the browser; empty starts it as a child process. */
    ProgramLauncher launcher;

protected:
    void clicked() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserLinkButton)
};

/** The product's logo, name, version and a link to the maker's page, over the editor's
    content area. It has no close control: the header toggles it. [message thread] */
class AboutOverlay final : public Overlay
{
public:
    /** logo: the design's SVG logo, or null to show logoImage instead. */
    AboutOverlay (const juce::XmlElement* logo, const juce::Image& logoImageToShow);
    ~AboutOverlay() override;

    void resized() override;

    static constexpr const char* title = "VARNOK Halvyn";
    static constexpr const char* versionPrefix = "Version ";
    static constexpr const char* linkCaption = "varnok.com";

    juce::Component logoPanel;
    std::unique_ptr<juce::Drawable> logoDrawable;
    juce::DrawableButton logoButton{ {}, juce::DrawableButton::ImageStretched };
    juce::ImageComponent logoImage{ {} };
    juce::Label titleLabel;
    juce::Label versionLabel;
    BrowserLinkButton linkButton;

private:
    juce::SharedResourcePointer<EmbeddedFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};

/** Owns the overlays the header opens over the editor, the about overlay and the preset
    browser, and lists them in that order so that the header can show one and hide the
    rest. The editor makes both its own children. [message thread] */
class OverlaysManager
{
public:
    OverlaysManager (PresetBrowserDelegate* browserDelegate, const juce::XmlElement* logo, const juce::Image& aboutImage, bool showPackInfo, std::vector<juce::String> categories);
    virtual ~OverlaysManager();

    const std::vector<Overlay*>& getOverlays() const noexcept { return overlays; }
    AboutOverlay* getAboutOverlay() const noexcept { return aboutOverlay.get(); }
    PresetBrowser* getPresetBrowser() const noexcept { return presetBrowser.get(); }

private:
    std::unique_ptr<PresetBrowser> presetBrowser;
    std::unique_ptr<AboutOverlay> aboutOverlay;
    std::vector<Overlay*> overlays;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlaysManager)
};
