#include "../MetricsEditor.h"
#include "../SurfaceTestSupport.h"
#include "../ViewTestSupport.h"

#include "ui/framework/views/LumivexWing.h"
#include "ui/framework/views/MultiCurvesComponent.h"
#include "ui/framework/views/SpallatorViews.h"
#include "ui/framework/views/WavetableWindow.h"

#include <cmath>
#include <vector>

namespace
{
// Several expected values follow from this size: centreY 90 is half of 180, and xStep is 320 / 70.
constexpr int viewWidth = 320;
constexpr int viewHeight = 180;
// Four entries, so only colour indices 0 to 3 are in range; entry 1 (0xff54bd61) is the one whose
// green exceeds red and blue.
const std::vector<juce::Colour> grainPalette{ juce::Colour (0xffff6759), juce::Colour (0xff54bd61), juce::Colour (0xffffcc00), juce::Colour (0xff00b8f8) };

/** Pixels away from the outer ring of the image (where frames are drawn) that show
    anything. */
int innerVisiblePixels (const juce::Image& image, int ring)
{
    // Counts pixels with nonzero alpha strictly inside a border of ring pixels; with ring 3 on 320
    // x 180, x runs 3 to 316 and y 3 to 176.
    return countPixels (image, [&] (juce::Colour c, int x, int y)
                        { return x >= ring && y >= ring && x < image.getWidth() - ring && y < image.getHeight() - ring && c.getAlpha() > 0; });
}
} // namespace

/** The animated displays, each alone in an editor stand-in at H0 = 590. */
class AnimatedDisplayTest : public GuiTest
{
protected:
    template <typename C>
    C& add (C& component, int w = viewWidth, int h = viewHeight)
    {
        editor.addAndMakeVisible (component);
        component.setBounds (0, 0, w, h);
        return component;
    }

    MetricsEditor editor{ 590.0f };
};

TEST_F (AnimatedDisplayTest, GrainsWithoutGrainsOrWithoutTheirColourDrawOnlyTheFrame)
{
    GrainsComponent grains;
    grains.setOpaque (false);
    grains.palette = grainPalette;
    add (grains);
    // One pixel more than the scaled small margin, so the frame in the outer ring falls outside
    // the counted area.
    const auto ring = static_cast<int> (scaledSmallMargin (grains)) + 1;

    const auto empty = render (grains);
    EXPECT_EQ (innerVisiblePixels (empty, ring), 0);
    // Only the frame shows: the left edge at mid-height is white.
    EXPECT_TRUE (coloursMatch (empty.getPixelAt (0, viewHeight / 2), juce::Colours::white));

    Grain grain;
    grain.depth = 5000.0f;
    grain.trail = 20000.0f;
    grain.height = 0.5f;
    grain.thickness = 1.0f;
    grain.phase = 0.5f;

    // Indices below 0 or past the four palette entries must draw nothing inside the frame.
    for (const auto index : { -1, 4, 100 })
    {
        grain.colourIndex = index;
        grains.grains = { grain };
        EXPECT_EQ (innerVisiblePixels (render (grains), ring), 0) << index;
    }

    // Index 1 picks the green entry, so green-dominant pixels show the grain was drawn.
    grain.colourIndex = 1;
    grains.grains = { grain };
    const auto drawn = render (grains);
    EXPECT_GT (countPixels (drawn, [] (juce::Colour c, int, int)
                            { return c.getAlpha() > 0 && c.getGreen() > c.getRed() && c.getGreen() > c.getBlue(); }),
               0);
}

// A grain at depth 0 or with a negative trail has no place or length: nothing breaks.
TEST_F (AnimatedDisplayTest, GrainsProjectThroughThePerspectiveAndDegenerateOnesStayFinite)
{
    // At 200 x 100, (0, 0, 1) lands on the centre (100, 50) and (1, 1, 1) on the top-right corner
    // (200, 0).
    EXPECT_EQ (projectGrainPoint (0.0f, 0.0f, 1.0f, 200.0f, 100.0f), juce::Point<float> (100.0f, 50.0f));
    EXPECT_EQ (projectGrainPoint (1.0f, 1.0f, 1.0f, 200.0f, 100.0f), juce::Point<float> (200.0f, 0.0f));
    // A zero third argument yields (-1, -1) whatever the first two are.
    EXPECT_EQ (projectGrainPoint (3.0f, -4.0f, 0.0f, 200.0f, 100.0f), juce::Point<float> (-1.0f, -1.0f));
    EXPECT_EQ (projectGrainPoint (0.0f, 0.0f, 0.0f, 200.0f, 100.0f), juce::Point<float> (-1.0f, -1.0f));

    GrainsComponent grains;
    grains.setOpaque (false);
    grains.palette = grainPalette;
    add (grains);
    Grain odd;
    odd.depth = -1000.0f;
    odd.trail = -50.0f;
    odd.thickness = 1.0f;
    odd.phase = 0.5f;
    grains.grains = { odd };
    // The negative depth and trail pass only if this render finishes.
    render (grains);
}

