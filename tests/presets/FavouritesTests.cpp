#include "presets/Favourites.h"

#include <gtest/gtest.h>

namespace
{
using Entries = std::vector<std::pair<juce::String, juce::String>>;

struct ParseCase
{
    const char* text;
    Entries expected;
};
} // namespace

TEST (Favourites, ParsesOneCollectionAndNameALine)
{
    const ParseCase cases[] = {
        { "ALL/DEFAULT\nUSER/MY TAKE\n", { { "ALL", "DEFAULT" }, { "USER", "MY TAKE" } } },
        { "FACTORY/OCTAVE UP\r\nUSER/B\r\n", { { "FACTORY", "OCTAVE UP" }, { "USER", "B" } } },
        // A quote mark belongs to the name and does not swallow the lines after it.
        { "USER/12\" VINYL\nUSER/NEXT\n", { { "USER", "12\" VINYL" }, { "USER", "NEXT" } } },
        { "USER/\"OPEN", { { "USER", "\"OPEN" } } },
        // Lines without exactly one separator name nothing.
        { "A/B/C\nNOSEPARATOR\n\nUSER/KEPT", { { "USER", "KEPT" } } },
        { "", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Favourites::parse (juce::String::fromUTF8 (c.text)), c.expected) << c.text;
}

TEST (Favourites, MakeLineParsesBack)
{
    const auto text = Favourites::makeLine ("FACTORY", "OCTAVE UP") + Favourites::makeLine ("USER", "A \"B\"");
    EXPECT_EQ (Favourites::parse (text), (Entries{ { "FACTORY", "OCTAVE UP" }, { "USER", "A \"B\"" } }));
}
