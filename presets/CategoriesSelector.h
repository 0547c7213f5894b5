#pragma once

#include "ui/framework/look/PresetButtonLookAndFeel.h"

#include <memory>
#include <vector>

/** Told of every change a click makes to a category selector's selection. */
class CategoriesSelectorDelegate
{
public:
    virtual ~CategoriesSelectorDelegate() = default;

    /** The selected category names, lower case, in the order they were switched on. */
    virtual void categoriesChanged (std::vector<juce::String> categories) = 0;
};

/** One toggle per preset category: wrapped into centred rows as the browser's category
    filter, or in a single row as the save-as dialog's category editor. Names are lower
    case everywhere but on the buttons. [message thread] */
class CategoriesSelector final : public juce::Component
{
public:
    CategoriesSelector();
    ~CategoriesSelector() override;

    /** Appends one button per name, labelled in upper case; call once after construction. */
    void setCategories (const std::vector<juce::String>& names);

    /** Shows exactly these lower-case names as on and makes them the selection, names
        without a button included. Does not tell the delegate. */
    void setSelectedCategories (std::vector<juce::String> categories);

    /** A click has switched button: adds or removes name (lower-cased) and tells the
        delegate. */
    void categoryToggled (const juce::String& name, const juce::ToggleButton& button);

    void resized() override;

    const std::vector<std::unique_ptr<juce::ToggleButton>>& getButtons() const noexcept { return buttons; }

    /** Receives the changes made by clicks; not owned, null by default. */
    CategoriesSelectorDelegate* delegate = nullptr;
    /** The selection, lower case, in the order the categories were switched on. */
    std::vector<juce::String> selectedCategories;
    /** The dialog's layout: every button in one row, widths by label length. */
    bool singleRow = false;

private:
    void layOutSingleRow();
    void layOutWrappedRows();

    PresetButtonLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<juce::ToggleButton>> buttons;
    juce::Rectangle<int> area;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CategoriesSelector)
};
