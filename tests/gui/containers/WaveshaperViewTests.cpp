/*
 * Tests two waveshaper views through the paths they build. TableWaveshaperWindow reads rows of a
 * flat float table. Its row count comes from an int owned by the fixture, signalled by an atomic
 * flag and taken up by update; painting draws a stack of curves in 3D or the current curve in 2D.
 * WaveshaperWindow draws one transfer curve per shape family over a grid marking ±1. Both map
 * presses and drags onto two host parameters, and paths are checked by splitting them into point
 * lists.
 */
#include "PeripheryTestSupport.h"

#include "ui/framework/views/WaveshaperViews.h"

#include <cmath>

namespace
{
/** The points of a path in order, one list per sub-path. */
std::vector<std::vector<juce::Point<float>>> subPathsOf (const juce::Path& path)
{
    // One list per sub-path: a startNewSubPath opens a list, and its point and each following
    // lineTo point are appended in order. Curve and close elements add no points.
    std::vector<std::vector<juce::Point<float>>> lists;
    juce::Path::Iterator it (path);

    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            lists.emplace_back();

        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            lists.back().emplace_back (it.x1, it.y1);
    }

    return lists;
}
} // namespace

class TableWaveshaperTest : public PeripheryTest
{
protected:
    void SetUp() override
    {
        // Row r is a line of slope (r + 1) / 3 with a small bend, so rows differ everywhere.
        table.resize (static_cast<size_t> (rows * length));

        // Row-major layout: row r fills indices r × length to r × length + length − 1, and x runs
        // from −1 at k = 0 up to 1 − 2/length. For example, row 2 at k = 0 is tanh(−4.5) × 0.8 ≈
        // −0.80.
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < length; ++k)
            {
                const auto x = 2.0f * static_cast<float> (k) / length - 1.0f;
                table[static_cast<size_t> (r * length + k)] = std::tanh ((static_cast<float> (r) + 1.0f) * 1.5f * x) * (1.0f - 0.1f * static_cast<float> (r));
            }

        // The view keeps raw pointers to the table, the count and the flag. These fixture members
        // are declared before the view, so the view is destroyed first.
        view.table = table.data();
        view.tableCountSource = &tables;
        view.tablesChanged = &changed;
        view.state = &tree();
        editor.addAndMakeVisible (view);
        view.setBounds (0, 0, 300, 200);
    }

    void useTables (int count)
    {
        tables = count;
        changed = true;
        // The count is written and the flag raised before update, which reads both.
        view.update();
    }

    static constexpr int rows = 3;
    static constexpr int length = 400;
    std::vector<float> table;
    int tables = rows;
    std::atomic<bool> changed{ false };
    TableWaveshaperWindow view;
};

// One table: one curve, at depth 0.5, whatever the position.
TEST_F (TableWaveshaperTest, OneTableDrawsOneCurveAtHalfDepthIn3D)
{
    useTables (1);
    view.threeD = true;
    render (view);

    const auto curves = subPathsOf (view.stackPath);
    ASSERT_EQ (curves.size(), 1u);
    EXPECT_FLOAT_EQ (view.depthAt (0.8f), 0.5f);
    // With depth 0.5 the baseline is 1.5/3 of the height, and each unit of table value lifts it
    // 0.38 of the height. table[0] = tanh(−1.5) ≈ −0.905, so y ≈ (0.5 + 0.344) × 200 ≈ 168.8.
    EXPECT_NEAR (curves[0][0].y, ((0.5f + 1.0f) / 3.0f - table[0] * 0.38f) * 200.0f, 1.0e-3f);
    EXPECT_EQ (curves[0].size(), static_cast<size_t> (length));
    // One point per table entry at x = k / length × width, so the last point is at 399/400 × 300 =
    // 299.25, short of the right edge.
    EXPECT_NEAR (curves[0].back().x, 399.0f / 400.0f * 300.0f, 1.0e-3f);
}

