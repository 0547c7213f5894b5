#pragma once

#include <initializer_list>
#include <string>
#include <vector>

/** One arpeggiator pattern: the sequence rule it uses, its display name, its modifier
    bits and the group size of the rules that play notes in groups. Patterns are data;
    the arpeggiator reads them to build its step sequence. */
struct ArpPattern
{
    /** Modifier bit: the generated sequence is reversed. */
    static constexpr int descendingFlag = 1;
    /** Modifier bit: the sequence is followed by its reverse without the end steps. */
    static constexpr int bounceFlag = 2;

    /** The sequence rule, 0..17. */
    int kind = 0;
    /** The display name; also the text of the pattern's ArpPlayMode position. */
    std::string name;
    /** Bits of descendingFlag and bounceFlag. */
    int flags = 0;
    /** Group size parameter of the grouping rules; 0 for every other rule. */
    int variant = 0;

    /** A pattern whose flags are the OR of flagValues (none gives 0). */
    static ArpPattern make (std::string name, int kind, std::initializer_list<int> flagValues, int variant);
};

/** Every pattern the arpeggiator knows, twenty-six, including the ten that no setting
    reaches. Built once and never changed. [any thread] */
const std::vector<ArpPattern>& allArpPatterns();

/** The sixteen patterns that the ArpPlayMode positions select, in position order; every
    arpeggiator keeps a copy. Built once and never changed. [any thread] */
const std::vector<ArpPattern>& arpPatterns();
