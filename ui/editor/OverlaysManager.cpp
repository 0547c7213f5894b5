/*
 * Builds the about overlay and the manager that owns it together with the preset browser. The
 * about overlay shows the design's SVG logo as a button when it parses, and otherwise the fallback
 * image. Its resized derives every size from the overlay's height. Its link button sends clicks to
 * openInBrowser with the button's launcher. The manager lists the about overlay before the
 * browser, and on destruction empties that list before deleting the overlays it points at.
 */
#include "ui/editor/OverlaysManager.h"

#include "ui/editor/WebAddresses.h"
#include "ui/framework/look/UIMetrics.h"

namespace
{
constexpr juce::uint32 accent = 0xff00b8f8;
constexpr juce::uint32 white = 0xffffffff;

constexpr int linkHeightDivisor = 9;
/** The share of the link's height that lies inside the overlay. */
constexpr float linkShownShare = 0.8f;
constexpr int panelHeightDivisor = 2;
constexpr float logoShareOfHeight = 0.18f;
constexpr int titleHeightDivisor = 4;
constexpr int versionHeightDivisor = 8;
/** The version label starts this far above the title's bottom. */
constexpr int versionOverlap = 8;
constexpr float smallFontShareOfLogo = 0.4f;
constexpr float titleFontShareOfLogo = 0.55f;
} // namespace

BrowserLinkButton::BrowserLinkButton (const juce::String& caption, const juce::String& address)
    : juce::HyperlinkButton (caption, juce::URL (address))
{
}

void BrowserLinkButton::clicked()
{
    // toString (true) keeps any query parameters of the address.
    openInBrowser (getURL().toString (true), launcher);
}

AboutOverlay::AboutOverlay (const juce::XmlElement* logo, const juce::Image& logoImageToShow)
    : linkButton (linkCaption, WebAddresses::makerPage)
{
    // The image is the fallback both when no logo is given and when the SVG yields no drawable.
    juce::Component* logoComponent = &logoImage;

    if (logo != nullptr)
        logoDrawable = juce::Drawable::createFromSVG (*logo);

    if (logoDrawable != nullptr)
    {
        logoButton.setImages (logoDrawable.get());
        logoComponent = &logoButton;
    }
    else
    {
        logoImage.setImage (logoImageToShow, juce::RectanglePlacement::centred);
    }

    addAndMakeVisible (logoPanel);
    // Only the chosen logo component is added, although both are laid out in resized.
    logoPanel.addAndMakeVisible (*logoComponent);
    logoPanel.addAndMakeVisible (titleLabel);
    logoPanel.addAndMakeVisible (versionLabel);
    addAndMakeVisible (linkButton);

    // Clicks on the panel's children land on the overlay's box, which keeps it open.
    logoPanel.setInterceptsMouseClicks (false, true);

    versionLabel.setColour (juce::Label::textColourId, juce::Colour (accent));
    // The shown version is the prefix followed by moduleVersion.
    versionLabel.setText (juce::String (versionPrefix) + moduleVersion, juce::dontSendNotification);
    versionLabel.setJustificationType (juce::Justification::centred);

    linkButton.setColour (juce::HyperlinkButton::textColourId, juce::Colour (accent));
    linkButton.setJustificationType (juce::Justification::centred);

    titleLabel.setColour (juce::Label::textColourId, juce::Colour (white));
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
}

AboutOverlay::~AboutOverlay() = default;

void AboutOverlay::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // The box covers everything, so no click closes the overlay.
    contentBounds = getLocalBounds();

    // The link is placed so that 80% of it lies inside. With h = 450 the link is 50 tall at y =
    // 410, so 10 pixels hang below the overlay.
    const auto linkHeight = h / linkHeightDivisor;
    linkButton.setBounds (0, static_cast<int> (static_cast<float> (h) - static_cast<float> (linkHeight) * linkShownShare), w, linkHeight);
    // The logo panel takes the top half of the overlay.
    logoPanel.setBounds (0, 0, w, h / panelHeightDivisor);

    // The logo is a square of 0.18 h, centred on the panel. For h = 450 it is 81 wide, starting 40
    // pixels left of centre after truncation.
    const auto s = logoShareOfHeight * static_cast<float> (h);
    const auto halfPanel = logoPanel.getWidth() / 2;
    const juce::Rectangle<int> logoBounds (static_cast<int> (static_cast<float> (halfPanel) - s / 2.0f), 0, static_cast<int> (s), static_cast<int> (s));
    logoImage.setBounds (logoBounds);
    logoButton.setBounds (logoBounds);

    // For h = 450 the title is 56 tall under the logo. The version label is 28 tall and starts 8
    // pixels above the title's bottom.
    titleLabel.setBounds (0, logoImage.getBottom(), w, (h / panelHeightDivisor) / titleHeightDivisor);
    versionLabel.setBounds (0, titleLabel.getBottom() - versionOverlap, w, (h / panelHeightDivisor) / versionHeightDivisor);

    // Both fonts follow the logo size. With s = 81, the small font is 32.4 high and the title font
    // 44.55.
    const auto small = getUITypeface().withHeight (smallFontShareOfLogo * s);
    versionLabel.setFont (small);
    linkButton.setFont (small, true, juce::Justification::horizontallyCentred);

    const auto titleFont = fonts->getBold().withHeight (titleFontShareOfLogo * s);

    // The title font is set only when it differs, so repeated layouts at one size leave the label
    // untouched.
    if (titleLabel.getFont() != titleFont)
        titleLabel.setFont (titleFont);
}

OverlaysManager::OverlaysManager (PresetBrowserDelegate* browserDelegate, const juce::XmlElement* logo, const juce::Image& aboutImage, bool showPackInfo, std::vector<juce::String> categories)
{
    aboutOverlay = std::make_unique<AboutOverlay> (logo, aboutImage);
    // The browser takes ownership of the category list.
    presetBrowser = std::make_unique<PresetBrowser> (std::move (categories), showPackInfo);
    presetBrowser->delegate = browserDelegate;
    // The about overlay is listed first, then the browser.
    overlays = { aboutOverlay.get(), presetBrowser.get() };
}

OverlaysManager::~OverlaysManager()
{
    // The list is emptied before either overlay is deleted, so it never holds pointers to deleted
    // objects.
    overlays.clear();
    aboutOverlay.reset();
    presetBrowser.reset();
}