TEST_F (AnimatedDisplayTest, TheGrainSpaceIsDrawnOverItsFloor)
{
    juce::Component panel;
    SpallatorViewBackground floor;
    GrainsComponent grains;
    grains.setOpaque (false);
    grains.palette = grainPalette;
    panel.addAndMakeVisible (floor);
    // Added after the floor, so the grains are painted over it; both fill the panel.
    panel.addAndMakeVisible (grains);
    add (panel);
    floor.setBounds (panel.getLocalBounds());
    grains.setBounds (panel.getLocalBounds());

    // Sixteen grains over five depths, laterals from -4 to 3.5, all four colours and alternating
    // direction; for example i = 15 gives depth 500, lateral 3.5, colour 3, height 0.3 and phase
    // 0.8.
    for (int i = 0; i < 16; ++i)
    {
        Grain g;
        g.depth = 500.0f + 4000.0f * static_cast<float> (i % 5);
        g.trail = 6000.0f;
        g.lateral = -4.0f + 0.5f * static_cast<float> (i);
        g.colourIndex = i % 4;
        g.height = 0.3f + 0.3f * static_cast<float> (i % 3);
        g.thickness = 0.4f;
        g.phase = 0.2f + 0.04f * static_cast<float> (i);
        g.towardsViewer = (i % 2) == 0;
        g.sharpness = 0.5f;
        grains.grains.push_back (g);
    }

    const auto image = renderOnBackground (panel);
    EXPECT_FALSE (floor.gridPath.isEmpty());
    // Red above 200, green above 150 and blue below 100 matches the yellow palette entry (255,
    // 204, 0).
    EXPECT_GT (countPixels (image, [] (juce::Colour c, int, int)
                            { return c.getRed() > 200 && c.getGreen() > 150 && c.getBlue() < 100; }),
               0);
    EXPECT_TRUE (writeSurfacePng (panel, "view-spallator.png", juce::Colour (0xff1d1d1d)));
}

TEST_F (AnimatedDisplayTest, TheCurvesBackgroundAndColoursAreTheDarkenedAccentFamily)
{
    EXPECT_EQ (MultiCurvesComponent::backgroundFor (1.0f).getARGB(), 0x0dbddfebu);
    // The tint at 30 carries the same colour as the darker tone of the first pair, 0x0083b1, at
    // alpha 0x0d.
    EXPECT_EQ (MultiCurvesComponent::backgroundFor (30.0f).getARGB(), 0x0d0083b1u);

    MultiCurvesComponent curves;
    ASSERT_EQ (curves.colourPairs.size(), 4u);
    // Each pair is an accent and its darker tone.
    const juce::uint32 expected[4][2] = { { 0xff00b8f8, 0xff0083b1 }, { 0xff54bd61, 0xff3c8745 }, { 0xffffa600, 0xffb67600 }, { 0xffff6759, 0xffb6493f } };

    for (size_t j = 0; j < 4; ++j)
        for (size_t n = 0; n < 2; ++n)
            EXPECT_EQ (curves.colourPairs[j][n].getARGB(), expected[j][n]) << j << ", " << n;

    add (curves);
    // Set only once add has sized the view: half of 180, and 320 / 70.
    EXPECT_FLOAT_EQ (curves.centreY, 90.0f);
    EXPECT_FLOAT_EQ (curves.xStep, viewWidth / 70.0f);
    EXPECT_TRUE (writeSurfacePng (curves, "view-multicurves.png", juce::Colour (0xff1d1d1d)));
}

