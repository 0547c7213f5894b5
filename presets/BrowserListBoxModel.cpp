/*
 * Paints and drives the rows of the browser's lists. The model holds raw pointers to preset
 * objects and paints each row's background itself. For every visible row it hands the list box a
 * BrowserListBoxItem, reusing the one the list passes back. A preset's star click travels from the
 * button's onClick to the row's delegate, which is the model, and then on to the model's delegate.
 * A change of selection goes straight from the model to its delegate. Collections and presets are
 * told apart by dynamic_cast.
 */
#include "presets/BrowserListBoxModel.h"

#include "presets/BrowserIconPaths.h"
#include "presets/UserPicture.h"
#include "ui/framework/look/UIMetrics.h"

#include <algorithm>

namespace
{
constexpr juce::uint32 accent = 0xff00b8f8;
/** The background brightened by 0.04 and by 0.08: even and odd rows. */
constexpr juce::uint32 evenRowColour = 0xff252525;
constexpr juce::uint32 oddRowColour = 0xff2d2d2d;
constexpr juce::uint32 white = 0xffffffff;
/** White with each channel times 0.8333333: a star under the mouse or pressed. */
constexpr juce::uint32 pressedWhite = 0xffd4d4d4;

/** Every row keeps this gap to its neighbours and to the icon. */
constexpr int rowGap = 1;
/** Space between the icon and the name. */
constexpr int nameIndent = 6;
constexpr float nameHeightShareOfRow = 0.75f;

// Null when the object is not a Preset, including when it is null.
Preset* asPreset (PresetObject* object) noexcept
{
    return dynamic_cast<Preset*> (object);
}

PresetDirectory* asCollection (PresetObject* object) noexcept
{
    return dynamic_cast<PresetDirectory*> (object);
}
} // namespace

// A user collection draws its picture, a favourites collection fills and strokes the star, and a
// pack only strokes its folder; a preset's star is always stroked and is filled only while it is a
// favourite.
void BrowserItemButton::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    auto colour = juce::Colour (white);
    juce::Path path;

    if (auto* collection = asCollection (item))
    {
        switch (collection->packInfo.type)
        {
            case userCollectionType:
                // The path stays empty, so the picture is all that is drawn.
                g.drawImage (userPicture(), { 0.0f, 0.0f, w, h }, juce::RectanglePlacement::stretchToFit);
                break;
            case favouritesCollectionType:
                path = StarPath().createPath (0.0f, 0.0f, w, h);
                g.setColour (colour);
                g.fillPath (path);
                break;
            case packCollectionType:
                path = PresetPackPath().createPath (0.0f, 0.0f, w, h);
                break;
            default:
                break;
        }
    }
    else if (auto* preset = asPreset (item))
    {
        // Only a preset's star dims under the mouse; collection icons stay white.
        if (isOver() || isDown())
            colour = juce::Colour (pressedWhite);

        path = StarPath().createPath (0.0f, 0.0f, w, h);

        if (preset->favourite)
        {
            g.setColour (colour);
            g.fillPath (path);
        }
    }

    // Reached with an empty path for the user picture, for an unknown collection type, and for a
    // null or unrecognised item.
    if (path.isEmpty())
        return;

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (scaledSmallMargin (*this), juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

BrowserListBoxItem::BrowserListBoxItem()
{
    addAndMakeVisible (button);
}

// onClick is set again on each call and reads item when it fires, so it follows whatever the row
// holds at that moment; on null the previous enabled state and handler are left as they were.
void BrowserListBoxItem::setItem (PresetObject* newItem)
{
    item = newItem;
    button.item = newItem;

    if (newItem == nullptr)
        return;

    if (auto* preset = asPreset (newItem))
    {
        button.setEnabled (true);
        button.setInterceptsMouseClicks (true, true);
        // No notification is sent, so syncing the star with the model does not fire onClick.
        button.setToggleState (preset->favourite, juce::dontSendNotification);
    }
    else
    {
        // An inert icon lets the click through to the list, which selects the row.
        button.setEnabled (false);
        button.setInterceptsMouseClicks (false, false);
    }

    button.onClick = [this]
    {
        auto* preset = asPreset (item);

        if (preset == nullptr)
            return;

        // The toggle has already flipped when onClick runs, so this state is the new favourite
        // value.
        preset->setFavourite (button.getToggleState());

        if (delegate != nullptr)
            delegate->itemFavouriteToggled (item);
    };

    repaint();
}

void BrowserListBoxItem::resized()
{
    // The icon is a square as tall as the row less both gaps; a 24-pixel row gives a 22 by 22 icon
    // at (1, 1).
    const auto side = getHeight() - 2 * rowGap;
    button.setBounds (rowGap, rowGap, side, side);
}

void BrowserListBoxItem::paint (juce::Graphics& g)
{
    if (item == nullptr)
        return;

    const auto h = getHeight();
    const auto side = h - 2 * rowGap;

    g.setColour (juce::Colour (white));
    g.setFont (getUITypeface().withHeight (nameHeightShareOfRow * static_cast<float> (h)));
    // For a 24-pixel row the name starts at x 28, in an 18-pixel font, and is cut with an ellipsis
    // when too long.
    g.drawText (item->name, side + nameIndent, rowGap, getWidth() - nameIndent - side, h - 2 * rowGap, juce::Justification::left, true);
}

int BrowserListBoxModel::getNumRows()
{
    return static_cast<int> (items.size());
}

void BrowserListBoxModel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (rowNumber < 0 || rowNumber >= getNumRows())
        return;

    // A selected row takes the accent whatever its parity.
    const auto colour = rowIsSelected ? accent : (rowNumber % 2 == 0 ? evenRowColour : oddRowColour);
    g.setColour (juce::Colour (colour));
    g.fillRect (rowGap, rowGap, width - 2 * rowGap, height - 2 * rowGap);
}

