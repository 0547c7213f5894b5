#pragma once

#include "core/parameters/ParameterList.h"
#include "presets/PresetTypes.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

/** What reading a preset gives: the complete parameter state to apply and the texts of
    the extra string keys. */
struct PresetData
{
    juce::ValueTree state;
    std::map<juce::String, juce::String> extraProperties;
};

/** The description of a preset pack, read from its "packInfo.plist". */
struct PackInfo
{
    int type = packCollectionType;
    juce::String name;
    juce::String description;
    juce::URL webURL;
};

/** The one place that knows the property-list preset format: it turns a parsed document
    into a parameter state starting from the default state, reads a preset's categories
    and a pack description, and writes the current state back as a document.

    It keeps no state between calls, so readCategories may run on the category scan's
    thread while the message thread reads or writes presets.
*/
class PresetParser
{
public:
    PresetParser() = default;
    explicit PresetParser (juce::StringArray extraKeys);
    virtual ~PresetParser() = default;

    PresetParser (const PresetParser&) = delete;
    PresetParser& operator= (const PresetParser&) = delete;

    /** defaultState with every pair of the document that names a host parameter applied;
        numbers that are not finite are skipped and the others clamped to the parameter's
        range. A null or unparsable document gives defaultState unchanged. */
    virtual PresetData readPreset (const juce::ValueTree& defaultState, juce::XmlDocument* document, const ParameterList& parameters) const;

    /** A new "plist" element for the state and the categories (written lower case). */
    virtual std::unique_ptr<juce::XmlElement> writePreset (const juce::ValueTree& state, const ParameterList& parameters, const std::vector<juce::String>& categories);

    /** Adds fields of a derived format after the categories; nothing here. */
    virtual void addExtraFields (juce::XmlElement& dictionary);

    virtual PackInfo readPackInfo (juce::XmlDocument* document) const;

    /** Called before the processor saves its state; nothing here. */
    virtual void prepareStateForSaving (juce::ValueTree& state);

    /** Called after the processor restored its state; nothing here. */
    virtual void stateRestored (const juce::XmlElement& restored);

    /** The categories of a preset document in file order, lower case. */
    std::vector<juce::String> readCategories (juce::XmlDocument* document) const;

    /** Key names whose string values are also handed back as text. */
    const juce::StringArray extraStringKeys;
};

namespace PresetFormat
{
constexpr const char* categoriesKey = "Categories";

/** Preset files and archive entries above this size are refused unread. */
constexpr juce::int64 maxDocumentBytes = 1 << 20;

/** Elements nest no deeper than this in a document that is parsed. */
constexpr int maxElementDepth = 8;

/** A value as the file stores it: narrowed to float, at most six significant digits,
    as %g prints it, independent of the C locale. */
juce::String formatNumber (double value);

/** The number a "real" or "integer" text stands for: the whole text (spaces around it
    aside) must be a decimal number, and the result is finite. */
std::optional<double> parseNumber (const juce::String& text);

/** A document over the text, or null when the text is too long, is not strict UTF-8, nests
    too deep, holds a document type declaration (so no entity can expand), a processing
    instruction after the XML declaration or more than XmlNesting::maxReferences
    references: such text is never handed to the XML parser, whose time grows steeply with
    the depth of broken nesting and the number of references in a value, and which can loop
    for ever on a processing instruction inside an element. */
std::unique_ptr<juce::XmlDocument> makeDocument (const juce::String& text);

/** Reads a stream of at most maxDocumentBytes whole as text and makes a document of it;
    null when its bytes are neither strict UTF-8 nor UTF-16 behind a byte order mark, or
    when the stream is longer. */
std::unique_ptr<juce::XmlDocument> readDocument (juce::InputStream& stream);

/** The document of a preset file; null for a missing, oversized or unreadable file. */
std::unique_ptr<juce::XmlDocument> readDocument (const juce::File& file);

/** The element written as the preset's text layout: XML declaration, two-space indents,
    CR LF line ends. */
juce::String toText (const juce::XmlElement& element);
} // namespace PresetFormat
