/*
 * Checks the about overlay's layout at a fixed size, its text and colours, and how it chooses
 * between a drawable logo button and a picture. Built with no logo, the overlay keeps the picture
 * and never parents the button. Given the design's logo, it moves the button into the logo panel
 * and drops the picture. A last test checks that the overlays manager holds the about overlay and
 * the preset browser in that order.
 */
#include "../GuiTestSupport.h"

#include "ui/editor/OverlaysManager.h"
#include "ui/editor/PitchDesign.h"

class AboutOverlayTest : public GuiTest
{
};

TEST_F (AboutOverlayTest, LaysOutLogoTitleVersionAndLinkFromTheHeight)
{
    AboutOverlay about (nullptr, {});
    // At 800x400 the logo is 72 square and centred: (800 - 72) / 2 = 364; the panel takes the top
    // half, 200 high.
    about.setBounds (0, 0, 800, 400);

    struct Row
    {
        const char* name;
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };

    for (const auto& r : { Row{ "panel", &about.logoPanel, { 0, 0, 800, 200 } },
                           Row{ "logo", &about.logoImage, { 364, 0, 72, 72 } },
                           Row{ "title", &about.titleLabel, { 0, 72, 800, 50 } },
                           Row{ "version", &about.versionLabel, { 0, 114, 800, 25 } },
                           Row{ "link", &about.linkButton, { 0, 364, 800, 44 } } })
        EXPECT_EQ (r.child->getBounds(), r.bounds) << r.name;

    EXPECT_EQ (about.contentBounds, about.getLocalBounds());
    EXPECT_EQ (about.titleLabel.getText(), "VARNOK Halvyn");
    EXPECT_TRUE (about.versionLabel.getText().endsWith ("1.1.1"));
    EXPECT_EQ (about.versionLabel.findColour (juce::Label::textColourId), juce::Colour (0xff00b8f8));
    EXPECT_EQ (about.linkButton.findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xff00b8f8));
    EXPECT_EQ (about.titleLabel.findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
    // Font heights scale with the logo size: 0.55 x 72 = 39.6 for the title and 0.4 x 72 = 28.8
    // for the version.
    EXPECT_FLOAT_EQ (about.titleLabel.getFont().getHeight(), 0.55f * 72.0f);
    EXPECT_FLOAT_EQ (about.versionLabel.getFont().getHeight(), 0.4f * 72.0f);
    EXPECT_FLOAT_EQ (about.opacity, 0.85f);

    // Without an SVG the picture stands in, and the drawable button is never shown.
    EXPECT_TRUE (about.logoImage.isVisible());
    EXPECT_EQ (about.logoButton.getParentComponent(), nullptr);
}

TEST_F (AboutOverlayTest, ShowsTheDesignsLogoAndStaysOpenWhereverItIsClicked)
{
    PitchDesign design;
    AboutOverlay about (design.getLogo(), {});
    about.setBounds (0, 0, 600, 300);
    about.setVisible (true);
    EXPECT_EQ (about.logoButton.getParentComponent(), &about.logoPanel);
    EXPECT_EQ (about.logoImage.getParentComponent(), nullptr);
    // The button takes over the exact bounds the picture would have had.
    EXPECT_EQ (about.logoButton.getBounds(), about.logoImage.getBounds());

    // Clicks near each corner region and at the centre all leave the overlay open.
    for (const auto& p : { juce::Point<float> (1, 1), { 300, 150 }, { 599, 299 }, { 10, 290 } })
    {
        about.mouseDown (mouseAt (about, p));
        EXPECT_TRUE (about.isVisible()) << p.toString();
    }
}

TEST_F (AboutOverlayTest, TheManagerOwnsBothOverlaysInToggleOrder)
{
    OverlaysManager manager (nullptr, nullptr, {}, false, { "tune", "midi" });
    ASSERT_EQ (manager.getOverlays().size(), 2u);
    // The list order sets the toggle order: the about overlay first, then the preset browser.
    EXPECT_EQ (manager.getOverlays()[0], manager.getAboutOverlay());
    EXPECT_EQ (manager.getOverlays()[1], manager.getPresetBrowser());
    EXPECT_EQ (manager.getPresetBrowser()->categories, (std::vector<juce::String>{ "tune", "midi" }));
    EXPECT_FALSE (manager.getPresetBrowser()->showPackInfo);
}
