/*
 * Builds and lays out the editor's header strip: logo, title with version, update and help
 * buttons, a web link button, a preset box with previous, name and next, and randomise, undo and
 * redo buttons. Button clicks turn into calls on the delegate. The preset browser's requests
 * (select, save, delete, filters) come back here to be passed on, and the delegate's yes-or-no
 * answers are turned into juce::Result messages. updateHeader picks up the preset manager's flags,
 * a help address and a newer version once they appear. delegate and presetManager may be null, and
 * each use checks first.
 */
#include "ui/editor/PluginHeader.h"

#include "HalvynImages.h"
#include "ui/editor/HeaderIcons.h"
#include "ui/editor/WebAddresses.h"
#include "ui/framework/look/UIMetrics.h"

#include <sstream>

namespace
{
constexpr juce::uint32 background = 0xff1d1d1d;
constexpr juce::uint32 red = 0xffff6759;
constexpr juce::uint32 grey = 0xff808080;
constexpr juce::uint32 transparent = 0x00000000;

constexpr int iconSize = 100;
constexpr float diceStroke = 1.0f;
constexpr float arrowStroke = 1.5f;
constexpr float normalOpacity = 1.0f;
constexpr float overOpacity = 0.9f;
constexpr float downOpacity = 0.6f;

/** The help button is a half-size square, centred vertically. */
constexpr float helpShare = 0.5f;
// The preset box takes a quarter of the width inside the insets.
constexpr float presetBoxShare = 0.25f;
// Arrow buttons are square, at 0.6 of the content height.
constexpr float arrowShare = 0.6f;
/** Gaps beside the preset name and after the title, in pixels. */
constexpr int nameGapLeft = 2;
constexpr int nameGapRight = 4;
constexpr int titleGap = 4;

// Put before the preset name when the preset has unsaved changes.
const juce::String modifiedMark{ "*" };
const juce::String versionSeparator{ "  v" };
const juce::String noPresetsMessage{ "Presets can't be changed here." };
const juce::String noCurrentPresetMessage{ "No preset is selected." };
const juce::String goneSuffix{ " is no longer there." };

std::unique_ptr<juce::Drawable> drawableFrom (const char* data, int size)
{
    // Returns null when the text is not XML, so callers get null rather than an empty drawable.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
    return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
}

void setIcon (juce::ImageButton& button, const juce::Image& image, bool resizeToImage)
{
    const auto none = juce::Colours::transparentBlack;
    // Uses the same image for the normal, over and down states, told apart only by opacities of 1,
    // 0.9 and 0.6, with no colour overlay.
    button.setImages (resizeToImage, true, true, image, normalOpacity, none, image, overOpacity, none, image, downOpacity, none);
}
} // namespace

// Reads up to three numbers, each separated by one character: "1.2.3" gives {1, 2, 3}, "1.10"
// gives {1, 10, 0} and "2.x" gives {2, 0, 0}. Compared as arrays, {1, 9, 0} < {1, 10, 0}, which a
// text comparison would not give.
std::array<int, 3> parseVersion (const juce::String& text)
{
    std::array<int, 3> numbers{ 0, 0, 0 };
    std::istringstream in (text.toStdString());

    for (size_t k = 0; k < numbers.size(); ++k)
    {
        // Skips one separator character before the second and third numbers.
        if (k > 0)
            in.get();

        int n = 0;

        // An unreadable number ends the reading: it and the rest count as 0.
        if (! (in >> n))
            break;

        numbers[k] = n;
    }

    return numbers;
}

