/*
 * Tests SampleView's zoom-and-pan drags, its cursors and linked values, its waveform envelopes and
 * drawing, and its handling of dropped files. SampleViewTest mounts one view at 400 by 200 with a
 * controls delegate that logs each cursor report as its index and position. Mouse handlers are
 * called directly, and results are read from the view's zoom, content offset, window bounds,
 * waveform ranges and rendered pixels. SampleDropTest adds a recording file delegate and a
 * temporary folder of real and malformed files. It then drives drag-enter and drop, checking what
 * the delegate was asked and given and the refusal message. A counting audio format tracks how
 * many readers exist, so their deletion can be checked.
 */
#include "../MetricsEditor.h"
#include "../SurfaceTestSupport.h"
#include "../ViewTestSupport.h"

#include "ui/framework/views/SampleView.h"

#include <cmath>
#include <limits>
#include <vector>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace
{
constexpr int viewWidth = 400;
constexpr int viewHeight = 200;

/** Records the cursor positions the view reports, per call. */
class RecordingControls final : public SampleControlViewDelegate
{
public:
    // Each cursor has its own call, and the recorded index, 1 to 3, tells which one fired.
    void cursorMoved1 (float p) override { calls.push_back ({ 1, p }); }
    void cursorMoved2 (float p) override { calls.push_back ({ 2, p }); }
    void cursorMoved3 (float p) override { calls.push_back ({ 3, p }); }

    std::vector<std::pair<int, float>> calls;
};

/** Takes or declines dropped readers and keeps the ones it takes. */
class RecordingFiles final : public SampleFileDelegate
{
public:
    // Counts every query and answers with accept, so a test can decline a reader that was already
    // made.
    bool acceptsReader (juce::AudioFormatReader* reader) override
    {
        ++asked;
        lastAsked = reader;
        return accept;
    }

    // Taken readers stay alive until the vector is cleared, which the reader-counting test relies
    // on.
    void readerDropped (std::unique_ptr<juce::AudioFormatReader> reader) override { taken.push_back (std::move (reader)); }

    bool accept = true;
    int asked = 0;
    juce::AudioFormatReader* lastAsked = nullptr;
    std::vector<std::unique_ptr<juce::AudioFormatReader>> taken;
};

/** A reader of anything, counting how many exist. */
class CountingReader final : public juce::AudioFormatReader
{
public:
    // The metadata is fixed at mono, 16 bits, 10 samples and 44.1 kHz, whatever the stream holds.
    // made counts constructions and the destructor lowers alive, so alive is the number not yet
    // deleted.
    explicit CountingReader (juce::InputStream* in)
        : juce::AudioFormatReader (in, "Counting")
    {
        ++made;
        ++alive;
        sampleRate = 44100.0;
        numChannels = 1;
        lengthInSamples = 10;
        bitsPerSample = 16;
    }

    ~CountingReader() override { --alive; }

    bool readSamples (int* const*, int, int, juce::int64, int) override { return true; }

    // inline static keeps one counter for the whole test binary, so tests compare made against its
    // value before they ran.
    inline static int made = 0;
    inline static int alive = 0;
};

/** A format that reads every ".cnt" file through a counting reader. */
class CountingFormat final : public juce::AudioFormat
{
public:
    CountingFormat()
        : juce::AudioFormat ("Counting", ".cnt")
    {
    }

    juce::Array<int> getPossibleSampleRates() override { return { 44100 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16 }; }
    bool canDoStereo() override { return false; }
    bool canDoMono() override { return true; }

    // Any stream is accepted, so every file with the .cnt extension yields a counting reader.
    juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool) override { return new CountingReader (in); }

    // The using-declaration keeps the base class's other createWriterFor overloads visible, which
    // this override would otherwise hide.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override { return nullptr; }
    using juce::AudioFormat::createWriterFor;
};

/** A ramp 0, 1, 2... of count samples followed in memory by NaN sentinels. */
std::vector<float> rampWithSentinels (int count, int sentinels)
{
    // Every slot starts as quiet NaN and only the first count are overwritten with 0 to count − 1.
    // Any read past the ramp therefore brings a non-finite value into the envelope.
    std::vector<float> data (static_cast<size_t> (count + sentinels), std::numeric_limits<float>::quiet_NaN());

    for (int i = 0; i < count; ++i)
        data[static_cast<size_t> (i)] = static_cast<float> (i);

    return data;
}
} // namespace

