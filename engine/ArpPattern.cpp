/*
 * Builds two read-only tables of arpeggiator patterns on first use. makeAllPatterns lists every
 * named pattern with its rule, modifier bits and group variant. makePlayModeTable then copies
 * sixteen of them, looked up by name, into the order of the play-mode positions. An unknown name
 * there throws std::logic_error from the first call of arpPatterns.
 */
#include "engine/ArpPattern.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace
{
// The sequence rules the patterns use; the arpeggiator gives each its meaning.
enum ArpPatternKind : int
{
    pressedOrder = 0,
    sortedByPitch = 1,
    outsideIn = 2,
    walk = 3,
    climb = 4,
    pinky = 5,
    thumb = 6,
    trance = 7,
    tranceUp = 8,
    tessaly = 9,
    brondel = 10,
    continueOn = 11,
    ovalle = 12,
    gratitude = 13,
    quintavo = 14,
    random = 15,
    randomOther = 16,
    randomOnce = 17
};

constexpr int descending = ArpPattern::descendingFlag;
constexpr int bounce = ArpPattern::bounceFlag;

// Variant values, not note counts: "Trance 3" carries 2 and "Trance 4" carries 3.
constexpr int groupsOfThree = 2;
constexpr int groupsOfFour = 3;

std::vector<ArpPattern> makeAllPatterns()
{
    // This order is only the full list's; play-mode positions come from the name list in
    // makePlayModeTable.
    return {
        ArpPattern::make ("Normal", pressedOrder, {}, 0),
        ArpPattern::make ("Reversed", pressedOrder, { descending }, 0),
        ArpPattern::make ("Up", sortedByPitch, {}, 0),
        ArpPattern::make ("Down", sortedByPitch, { descending }, 0),
        ArpPattern::make ("Up & Down", sortedByPitch, { bounce }, 0),
        ArpPattern::make ("Down & Up", sortedByPitch, { descending, bounce }, 0),
        ArpPattern::make ("Walk Up", walk, {}, 0),
        ArpPattern::make ("Climb Up", climb, {}, 0),
        ArpPattern::make ("Converge", outsideIn, {}, 0),
        ArpPattern::make ("Diverge", outsideIn, { descending }, 0),
        ArpPattern::make ("Converge & Diverge", outsideIn, { bounce }, 0),
        ArpPattern::make ("Random", random, {}, 0),
        ArpPattern::make ("Random Other", randomOther, {}, 0),
        ArpPattern::make ("Random Once", randomOnce, {}, 0),
        ArpPattern::make ("Pinky", pinky, {}, 0),
        ArpPattern::make ("Thumb", thumb, {}, 0),
        ArpPattern::make ("Trance 3", trance, {}, groupsOfThree),
        ArpPattern::make ("Trance 4", trance, {}, groupsOfFour),
        ArpPattern::make ("Trance 3 Up", tranceUp, {}, groupsOfThree),
        ArpPattern::make ("Trance 4 Up", tranceUp, {}, groupsOfFour),
        ArpPattern::make ("Tessaly", tessaly, {}, 0),
        ArpPattern::make ("Brondel", brondel, {}, 0),
        ArpPattern::make ("Continue", continueOn, {}, 0),
        ArpPattern::make ("Ovalle", ovalle, {}, 0),
        ArpPattern::make ("Gratitude", gratitude, {}, 0),
        ArpPattern::make ("Quintavo", quintavo, {}, 0),
    };
}

// Exact, case-sensitive match on the first pattern with the name; returns a reference into
// patterns, which the caller copies.
const ArpPattern& findPattern (const std::vector<ArpPattern>& patterns, const std::string& name)
{
    const auto found = std::find_if (patterns.begin(), patterns.end(), [&name] (const ArpPattern& p)
                                     { return p.name == name; });

    if (found == patterns.end())
        throw std::logic_error ("unknown arpeggiator pattern " + name);

    return *found;
}

std::vector<ArpPattern> makePlayModeTable()
{
    // The ArpPlayMode positions, in order; the user sees these names.
    static const char* const playModeOrder[] = {
        "Normal",
        "Up",
        "Down",
        "Up & Down",
        "Down & Up",
        "Walk Up",
        "Climb Up",
        "Trance 3",
        "Converge",
        "Diverge",
        "Converge & Diverge",
        "Pinky",
        "Thumb",
        "Random",
        "Random Other",
        "Random Once",
    };

    // Function-local statics, so this lookup table is built first even when arpPatterns is the
    // first call made.
    const auto& all = allArpPatterns();
    std::vector<ArpPattern> table;

    // Example: position 7 looks up "Trance 3", which sits at index 16 of the full list.
    for (const auto* name : playModeOrder)
        table.push_back (findPattern (all, name));

    return table;
}
} // namespace

ArpPattern ArpPattern::make (std::string name, int kind, std::initializer_list<int> flagValues, int variant)
{
    ArpPattern pattern;
    pattern.kind = kind;
    pattern.name = std::move (name);
    pattern.variant = variant;

    // Bits are ORed, so { descending, bounce } gives 1 | 2 = 3, and a repeated value changes
    // nothing.
    for (const auto value : flagValues)
        pattern.flags |= value;

    return pattern;
}

const std::vector<ArpPattern>& allArpPatterns()
{
    // Built once on first call with the language's thread-safe static initialisation, then only
    // read.
    static const std::vector<ArpPattern> patterns = makeAllPatterns();
    return patterns;
}

const std::vector<ArpPattern>& arpPatterns()
{
    // If makePlayModeTable throws, this static stays unbuilt and the next call tries again.
    static const std::vector<ArpPattern> table = makePlayModeTable();
    return table;
}
