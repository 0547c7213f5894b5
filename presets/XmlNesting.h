#pragma once

#include <juce_core/juce_core.h>

/** A check made on XML text from outside (the host's state block, preset files) before
    juce::XmlDocument sees it: that parser recurses once per level of nesting, so a
    document nested some tens of thousands of levels deep overflows the stack and takes
    the host down with it. */
namespace XmlNesting
{
/** True unless the text is a document that the XML parser would read with its elements
    nested at most maxDepth levels (the root is level 1; an empty element counts as a
    level too).

    The text is read iteratively, character by character as the parser decodes it, by
    rules no looser than the parser's: comments, character data, quoted attribute values
    and processing instructions before the root are stepped over exactly as the parser
    steps over them. Anything these rules don't cover (a document type declaration, an
    entity other than the five named ones and references to characters (not to zero, a
    surrogate half or beyond U+10FFFF), a processing
    instruction inside an element, which the parser can loop on for ever, a tag or
    attribute written in a way the parser only half reads, an unterminated construct)
    makes the answer true, since the parser's reading of it can't then be vouched for. A
    real document written by juce::XmlElement always gets its true depth. Text after the
    root element, which the parser never reads, is not looked at. [any thread] */
bool mayNestDeeperThan (const juce::String& text, int maxDepth);

/** True when the UTF-8 text holds markup that juce::XmlElement never writes and the
    parser reads unsafely: a document type or entity declaration (named in any case), or
    a processing instruction anywhere but as the XML declaration at its start.
    [any thread] */
bool holdsUnwrittenMarkup (const char* utf8, size_t bytes);
} // namespace XmlNesting