/** A sample view alone in an editor stand-in at H0 = 590. */
class SampleViewTest : public GuiTest
{
protected:
    void SetUp() override
    {
        editor.addAndMakeVisible (view);
        view.setBounds (0, 0, viewWidth, viewHeight);
    }

    // One full left-button gesture: a press, a single drag step to the target and a release there.
    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        view.mouseDown (mouseAt (view, from));
        view.mouseDrag (mouseAt (view, to));
        view.mouseUp (mouseAt (view, to));
    }

    // The window owns the waveforms. The tests reach indices 0 and 1.
    SampleWaveform& waveform (size_t i) { return *view.window->waveforms[i]; }

    MetricsEditor editor{ 590.0f };
    RecordingControls controls;
    SampleView view{ &controls };
};

// The press at y = 50 shows the anchor. Dragging down by 100, half the 200-px height, raises zoom
// from 1 to 2.5, so the content becomes 1000 px wide.
TEST_F (SampleViewTest, AStepDownByHalfTheHeightAtZoomOneGivesZoomTwoAndAHalf)
{
    view.mouseDown (mouseAt (view, { 200.0f, 50.0f }));
    EXPECT_TRUE (view.window->controlView->showAnchor);
    view.mouseDrag (mouseAt (view, { 200.0f, 150.0f }));

    EXPECT_FLOAT_EQ (view.contentZoom, 2.5f);
    // The middle of the content stays under the anchor.
    EXPECT_FLOAT_EQ (view.contentLeft, -0.75f);
    // The anchor is at x = 200, so the content's middle, 500 px in, must sit there. The content
    // therefore starts at −300 px, or −0.75 view widths. The visible part spans 300 to 700 of
    // 1000, giving ranges 0.3 to 0.7.
    EXPECT_EQ (view.window->getBounds(), juce::Rectangle<int> (-300, 0, 1000, viewHeight));
    EXPECT_FLOAT_EQ (waveform (0).rangeStart, 0.3f);
    EXPECT_FLOAT_EQ (waveform (1).rangeEnd, 0.7f);
    EXPECT_FLOAT_EQ (view.window->controlView->anchorPosition, 0.5f);

    // Releasing hides the anchor again.
    view.mouseUp (mouseAt (view, { 200.0f, 150.0f }));
    EXPECT_FALSE (view.window->controlView->showAnchor);
}

TEST_F (SampleViewTest, AStepUpAtZoomOneChangesNothing)
{
    // Dragging up at zoom 1 cannot zoom out further, so the content keeps the view's own bounds.
    drag ({ 200.0f, 150.0f }, { 200.0f, 20.0f });
    EXPECT_FLOAT_EQ (view.contentZoom, 1.0f);
    EXPECT_FLOAT_EQ (view.contentLeft, 0.0f);
    EXPECT_EQ (view.window->getBounds(), view.getLocalBounds());
}

// However far a drag goes, zoom stays within 1..10 and the content covers the view.
TEST_F (SampleViewTest, ZoomStaysInRangeAndTheContentCoversTheView)
{
    // Huge steps down and up, pans past both sides, and corner-to-corner diagonals.
    const juce::Point<float> moves[][2] = { { { 200, 0 }, { 200, 4000 } }, { { 10, 100 }, { 390, 100 } }, { { 390, 100 }, { -900, 100 } }, { { 100, 100 }, { 300, -5000 } }, { { 0, 0 }, { 400, 200 } }, { { 400, 200 }, { 0, 0 } } };

    for (const auto& m : moves)
    {
        drag (m[0], m[1]);
        EXPECT_GE (view.contentZoom, 1.0f);
        EXPECT_LE (view.contentZoom, 10.0f);
        const auto content = view.window->getBounds();
        // The content must start at or left of 0 and reach at least 399. The first waveform's
        // range stays within 0 to 1, allowing for rounding.
        EXPECT_LE (content.getX(), 0);
        EXPECT_GE (content.getRight(), viewWidth - 1);
        EXPECT_GE (waveform (0).rangeStart, 0.0f);
        EXPECT_LE (waveform (0).rangeEnd, 1.0f + 1.0e-6f);
    }

    // An overlong downward drag stops at the maximum zoom of 10.
    drag ({ 200, 0 }, { 200, 4000 });
    EXPECT_FLOAT_EQ (view.contentZoom, 10.0f);
}

