#pragma once

#include "ui/framework/look/IconPath.h"

/** The five-pointed star of a preset's favourite button and of the FAVOURITES collection;
    only the height sets its size. */
class StarPath final : public IconPath
{
public:
    juce::Path createPath (float x, float y, float width, float height) override;
};

/** A folder with its tab at the top left: the icon of a factory pack. */
class PresetPackPath final : public IconPath
{
public:
    juce::Path createPath (float x, float y, float width, float height) override;
};

/** A frame open at the top right with an arrow leaving it: the pack view's web link. */
class WebUrlPath final : public IconPath
{
public:
    juce::Path createPath (float x, float y, float width, float height) override;
};
