/*
 * Checks the pack panel of the preset browser: setDirectory fills its name and count labels, shows
 * or hides the picture and the web button, and the web button hands an allowed address to a
 * replaceable launcher. The fixture places the view in an editor at 300 x 400 and swaps the
 * launcher for a lambda that records argument lists, so clicks open nothing and can be counted.
 * Each test fills packs, calls setDirectory, then reads labels, visibility, bounds or pixels.
 */
#include "MetricsEditor.h"
#include "PresetBrowserTestSupport.h"

#include "presets/PresetPackInfoView.h"

namespace
{
class PresetPackInfoViewTest : public GuiTest
{
protected:
    PresetPackInfoViewTest()
    {
        // Recording instead of launching keeps the tests away from the real browser; returning
        // true reports each launch as done.
        view.launcher = [this] (const juce::StringArray& arguments)
        {
            launched.push_back (arguments);
            return true;
        };
        editor.addAndMakeVisible (view);
        view.setBounds (0, 0, 300, 400);
    }

    // The editor lets go of view here, before the members are destroyed in reverse order with view
    // first.
    ~PresetPackInfoViewTest() override { editor.removeAllChildren(); }

    /** A pack holding count presets of its own. */
    void fill (PresetDirectory& pack, int count)
    {
        // Presets are named P0, P1, ... and tagged with the pack's name; owned keeps them alive,
        // and the null-entry test expects the pack's presets list to hold exactly these pointers.
        for (int i = 0; i < count; ++i)
            owned.push_back (std::make_unique<Preset> ("P" + juce::String (i), &pack, std::vector<juce::String>{ pack.name }, std::vector<juce::String>{}));
    }