// Positions between tables mix the neighbouring rows.
TEST_F (TableWaveshaperTest, PositionsBetweenTablesMixNeighbouringRows)
{
    useTables (3);

    for (const auto k : { 0, 100, 250, 399 })
    {
        // With three tables, position 0.5 lands exactly on row 1, and position 0.25 halfway
        // between rows 0 and 1, giving their average.
        EXPECT_FLOAT_EQ (view.valueAt (0.5f, k), table[static_cast<size_t> (length + k)]);
        EXPECT_NEAR (view.valueAt (0.25f, k), 0.5f * (table[static_cast<size_t> (k)] + table[static_cast<size_t> (length + k)]), 1.0e-6f);
    }

    view.threeD = true;
    view.position = 0.5f;
    EXPECT_TRUE (writePng (renderOnBackground (view), "TableWaveshaperWindow3D.png"));
    view.threeD = false;
    // The current path is cleared so the 2D render must build it again.
    view.currentPath.clear();
    EXPECT_TRUE (writePng (renderOnBackground (view), "TableWaveshaperWindow2D.png"));
}

// Counts of zero from the owner or set directly still end: one curve.
TEST_F (TableWaveshaperTest, ZeroCountsEndWithOneCurve)
{
    // A count of 0 from the owner becomes one table and one curve.
    useTables (0);
    EXPECT_EQ (view.tableCount, 1);
    EXPECT_EQ (view.curveCount, 1);

    view.threeD = true;
    // A curve count of 0 set directly, with the stack cleared, still draws one sub-path.
    view.curveCount = 0;
    view.stackPath.clear();
    render (view);
    EXPECT_EQ (subPathsOf (view.stackPath).size(), 1u);

    // Without a table both paths stay empty after a render.
    view.table = nullptr;
    view.stackPath.clear();
    view.currentPath.clear();
    render (view);
    EXPECT_TRUE (view.stackPath.isEmpty());
    EXPECT_TRUE (view.currentPath.isEmpty());
}

