#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Base of the custom-drawn views that control containers build and feed: the state every
    such view shares with its container. [message thread] */
class UIView : public juce::Component
{
public:
    UIView() = default;

    /** The owning container is dimmed by a rule: the view draws fainter. */
    bool dimmed = false;
    /** The accent colour; the container copies its section colour here. */
    juce::Colour colour{ 0xff00b8f8 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UIView)
};
