#pragma once

#include "presets/PresetObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class BrowserListBoxModel;

/** Told when a browser list's selection moves to an item or a preset's star is clicked. */
class BrowserListBoxModelDelegate
{
public:
    virtual ~BrowserListBoxModelDelegate() = default;

    /** model's list has selected the row holding item. */
    virtual void listItemSelected (BrowserListBoxModel* model, PresetObject* item) = 0;
    /** item's favourite flag has just been switched by its star. */
    virtual void favouriteToggled (PresetObject* item) = 0;
};

/** Told by a list row when its preset's star has switched the favourite flag. */
class BrowserListBoxItemDelegate
{
public:
    virtual ~BrowserListBoxItemDelegate() = default;

    virtual void itemFavouriteToggled (PresetObject* item) = 0;
};

/** The icon at the left of a list row: the USER picture, the FAVOURITES star, a pack's
    folder, or for a preset a star filled while it is a favourite. A click switches the
    toggle state as any toggle does; the row decides what that means. [message thread] */
class BrowserItemButton final : public juce::ToggleButton
{
public:
    BrowserItemButton() = default;

    void paint (juce::Graphics& g) override;

    /** Not owned; null for an empty row. */
    PresetObject* item = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserItemButton)
};

/** One row of a browser list: the icon button and the item's name. The row itself takes
    no clicks, so a click on the name selects the row in the list. [message thread] */
class BrowserListBoxItem final : public juce::Component
{
public:
    BrowserListBoxItem();

    /** Shows item (may be null). A collection's icon is inert, so clicking it selects the
        row; a preset's star switches its favourite flag and tells the delegate. */
    void setItem (PresetObject* newItem);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The model that made the row; not owned. */
    BrowserListBoxItemDelegate* delegate = nullptr;
    /** Not owned; null for an empty row. */
    PresetObject* item = nullptr;
    BrowserItemButton button;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserListBoxItem)
};

/** The model of both browser lists: the collections on the left and the filtered presets
    on the right, as rows of BrowserListBoxItem over objects the preset manager owns.
    [message thread] */
class BrowserListBoxModel final : public juce::ListBoxModel, public BrowserListBoxItemDelegate
{
public:
    BrowserListBoxModel() = default;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected, juce::Component* existingComponentToUpdate) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void itemFavouriteToggled (PresetObject* item) override;

    /** Replaces the rows; the caller then refreshes the list box. */
    void setItems (std::vector<PresetObject*> newItems);
    /** The first row holding exactly object, or -1 (also for null). */
    int indexOf (const PresetObject* object) const noexcept;

    /** Not owned; null until the owner sets it. */
    BrowserListBoxModelDelegate* delegate = nullptr;
    /** Not owned: the preset manager's objects, replaced before they go away. */
    std::vector<PresetObject*> items;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserListBoxModel)
};