// The corners map to the parameters' drag ranges; a right press edits nothing and opens no
// undo step.
TEST_F (TableWaveshaperTest, DragsMapTheEdgesAndARightPressDoesNothing)
{
    view.verticalParameter = &hostParameter ("ShaperDrive");
    view.horizontalParameter = &hostParameter ("ShaperBias");

    // The top-left corner gives drive 100 and bias −100, and the bottom-right gives drive 0 and
    // bias 100, so up raises drive and right raises bias.
    view.mouseDown (mouseAt (view, { 0.0f, 0.0f }));
    EXPECT_NEAR (valueOf ("ShaperDrive"), 100.0f, 1.0e-3f);
    EXPECT_NEAR (valueOf ("ShaperBias"), -100.0f, 1.0e-3f);
    view.mouseDrag (mouseAt (view, { 300.0f, 200.0f }));
    EXPECT_NEAR (valueOf ("ShaperDrive"), 0.0f, 1.0e-3f);
    EXPECT_NEAR (valueOf ("ShaperBias"), 100.0f, 1.0e-3f);

    juce::ValueTree marker ("Marker");
    // The marker opens a transaction holding one action; a right press and drag must leave it at
    // one and write nothing.
    marker.setProperty ("step", 1, &processor->undoManager);
    ASSERT_EQ (processor->undoManager.getNumActionsInCurrentTransaction(), 1);
    WriteCounter writes (hostParameter ("ShaperDrive"));
    view.mouseDown (mouseAt (view, { 150.0f, 100.0f }, juce::ModifierKeys::rightButtonModifier));
    view.mouseDrag (mouseAt (view, { 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (processor->undoManager.getNumActionsInCurrentTransaction(), 1);
    EXPECT_EQ (writes.writes, 0);
}

//==============================================================================
class WaveshaperWindowTest : public PeripheryTest
{
protected:
    void SetUp() override
    {
        editor.addAndMakeVisible (view);
        view.setBounds (0, 0, 320, 200);
    }

    WaveshaperWindow view;
};

// At the default zoom the grid's lines at ±1 lie w / 3.2 from the centre, where the clipped
// curve turns flat.
TEST_F (WaveshaperWindowTest, TheGridMarksPlusMinusOneAtTheZoom)
{
    render (view);
    // At 320 by 200, ±1 lies at x 60 and 260 and at upper y 100 − 62.5 = 37.5.
    EXPECT_FLOAT_EQ (view.leftX, 160.0f - 320.0f / 3.2f);
    EXPECT_FLOAT_EQ (view.rightX, 160.0f + 320.0f / 3.2f);
    EXPECT_FLOAT_EQ (view.upperY, 100.0f - 200.0f / 3.2f);

    const auto curves = subPathsOf (view.curvePath);
    ASSERT_EQ (curves.size(), 1u);

    // Points left of −1 must sit on lowerY and points right of +1 on upperY, which shows the curve
    // clips flat past the grid lines.
    for (const auto& p : curves[0])
    {
        if (p.x <= view.leftX)
            EXPECT_FLOAT_EQ (p.y, view.lowerY);
        else if (p.x >= view.rightX)
            EXPECT_FLOAT_EQ (p.y, view.upperY);
    }
}

// Every family at every amount gives a path of finite points, 203 of them.
TEST_F (WaveshaperWindowTest, EveryFamilyGivesAFinitePath)
{
    // Every family is checked at amounts 0, 0.5 and 1 with full ripple, and each must give one
    // sub-path of 203 finite points.
    for (int type = 0; type < WaveshaperWindow::familyCount; ++type)
        for (const auto amount : { 0.0f, 0.5f, 1.0f })
        {
            view.shapeType = type;
            view.amount = amount;
            view.rippleAmount = 1.0f;
            const auto points = subPathsOf (view.buildCurve());
            ASSERT_EQ (points.size(), 1u);
            EXPECT_EQ (points[0].size(), 203u);

            for (const auto& p : points[0])
                EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y)) << type << " " << amount;
        }
}

// Drags move the vertical parameter 100 per half grid square and the horizontal one by
// the distance over a grid square; right presses do nothing.
TEST_F (WaveshaperWindowTest, DragsMoveBothParametersByTheDistance)
{
    view.verticalParameter = &hostParameter ("ShaperDrive");
    view.horizontalParameter = &hostParameter ("ShaperBias");
    view.state = &tree();

    // The right press and drag leave drive at 0.
    view.mouseDown (mouseAt (view, { 160.0f, 100.0f }, juce::ModifierKeys::rightButtonModifier));
    view.mouseDrag (mouseAt (view, { 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FLOAT_EQ (valueOf ("ShaperDrive"), 0.0f);

    view.mouseDown (mouseAt (view, { 160.0f, 100.0f }));
    // The drag moves 40 pixels right and 15.625 up, a quarter of the 62.5-pixel grid square. That
    // raises drive by 25 and sets bias to 40/200 = 0.2.
    view.mouseDrag (mouseAt (view, { 160.0f + 40.0f, 100.0f - 200.0f / 3.2f * 0.25f }));
    EXPECT_NEAR (valueOf ("ShaperDrive"), 25.0f, 1.0e-3f);
    EXPECT_NEAR (valueOf ("ShaperBias"), 40.0f / 200.0f, 1.0e-4f);
}

// A sheet of the twelve families for the eye.
TEST_F (WaveshaperWindowTest, TheFamiliesDrawInsideTheirViews)
{
    constexpr int cell = 120;
    juce::Component sheet;
    editor.addAndMakeVisible (sheet);
    // Six columns by two rows of 120-pixel cells, each view inset 4 pixels; type % 6 picks the
    // column and type / 6 the row.
    sheet.setBounds (0, 0, 6 * cell, 2 * cell);
    std::vector<std::unique_ptr<WaveshaperWindow>> views;

    for (int type = 0; type < WaveshaperWindow::familyCount; ++type)
    {
        auto v = std::make_unique<WaveshaperWindow>();
        v->shapeType = type;
        v->amount = 0.5f;
        // Only the last family is drawn dimmed, so the sheet shows both looks side by side.
        v->dimmed = type == WaveshaperWindow::familyCount - 1;
        v->verticalParameter = &hostParameter ("ShaperDrive");
        v->level = 0.5f;
        sheet.addAndMakeVisible (*v);
        v->setBounds ((type % 6) * cell + 4, (type / 6) * cell + 4, cell - 8, cell - 8);
        views.push_back (std::move (v));
    }

    EXPECT_TRUE (writePng (renderOnBackground (sheet), "WaveshaperWindowFamilies.png"));
}
