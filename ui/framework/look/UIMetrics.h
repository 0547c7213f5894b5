#pragma once

#include "ui/framework/look/EmbeddedFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The sizes an editor measures its views in: fields are pixels at the editor's initial
    height H0 (but the two heights and the ratio), and scaled turns one into pixels at the
    present height. Each editor owns its own record (UIMetricsOwner), so resizing one
    instance's window never rescales another's. Every field is 1.0 until an editor
    measures itself. [message thread] */
struct UIMetrics
{
    /** The editor's height when it was built (H0): the reference for all scaling. */
    float initialHeight = 1.0f;
    /** The editor's present height. */
    float currentHeight = 1.0f;
    /** 1.5 u, u = H0 / 360. */
    float smallMargin = 1.0f;
    /** 20 u: the height of the UI font. */
    float textHeight = 1.0f;
    /** 2.2 u: the inset of controls inside their container. */
    float inset = 1.0f;
    /** 35 u: the header strip. */
    float headerHeight = 1.0f;
    /** 25 u with two or more pages, else 0. */
    float pageSelectorHeight = 1.0f;
    /** 50 u with the performance strip, else 0. */
    float performanceHeight = 1.0f;
    /** The share of the height left to the pages. */
    float contentFraction = 1.0f;
    /** The height the editor is designed at, which its editor sets: with the present
        height, the scale everything is drawn at that takes no layout of its own (a
        drop-down's menu). */
    float designHeight = 1.0f;

    /** The metrics of an editor built at height h0 (current height h0 as well); the
        defaults when h0 is not a positive height. */
    static UIMetrics forInitialHeight (float h0, bool hasPageSelector, bool hasPerformanceStrip) noexcept;

    /** The pixel size at the present height of m, a field value at H0: never below one
        pixel. */
    float scaled (float m) const noexcept;

    /** The height of the UI font at the present height; unlike scaled, not floored. */
    float fontHeight() const noexcept;

    /** The present height against the design height; 1.0 where either is no height. */
    float designScale() const noexcept;
};

/** Mixed into the editor window: the metrics its views measure themselves in. It also
    keeps the embedded typefaces alive for as long as the editor exists. */
class UIMetricsOwner
{
public:
    UIMetricsOwner() = default;
    virtual ~UIMetricsOwner() = default;

    UIMetrics uiMetrics;

private:
    juce::SharedResourcePointer<EmbeddedFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE (UIMetricsOwner)
};

/** The metrics of the editor that component sits in (the component itself, or the nearest
    parent that owns metrics); the defaults, every field 1.0, outside any editor. */
const UIMetrics& getUIMetrics (const juce::Component& component) noexcept;

/** The shared UI font (Oswald Light) at the UI font height of component's editor. A fresh
    copy: the caller may change its height. */
juce::Font getUIFont (const juce::Component& component);

/** The Oswald Light font at the font class's default height, for callers that set their
    own height. */
juce::Font getUITypeface();

/** Sets bounds computed in floats, each of x, y, width and height truncated toward zero,
    as the layouts of the views and overlays take them. */
void setBoundsTruncated (juce::Component& component, float x, float y, float width, float height);

/** scaled of the small margin. */
float scaledSmallMargin (const juce::Component& component) noexcept;

/** Half of scaled of the small margin: 0.5 at the smallest sizes. */
float scaledHalfSmallMargin (const juce::Component& component) noexcept;

/** Twice scaled of the inset. */
float scaledDoubleInset (const juce::Component& component) noexcept;
