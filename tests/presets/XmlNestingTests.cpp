#include "presets/XmlNesting.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr int limit = 8;
/** Far deeper than the limit, and shallow enough for the XML parser to read safely here. */
constexpr int hiddenLevels = 40;

juce::String repeated (const juce::String& text, int times)
{
    return juce::String::repeatedString (text, times);
}

/** Elements nested `levels` deep: "<a><a>...</a></a>". */
juce::String nested (int levels)
{
    return repeated ("<a>", levels) + repeated ("</a>", levels);
}

/** How deep the parser's tree goes. */
int depthOf (const juce::XmlElement& element)
{
    int deepest = 0;

    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, depthOf (*child));

    return deepest + 1;
}

/** A document that the parser reads `hiddenLevels` deep, written so that a count of '<'
    and "</" that misses one of the parser's rules sees it as shallow. */
struct Disguise
{
    const char* what;
    juce::String text;
};

std::vector<Disguise> disguises()
{
    const auto closes = repeated ("</a>", limit);
    const auto opens = repeated ("<a>", limit);
    const auto rounds = hiddenLevels / limit;

    return {
        // Closing tags inside something the parser steps over as a whole.
        { "closes in processing instructions", "<r>" + repeated (opens + "<?pi " + closes + " ?>", rounds) + "</r>" },
        { "closes in comments", "<r>" + repeated (opens + "<!-- " + closes + " -->", rounds) + "</r>" },
        { "closes in character data", "<r>" + repeated (opens + "<![CDATA[" + closes + "]]>", rounds) + "</r>" },
        { "closes in attribute values", "<r>" + repeated ("<a v=\"" + closes + "\">", hiddenLevels) + "</r>" },
        // Closing tags the parser reads as an entity's name and then drops.
        { "closes in an entity name", "<r>" + repeated (opens + "&" + closes + ";", rounds) + "</r>" },
        // A quote where no attribute value can start: the parser ends the tag there and
        // reads on, so the elements after it nest.
        { "a stray quote in a tag", "<r><b \"x>" + repeated ("<a>", hiddenLevels) + "\"" },
        { "a stray quote in a tag, closed later", "<r><b 'x>" + repeated ("<a>", hiddenLevels) + "'></b>" + repeated ("</a>", hiddenLevels) + "</r>" },
        // Entities a document type may define as elements.
        { "a document type with an entity", "<!DOCTYPE r [<!ENTITY e \"" + nested (hiddenLevels) + "\">]><r>&e;</r>" },
    };
}
} // namespace

TEST (XmlNesting, RealDocumentsGetTheirTrueDepth)
{
    juce::XmlElement state ("Parameters");
    state.setAttribute ("PresetName", "A \"quoted\" <name> & more\nlines");
    state.setAttribute ("HasPresetBeenModified", true);

    for (const auto* id : { "DryWet", "Key", "OutputGain" })
    {
        auto* child = state.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", 0.25);
    }

    const juce::String preset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<!-- written by hand -->\r\n"
                                "<plist version=\"1.0\">\r\n  <dict>\r\n    <key>Categories</key>\r\n    <array>\r\n"
                                "      <string>tune &amp; double</string>\r\n      <string><![CDATA[<raw>]]></string>\r\n    </array>\r\n"
                                "    <key>DryWet</key>\r\n    <real>50</real>\r\n    <key>On</key>\r\n    <true/>\r\n  </dict>\r\n</plist>\r\n";

    const struct
    {
        const char* what;
        juce::String text;
        int depth;
    } cases[] = {
        { "a state as the processor writes it", state.toString (juce::XmlElement::TextFormat().singleLine()), 2 },
        { "a state in the default layout", state.toString(), 2 },
        { "a preset with comments, references and character data", preset, 4 },
        { "one empty element", "<Parameters/>", 1 },
        { "nested elements", nested (limit), limit },
        { "empty elements count as a level", "<a><b><c/></b></a>", 3 },
        { "character references", "<a v=\"&#60;&#x3C;&LT;\">&#123456;&#xFFFF;&#xD7FF;&#xE000;&#x10FFFF;</a>", 1 },
        { "text after the root is never read", "<a/>" + repeated ("<a>", 100), 1 },
        { "single-quoted values holding the other quote and '>'", "<a v='\"/>' w=\">\"><b/></a>", 2 },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (XmlNesting::mayNestDeeperThan (c.text, c.depth)) << c.what;
        EXPECT_TRUE (XmlNesting::mayNestDeeperThan (c.text, c.depth - 1)) << c.what;

        const auto parsed = juce::parseXML (c.text);
        ASSERT_NE (parsed, nullptr) << c.what;
        EXPECT_EQ (depthOf (*parsed), c.depth) << c.what;
    }

    EXPECT_FALSE (XmlNesting::mayNestDeeperThan ({}, 1)) << "an empty text holds no element";
}

