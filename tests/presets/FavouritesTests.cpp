#include "presets/Favourites.h"

#include <gtest/gtest.h>

#include <cstring>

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

TEST (Favourites, TextThatIsNotStrictUtf8NamesNothing)
{
    const char* const texts[] = {
        "USER/A\xc0\xa0 B\n",
        "USER/\xe0\x80\xaf\n",
        "USER/\xed\xa0\x80\n",
        "USER/\xf4\x90\x80\x80\n",
    };

    for (const auto* text : texts)
    {
        // Held as read, as the settings file's reader keeps a value's bytes.
        const juce::String held (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + std::strlen (text)));
        EXPECT_TRUE (Favourites::parse (held).empty()) << text;
    }
}
