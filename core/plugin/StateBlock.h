#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The plug-in's state block as hosts store it: the framework's binary XML form, a magic
    number, the length of the UTF-8 XML text that follows, the text and a closing zero. */
namespace StateBlock
{
/** Elements nest no deeper than this in a state block that is read. A real state nests
    two levels (the parameter tree and its parameters); the limit leaves room for more,
    while keeping what the XML parser and the trees made from its result take on the stack
    (a few hundred bytes a level, more with sanitizers) far inside a 1 MB thread stack. */
constexpr int maxElementDepth = 32;

/** The longest text a state block that is read may hold, in bytes. A real state holds
    some ten kilobytes (a name of a megabyte still loads); the XML parser's time grows with
    the text's length times the number of references in it. */
constexpr int maxTextBytes = 4 << 20;

/** The XML the block holds, as the framework's getXmlFromBinary reads it, or null when it
    holds none: the block is too short, has another magic number, a length of 0 or less or
    more than maxTextBytes, its text is not strict UTF-8, holds a document type declaration
    or a processing instruction after the XML declaration, more than
    XmlNesting::maxReferences references, or its elements may nest deeper than
    maxElementDepth. Such text never reaches the XML parser, which recurses once per level,
    can loop for ever on a processing instruction followed by text and copies a value
    whole for each reference in it. [any thread] */
std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes);
} // namespace StateBlock
