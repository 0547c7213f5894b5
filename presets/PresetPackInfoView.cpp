/*
 * Draws and lays out a pack's description panel. The constructor styles the labels and gives the
 * web button one image, drawn once, for all its states. setDirectory fills the picture, labels and
 * address from the collection's PackInfo. resized derives every bound and font size from shares of
 * the component's width and height.
 */
#include "presets/PresetPackInfoView.h"

#include "presets/BrowserIconPaths.h"
#include "ui/framework/look/UIMetrics.h"

#include <algorithm>

namespace
{
constexpr juce::uint32 accent = 0xff00b8f8;
constexpr juce::uint32 background = 0xff1d1d1d;
/** The background at alpha 0.9. */
constexpr juce::uint32 webButtonBody = 0xe61d1d1d;

constexpr int webImageSide = 40;
constexpr float webImageCorner = 8.0f;
constexpr float webImageStroke = 2.857143f;
constexpr float webNormalOpacity = 1.0f;
constexpr float webOverOpacity = 0.7f;
constexpr float webDownOpacity = 0.4f;

constexpr float nameMinimumHorizontalScale = 0.1f;
constexpr float cornerShareOfHeight = 0.015f;
constexpr float marginShareOfWidth = 0.05f;
constexpr float stripShareOfHeight = 0.1f;
constexpr float pictureShareOfInnerWidth = 0.34f;
constexpr float pictureInsetShare = 0.04f;
constexpr float webButtonShareOfPicture = 0.22f;
constexpr float webButtonInsetFactor = 1.2f;
constexpr float nameFontShare = 0.9f;
constexpr float smallFontShare = 0.6f;
/** The description leaves these two shares of the inner height free below it. */
constexpr float descriptionGapShare = 0.1f;
constexpr float descriptionFootShare = 0.06f;

const juce::String presetsSuffix{ " presets" };

juce::Image makeWebButtonImage()
{
    // The last argument clears the image to transparent, so the corners outside the rounded body
    // stay see-through.
    juce::Image image (juce::Image::ARGB, webImageSide, webImageSide, true);
    juce::Graphics g (image);
    const auto side = static_cast<float> (webImageSide);

    g.setColour (juce::Colour (webButtonBody));
    g.fillRoundedRectangle (0.0f, 0.0f, side, side, webImageCorner);
    g.setColour (juce::Colour (accent));
    g.strokePath (WebUrlPath().createPath (0.0f, 0.0f, side, side), juce::PathStrokeType (webImageStroke, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    return image;
}
} // namespace

PresetPackInfoView::PresetPackInfoView()
{
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setMinimumHorizontalScale (nameMinimumHorizontalScale);
    countLabel.setJustificationType (juce::Justification::centred);
    countLabel.setColour (juce::Label::textColourId, juce::Colour (accent));
    descriptionLabel.setJustificationType (juce::Justification::horizontallyJustified);

    const auto image = makeWebButtonImage();
    const auto none = juce::Colours::transparentBlack;
    webButton.setLookAndFeel (&lookAndFeel);
    // The same image serves the normal, over and down states at opacities 1.0, 0.7 and 0.4;
    // transparent overlay colours leave it untinted.
    webButton.setImages (true, true, true, image, webNormalOpacity, none, image, webOverOpacity, none, image, webDownOpacity, none);
    webButton.onClick = [this]
    { openWebPage(); };

    addAndMakeVisible (picture);
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (countLabel);
    addAndMakeVisible (descriptionLabel);
    addAndMakeVisible (webButton);
}

PresetPackInfoView::~PresetPackInfoView()
{
    // The look-and-feel member is destroyed before the button, so the button must drop its pointer
    // to it here first.
    webButton.setLookAndFeel (nullptr);
}

void PresetPackInfoView::setDirectory (PresetDirectory* collection)
{
    if (collection == nullptr)
        return;

    auto& presets = collection->presets;
    // This edits the collection's own list, not a copy, so the nulls are gone for later readers
    // too and the count below counts only real presets.
    presets.erase (std::remove (presets.begin(), presets.end(), nullptr), presets.end());
    packInfo = &collection->packInfo;

    // May run the collection's picture source the first time it is shown; the picture is hidden
    // when no valid image comes back.
    const auto image = collection->getPicture();
    picture.setImage (image);
    picture.setVisible (image.isValid());

    nameLabel.setText (packInfo->name, juce::dontSendNotification);
    descriptionLabel.setText (packInfo->description, juce::dontSendNotification);
    // For example, 12 presets shows "12 presets"; a collection with none shows an empty label.
    countLabel.setText (presets.empty() ? juce::String() : juce::String (static_cast<int> (presets.size())) + presetsSuffix, juce::dontSendNotification);

    webURL = packInfo->webURL;
    webButton.setVisible (webURL.toString (true).isNotEmpty());
}

void PresetPackInfoView::openWebPage()
{
    // Only through the update check's opener: it refuses anything but an https page on
    // the maker's site and starts the browser with an argument list, never a shell.
    openInBrowser (webURL.toString (true), launcher);
}

void PresetPackInfoView::resized()
{
    // At 400 by 300: d is 20, iw 360, ih 279, g 30, o 122.4 and a 4.896, so the picture sits at
    // 24.896 with side 112.608 and the description starts at y 142.4 with height 111.96.
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto d = marginShareOfWidth * w;
    // The casts drop fractions so the inner sizes are whole pixels; the inner height takes off
    // only the top margin and one more pixel.
    const auto iw = static_cast<float> (static_cast<int> (w - 2.0f * d));
    const auto ih = static_cast<float> (static_cast<int> (h - d - 1.0f));
    const auto g = stripShareOfHeight * h;
    const auto o = pictureShareOfInnerWidth * iw;
    const auto a = pictureInsetShare * o;
    const auto webSide = webButtonShareOfPicture * o;

    const auto typeface = getUITypeface();
    nameLabel.setFont (typeface.withHeight (nameFontShare * g));
    countLabel.setFont (typeface.withHeight (smallFontShare * g));
    descriptionLabel.setFont (typeface.withHeight (smallFontShare * g));

    setBoundsTruncated (picture, d + a, d + a, o - 2.0f * a, o - 2.0f * a);
    // Its right and bottom edges lie 1.2 a inside the picture cell, just within the picture's own
    // edge at a, so it overlaps the picture's corner.
    setBoundsTruncated (webButton, d + o - webSide, d + o - webSide, webSide - webButtonInsetFactor * a, webSide - webButtonInsetFactor * a);
    setBoundsTruncated (nameLabel, d + o, d, iw - o, o);
    // Its bottom lines up with the picture cell's bottom at d + o, over the lowest strip of the
    // name label's area.
    setBoundsTruncated (countLabel, d + o, d + o - g, iw - o, g);
    setBoundsTruncated (descriptionLabel, d, d + o, iw, ih - o - descriptionGapShare * ih - descriptionFootShare * ih);
}

void PresetPackInfoView::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (background));
    // The corner radius grows with height: 1.5 percent, so 4.5 at 300 pixels high.
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerShareOfHeight * static_cast<float> (getHeight()));
}
