#include "presets/CategoriesSelector.h"

#include <algorithm>

namespace
{
constexpr juce::uint32 offFill = 0xff252525;
constexpr juce::uint32 onFill = 0xff00b8f8;
/** Transparent: the look draws no outline. */
constexpr juce::uint32 noOutline = 0x00000000;

/** In wrapped rows a label of this weight takes a third of the width. */
constexpr float wrappedReferenceWeight = 9.5f;
constexpr float wrappedShareOfWidth = 1.0f / 3.0f;

/** A label's share of a row: its characters plus one. */
float weightOf (const juce::Button& button) noexcept
{
    return static_cast<float> (button.getButtonText().length() + 1);
}

void place (juce::Component& component, float x, float y, float width, float height)
{
    component.setBounds (static_cast<int> (x), static_cast<int> (y), static_cast<int> (width), static_cast<int> (height));
}
} // namespace

CategoriesSelector::CategoriesSelector() = default;

CategoriesSelector::~CategoriesSelector()
{
    // The buttons must let go of the look before it is destroyed with the selector.
    for (auto& button : buttons)
        button->setLookAndFeel (nullptr);

    buttons.clear();
}

void CategoriesSelector::setCategories (const std::vector<juce::String>& names)
{
    for (const auto& name : names)
    {
        auto button = std::make_unique<juce::ToggleButton> (name.toUpperCase());
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (offFill));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (onFill));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (noOutline));
        button->setLookAndFeel (&lookAndFeel);
        // A pill clicked while a name or a search is typed leaves the keyboard to it.
        button->setWantsKeyboardFocus (false);

        auto* raw = button.get();
        button->onClick = [this, name, raw]
        { categoryToggled (name, *raw); };

        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }

    resized();
}

void CategoriesSelector::setSelectedCategories (std::vector<juce::String> categories)
{
    for (auto& button : buttons)
    {
        const auto label = button->getButtonText().toLowerCase();
        const auto on = std::find (categories.begin(), categories.end(), label) != categories.end();
        button->setToggleState (on, juce::dontSendNotification);
    }

    selectedCategories = std::move (categories);
}

void CategoriesSelector::categoryToggled (const juce::String& name, const juce::ToggleButton& button)
{
    const auto category = name.toLowerCase();

    if (button.getToggleState())
        selectedCategories.push_back (category);
    else
        selectedCategories.erase (std::remove (selectedCategories.begin(), selectedCategories.end(), category),
                                  selectedCategories.end());

    if (delegate != nullptr)
        delegate->categoriesChanged (selectedCategories);
}

void CategoriesSelector::resized()
{
    area = getLocalBounds();

    // Nothing to share out: no buttons, or no room to give them.
    if (buttons.empty() || area.isEmpty())
        return;

    if (singleRow)
        layOutSingleRow();
    else
        layOutWrappedRows();
}

void CategoriesSelector::layOutSingleRow()
{
    const auto width = static_cast<float> (area.getWidth());
    const auto height = static_cast<float> (area.getHeight());

    float totalWeight = 0.0f;

    for (const auto& button : buttons)
        totalWeight += weightOf (*button);

    auto x = 0.0f;

    for (auto& button : buttons)
    {
        const auto buttonWidth = weightOf (*button) / totalWeight * width;
        place (*button, x, 0.0f, buttonWidth, height);
        x += buttonWidth;
    }
}

void CategoriesSelector::layOutWrappedRows()
{
    struct Row
    {
        std::vector<std::pair<juce::ToggleButton*, float>> members;
        float width = 0.0f;
    };

    const auto width = static_cast<float> (area.getWidth());
    const auto height = static_cast<float> (area.getHeight());

    std::vector<Row> rows (1);

    for (auto& button : buttons)
    {
        const auto buttonWidth = weightOf (*button) / wrappedReferenceWeight * width * wrappedShareOfWidth;

        // A button that would fill the row or more starts a new one, even after an empty row.
        if (rows.back().width + buttonWidth >= width)
            rows.emplace_back();

        rows.back().members.emplace_back (button.get(), buttonWidth);
        rows.back().width += buttonWidth;
    }

    const auto rowHeight = height / static_cast<float> (rows.size());

    for (size_t r = 0; r < rows.size(); ++r)
    {
        auto x = (width - rows[r].width) / 2.0f;
        const auto y = static_cast<float> (r) * height / static_cast<float> (rows.size());

        for (const auto& [button, buttonWidth] : rows[r].members)
        {
            place (*button, x, y, buttonWidth, rowHeight);
            x += buttonWidth;
        }
    }
}