TEST_F (SampleViewTest, AfterAReleaseThePointerIsBackAtThePressHeight)
{
    // The pointer is the display's: without one (outside Xvfb) there is none to move.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no display";

    // The system pointer is moved elsewhere mid-drag. After release, the test expects y back at
    // the press's screen height while x stays at 300.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto press = mouseAt (view, { 120.0f, 40.0f });
    view.mouseDown (press);
    view.mouseDrag (mouseAt (view, { 180.0f, 160.0f }));
    source.setScreenPosition ({ 300.0f, 180.0f });
    view.mouseUp (mouseAt (view, { 180.0f, 160.0f }));

    const auto now = juce::Desktop::getMousePosition();
    EXPECT_EQ (now.y, press.getScreenY());
    EXPECT_EQ (now.x, 300);
}

TEST_F (SampleViewTest, RightAndMiddlePressesNeitherZoomNorPan)
{
    // Each non-left button is tried with a long diagonal drag that would zoom if it were accepted.
    for (const auto mods : { juce::ModifierKeys::rightButtonModifier, juce::ModifierKeys::middleButtonModifier })
    {
        view.mouseDown (mouseAt (view, { 200.0f, 10.0f }, mods));
        view.mouseDrag (mouseAt (view, { 50.0f, 190.0f }, mods));
        EXPECT_FALSE (view.window->controlView->showAnchor);
        view.mouseUp (mouseAt (view, { 50.0f, 190.0f }, mods));
        EXPECT_FLOAT_EQ (view.contentZoom, 1.0f);
        EXPECT_EQ (view.window->getBounds(), view.getLocalBounds());
    }
}

// Without area or content there is nothing to zoom.
TEST_F (SampleViewTest, AViewWithoutAreaOrContentIgnoresTheMouse)
{
    // With zero size there is no height to measure a step against, so the drag is ignored.
    view.setSize (0, 0);
    view.mouseDown (mouseAt (view, { 0.0f, 0.0f }));
    view.mouseDrag (mouseAt (view, { 0.0f, 100.0f }));
    EXPECT_FALSE (view.window->controlView->showAnchor);
    EXPECT_FLOAT_EQ (view.contentZoom, 1.0f);

    // A bare ZoomAndPanView has area but no content, and it also stays at zoom 1.
    ZoomAndPanView empty;
    empty.setSize (100, 100);
    empty.mouseDown (mouseAt (empty, { 50.0f, 10.0f }));
    empty.mouseDrag (mouseAt (empty, { 50.0f, 90.0f }));
    EXPECT_FLOAT_EQ (empty.contentZoom, 1.0f);
}

// A ramp shows its own samples as minima and maxima; the NaN after it in memory is never
// read, whichever way and however far the range goes.
TEST_F (SampleViewTest, EnvelopesStayInsideTheSampleForwardsBackwardsAndAtTheEnd)
{
    // 100 ramp samples are followed by 64 NaN. With 10 points, each covers 10 samples, so point i
    // spans 10i to 10i + 9 and records those as its minimum and maximum.
    const auto data = rampWithSentinels (100, 64);
    auto& w = waveform (0);
    w.samples = data.data();
    w.sampleCount = 100;
    w.pointCount = 10;

    w.rebuildEnvelope();
    ASSERT_EQ (w.maxima.size(), 10u);
    EXPECT_FALSE (w.interpolated);

    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_FLOAT_EQ (w.minima[i], 10.0f * static_cast<float> (i)) << i;
        EXPECT_FLOAT_EQ (w.maxima[i], 10.0f * static_cast<float> (i) + 9.0f) << i;
    }

    // Reversed, point 0 covers samples 99 down to 90, so minima run 90, 80 and so on, and maxima
    // 99, 89 and so on.
    w.reversed = true;
    w.rebuildEnvelope();

    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_FLOAT_EQ (w.minima[i], 90.0f - 10.0f * static_cast<float> (i)) << i;
        EXPECT_FLOAT_EQ (w.maxima[i], 99.0f - 10.0f * static_cast<float> (i)) << i;
    }

    struct Range
    {
        float start, end;
        bool reversed;
        int64_t points;
    };

    // These ranges overshoot past 1 or below 0, run reversed, and use up to 800 points over as few
    // as 3 samples. Every maximum must be finite and within the ramp's 0 to 99, and minima are
    // checked only when the envelope is not interpolated.
    for (const auto& r : { Range{ 0.5f, 1.2f, false, 10 }, Range{ 0.5f, 1.2f, true, 10 }, Range{ -0.3f, 0.9f, true, 7 }, Range{ 0.97f, 1.0f, false, 800 }, Range{ 0.0f, 1.0f, true, 800 }, Range{ 0.9f, 1.4f, false, 3 } })
    {
        w.rangeStart = r.start;
        w.rangeEnd = r.end;
        w.reversed = r.reversed;
        w.pointCount = r.points;
        w.rebuildEnvelope();
        ASSERT_EQ (w.positions.size(), static_cast<size_t> (r.points));
        ASSERT_EQ (w.minima.size(), static_cast<size_t> (r.points));

        for (size_t i = 0; i < w.maxima.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (w.maxima[i])) << r.start << " " << r.end << " " << i;
            EXPECT_GE (w.maxima[i], 0.0f);
            EXPECT_LE (w.maxima[i], 99.0f);

            if (! w.interpolated)
            {
                ASSERT_TRUE (std::isfinite (w.minima[i])) << i;
                EXPECT_LE (w.minima[i], w.maxima[i]);
            }
        }
    }

    // The last point of a range that reaches the end holds the last samples.
    w.rangeStart = 0.0f;
    w.rangeEnd = 1.0f;
    w.reversed = false;
    // Four points split 100 samples into 25 each. The last covers 75 to 99, so its maximum is 99.
    w.pointCount = 4;
    w.rebuildEnvelope();
    EXPECT_FLOAT_EQ (w.maxima[3], 99.0f);
}