TEST (XmlNesting, DeepDocumentsAreRefusedHoweverTheyAreDisguised)
{
    for (const auto& d : disguises())
    {
        EXPECT_TRUE (XmlNesting::mayNestDeeperThan (d.text, limit)) << d.what;

        // The parser does read these deeper than the limit; where it reads them whole,
        // its tree shows it.
        if (const auto parsed = juce::parseXML (d.text))
        {
            EXPECT_GT (depthOf (*parsed), limit) << d.what;
        }
    }

    for (const auto levels : { limit + 1, 1000, 200000 })
    {
        EXPECT_TRUE (XmlNesting::mayNestDeeperThan (nested (levels), limit)) << levels;
        EXPECT_TRUE (XmlNesting::mayNestDeeperThan (repeated ("<a>", levels), limit)) << levels << ", never closed";
        EXPECT_TRUE (XmlNesting::mayNestDeeperThan ("<r>" + repeated ("<a/><a>", levels), limit)) << levels << ", empty siblings between";
    }
}

TEST (XmlNesting, TextTheParserOnlyHalfReadsIsRefused)
{
    const char* const texts[] = {
        "<a><!-- never closed </a>",
        "<a><![CDATA[ never closed </a>",
        "<a><?pi never closed </a>",
        // The parser loops for ever on an instruction followed by text.
        "<a><?x?>y</a>",
        "<a>y<?x?>z</a>",
        "<a><b/><?x?> y</a>",
        "<a><?x?></a>",
        "<?xml version=\"1.0\"",
        "<a>",
        "<a v=\"never closed></a>",
        "<a v=unquoted></a>",
        "<a v></a>",
        "< a></a>",
        "<a/ ></a>",
        "<a><!ELEMENT a></a>",
        "<a>&bogus;</a>",
        "<a v=\"&e;\"></a>",
        "<a>&#;</a>",
        "<a>&#x;</a>",
        "<a>&#1234567890123;</a>",
        "<a>&#12a;</a>",
        // References to no character, which would make text that is not strict UTF-8.
        "<a>&#0;</a>",
        "<a>&#xD800;</a>",
        "<a v=\"&#57343;\"></a>",
        "<a>&#x110000;</a>",
        "<a>&#1114112;</a>",
        "<a v=\"&amp\"></a>",
        "text before the root <a/>",
        "\f<a/>",
    };

    for (const auto* text : texts)
        EXPECT_TRUE (XmlNesting::mayNestDeeperThan (text, limit)) << text;
}

TEST (XmlNesting, MarkupNeverWrittenIsFound)
{
    const struct
    {
        const char* text;
        bool holds;
    } cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a v=\"?&gt;\"><b/></a>", false },
        { "  \r\n<?xml version=\"1.0\"?><a/>", false },
        { "<a><!-- c --><![CDATA[x]]></a>", false },
        { "<a/>", false },
        { "<?xml version=\"1.0\"?><?x?><a/>", true },
        { "<?xml version=\"1.0\"?><a><?x?>y</a>", true },
        { "<a><?x?>y</a>", true },
        { "<a/><?x?>", true },
        { "<?xml version=\"1.0\"", true },
        { "<!DOCTYPE a><a/>", true },
        { "<a><!doctype a></a>", true },
        { "<a><!Entity e \"x\"></a>", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlNesting::holdsUnwrittenMarkup (c.text, std::strlen (c.text)), c.holds) << c.text;
}

TEST (XmlNesting, ReferencesBeyondTheLimitAreRefused)
{
    const auto repeated = [] (int count, const char* utf8)
    { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), count); };
    constexpr auto most = XmlNesting::maxReferences;

    // The parser copies a value whole for each reference in it. Characters of a value
    // that are written back as references count too, so that what is read can be written
    // and read again; text between elements is never written back.
    const struct
    {
        const char* what;
        bool countsInText;
    } cases[] = {
        { "&#1128;", true },
        { "&amp;", true },
        { "&#x41;", true },
        { "\xd1\xa8", false },
        { ">", false },
        { "^", false },
        { "\n", false },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (XmlNesting::mayNestDeeperThan ("<a v=\"" + repeated (most, c.what) + "\"/>", limit)) << c.what;
        EXPECT_TRUE (XmlNesting::mayNestDeeperThan ("<a v=\"" + repeated (most + 1, c.what) + "\"/>", limit)) << c.what;

        const auto split = "<a>" + repeated (most / 2, c.what) + "<b v=\"" + repeated (most / 2 + 1, c.what) + "\"/></a>";
        EXPECT_EQ (XmlNesting::mayNestDeeperThan (split, limit), c.countsInText) << c.what;
    }
}
