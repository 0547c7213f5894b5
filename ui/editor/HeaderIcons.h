#pragma once

#include "ui/framework/look/IconPath.h"

#include <juce_graphics/juce_graphics.h>

/** A curved arrow turning back to the left: the undo icon; mirrored, the redo icon. */
class UndoPath final : public IconPath
{
public:
    juce::Path createPath (float x, float y, float width, float height) override;
};

/** A die showing five: the randomise icon. */
class DicePath final : public IconPath
{
public:
    juce::Path createPath (float x, float y, float width, float height) override;
};

/** A size x size image of path stroked in white, size / 30 x strokeScale thick, with
    mitred joints and butt ends. */
juce::Image makeIconImage (const juce::Path& path, int size, float strokeScale);