TEST_F (SampleViewTest, FewerThanTwoSamplesPerPointDrawASingleGreyLine)
{
    // 100 samples of a sine with a 50-sample period and amplitude 0.8.
    std::vector<float> sine (100);

    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.8f * std::sin (juce::MathConstants<float>::twoPi * static_cast<float> (i) / 50.0f);

    auto& w = waveform (0);
    w.samples = sine.data();
    w.sampleCount = 100;
    // An empty highlight leaves the whole waveform outside it.
    w.highlightStart = w.highlightEnd = 0.0f;
    w.rebuildEnvelope();
    w.rebuildPending = true;
    ASSERT_TRUE (w.interpolated);

    const auto image = render (w);
    // thickness is the scaled small margin rounded up, plus 2 px. The most opaque pixels in any
    // column, ignoring 4 px at each side, must stay within three thicknesses, so a filled band
    // would fail.
    const auto thickness = static_cast<int> (std::ceil (scaledSmallMargin (w))) + 2;
    int widest = 0;

    for (int x = 4; x < w.getWidth() - 4; ++x)
    {
        int column = 0;

        for (int y = 0; y < w.getHeight(); ++y)
            column += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        widest = std::max (widest, column);
    }

    // Only a line: the steepest part of the sine crosses a few pixels per column.
    EXPECT_GT (widest, 0);
    EXPECT_LE (widest, 3 * thickness);
    // No opaque pixel may have unequal red, green and blue, so the line is grey throughout.
    EXPECT_EQ (countPixels (image, [] (juce::Colour c, int, int)
                            { return c.getAlpha() > 0 && ! (c.getRed() == c.getGreen() && c.getGreen() == c.getBlue()); }),
               0);
}

