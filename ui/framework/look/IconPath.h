#pragma once

#include <juce_graphics/juce_graphics.h>

/** A vector icon shape for the header's and the preset lists' buttons. */
class IconPath
{
public:
    virtual ~IconPath() = default;

    /** The icon's outline in the box (0, 0, width, height). x and y are accepted for the
        callers' convenience and ignored: callers move the path where they need it. */
    virtual juce::Path createPath (float x, float y, float width, float height) = 0;
};