PluginHeader::PluginHeader (const juce::XmlElement* logo, const juce::Image& headerImage, const juce::Image& aboutImage, std::vector<juce::String> categories, bool headerFlag, std::string identifier)
    : productIdentifier (std::move (identifier))
{
    // The overlays manager is made first, because the preset browser pointer comes from it.
    overlaysManager = std::make_unique<OverlaysManager> (this, logo, aboutImage, headerFlag, std::move (categories));
    presetBrowser = overlaysManager->getPresetBrowser();

    helpDrawable = drawableFrom (HalvynImages::Help_svg, HalvynImages::Help_svgSize);
    webDrawable = drawableFrom (HalvynImages::Web_svg, HalvynImages::Web_svgSize);
    helpButton.setImages (helpDrawable.get());
    webButton.setImages (webDrawable.get());

    // An SVG logo from the design wins. When it is missing or does not convert, the header image
    // is used instead.
    if (logo != nullptr)
        logoDrawable = juce::Drawable::createFromSVG (*logo);

    if (logoDrawable != nullptr)
    {
        logoButton.setImages (logoDrawable.get());
        addAndMakeVisible (logoButton);
    }
    else
    {
        setIcon (logoImageButton, headerImage, false);
        addAndMakeVisible (logoImageButton);
    }

    setIcon (randomiseButton, makeIconImage (DicePath().createPath (0.0f, 0.0f, iconSize, iconSize), iconSize, diceStroke), true);

    const auto undoShape = UndoPath().createPath (0.0f, 0.0f, iconSize, iconSize);
    auto redoShape = undoShape;
    // Redo mirrors undo: x becomes iconSize − x, so a point at x = 20 moves to 80.
    redoShape.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (static_cast<float> (iconSize), 0.0f));
    setIcon (undoButton, makeIconImage (undoShape, iconSize, arrowStroke), true);
    setIcon (redoButton, makeIconImage (redoShape, iconSize, arrowStroke), true);

    for (juce::Component* c : std::initializer_list<juce::Component*>{ &titleButton, &helpButton, &webButton, &updateButton, &randomiseButton, &undoButton, &redoButton })
        addAndMakeVisible (c);

    // Help and update can be shown later by updateHeader; undo and redo start disabled.
    helpButton.setVisible (false);
    updateButton.setVisible (false);
    undoButton.setEnabled (false);
    redoButton.setEnabled (false);

    addAndMakeVisible (presetBox);
    presetBox.addAndMakeVisible (previousButton);
    presetBox.addAndMakeVisible (presetNameButton);
    presetBox.addAndMakeVisible (nextButton);

    titleButton.setLookAndFeel (&lookAndFeel);
    // Reads as the title, two spaces, v, then the module version.
    titleButton.setButtonText (juce::String (title) + versionSeparator + moduleVersion);
    titleButton.setColour (juce::TextButton::buttonColourId, juce::Colour (transparent));
    titleButton.setColour (juce::TextButton::textColourOnId, juce::Colour (transparent));
    titleButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (background));

    updateButton.setLookAndFeel (&lookAndFeel);
    updateButton.setButtonText (updateText);
    updateButton.setColour (juce::TextButton::buttonColourId, juce::Colour (red));
    updateButton.setColour (juce::TextButton::textColourOnId, juce::Colour (red));
    updateButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (background));

    presetNameButton.setLookAndFeel (&lookAndFeel);
    presetNameButton.setColour (juce::TextButton::buttonColourId, juce::Colour (background));
    presetNameButton.setColour (juce::TextButton::textColourOnId, juce::Colour (grey));
    presetNameButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (background));

    previousButton.onClick = [this]
    { selectPreviousPreset(); };
    nextButton.onClick = [this]
    { selectNextPreset(); };
    presetNameButton.onClick = [this]
    { togglePresetBrowser(); };

    // Both logo buttons and the title toggle the about overlay.
    for (auto* b : std::initializer_list<juce::Button*>{ &logoImageButton, &logoButton, &titleButton })
        b->onClick = [this]
        { toggleAboutOverlay(); };

    webButton.onClick = [this]
    { openInBrowser (WebAddresses::makerPage, launcher); };
    updateButton.onClick = [this]
    { openInBrowser (WebAddresses::updatePageBase + juce::String (productIdentifier), launcher); };

    // Randomise, undo and redo do nothing until a delegate is set.
    randomiseButton.onClick = [this]
    {
        if (delegate != nullptr)
            delegate->randomiseParameters();
    };
    undoButton.onClick = [this]
    {
        if (delegate != nullptr)
            delegate->undo();
    };
    redoButton.onClick = [this]
    {
        if (delegate != nullptr)
            delegate->redo();
    };
}

PluginHeader::~PluginHeader()
{
    // Detaches the member look-and-feel from the three buttons that use it, so none still points
    // to it when the member is destroyed.
    for (auto* b : { &titleButton, &updateButton, &presetNameButton })
        b->setLookAndFeel (nullptr);
}

// One launcher serves the header's buttons, the about overlay's link and the browser's pack info;
// it is moved only into the last of these.
void PluginHeader::setProgramLauncher (ProgramLauncher launcherToUse)
{
    launcher = launcherToUse;
    overlaysManager->getAboutOverlay()->linkButton.launcher = launcherToUse;
    presetBrowser->packInfoView.launcher = std::move (launcherToUse);
}