TEST_F (SampleViewTest, ACursorDraggedPastItsParentReportsTheEdgeThroughItsOwnCall)
{
    // Each of the three cursors is pressed, dragged three view widths right and then left, and
    // released.
    auto& controlsView = *view.window->controlView;

    for (int index = 0; index < 3; ++index)
    {
        auto& cursor = *controlsView.cursors[static_cast<size_t> (index)];
        cursor.mouseDown (mouseAt (cursor, { 1.0f, 5.0f }));
        EXPECT_TRUE (cursor.pressed);
        cursor.mouseDrag (mouseAt (cursor, { static_cast<float> (viewWidth * 3), 5.0f }));
        cursor.mouseDrag (mouseAt (cursor, { -static_cast<float> (viewWidth * 3), 5.0f }));
        cursor.mouseUp (mouseAt (cursor, { 0.0f, 5.0f }));
        EXPECT_FALSE (cursor.pressed);
    }

    // The right drag clamps to 1 and the left to 0, and each cursor reports through its own call
    // in turn.
    const std::vector<std::pair<int, float>> expected{ { 1, 1.0f }, { 1, 0.0f }, { 2, 1.0f }, { 2, 0.0f }, { 3, 1.0f }, { 3, 0.0f } };
    EXPECT_EQ (controls.calls, expected);

    controls.calls.clear();
    // Cursor indices outside 0 to 2 produce no call.
    controlsView.cursorMoved (3, 0.5f);
    controlsView.cursorMoved (-1, 0.5f);
    EXPECT_TRUE (controls.calls.empty());

    // A right-button drag moves nothing.
    auto& first = *controlsView.cursors[0];
    first.mouseDrag (mouseAt (first, { 50.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (controls.calls.empty());
}

TEST_F (SampleViewTest, CursorsSitBesideTheirPositionsAndTheLinkedValuesMoveThem)
{
    // Linked values 2, 3 and 4 place cursors 0, 1 and 2 at 0.25, 0.75 and 0.5 of the 400-px width.
    // Values 2 and 3 also set the waveforms' highlight.
    view.applyLinkedValue2 (0.25f);
    view.applyLinkedValue3 (0.75f);
    view.applyLinkedValue4 (0.5f);
    auto& cursors = view.window->controlView->cursors;
    // Seven scaled small margins, truncated to whole pixels.
    const auto cursorW = static_cast<int> (scaledSmallMargin (view) * 7.0f);

    // Cursor 0 starts at its position, x = 100, and cursor 2 at x = 200.
    EXPECT_EQ (cursors[0]->getX(), viewWidth / 4);
    // Type 1 lies left of its position, within a pixel of truncation.
    EXPECT_NEAR (cursors[1]->getRight(), viewWidth * 3 / 4, 1);
    EXPECT_EQ (cursors[1]->getWidth(), cursorW);
    EXPECT_EQ (cursors[2]->getX(), viewWidth / 2);
    EXPECT_FLOAT_EQ (waveform (1).highlightStart, 0.25f);
    EXPECT_FLOAT_EQ (waveform (1).highlightEnd, 0.75f);
    // The first waveform is marked for repaint after these changes.
    EXPECT_TRUE (waveform (0).repaintPending);

    // Linked value 0 reverses both waveforms.
    view.applyLinkedValue0 (true);
    EXPECT_TRUE (waveform (0).reversed && waveform (1).reversed);
}

// Rows never outnumber the waveforms; no channels draws no dots.
TEST_F (SampleViewTest, RowsAndChannelsOutsideTheirCountsAreHarmless)
{
    auto& window = *view.window;
    // Five rows over two waveforms still gives two rows, each 100 px high.
    window.rows = 5;
    window.resized();
    EXPECT_EQ (waveform (0).getBounds(), juce::Rectangle<int> (0, 0, viewWidth, viewHeight / 2));
    EXPECT_EQ (waveform (1).getBounds(), juce::Rectangle<int> (0, viewHeight / 2, viewWidth, viewHeight / 2));

    // Zero rows must also lay out without failing.
    window.rows = 0;
    window.resized();

    auto& heads = *window.readHeadsView;
    // With no channels the dot draws nothing; with two channels it shows.
    heads.channels = 0;
    heads.dots = { { 0, 0.5f, 0.2f, 1.0f } };
    EXPECT_EQ (countVisiblePixels (render (heads)), 0);
    heads.channels = 2;
    EXPECT_GT (countVisiblePixels (render (heads)), 0);
}

TEST_F (SampleViewTest, TheWildcardListsTheFormatsBuilt)
{
#if JUCE_WINDOWS
    // The expected wildcard differs by platform.
    EXPECT_EQ (view.getAudioFileWildcard(), "*.wav,*.bwf,*.aiff,*.aif");
#else
    EXPECT_EQ (view.getAudioFileWildcard(), "*.wav,*.bwf,*.aiff,*.aif,*.flac,*.ogg");
#endif
    // A view with no controls delegate and a cleared format manager gives an empty wildcard.
    SampleView bare (nullptr);
    bare.formatManager.clearFormats();
    EXPECT_EQ (bare.getAudioFileWildcard(), "");
}

TEST_F (SampleViewTest, AFilledViewShowsChannelsCursorsRegionAndReadHeads)
{
    // Two 20000-sample channels of decaying sines with different frequencies and amplitudes.
    std::vector<std::vector<float>> channels (2, std::vector<float> (20000));

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 20000; ++i)
        {
            const auto t = static_cast<float> (i) / 20000.0f;
            channels[c][i] = std::exp (-3.0f * t) * std::sin (static_cast<float> (i) * (0.05f + 0.02f * static_cast<float> (c))) * (0.9f - 0.3f * static_cast<float> (c));
        }

    for (size_t c = 0; c < 2; ++c)
    {
        waveform (c).samples = channels[c].data();
        waveform (c).sampleCount = 20000;
        waveform (c).rebuildEnvelope();
        waveform (c).rebuildPending = true;
    }

    // The highlight runs from 0.2 to 0.7, which is x = 80 to 280, and cursor 2 sits at 0.1.
    view.applyLinkedValue2 (0.2f);
    view.applyLinkedValue3 (0.7f);
    view.applyLinkedValue4 (0.1f);
    auto& controlView = *view.window->controlView;
    controlView.regionShown = true;
    controlView.regionTaper = 0.3f;
    controlView.showAnchor = true;
    controlView.anchorPosition = 0.45f;
    // One read head, plus one dot for each channel at 0.35.
    view.window->readHeadsView->heads = { { 0.35f, 0.8f } };
    view.window->readHeadsView->dots = { { 0, 0.35f, 0.3f, 1.0f }, { 1, 0.35f, -0.2f, 1.0f } };

    // Columns 300 to 390 lie outside the highlight and must hold the grey 0x555555. Columns 100 to
    // 260 lie inside it and must hold a bluish pixel.
    const auto image = renderOnBackground (view);
    // Grey outside the highlight, in colour inside it.
    EXPECT_GT (countPixels (image, [] (juce::Colour c, int x, int)
                            { return x > 300 && x < 390 && c == juce::Colour (0xff555555); }),
               0);
    EXPECT_GT (countPixels (image, [] (juce::Colour c, int x, int)
                            { return x > 100 && x < 260 && c.getBlue() > 200 && c.getRed() < 120; }),
               0);
    // Only the success of the PNG write is asserted.
    EXPECT_TRUE (writeSurfacePng (view, "view-sample.png", juce::Colour (0xff1d1d1d)));
}

/** Drops of files in a temporary folder, with a recording delegate. */
class SampleDropTest : public SampleViewTest
{
protected:
    void SetUp() override
    {
        SampleViewTest::SetUp();
        // Each test gets the recording delegate and a fresh, uniquely named folder, which TearDown
        // deletes with its contents.
        view.fileDelegate = &files;
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sample-drops", "");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File writeWav (const juce::String& name, int samples)
    {
        auto file = folder.getChildFile (name);
        juce::WavAudioFormat wav;
        // A stereo 16-bit WAV at 44.1 kHz, where only channel 0 carries a sine and channel 1 stays
        // silent. The writer owns the stream and is destroyed when this function returns.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 16, {}, 0));
        juce::AudioBuffer<float> buffer (2, samples);

        for (int i = 0; i < samples; ++i)
            buffer.setSample (0, i, 0.5f * std::sin (0.01f * static_cast<float> (i)));

        writer->writeFromAudioSampleBuffer (buffer, 0, samples);
        return file;
    }

    bool interested (const juce::File& file) { return view.isInterestedInFileDrag (juce::StringArray (file.getFullPathName())); }

    void drop (const juce::File& file)
    {
        // Entering must light the drag highlight, and dropping must clear it.
        view.fileDragEnter (juce::StringArray (file.getFullPathName()), 5, 5);
        EXPECT_TRUE (view.dragHighlight);
        view.filesDropped (juce::StringArray (file.getFullPathName()), 5, 5);
        EXPECT_FALSE (view.dragHighlight);
    }

    RecordingFiles files;
    juce::File folder;
};

TEST_F (SampleDropTest, ARealWavIsHandedOverWithItsSamples)
{
    // A 1000-sample stereo file reaches the delegate exactly once and leaves no message.
    const auto file = writeWav ("take.wav", 1000);
    EXPECT_TRUE (interested (file));
    drop (file);

    EXPECT_EQ (files.asked, 1);
    ASSERT_EQ (files.taken.size(), 1u);
    EXPECT_EQ (files.taken[0]->lengthInSamples, 1000);
    EXPECT_EQ (files.taken[0]->numChannels, 2u);
    EXPECT_TRUE (view.dropMessage.isEmpty());
}

TEST_F (SampleDropTest, OnlyRegisteredExtensionsWithADelegateAreWanted)
{
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("hello");
    // A .txt file is not wanted. A .wav is not wanted either once the delegate is cleared, and a
    // drop then asks nothing.
    EXPECT_FALSE (interested (text));

    const auto wav = writeWav ("take.wav", 10);
    view.fileDelegate = nullptr;
    EXPECT_FALSE (interested (wav));
    view.filesDropped (juce::StringArray (wav.getFullPathName()), 0, 0);
    EXPECT_EQ (files.asked, 0);
}

// Each refused drop passes nothing on and says why, naming the file, until the next drag
// or click.
TEST_F (SampleDropTest, FilesThatAreNotReadableAudioAreRefusedWithAMessage)
{
    // Four refusal cases: text in a .wav, an empty .wav, a directory named x.wav, and a sparse
    // file one byte over maxDroppedFileBytes.
    const auto text = folder.getChildFile ("text.wav");
    text.replaceWithText ("this is not audio at all, only words");
    const auto empty = folder.getChildFile ("empty.wav");
    ASSERT_TRUE (empty.create());
    const auto directory = folder.getChildFile ("x.wav");
    ASSERT_TRUE (directory.createDirectory());
    const auto large = folder.getChildFile ("large.wav");
    {
        juce::FileOutputStream out (large);
        ASSERT_TRUE (out.openedOk());
        // Sparse: one byte past the limit.
        ASSERT_TRUE (out.setPosition (SampleView::maxDroppedFileBytes));
        out.writeByte (1);
    }

    struct Case
    {
        juce::File file;
        const char* reason;
    };

    for (const auto& c : { Case{ text, "not an audio file" }, Case{ empty, "not an audio file" }, Case{ directory, "not a file" }, Case{ large, "larger than 256 MiB" } })
    {
        // Every case passes the name check while hovering. The refusal comes on drop, asks the
        // delegate nothing, and gives a message that starts with the file name and contains the
        // reason.
        EXPECT_TRUE (interested (c.file)) << c.file.getFileName();
        drop (c.file);
        EXPECT_EQ (files.asked, 0) << c.file.getFileName();
        EXPECT_TRUE (view.dropMessage.startsWith (c.file.getFileName())) << view.dropMessage;
        EXPECT_TRUE (view.dropMessage.contains (c.reason)) << view.dropMessage;
    }

    EXPECT_TRUE (writeSurfacePng (view, "view-sample-refused.png", juce::Colour (0xff1d1d1d)));

    // A click clears the message.
    view.mouseDown (mouseAt (view, { 10.0f, 10.0f }));
    view.mouseUp (mouseAt (view, { 10.0f, 10.0f }));
    EXPECT_TRUE (view.dropMessage.isEmpty());

    // A fresh refusal's message is cleared when the next drag enters.
    drop (text);
    view.fileDragEnter (juce::StringArray (text.getFullPathName()), 0, 0);
    EXPECT_TRUE (view.dropMessage.isEmpty());
}

#if ! JUCE_WINDOWS
// A pipe would block whoever opens it until a writer comes: hovering never opens, and a
// drop refuses it without opening.
TEST_F (SampleDropTest, APipeIsAnsweredFromItsNameAndRefusedOnDrop)
{
    // A FIFO with a .wav name, readable and writable by its owner only.
    const auto pipe = folder.getChildFile ("x.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_TRUE (interested (pipe));
    drop (pipe);
    EXPECT_EQ (files.asked, 0);
    EXPECT_TRUE (view.dropMessage.contains ("not a file")) << view.dropMessage;
}
#endif

TEST_F (SampleDropTest, EveryReaderMadeIsDeletedWhetherDeclinedOrTaken)
{
    // Registered without being made the default format, so .cnt files are read by a counting
    // reader.
    view.formatManager.registerFormat (new CountingFormat(), false);
    const auto file = folder.getChildFile ("a.cnt");
    file.replaceWithText ("anything");
    const auto madeBefore = CountingReader::made;

    // When declined, the reader made for the query must already be deleted, and the message names
    // the file.
    files.accept = false;
    drop (file);
    EXPECT_EQ (files.asked, 1);
    EXPECT_EQ (CountingReader::alive, 0);
    EXPECT_TRUE (view.dropMessage.contains ("a.cnt"));

    // When taken, the reader lives in files.taken until it is cleared, and the two drops made
    // exactly two readers.
    files.accept = true;
    drop (file);
    EXPECT_EQ (CountingReader::alive, 1);
    files.taken.clear();
    EXPECT_EQ (CountingReader::alive, 0);
    EXPECT_EQ (CountingReader::made - madeBefore, 2);
}