juce::Component* BrowserListBoxModel::refreshComponentForRow (int rowNumber, bool, juce::Component* existingComponentToUpdate)
{
    // The list box hands over the old component; anything that is not one of these rows is deleted
    // and replaced.
    auto* row = dynamic_cast<BrowserListBoxItem*> (existingComponentToUpdate);

    if (row == nullptr)
    {
        delete existingComponentToUpdate;
        row = new BrowserListBoxItem();
        row->delegate = this;
        // Clicks on the name fall through to the list; the icon takes its own.
        row->setInterceptsMouseClicks (false, true);
    }

    // Rows past the end are emptied rather than kept on a stale pointer, so their paint draws
    // nothing.
    if (rowNumber >= 0 && rowNumber < getNumRows())
    {
        row->setItem (items[static_cast<size_t> (rowNumber)]);
    }
    else
    {
        row->item = nullptr;
        row->button.item = nullptr;
        row->repaint();
    }

    return row;
}

void BrowserListBoxModel::selectedRowsChanged (int lastRowSelected)
{
    // A deselection arrives as -1 and is ignored, as is any index past the current items.
    if (delegate == nullptr || lastRowSelected < 0 || lastRowSelected >= getNumRows())
        return;

    delegate->listItemSelected (this, items[static_cast<size_t> (lastRowSelected)]);
}

void BrowserListBoxModel::itemFavouriteToggled (PresetObject* item)
{
    if (delegate != nullptr)
        delegate->favouriteToggled (item);
}

// The list box is not refreshed here; until the caller refreshes it, rows may still show the old
// pointers.
void BrowserListBoxModel::setItems (std::vector<PresetObject*> newItems)
{
    items = std::move (newItems);
}

int BrowserListBoxModel::indexOf (const PresetObject* object) const noexcept
{
    if (object == nullptr)
        return -1;

    const auto found = std::find (items.begin(), items.end(), object);
    // Linear search, so with duplicate pointers the first row wins.
    return found == items.end() ? -1 : static_cast<int> (std::distance (items.begin(), found));
}