void PluginHeader::resized()
{
    // Take a scaled inset of 4 on a 1000×40 header: b = 4, y0 = 8, content height c = 24 and w =
    // 992. The logo sits at x = 12, the preset box is m = 248 wide at n = 376, and arrows are q =
    // 14. The title runs from x = 40 and is 332 wide, and randomise starts at n + q + m = 638.
    const auto& metrics = getUIMetrics (*this);
    const auto i = metrics.scaled (metrics.inset);
    const auto b = static_cast<int> (i);
    const auto y0 = static_cast<int> (2.0f * i);
    // Clamped at 0, so a header shorter than its insets gets empty buttons rather than negative
    // sizes.
    const auto c = std::max (0, getHeight() - 2 * y0);
    const auto cf = static_cast<float> (c);
    const auto w = static_cast<float> (std::max (0, getWidth() - 2 * b));

    const auto logoX = static_cast<int> (2.0f * i + static_cast<float> (b));
    logoImageButton.setBounds (logoX, y0, c, c);
    logoButton.setBounds (logoX, y0, c, c);

    const auto half = helpShare * cf;
    // Help is half the content height, centred on it, and starts two content widths in from the
    // right edge, left of the web button.
    helpButton.setBounds (static_cast<int> (w - 2.0f * cf - static_cast<float> (b)), static_cast<int> ((cf - half) * 0.5f + static_cast<float> (y0)), static_cast<int> (half), static_cast<int> (half));
    webButton.setBounds (static_cast<int> (w - cf - static_cast<float> (b)), y0, c, c);

    const auto m = static_cast<int> (presetBoxShare * w);
    const auto n = static_cast<int> ((w - static_cast<float> (m)) * 0.5f + static_cast<float> (b));
    presetBox.setBounds (n, y0, m, c);

    const auto q = static_cast<int> (arrowShare * cf);
    const auto p = y0 + (c - q) / 2;
    // The arrows are placed inside the preset box, whose own left edge is 0 here.
    previousButton.setBounds (0, p, q, q);
    nextButton.setBounds (m - q, p, q, q);
    const auto nameLeft = previousButton.getRight() + nameGapLeft;
    const auto nameRight = nextButton.getX() - nameGapRight;
    // min and abs keep the width non-negative when the box is too narrow for the gaps: a left of
    // 30 and a right of 20 give x 20 and width 10.
    presetNameButton.setBounds (std::min (nameLeft, nameRight), 0, std::abs (nameRight - nameLeft), c);

    const auto titleX = static_cast<int> (2.0f * i + static_cast<float> (b + c + titleGap));
    titleButton.setBounds (titleX, y0, n - titleX - titleGap, c);
    updateButton.setBounds (titleButton.getBounds());

    randomiseButton.setBounds (n + q + m, y0, c, c);
    undoButton.setBounds (randomiseButton.getRight() + q, y0, c, c);
    redoButton.setBounds (undoButton.getRight(), y0, c, c);
}

void PluginHeader::setPresetList (std::vector<Preset*> presets)
{
    // The browser gets the list before it is moved into presetList.
    presetBrowser->setPresets (presets);
    presetList = std::move (presets);
}

void PluginHeader::setPresetName (const juce::String& name)
{
    const auto modified = presetManager != nullptr && presetManager->presetModified.load();
    // A modified preset "Bass" shows as "*Bass".
    presetNameButton.setButtonText (modified ? modifiedMark + name : name);
}

void PluginHeader::updateHeader()
{
    if (presetManager != nullptr && presetManager->presetNameChanged.load())
    {
        if (presetManager->currentPreset != nullptr)
            setPresetName (presetManager->currentPreset->name);

        // The flag is cleared even when there is no current preset, so the name is not retried.
        presetManager->presetNameChanged = false;
    }

    // The help button and its click action appear the first time a help address is set. The lambda
    // reads helpUrl at click time, so later changes to the address still apply.
    if (helpUrl.isNotEmpty() && ! helpButton.isVisible())
    {
        helpButton.setVisible (true);
        helpButton.onClick = [this]
        { openInBrowser (helpUrl, launcher); };
    }

    // Shown only when the running version is older than the latest, compared number by number as
    // parseVersion reads them.
    if (latestVersion.isNotEmpty() && ! updateButton.isVisible() && parseVersion (moduleVersion) < parseVersion (latestVersion))
        updateButton.setVisible (true);
}

void PluginHeader::showOnly (Overlay* overlay)
{
    // Works as a toggle: if the target was hidden, it becomes the only visible overlay; if it was
    // showing, every overlay ends hidden.
    const auto wasHidden = ! overlay->isVisible();

    for (auto* o : overlaysManager->getOverlays())
        o->setVisible (o == overlay && wasHidden);
}

void PluginHeader::toggleAboutOverlay()
{
    showOnly (overlaysManager->getAboutOverlay());
}