// The curves run on the component's clock; a press stops them and the next one lets them
// go on without the pause.
TEST_F (AnimatedDisplayTest, APressPausesTheCurvesAndASecondResumesWithoutCountingThePause)
{
    MultiCurvesComponent curves;
    juce::uint32 now = 1000;
    curves.clock = [&now]
    { return now; };
    // The first update only starts the clock; zeroing elapsedMs makes the count begin with the
    // next 16 ms step.
    curves.update();
    curves.elapsedMs = 0.0f;

    now += 16;
    curves.update();
    EXPECT_FLOAT_EQ (curves.elapsedMs, 16.0f);

    // A right-button press pauses; the update after 500 ms and the 500 ms with no update both
    // leave 16.
    curves.mouseDown (mouseAt (curves, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (curves.paused);
    now += 500;
    curves.update();
    now += 500;
    EXPECT_FLOAT_EQ (curves.elapsedMs, 16.0f);

    // A plain press resumes, and the next update adds only its own 16 ms, giving 32 rather than
    // counting the 1000 ms paused.
    curves.mouseDown (mouseAt (curves, { 5.0f, 5.0f }));
    EXPECT_FALSE (curves.paused);
    now += 16;
    curves.update();
    EXPECT_FLOAT_EQ (curves.elapsedMs, 32.0f);
}

/** A wavetable window over a tree with the window's two parameters. */
class WavetableTest : public AnimatedDisplayTest
{
protected:
    // Position runs 0 to 100 from 50, Shift -100 to 100 from 0.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterFloat> ("Position", "Position", juce::NormalisableRange<float> (0.0f, 100.0f), 50.0f));
        l.add (std::make_unique<juce::AudioParameterFloat> ("Shift", "Shift", juce::NormalisableRange<float> (-100.0f, 100.0f), 0.0f));
        return l;
    }

    void SetUp() override
    {
        // Wired before add sizes the window.
        window.state = &holder.tree;
        window.verticalParameter = holder.tree.getParameter ("Position");
        window.horizontalParameter = holder.tree.getParameter ("Shift");
        add (window);
    }

    /** frames frames of a sine cycle each, growing in height from the first to the last. */
    void useTable (int frames)
    {
        // 400 samples per frame; frame f has amplitude 0.4 + 0.6 * (f + 1) / frames, so four
        // frames give 0.55, 0.7, 0.85 and 1.0.
        table.assign (static_cast<size_t> (frames * 400), 0.0f);

        for (int f = 0; f < frames; ++f)
            for (int i = 0; i < 400; ++i)
                table[static_cast<size_t> (f * 400 + i)] = std::sin (juce::MathConstants<float>::twoPi * static_cast<float> (i) / 400.0f) * (0.4f + 0.6f * static_cast<float> (f + 1) / static_cast<float> (frames));

        frameCount = frames;
        window.tableData = table.data();
        window.frameCountSource = &frameCount;
        window.frameCount = frames;
        // The stack is capped at maxDrawnFrames; both paths are cleared so none from an earlier
        // table remains.
        window.drawnFrames = std::min<int64_t> (frames, window.maxDrawnFrames);
        window.framesPath.clear();
        window.currentPath.clear();
    }

    ParameterTreeHolder holder{ layout() };
    WavetableWindow window;
    std::vector<float> table;
    int frameCount = 0;
};

TEST_F (WavetableTest, DragsMapTheEdgesOntoBothParameters)
{
    struct Case
    {
        juce::Point<float> at;
        float vertical, horizontal;
    };

    // Top-left gives Position 100 and Shift -100, bottom-right 0 and 100, the centre 50 and 0:
    // vertical runs inverted, horizontal straight; each drag starts from (1, 1).
    for (const auto& c : { Case{ { 0.0f, 0.0f }, 100.0f, -100.0f }, Case{ { viewWidth, viewHeight }, 0.0f, 100.0f }, Case{ { viewWidth / 2.0f, viewHeight / 2.0f }, 50.0f, 0.0f } })
    {
        window.mouseDown (mouseAt (window, { 1.0f, 1.0f }));
        window.mouseDrag (mouseAt (window, c.at));
        window.mouseUp (mouseAt (window, c.at));
        EXPECT_NEAR (holder.valueOf ("Position"), c.vertical, 1.0e-3f) << c.at.toString();
        EXPECT_NEAR (holder.valueOf ("Shift"), c.horizontal, 1.0e-3f) << c.at.toString();
    }

    const auto before = holder.valueOf ("Shift");
    // A right-button press does not move Shift.
    window.mouseDown (mouseAt (window, { 0.0f, 0.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FLOAT_EQ (holder.valueOf ("Shift"), before);
}

// The single frame of a one-frame table sits at depth 0.5 of the stack, whatever its size.
TEST_F (WavetableTest, AOneFrameTableSitsHalfwayUpTheStack)
{
    table.assign (400, 0.5f);
    frameCount = 1;
    window.tableData = table.data();
    window.frameCount = 1;

    for (const auto d : { 1, 4, 6 })
    {
        window.drawnFrames = d;
        juce::Path outline;
        window.addFrameOutline (outline, 0.0f);
        const auto df = static_cast<float> (d);
        // (d / 2 + 1) / (d + 2) is 0.5 for every d: 1.5 / 3, 3 / 6, 4 / 8.
        const auto centre = (df * 0.5f + 1.0f) / (df + 2.0f);
        // The constant table gives a flat line, whose top for d = 4 is (0.5 - 0.0475) * 180 =
        // 81.45.
        EXPECT_NEAR (outline.getBounds().getY(), (centre - 0.5f * 0.38f / df) * viewHeight, 1.0e-3f) << d;
        EXPECT_NEAR (outline.getBounds().getHeight(), 0.0f, 1.0e-3f) << d;
    }

    window.threeD = false;
    juce::Path flat;
    window.addFrameOutline (flat, 0.7f);
    // Flat, the same frame lies at (0.5 - 0.225) * 180 = 49.5.
    EXPECT_NEAR (flat.getBounds().getY(), (0.5f - 0.5f * 0.45f) * viewHeight, 1.0e-3f);
}

// Without a table nothing but the frame; a stack count of 0 still ends.
TEST_F (WavetableTest, WithoutATableOrAStackOnlyTheFrameIsDrawn)
{
    const auto ring = static_cast<int> (scaledSmallMargin (window)) + 1;
    // No table: nothing inside the frame.
    EXPECT_EQ (innerVisiblePixels (render (window), ring), 0);

    useTable (3);
    window.drawnFrames = 0;
    // With a table but a stack of 0, render still ends and draws inside.
    EXPECT_GT (innerVisiblePixels (render (window), ring), 0);
}

TEST_F (WavetableTest, TheFirstFrameLiesLowestAndTheLastHighest)
{
    useTable (4);
    juce::Path first, last;
    window.addFrameOutline (first, 0.0f);
    window.addFrameOutline (last, 1.0f);
    // Y grows downward, so the larger centre Y is the lower frame.
    EXPECT_GT (first.getBounds().getCentreY(), last.getBounds().getCentreY());

    window.position = 0.4f;
    EXPECT_TRUE (writeSurfacePng (window, "view-wavetable-3d.png", juce::Colour (0xff1d1d1d)));
    window.threeD = false;
    // Cleared so the 2D snapshot is drawn without the path left from the 3D render.
    window.currentPath.clear();
    EXPECT_TRUE (writeSurfacePng (window, "view-wavetable-2d.png", juce::Colour (0xff1d1d1d)));
}

// Front wings are the accent (green while lit), hind wings white, each dimmed by the
// phase's pulse; wings 0 and 2 face left.
TEST_F (AnimatedDisplayTest, WingsTakeTheirColourPulseAndSide)
{
    struct Case
    {
        int index;
        bool lit;
        float phase;
        juce::uint32 argb;
    };

    // (pi / 2) squared, about 2.467, the phase at which colours are halved: 0x00b8f8 becomes
    // 0x005c7c and white 0x7f7f7f.
    const auto halfPulse = std::pow (juce::MathConstants<float>::halfPi, 2.0f);

    // Wings 0 and 1 take the accent (1 green while lit); 2 and 3 stay white lit or not.
    for (const auto& c : { Case{ 0, false, 0.0f, 0xff00b8f8 }, Case{ 1, true, 0.0f, 0xff54bd61 }, Case{ 2, false, 0.0f, 0xffffffff }, Case{ 3, true, 0.0f, 0xffffffff }, Case{ 1, false, halfPulse, 0xff005c7c }, Case{ 3, false, halfPulse, 0xff7f7f7f } })
    {
        LumivexWing wing;
        wing.index = c.index;
        wing.lit = c.lit;
        wing.phase = c.phase;
        EXPECT_EQ (wing.getWingColour().getARGB(), c.argb) << c.index << " " << c.phase;
    }

    // A point inside each unmirrored wing, on a 1000 x 1000 grid, and its mirror image.
    for (const auto& [index, inside] : { std::pair{ 1, juce::Point<float> (500.0f, 380.0f) }, std::pair{ 3, juce::Point<float> (400.0f, 680.0f) } })
    {
        LumivexWing plain, mirrored;
        plain.index = index;
        mirrored.index = index - 1;
        add (plain, 200, 200);
        add (mirrored, 200, 200);
        // The grid point scaled by 0.2 to the 200-pixel wing and moved right by 3; index 1 gives
        // (103, 76), mirrored to (97, 76).
        const auto p = juce::Point<float> (inside.x * 0.2f + 0.015f * 200.0f, inside.y * 0.2f);
        EXPECT_TRUE (plain.getOutline().contains (p)) << index;
        EXPECT_TRUE (mirrored.getOutline().contains ({ 200.0f - p.x, p.y })) << index;
        EXPECT_TRUE (coloursMatch (render (plain).getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y)), plain.getWingColour()));
    }
}

TEST_F (AnimatedDisplayTest, FourWingsMakeTheCreature)
{
    juce::Component creature;
    LumivexWing wings[4];
    add (creature, 300, 200);

    for (int i = 0; i < 4; ++i)
    {
        wings[i].index = i;
        wings[i].lit = i == 1;
        wings[i].phase = i == 0 ? 2.0f : 0.0f;
        creature.addAndMakeVisible (wings[i]);
        // Wings 0 and 2 fill the left half, 1 and 3 the right; wing 1 is lit and wing 0 at phase
        // 2.
        wings[i].setBounds ((i == 0 || i == 2) ? 0 : 150, 0, 150, 200);
    }

    EXPECT_TRUE (writeSurfacePng (creature, "view-lumivex.png", juce::Colour (0xff1d1d1d)));
}
