/*
 * Checks the arpeggiator pattern definitions against the hand-written table below. The full list
 * from allArpPatterns must match each row's name, kind, flags and variant in row order. The
 * play-mode table from arpPatterns must hold exactly the rows that have a position, each at that
 * position, and none of the others. Further tests pin the first play-mode positions and show how
 * ArpPattern::make combines its flag list.
 */
#include "engine/ArpPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
// Marks a pattern that the full list defines but the play-mode table leaves out, so the second
// test checks that its name is absent from the table.
constexpr int notInTable = -1;

struct ExpectedPattern
{
    const char* name;
    int kind;
    int flags;
    int variant;
    int playModePosition;
};

// Rows follow the order of allArpPatterns because the first test compares by index, so a new
// pattern's row has to go at the matching place. The sixteen rows that have a position use 0 to
// 15, each once.
const ExpectedPattern expectedPatterns[] = {
    { "Normal", 0, 0, 0, 0 },
    { "Reversed", 0, 1, 0, notInTable },
    { "Up", 1, 0, 0, 1 },
    { "Down", 1, 1, 0, 2 },
    { "Up & Down", 1, 2, 0, 3 },
    { "Down & Up", 1, 3, 0, 4 },
    { "Walk Up", 3, 0, 0, 5 },
    { "Climb Up", 4, 0, 0, 6 },
    { "Converge", 2, 0, 0, 8 },
    { "Diverge", 2, 1, 0, 9 },
    { "Converge & Diverge", 2, 2, 0, 10 },
    { "Random", 15, 0, 0, 13 },
    { "Random Other", 16, 0, 0, 14 },
    { "Random Once", 17, 0, 0, 15 },
    { "Pinky", 5, 0, 0, 11 },
    { "Thumb", 6, 0, 0, 12 },
    { "Trance 3", 7, 0, 2, 7 },
    { "Trance 4", 7, 0, 3, notInTable },
    { "Trance 3 Up", 8, 0, 2, notInTable },
    { "Trance 4 Up", 8, 0, 3, notInTable },
    { "Tessaly", 9, 0, 0, notInTable },
    { "Brondel", 10, 0, 0, notInTable },
    { "Continue", 11, 0, 0, notInTable },
    { "Ovalle", 12, 0, 0, notInTable },
    { "Gratitude", 13, 0, 0, notInTable },
    { "Quintavo", 14, 0, 0, notInTable },
};

// Two patterns count as the same only when all four fields agree. A table entry that merely shares
// a name with another definition fails.
bool samePattern (const ArpPattern& a, const ArpPattern& b)
{
    return a.kind == b.kind && a.name == b.name && a.flags == b.flags && a.variant == b.variant;
}
} // namespace

TEST (ArpPatternTest, EveryPatternIsDefinedWithItsRuleBitsAndGroupSize)
{
    const auto& all = allArpPatterns();
    ASSERT_EQ (all.size(), std::size (expectedPatterns));

    for (size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE (expectedPatterns[i].name);
        EXPECT_EQ (all[i].name, expectedPatterns[i].name);
        EXPECT_EQ (all[i].kind, expectedPatterns[i].kind);
        EXPECT_EQ (all[i].flags, expectedPatterns[i].flags);
        EXPECT_EQ (all[i].variant, expectedPatterns[i].variant);
    }
}

TEST (ArpPatternTest, PlayModeTableHoldsSixteenPatternsInPositionOrder)
{
    const auto& all = allArpPatterns();
    const auto& table = arpPatterns();
    ASSERT_EQ (table.size(), 16u);

    // Collects the names found at the checked positions. If two rows pointed at one slot, or a
    // slot were never reached, this would end with fewer than sixteen names.
    std::set<std::string> reached;

    for (size_t i = 0; i < all.size(); ++i)
    {
        const int position = expectedPatterns[i].playModePosition;
        SCOPED_TRACE (all[i].name);

        if (position == notInTable)
        {
            // An excluded pattern must not appear anywhere in the play-mode table under its name.
            EXPECT_TRUE (std::none_of (table.begin(), table.end(), [&] (const ArpPattern& p)
                                       { return p.name == all[i].name; }));
            continue;
        }

        EXPECT_TRUE (samePattern (table[(size_t) position], all[i]));
        reached.insert (table[(size_t) position].name);
    }

    EXPECT_EQ (reached.size(), table.size());
}

TEST (ArpPatternTest, FirstPositionsPlayPressedOrderThenUpThenDown)
{
    const auto& table = arpPatterns();
    EXPECT_EQ (table[0].name, "Normal");
    EXPECT_EQ (table[1].name, "Up");
    // Up and Down share a kind and differ only by descendingFlag. The rows above give Up & Down
    // flags 2 and Down & Up flags 3, which the checks below tie to bounceFlag and to
    // descendingFlag | bounceFlag.
    EXPECT_EQ (table[1].flags & ArpPattern::descendingFlag, 0);
    EXPECT_EQ (table[2].name, "Down");
    EXPECT_EQ (table[2].kind, table[1].kind);
    EXPECT_NE (table[2].flags & ArpPattern::descendingFlag, 0);
    EXPECT_EQ (table[3].flags, ArpPattern::bounceFlag);
    EXPECT_EQ (table[4].flags, ArpPattern::descendingFlag | ArpPattern::bounceFlag);
}

TEST (ArpPatternTest, MakeOrsTheListedFlagValues)
{
    // The listed values are ORed, not summed: {1, 2} gives 3, the duplicate {2, 2} gives 2 rather
    // than 4, and an empty list gives 0.
    EXPECT_EQ (ArpPattern::make ("x", 1, {}, 0).flags, 0);
    EXPECT_EQ (ArpPattern::make ("x", 1, { 1, 2 }, 0).flags, 3);
    EXPECT_EQ (ArpPattern::make ("x", 1, { 2, 2 }, 0).flags, 2);

    const auto pattern = ArpPattern::make ("Trance 3", 7, {}, 2);
    EXPECT_EQ (pattern.kind, 7);
    EXPECT_EQ (pattern.variant, 2);
    EXPECT_EQ (pattern.name, "Trance 3");
}