void PluginHeader::togglePresetBrowser()
{
    showOnly (presetBrowser);

    // The browser ends hidden here only when it was showing before, so the delegate hears
    // overlayHidden exactly when this toggle closed the browser.
    if (! presetBrowser->isVisible() && delegate != nullptr)
        delegate->overlayHidden();
}

void PluginHeader::selectNextPreset()
{
    selectPresetRow (1);
}

void PluginHeader::selectPreviousPreset()
{
    selectPresetRow (-1);
}

void PluginHeader::selectPresetRow (int offset)
{
    auto& model = presetBrowser->presetsModel;
    const auto n = model.getNumRows();

    // An empty list leaves the selection alone.
    if (n <= 0)
        return;

    const auto idx = model.indexOf (presetManager != nullptr ? presetManager->selectedPreset : nullptr);
    const auto wanted = idx + offset;
    // Steps past either end wrap: with five rows, next from row 4 selects row 0, and previous from
    // row 0 selects row 4.
    const auto row = (wanted >= 0 && wanted < n) ? wanted : (offset > 0 ? 0 : n - 1);
    presetBrowser->presetsList.selectRow (row);
}

juce::Result PluginHeader::resultOf (bool done) const
{
    if (done)
        return juce::Result::ok();

    // A failed action reports the manager's last error, or a fixed message when there is no
    // manager.
    return juce::Result::fail (presetManager != nullptr ? presetManager->lastError : noPresetsMessage);
}

void PluginHeader::collectionSelected (PresetDirectory* collection)
{
    if (delegate != nullptr)
        delegate->collectionSelected (collection);

    // After the delegate switches collections, the selected preset is reselected only if a preset
    // with the same name is in presetList.
    if (presetManager == nullptr || presetManager->selectedPreset == nullptr)
        return;

    const auto& name = presetManager->selectedPreset->name;

    if (std::any_of (presetList.begin(), presetList.end(), [&name] (const Preset* p)
                     { return p != nullptr && p->name == name; }))
        presetBrowser->selectPreset (presetManager->selectedPreset);
}

void PluginHeader::presetSelected (Preset* preset)
{
    if (delegate != nullptr)
        delegate->presetSelected (preset);
}

juce::Result PluginHeader::savePreset()
{
    if (delegate == nullptr)
        return juce::Result::fail (noPresetsMessage);

    // With a current preset, the save overwrites it. Otherwise it saves under the last name given
    // to savePresetAs, with the manager's category filter, replacing any preset of that name.
    if (presetManager != nullptr && presetManager->currentPreset != nullptr)
        return resultOf (delegate->savePreset (presetManager->currentPreset));

    // The browser asked before overwriting.
    return resultOf (delegate->savePresetAs (lastSaveAsName, presetManager != nullptr ? presetManager->categoryFilter : std::vector<juce::String>{}, true));
}

juce::Result PluginHeader::savePresetAs (juce::String name, std::vector<juce::String> categories, bool replaceExisting)
{
    if (delegate == nullptr)
        return juce::Result::fail (noPresetsMessage);

    // Recorded before the name is moved, for savePreset's later use.
    lastSaveAsName = name;
    return resultOf (delegate->savePresetAs (std::move (name), std::move (categories), replaceExisting));
}

juce::Result PluginHeader::deletePreset (const juce::String& presetName, const juce::String& presetPath)
{
    if (delegate == nullptr)
        return juce::Result::fail (noPresetsMessage);

    // An empty name or path fails before any lookup.
    if (presetManager == nullptr || presetName.isEmpty() || presetPath.isEmpty())
        return juce::Result::fail (noCurrentPresetMessage);

    // The preset the browser's dialog named, by its file, whatever this instance has
    // loaded since and whichever other file's name differs from it only in case.
    auto* preset = presetManager->findUserPresetByPath (presetPath);

    if (preset == nullptr)
        return juce::Result::fail ("The preset " + presetName + goneSuffix);

    return resultOf (delegate->deletePreset (preset));
}

void PluginHeader::categoriesChanged (std::vector<juce::String> categories)
{
    // These forwarders pass the browser's changes on, and drop them when no delegate is set.
    if (delegate != nullptr)
        delegate->categoriesChanged (std::move (categories));
}

void PluginHeader::searchTextChanged (juce::String text)
{
    if (delegate != nullptr)
        delegate->searchTextChanged (std::move (text));
}

void PluginHeader::favouritesChanged()
{
    if (delegate != nullptr)
        delegate->favouritesChanged();
}

bool PluginHeader::userPresetExists (const juce::String& name)
{
    // False without a preset manager.
    return presetManager != nullptr && presetManager->userPresetExists (name);
}
