// Compiled into the engine's test program, so that the sanitizer build reads these blocks.

#include "core/plugin/StateBlock.h"
#include "presets/XmlNesting.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace std::string_literals;

/** A block as copyXmlToBinary writes it: magic number, text length, text, closing zero. */
juce::MemoryBlock blockOf (const std::string& text)
{
    // The header is the magic number and then the text length, both as raw 32-bit integers in the
    // machine's byte order, followed by the text and one zero byte; the length counts the text
    // without that zero.
    const juce::uint32 magic = 0x21324356;
    const auto length = static_cast<juce::uint32> (text.size());
    juce::MemoryBlock block;
    block.append (&magic, sizeof (magic));
    block.append (&length, sizeof (length));
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

// The whole block, header included, goes to readXml; a null result means the block was refused.
std::unique_ptr<juce::XmlElement> read (const std::string& text)
{
    const auto block = blockOf (text);
    return StateBlock::readXml (block.getData(), static_cast<int> (block.getSize()));
}

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

/** A state's text with the given bytes in its preset name. */
std::string stateNamed (const std::string& nameBytes)
{
    // The bytes are placed between the quotes unescaped, so what is passed in can end the
    // attribute early or break the encoding, as the refusal cases below rely on.
    return declaration + " <Parameters PresetName=\"" + nameBytes + "\" HasPresetBeenModified=\"0\"><PARAM id=\"DryWet\" value=\"50.0\"/></Parameters>";
}

struct TextCase
{
    const char* what;
    std::string text;
};
} // namespace

TEST (StateBlock, ReadsRealStatesWithTextBeyondAscii)
{
    const TextCase cases[] = {
        { "a plain name", stateNamed ("Lead") },
        { "letters beyond ASCII", stateNamed ("Ch\xc5\x93ur \xc3\xa9t\xc3\xa9 \xe6\xad\x8c \xf0\x9f\x8e\xb5") },
        { "a comment before the root", declaration + "<!-- c --><Parameters/>" },
    };

    for (const auto& c : cases)
        EXPECT_NE (read (c.text), nullptr) << c.what;

    // Beyond being accepted, the name must come back as the same text decoded from UTF-8.
    const auto xml = read (stateNamed ("Ch\xc5\x93ur"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("PresetName"), juce::String::fromUTF8 ("Ch\xc5\x93ur"));
}

// Whatever got through would be decoded, measured and cut as the preset name is.
TEST (StateBlock, RefusesTextThatIsNotStrictUtf8)
{
    const TextCase cases[] = {
        { "overlong space in the preset name", stateNamed ("A\xc0\xa0 B") },
        { "overlong quote closing the preset name early", stateNamed ("A\xc0\xa2 B=\"") },
        { "overlong three-byte form", stateNamed ("\xe0\x80\xbc") },
        { "overlong four-byte form", stateNamed ("\xf0\x80\x80\xbc") },
        { "a surrogate", stateNamed ("\xed\xa0\x80") },
        { "above U+10FFFF", stateNamed ("\xf4\x90\x80\x80") },
        { "a five-byte form", stateNamed ("\xf8\x88\x80\x80\x80") },
        { "a lone continuation byte", stateNamed ("\x80") },
        { "a sequence cut short by the quote", stateNamed ("\xe2\x82") },
        { "overlong in a value", declaration + "<Parameters><PARAM id=\"DryWet\" value=\"5\xc0\xb0\"/></Parameters>" },
        { "overlong in an id", declaration + "<Parameters><PARAM id=\"Dry\xc1\x97 et\" value=\"50\"/></Parameters>" },
        { "overlong in a tag name", declaration + "<Parameters><PAR\xc1\x81M/></Parameters>" },
    };

    for (const auto& c : cases)
    {
        const auto xml = read (c.text);
        EXPECT_EQ (xml, nullptr) << c.what;

        // Only reached when a case was wrongly accepted; the failure then also reports whether the
        // preset name, after its first character, stayed within 10 characters.
        if (xml != nullptr)
        {
            EXPECT_LE (xml->getStringAttribute ("PresetName").substring (1).length(), 10) << c.what;
        }
    }
}

TEST (StateBlock, RefusesProcessingInstructionsAndDeclarations)
{
    // Each case holds a processing instruction, a document type or a declaration left open,
    // before, inside or after the root; every one must give null.
    const TextCase cases[] = {
        { "the smallest case that hung the parser", "<a><?x?>y</a>" },
        { "the root holding an instruction, then text", "<Parameters><?x?>y</Parameters>" },
        { "an instruction alone inside an element", "<Parameters><?x?></Parameters>" },
        { "an instruction after the declaration", declaration + "<?x?><Parameters/>" },
        { "an instruction after the root", "<Parameters/><?x?>" },
        { "a document type", "<!DOCTYPE Parameters><Parameters/>" },
        { "an unterminated declaration", "<?xml version=\"1.0\" <Parameters/>" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (read (c.text), nullptr) << c.what;
}

TEST (StateBlock, RefusesTextTooLongOrFullOfReferences)
{
    // A real name beyond ASCII is written one reference a character.
    const auto name = [] (int references)
    {
        std::string text;

        for (int i = 0; i < references; ++i)
            text += "&#1128;";

        return text;
    };

    // 255 references must still be read, while one more than XmlNesting::maxReferences must be
    // refused.
    EXPECT_NE (read (stateNamed (name (255))), nullptr) << "a long name beyond ASCII";
    EXPECT_EQ (read (stateNamed (name (XmlNesting::maxReferences + 1))), nullptr) << "more references than the limit";

    // The padding alone is maxTextBytes long, so with anything before it the text is over the
    // limit; half of it after the same short state must still be read.
    const auto padding = std::string (StateBlock::maxTextBytes, ' ');
    EXPECT_EQ (read (declaration + "<Parameters/>" + padding), nullptr) << "longer than the limit";
    EXPECT_NE (read (declaration + "<Parameters/>" + padding.substr (0, padding.size() / 2)), nullptr) << "half as long";
}
