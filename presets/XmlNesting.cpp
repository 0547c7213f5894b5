#include "presets/XmlNesting.h"

#include <cstring>
#include <string_view>

namespace
{
constexpr int maxDecimalReferenceDigits = 12;
constexpr int maxHexReferenceDigits = 8;

bool isSpace (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** The ASCII characters the parser takes into tag and attribute names. Others it may
    take too are not accepted here, so a name that holds one is refused. */
bool isNameCharacter (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
}

/** The characters juce::XmlElement writes as references in an attribute value. */
bool isWrittenAsReference (juce::juce_wchar c) noexcept
{
    return c < 0x20 || c >= 0x7f || c == '"' || c == '&' || c == '<' || c == '>' || c == '^' || c == '`';
}

/** Walks the text one decoded character at a time, with the parser's own decoding, so
    that it sees the markup characters the parser sees. Each read returns false where the
    text leaves the rules it knows. */
class Scanner
{
public:
    Scanner (const juce::String& text, int maxDepth)
        : at (text.getCharPointer())
        , limit (maxDepth)
    {
    }

    bool staysWithinLimit()
    {
        if (! skipProlog())
            return false;

        if (at.isEmpty())
            return true; // no element: the parser reads nothing

        return *at == '<' && readElements();
    }

private:
    juce::String::CharPointerType at;
    const int limit;
    int references = 0;

    bool startsWith (const char* text) const noexcept
    {
        return at.compareUpTo (juce::CharPointer_ASCII (text), static_cast<int> (std::strlen (text))) == 0;
    }

    /** Steps past the next occurrence of the terminator; false when there is none. */
    bool skipPast (const char* terminator) noexcept
    {
        const auto index = at.indexOf (juce::CharPointer_ASCII (terminator));

        if (index < 0)
            return false;

        at += index + static_cast<int> (std::strlen (terminator));
        return true;
    }

    void skipSpaces() noexcept
    {
        while (isSpace (*at))
            ++at;
    }

    /** Comments, processing instructions (the XML declaration among them) and spaces
        before the root element. */
    bool skipProlog()
    {
        for (;;)
        {
            skipSpaces();

            if (startsWith ("<!--"))
            {
                at += 4;

                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                at += 2;

                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool readName() noexcept
    {
        if (! isNameCharacter (*at))
            return false;

        while (isNameCharacter (*at))
            ++at;

        return true;
    }

    /** Counts a reference read, or one that writing the value back will make; false past
        the limit. */
    bool countReference() noexcept
    {
        return ++references <= XmlNesting::maxReferences;
    }

    /** A reference after '&': one of the five named entities (in any case, as the parser
        compares them) or a character reference to a Unicode scalar value other than zero,
        each closed by ';'. The parser reads anything else by other rules, some of which
        step over quotes and tags. */
    bool readReference()
    {
        if (! countReference())
            return false;

        ++at;

        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = static_cast<int> (std::strlen (name));

            if (at.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
            {
                at += length;
                return true;
            }
        }

        if (*at != '#')
            return false;

        ++at;
        const bool hex = *at == 'x' || *at == 'X';

        if (hex)
            ++at;

        int digits = 0;
        juce::int64 codePoint = 0;

        for (; *at != ';'; ++at, ++digits)
        {
            const auto c = *at;
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (c) : (c >= '0' && c <= '9' ? static_cast<int> (c - '0') : -1);

            if (digit < 0 || digits == (hex ? maxHexReferenceDigits : maxDecimalReferenceDigits))
                return false;

            codePoint = codePoint * (hex ? 16 : 10) + digit;
        }

        ++at;

        // A reference to no character (zero, a surrogate half, beyond U+10FFFF) would put
        // text into the document that is not strict UTF-8.
        return digits > 0 && codePoint != 0 && (codePoint < 0xd800 || codePoint > 0xdfff) && codePoint <= 0x10ffff;
    }

    bool readQuotedValue()
    {
        const auto quote = *at;

        if (quote != '"' && quote != '\'')
            return false;

        ++at;

        for (;;)
        {
            const auto c = *at;

            if (c == 0)
                return false;

            if (c == quote)
            {
                ++at;
                return true;
            }

            if (c == '&')
            {
                if (! readReference())
                    return false;
            }
            else
            {
                if (isWrittenAsReference (c) && ! countReference())
                    return false;

                ++at;
            }
        }
    }

    /** After the tag name: the attributes, then "/>" (hasContent false) or ">". */
    bool readRestOfTag (bool& hasContent)
    {
        for (;;)
        {
            skipSpaces();

            if (*at == '/')
            {
                hasContent = false;
                ++at;

                if (*at != '>')
                    return false;

                ++at;
                return true;
            }

            if (*at == '>')
            {
                hasContent = true;
                ++at;
                return true;
            }

            if (! readName())
                return false;

            skipSpaces();

            if (*at != '=')
                return false;

            ++at;
            skipSpaces();

            if (! readQuotedValue())
                return false;
        }
    }

    /** Reads the content up to the next child element's '<' (true, childFollows set) or
        through the closing tag of the current element. A processing instruction here is
        refused: the parser's white-space step passes over it while its text step stops at
        it, so text after one sends the parser round the same place for ever. */
    bool readContent (bool& childFollows)
    {
        for (;;)
        {
            const auto c = *at;

            if (c == 0)
                return false;

            if (c == '&')
            {
                if (! readReference())
                    return false;

                continue;
            }

            if (c != '<')
            {
                ++at;
                continue;
            }

            // The parser ends the current element at "</" whatever name follows.
            if (at[1] == '/')
            {
                childFollows = false;
                return skipPast (">");
            }

            if (startsWith ("<!--"))
            {
                at += 4;

                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                at += 9;

                if (! skipPast ("]]>"))
                    return false;
            }
            else if (at[1] == '?' || at[1] == '!')
            {
                return false;
            }
            else
            {
                childFollows = true;
                return true;
            }
        }
    }

    /** From the root's '<' to the end of the root element, keeping only a count of the
        open elements. */
    bool readElements()
    {
        int depth = 0;

        for (;;)
        {
            // At the '<' of an element.
            ++at;
            bool hasContent = false;

            if (! readName() || ! readRestOfTag (hasContent))
                return false;

            if (depth + 1 > limit)
                return false;

            if (hasContent)
                ++depth;
            else if (depth == 0)
                return true;

            for (;;)
            {
                bool childFollows = false;

                if (! readContent (childFollows))
                    return false;

                if (childFollows)
                    break;

                if (--depth == 0)
                    return true;
            }
        }
    }
};
} // namespace

namespace XmlNesting
{
bool mayNestDeeperThan (const juce::String& text, int maxDepth)
{
    return ! Scanner (text, maxDepth).staysWithinLimit();
}

bool holdsUnwrittenMarkup (const char* utf8, size_t bytes)
{
    const std::string_view text (utf8, bytes);

    // Only the few places that open with "<!" are compared ignoring case, rather than
    // every character of the text: a factory archive holds hundreds of documents, and
    // each instance reads them all.
    for (auto at = text.find ("<!"); at != std::string_view::npos; at = text.find ("<!", at + 2))
    {
        const juce::CharPointer_UTF8 after (utf8 + at + 2);

        if (after.compareIgnoreCaseUpTo (juce::CharPointer_UTF8 ("DOCTYPE"), 7) == 0 || after.compareIgnoreCaseUpTo (juce::CharPointer_UTF8 ("ENTITY"), 6) == 0)
            return true;
    }

    const auto start = text.find_first_not_of (" \t\r\n");
    auto from = std::string_view::size_type (0);

    if (start != std::string_view::npos && text.compare (start, 2, "<?") == 0)
    {
        const auto declarationEnd = text.find ("?>", start + 2);

        if (declarationEnd == std::string_view::npos)
            return true;

        from = declarationEnd + 2;
    }

    return text.find ("<?", from) != std::string_view::npos;
}
} // namespace XmlNesting
