#pragma once

#include "ui/framework/views/UIView.h"

#include <cstdint>
#include <memory>
#include <vector>

/** What the sample view's owner hears of its three cursors: each reports its new position,
    0..1 across the sample. */
class SampleControlViewDelegate
{
public:
    virtual ~SampleControlViewDelegate() = default;

    virtual void cursorMoved1 (float position) = 0;
    virtual void cursorMoved2 (float position) = 0;
    virtual void cursorMoved3 (float position) = 0;
};

/** What a cursor tells the view that holds it when it is dragged. */
class SampleCursorDelegate
{
public:
    virtual ~SampleCursorDelegate() = default;

    virtual void cursorMoved (int index, float position) = 0;
};

/** One channel of a sample as the outline of its minima and maxima over the visible range,
    grey, with the highlighted part in colour. Where fewer than two samples fall on a point
    it draws the interpolated signal as a single line. [message thread] */
class SampleWaveform final : public UIView
{
public:
    SampleWaveform();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Recomputes positions and envelope from the samples, the visible range and the
        direction; nothing without samples or points. */
    void rebuildEnvelope();

    /** The channel's samples; not owned. */
    const float* samples = nullptr;
    int64_t sampleCount = 0;
    float gain = 1.0f;
    bool reversed = false;
    /** Points across the visible range; the three arrays below follow it. */
    int64_t pointCount = 800;
    std::vector<float> positions;
    std::vector<float> maxima;
    std::vector<float> minima;
    bool interpolated = false;
    float rangeStart = 0.0f;
    float rangeEnd = 1.0f;
    float highlightStart = 0.0f;
    float highlightEnd = 1.0f;
    juce::Path outline;
    bool repaintPending = false;
    bool rebuildPending = true;

private:
    /** Sizes the arrays to pointCount, zeroing new entries; false for no points. */
    bool fitArrays();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleWaveform)
};

/** Lines where the sample is being played and dots for each channel's level there.
    [message thread] */
class SampleReadHeadsView final : public UIView
{
public:
    struct Head
    {
        float position = 0.0f;
        float alpha = 0.0f;
    };

    struct Dot
    {
        int32_t channel = 0;
        float position = 0.0f;
        float amplitude = 0.0f;
        float alpha = 0.0f;
    };

    SampleReadHeadsView() = default;

    void paint (juce::Graphics& g) override;
    void resized() override { repaint(); }

    /** Rows the dots are spread over; with none, no dot is drawn. */
    int64_t channels = 2;
    std::vector<Head> heads;
    std::vector<Dot> dots;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleReadHeadsView)
};

/** A bracket that marks a position on the sample and can be dragged along it: type 0
    lies right of its position, type 1 left of it. [message thread] */
class SampleCursor final : public UIView
{
public:
    SampleCursor() = default;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    int type = 0;
    float position = 0.0f;
    unsigned index = 0;
    bool pressed = false;
    /** Not owned. */
    SampleCursorDelegate* cursorDelegate = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleCursor)
};

/** The three cursors over the sample, the region between cursors 2 and 1 and, while
    zooming, the line the zoom centres on. Cursor moves go to its delegate.
    [message thread] */
class SampleControlView final : public UIView, public SampleCursorDelegate
{
public:
    explicit SampleControlView (SampleControlViewDelegate* delegate);

    void resized() override;
    void paint (juce::Graphics& g) override;
    /** Reports cursor 0, 1 or 2 through the matching delegate call; other indices are
        ignored. */
    void cursorMoved (int index, float position) override;

    float anchorPosition = 0.0f;
    bool showAnchor = false;
    int cursorCount = 3;
    std::vector<std::unique_ptr<SampleCursor>> cursors;
    /** The cursor's width in small margins. */
    float cursorWidth = 7.0f;
    bool regionShown = false;
    /** How much narrower the region's top is than its base, 0..1. */
    float regionTaper = 0.0f;
    /** Not owned. */
    SampleControlViewDelegate* controlDelegate = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleControlView)
};

/** The sample's channels, one waveform per row, under the read heads and the cursors.
    Clicks on the rows pass through to whatever holds the window. [message thread] */
class SampleWindow final : public UIView
{
public:
    explicit SampleWindow (SampleControlViewDelegate* delegate);

    void resized() override;

    int waveformCount = 2;
    /** Rows shown; never more than there are waveforms. */
    int64_t rows = 2;
    std::vector<std::unique_ptr<SampleWaveform>> waveforms;
    std::unique_ptr<SampleReadHeadsView> readHeadsView;
    std::unique_ptr<SampleControlView> controlView;
    bool layoutPending = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleWindow)
};