    MetricsEditor editor{ 590.0f };
    PresetDirectory empty{ packCollectionType, "EMPTY" };
    PresetDirectory single{ packCollectionType, "SINGLE" };
    PresetDirectory twelve{ packCollectionType, "TWELVE" };
    std::vector<std::unique_ptr<Preset>> owned;
    std::vector<juce::StringArray> launched;
    PresetPackInfoView view;
};

TEST_F (PresetPackInfoViewTest, TheCountReadsNumberAndPresetsOrNothing)
{
    fill (single, 1);
    fill (twelve, 12);

    struct Case
    {
        PresetDirectory* pack;
        const char* count;
    };

    // A one-preset pack still reads "1 presets", and an empty pack leaves the count blank rather
    // than showing "0 presets".
    for (const auto& c : std::vector<Case>{ { &twelve, "12 presets" }, { &single, "1 presets" }, { &empty, "" } })
    {
        // The name label is expected to match the pack info's name, so that name is set from the
        // directory first.
        c.pack->packInfo.name = c.pack->name;
        view.setDirectory (c.pack);
        EXPECT_EQ (view.countLabel.getText(), c.count);
        EXPECT_EQ (view.nameLabel.getText(), c.pack->name);
        // The view keeps a pointer into the directory's own packInfo, not a copy of it.
        EXPECT_EQ (view.packInfo, &c.pack->packInfo);
    }
}

TEST_F (PresetPackInfoViewTest, NullEntriesLeaveTheCollectionBeforeTheyAreCounted)
{
    fill (twelve, 2);
    // A null slot between the two presets; setDirectory must drop it from the directory's list
    // itself, not merely skip it while counting.
    twelve.presets.insert (twelve.presets.begin() + 1, nullptr);

    view.setDirectory (&twelve);

    EXPECT_EQ (view.countLabel.getText(), "2 presets");
    EXPECT_EQ (twelve.presets, (std::vector<Preset*>{ owned[0].get(), owned[1].get() }));
}

TEST_F (PresetPackInfoViewTest, TheWebButtonShowsForAnAddressAndOpensOnlyTheMakersHttpsPages)
{
    struct Case
    {
        juce::String address;
        bool shown;
        bool opened;
    };

    // Only the https address on the expected host opens; plain http, another host, or a path
    // holding $, brackets or ; shows the button but launches nothing.
    const std::vector<Case> cases{
        { "https://varnok.com/packs/factory", true, true },
        { "", false, false },
        { "http://varnok.com/packs/factory", true, false },
        { "https://varnok.com/packs/$(touch x)", true, false },
        { "https://varnok.com/packs/a;reboot", true, false },
        { "https://elsewhere.example/packs", true, false },
    };

    for (const auto& c : cases)
    {
        // Cleared per case so each check sees only this click's launches.
        launched.clear();
        twelve.packInfo.webURL = juce::URL (c.address);
        view.setDirectory (&twelve);
        // Visibility depends only on there being an address: every non-empty case shows the
        // button, including those then refused.
        EXPECT_EQ (view.webButton.isVisible(), c.shown) << c.address;

        // Clicked in every case, so the refused addresses prove the launcher is never reached.
        click (view.webButton);

        if (c.opened)
        {
            // The platform's opener with the address as one argument of its own.
            ASSERT_EQ (launched.size(), 1u) << c.address;
            EXPECT_EQ (launched[0], browserCommandFor (c.address));
            EXPECT_EQ (launched[0][launched[0].size() - 1], c.address);
        }
        else
            EXPECT_TRUE (launched.empty()) << c.address;
    }
}

TEST_F (PresetPackInfoViewTest, NoPictureHidesThePictureAndTheLabelsKeepTheirPlaces)
{
    // A 64 x 64 transparent image still counts as a picture; the empty pack has none.
    twelve.picture = juce::Image (juce::Image::ARGB, 64, 64, true);
    view.setDirectory (&twelve);
    EXPECT_TRUE (view.picture.isVisible());
    const auto nameBounds = view.nameLabel.getBounds();
    const auto descriptionBounds = view.descriptionLabel.getBounds();

    view.setDirectory (&empty);
    EXPECT_FALSE (view.picture.isVisible());
    EXPECT_EQ (view.nameLabel.getBounds(), nameBounds);
    EXPECT_EQ (view.descriptionLabel.getBounds(), descriptionBounds);
}

TEST_F (PresetPackInfoViewTest, LaysOutPictureLabelsAndWebButtonInTheirCells)
{
    // 300 x 400: d 15, iw 270, ih 384, g 40, o 91.8, a 3.672.
    struct Case
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };

    // The web button's corner 86 + 15 = 101 sits inside the picture's 18 + 84 = 102, the count
    // label shares the name label's bottom edge (66 + 40 = 106 = 15 + 91), and the description
    // starts at that edge spanning the width less 15 each side (15 + 270 = 285).
    const std::vector<Case> cases{
        { &view.picture, { 18, 18, 84, 84 } },
        { &view.webButton, { 86, 86, 15, 15 } },
        { &view.nameLabel, { 106, 15, 178, 91 } },
        { &view.countLabel, { 106, 66, 178, 40 } },
        { &view.descriptionLabel, { 15, 106, 270, 230 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.component->getName();
}

TEST_F (PresetPackInfoViewTest, DrawsForALook)
{
    fill (twelve, 12);
    twelve.packInfo.name = "FACTORY";
    twelve.packInfo.description = "Twelve presets to start from: tuned leads, doubled voices, harmonies and MIDI-played parts.";
    twelve.packInfo.webURL = juce::URL ("https://varnok.com/packs/factory");
    twelve.picture = juce::Image (juce::Image::ARGB, 64, 64, true);
    juce::Graphics (twelve.picture).fillAll (juce::Colour (0xff54bd61));
    view.setDirectory (&twelve);

    const auto image = render (view);
    // Near the bottom, below the description ending at y 336, the view paints the same dark colour
    // renderOnBackground uses for the editor's background.
    EXPECT_EQ (image.getPixelAt (150, 390), juce::Colour (0xff1d1d1d));
    EXPECT_TRUE (writeSurfacePng (view, "browser-pack-view.png"));
}
} // namespace
