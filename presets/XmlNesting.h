#pragma once

#include <juce_core/juce_core.h>

/** A check made on XML text from outside (the host's state block, preset files) before
    juce::XmlDocument sees it: that parser recurses once per level of nesting, so a
    document nested some tens of thousands of levels deep overflows the stack and takes
    the host down with it. */
namespace XmlNesting
{
/** A document holds at most this many references (entities and character references),
    counting as one too each character of an attribute value that juce::XmlElement writes
    as a reference (beyond ASCII, control characters and a few marks), so that what is read
    can be written and read again. The parser appends each reference to the value it reads
    by copying the value whole, so the time a value full of them takes grows with the
    square of their number: a quarter of a megabyte of them took seconds and gigabytes.
    The product writes one for each character beyond ASCII in a preset name, some hundred
    at most. */
constexpr int maxReferences = 512;

/** True unless the text is a document that the XML parser would read with its elements
    nested at most maxDepth levels (the root is level 1; an empty element counts as a
    level too).

    The text is read iteratively, character by character as the parser decodes it, by
    rules no looser than the parser's: comments, character data, quoted attribute values
    and processing instructions before the root are stepped over exactly as the parser
    steps over them. Anything these rules don't cover makes the answer true, since the
    parser's reading of it can't then be vouched for: a document type declaration, an
    entity other than the five named ones and references to characters (other than zero,
    surrogate halves and code points beyond U+10FFFF), more than maxReferences of them, a
    processing instruction inside an element (the parser can loop on one for ever), a tag
    or attribute written in a way the parser only half reads, an unterminated construct.
    A real document written by juce::XmlElement always gets its true depth. Text after
    the root element, which the parser never reads, is not looked at. [any thread] */
bool mayNestDeeperThan (const juce::String& text, int maxDepth);

/** True when the UTF-8 text holds markup that juce::XmlElement never writes and the
    parser reads unsafely: a document type or entity declaration (named in any case), or
    a processing instruction anywhere but as the XML declaration at its start.
    [any thread] */
bool holdsUnwrittenMarkup (const char* utf8, size_t bytes);
} // namespace XmlNesting
