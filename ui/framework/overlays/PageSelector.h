#pragma once

#include "ui/framework/look/ButtonLookAndFeel.h"

#include <memory>
#include <string>
#include <vector>

/** Told which page the user picked in the page selector: the editor, which shows it. */
class PageSelectorDelegate
{
public:
    virtual ~PageSelectorDelegate() = default;

    /** The tab at pageIndex was clicked, whether or not it was already on. */
    virtual void pageSelected (int pageIndex) = 0;
};

/** The row of page tabs below the editor's header: one radio toggle per page, equally wide,
    the page shown filled in the light colour and the others shaded in the accent.
    [message thread] */
class PageSelector final : public juce::Component
{
public:
    /** delegate may be null; it is not owned and must outlive the selector. */
    explicit PageSelector (PageSelectorDelegate* delegate);
    ~PageSelector() override;

    /** Appends one tab per name after any existing tabs; the tab whose position in the row
        equals selected starts on (none does when selected is out of range). */
    void setPages (const std::vector<std::string>& names, int selected);

    void resized() override;

    /** The tabs in row order. */
    const std::vector<std::unique_ptr<juce::ToggleButton>>& getButtons() const noexcept { return buttons; }

private:
    PageSelectorDelegate* delegate = nullptr;
    std::vector<std::unique_ptr<juce::ToggleButton>> buttons;
    ButtonLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageSelector)
};
