#include "ui/framework/overlays/PageSelector.h"

namespace
{
constexpr int tabRadioGroup = 1;
/** The tabs fill the bounds less one pixel on every side. */
constexpr int border = 1;
constexpr int minimumSpan = 2 * border + 1;

constexpr juce::uint32 onTextColour = 0xff1d1d1d;
constexpr juce::uint32 offTextColour = 0xffffffff;
constexpr juce::uint32 onColour = 0xffeee2df;
constexpr juce::uint32 offColour = 0xff00b8f8;

int usableSpan (int span) noexcept
{
    return span < minimumSpan ? 0 : span - 2 * border;
}
} // namespace

PageSelector::PageSelector (PageSelectorDelegate* delegateToUse)
    : delegate (delegateToUse)
{
    lookAndFeel.useCustomColours = true;
    lookAndFeel.onTextColour = juce::Colour (onTextColour);
    lookAndFeel.offTextColour = juce::Colour (offTextColour);
    lookAndFeel.onColour = juce::Colour (onColour);
    lookAndFeel.offColour = juce::Colour (offColour);
    lookAndFeel.squareShape = false;
    lookAndFeel.powerIcon = false;
    lookAndFeel.recordIcon = false;
    lookAndFeel.drawIcon = false;
    lookAndFeel.drawOutline = false;
    lookAndFeel.shadeWhenOff = true;
    lookAndFeel.fontFollowsHeight = true;
}

PageSelector::~PageSelector()
{
    // The tabs must let go of the look before it is destroyed with the selector.
    for (auto& button : buttons)
        button->setLookAndFeel (nullptr);

    buttons.clear();
}

void PageSelector::setPages (const std::vector<std::string>& names, int selected)
{
    for (const auto& name : names)
    {
        // A second call appends, so a tab's page is its place in the whole row.
        const auto pageIndex = static_cast<int> (buttons.size());
        auto button = std::make_unique<juce::ToggleButton>();
        button->setLookAndFeel (&lookAndFeel);
        button->setButtonText (juce::String::fromUTF8 (name.c_str()));
        button->setRadioGroupId (tabRadioGroup, juce::dontSendNotification);
        addAndMakeVisible (*button);

        if (pageIndex == selected)
            button->setToggleState (true, juce::dontSendNotification);

        // The radio group switches the previous tab off with a click message of its own;
        // only the tab that ends up on reports.
        button->onClick = [this, pageIndex, raw = button.get()]
        {
            if (delegate != nullptr && raw->getToggleState())
                delegate->pageSelected (pageIndex);
        };

        buttons.push_back (std::move (button));
    }

    resized();
}

void PageSelector::resized()
{
    if (buttons.empty())
        return;

    const auto width = usableSpan (getWidth());
    const auto height = usableSpan (getHeight());
    const auto step = static_cast<float> (width) / static_cast<float> (buttons.size());
    auto x = static_cast<float> (border);

    for (auto& button : buttons)
    {
        button->setBounds (static_cast<int> (x), border, static_cast<int> (step), height);
        x += step;
    }
}
