/*
 * Checks StrictUtf8::isValid against a table of labelled byte strings. The table covers the lowest
 * and highest forms of each sequence length and each refused form: overlong encodings, surrogates,
 * values past U+10FFFF, bad lead bytes, and lone or missing continuations. A second test runs the
 * juce::String overload, including text the framework keeps byte for byte.
 */
#include "core/text/StrictUtf8.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Utf8Case
{
    const char* what;
    std::string bytes;
    bool valid;
};
} // namespace

TEST (StrictUtf8, TakesWellFormedTextAndRefusesEveryOtherForm)
{
    using namespace std::string_literals;

    const Utf8Case cases[] = {
        { "empty", "", true },
        { "ASCII", "Lead vocal", true },
        { "a zero byte", "a\0b"s, true },
        { "two bytes, lowest and highest", "\xc2\x80\xdf\xbf", true },
        { "three bytes, lowest and highest", "\xe0\xa0\x80\xef\xbf\xbf", true },
        { "last before the surrogates, first after", "\xed\x9f\xbf\xee\x80\x80", true },
        { "four bytes, lowest and U+10FFFF", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", true },
        { "letters beyond ASCII", "Ch\xc5\x93ur \xc3\xa9t\xc3\xa9 \xe6\xad\x8c \xf0\x9f\x8e\xb5", true },

        { "overlong space C0 A0", "a\xc0\xa0", false },
        { "overlong C1", "\xc1\xbf", false },
        { "overlong three bytes", "\xe0\x9f\xbf", false },
        { "overlong four bytes", "\xf0\x8f\xbf\xbf", false },
        { "overlong zero", "\xc0\x80", false },
        { "high surrogate", "\xed\xa0\x80", false },
        { "low surrogate", "\xed\xbf\xbf", false },
        { "surrogate pair as CESU-8", "\xed\xa0\xbd\xed\xb8\x80", false },
        { "U+110000", "\xf4\x90\x80\x80", false },
        { "lead F5", "\xf5\x80\x80\x80", false },
        { "five-byte form", "\xf8\x88\x80\x80\x80", false },
        { "byte FF", "\xff", false },
        { "lone continuation", "a\x80", false },
        { "two bytes cut short", "\xc3", false },
        { "three bytes cut short", "\xe2\x82", false },
        { "four bytes cut short", "\xf0\x9f\x8e", false },
        { "second byte not a continuation", "\xc3(", false },
        { "third byte not a continuation", "\xe2\x82(", false },
        { "fourth byte not a continuation", "\xf0\x9f\x8e(", false },
    };

    // The size is passed explicitly, so embedded zero bytes are checked too.
    for (const auto& c : cases)
        EXPECT_EQ (StrictUtf8::isValid (c.bytes.data(), c.bytes.size()), c.valid) << c.what;

    // A null pointer with length zero counts as valid, like empty text.
    EXPECT_TRUE (StrictUtf8::isValid (nullptr, 0));
}

TEST (StrictUtf8, ReadsAStringsOwnBytes)
{
    EXPECT_TRUE (StrictUtf8::isValid (juce::String::fromUTF8 ("Ch\xc5\x93ur")));
    EXPECT_TRUE (StrictUtf8::isValid (juce::String()));

    // The framework keeps the bytes of such text as they came.
    const char overlong[] = "name\xc0\xa0";
    // Built from a begin and an end pointer, with sizeof minus 1 leaving out the terminator, so
    // the overlong bytes reach the String as they are.
    EXPECT_FALSE (StrictUtf8::isValid (juce::String (juce::CharPointer_UTF8 (overlong), juce::CharPointer_UTF8 (overlong + sizeof (overlong) - 1))));
}
