/*
 * Reads and writes presets as a plist-style XML dictionary whose children alternate between a key
 * element and a value element. The PresetFormat functions bound the size, demand strict UTF-8 and
 * limit nesting before any XmlDocument is built, and convert numbers as float text of six
 * significant digits. readPreset starts from a copy of the default state and overwrites the value
 * of each child whose id matches a key, clamped to its parameter's range; writePreset emits the
 * reverse, storing named and text-stored parameters as strings. readPackInfo and readCategories
 * walk the same dictionary for their own keys.
 */
#include "presets/PresetParser.h"

#include "core/text/StrictUtf8.h"
#include "presets/XmlNesting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace
{
constexpr const char* plistTag = "plist";
constexpr const char* dictTag = "dict";
constexpr const char* keyTag = "key";
constexpr const char* arrayTag = "array";
constexpr const char* stringTag = "string";
constexpr const char* realTag = "real";
constexpr const char* integerTag = "integer";
constexpr const char* idProperty = "id";
constexpr const char* valueProperty = "value";
constexpr int significantDigits = 6;
constexpr int maxNumberTextLength = 64;
constexpr int readChunkBytes = 16384;

// A linear scan of the host parameters, repeated by writePreset for each state child; null entries
// are passed over.
const Parameter* findHostParameter (const ParameterList& parameters, const juce::String& id)
{
    const auto key = id.toStdString();

    for (const auto* p : parameters.hostParameters)
        if (p != nullptr && p->id == key)
            return p;

    return nullptr;
}

/** The dictionary: the root's first child element, whatever its tag. */
const juce::XmlElement* findDictionary (juce::XmlDocument* document, std::unique_ptr<juce::XmlElement>& root)
{
    if (document == nullptr)
        return nullptr;

    // root takes ownership of the parsed element and the returned pointer points into it, so
    // callers keep root alive while they use the dictionary.
    root = document->getDocumentElement();
    return root != nullptr ? root->getFirstChildElement() : nullptr;
}

float clampToRange (const Parameter& p, double value) noexcept
{
    // Clamps in double before narrowing, so a value far outside float range still lands on a
    // bound: with range 0 to 1, 1.7 gives 1.0 and -3 gives 0.0.
    return static_cast<float> (std::clamp (value, static_cast<double> (p.minValue), static_cast<double> (p.maxValue)));
}
} // namespace

namespace PresetFormat
{
juce::String formatNumber (double value)
{
    // Narrowing first writes the float the parameter holds: 0.1 gives "0.1" and 1234567 gives
    // "1.23457e+06". A double beyond float range turns infinite here and is written as "0".
    const auto narrowed = static_cast<float> (value);

    if (! std::isfinite (narrowed))
        return "0";

    char text[maxNumberTextLength];
    const auto result = std::to_chars (text, text + sizeof (text), narrowed, std::chars_format::general, significantDigits);
    // to_chars writes no terminator, so the length comes from result.ptr.
    return juce::String (text, static_cast<size_t> (result.ptr - text));
}

std::optional<double> parseNumber (const juce::String& text)
{
    auto trimmed = text.trim().toStdString();

    // from_chars refuses a leading plus, so one is stripped: "+2.5" reads as 2.5, while "++2"
    // still fails.
    if (! trimmed.empty() && trimmed.front() == '+')
        trimmed.erase (0, 1);

    if (trimmed.empty() || trimmed.size() > maxNumberTextLength)
        return std::nullopt;

    double value = 0.0;
    const auto* end = trimmed.data() + trimmed.size();
    const auto result = std::from_chars (trimmed.data(), end, value, std::chars_format::general);

    // The whole text must be consumed, so "1.5x" is refused; "inf", "nan" and numbers out of
    // double's range are refused too.
    if (result.ec != std::errc() || result.ptr != end || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::unique_ptr<juce::XmlDocument> makeDocument (const juce::String& text)
{
    // The bytes the string holds: the framework counts those of the characters it decodes.
    const auto bytes = std::strlen (text.toRawUTF8());

    if (static_cast<juce::int64> (bytes) > maxDocumentBytes)
        return nullptr;

    // Text decoded from bytes that are not strict UTF-8 could be read past its end.
    if (! StrictUtf8::isValid (text.toRawUTF8(), bytes))
        return nullptr;

    if (XmlNesting::holdsUnwrittenMarkup (text.toRawUTF8(), bytes))
        return nullptr;

    if (XmlNesting::mayNestDeeperThan (text, maxElementDepth))
        return nullptr;

    return std::make_unique<juce::XmlDocument> (text);
}

std::unique_ptr<juce::XmlDocument> readDocument (juce::InputStream& stream)
{
    // Refuses early when the stream reports a length over the limit; a stream that can't tell
    // falls through to the counted read below.
    if (stream.getNumBytesRemaining() > maxDocumentBytes)
        return nullptr;

    // Read in chunks up to one byte past the limit: some streams don't know their length.
    juce::MemoryOutputStream bytes;
    char chunk[readChunkBytes];

    for (;;)
    {
        const auto read = stream.read (chunk, readChunkBytes);

        if (read <= 0)
            break;

        bytes.write (chunk, static_cast<size_t> (read));

        // The check follows each chunk, so no more than the limit plus one chunk is held before
        // the read is refused.
        if (static_cast<juce::int64> (bytes.getDataSize()) > maxDocumentBytes)
            return nullptr;
    }

    // The framework reads bytes it doesn't take for UTF-8 as Windows-1252; a preset is UTF-8,
    // as its declaration says, so other bytes are refused here instead.
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getDataSize();
    // UTF-16 text, recognised only by its byte order mark, skips this check; its UTF-8 form is
    // checked again in makeDocument.
    const bool utf16 = size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data));
    // A UTF-8 byte order mark is left out of the check, so a text that starts with one is
    // validated from its fourth byte.
    const auto bom = size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data) ? size_t (3) : size_t (0);

    if (! utf16 && ! StrictUtf8::isValid (data + bom, size - bom))
        return nullptr;

    return makeDocument (juce::String::createStringFromData (data, static_cast<int> (size)));
}

std::unique_ptr<juce::XmlDocument> readDocument (const juce::File& file)
{
    // Refuses a missing or oversized file before opening it, so none of its bytes are read.
    if (! file.existsAsFile() || file.getSize() > maxDocumentBytes)
        return nullptr;

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return nullptr;

    return readDocument (stream);
}

juce::String toText (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat());
}
} // namespace PresetFormat

PresetParser::PresetParser (juce::StringArray extraKeys)
    : extraStringKeys (std::move (extraKeys))
{
}

PresetData PresetParser::readPreset (const juce::ValueTree& defaultState, juce::XmlDocument* document, const ParameterList& parameters) const
{
    PresetData data;
    // Working on a copy leaves defaultState untouched; keys the document lacks keep their default
    // values, and with no dictionary the defaults come back whole.
    data.state = defaultState.createCopy();

    std::unique_ptr<juce::XmlElement> root;
    const auto* dictionary = findDictionary (document, root);

    if (dictionary == nullptr)
        return data;

    // Looked up once per pair, so built once per read.
    std::map<juce::String, juce::ValueTree> children;
    std::map<juce::String, const Parameter*> hostParameters;

    // ValueTree handles share their data, so values set through the map land in data.state; a
    // duplicate id keeps only its first child.
    for (auto child : data.state)
        children.emplace (child.getProperty (idProperty).toString(), child);

    for (const auto* p : parameters.hostParameters)
        if (p != nullptr)
            hostParameters.emplace (juce::String (p->id), p);

    const auto childFor = [&children] (const juce::String& id)
    { const auto found = children.find (id); return found != children.end() ? found->second : juce::ValueTree(); };
    const auto parameterFor = [&hostParameters] (const juce::String& id)
    { const auto found = hostParameters.find (id); return found != hostParameters.end() ? found->second : nullptr; };

    // Each value element is read under the latest key before it; a value before any key is read
    // under an empty key.
    juce::String key;

    for (const auto* element : dictionary->getChildIterator())
    {
        if (element->hasTagName (keyTag))
        {
            key = element->getAllSubText();
        }
        else if (element->hasTagName (realTag) || element->hasTagName (integerTag))
        {
            auto child = childFor (key);
            const auto number = PresetFormat::parseNumber (element->getAllSubText());

            // Keys with no state child and texts that aren't finite numbers leave the default in
            // place.
            if (! child.isValid() || ! number.has_value())
                continue;

            const auto* parameter = parameterFor (key);
            // A key with no host parameter takes the number unclamped.
            const auto value = parameter != nullptr ? static_cast<double> (clampToRange (*parameter, *number)) : *number;
            child.setProperty (valueProperty, value, nullptr);
        }
        else if (element->hasTagName (stringTag))
        {
            const auto text = element->getAllSubText();

            // Empty strings are dropped before the extra-key check, so they are neither kept nor
            // applied.
            if (text.isEmpty())
                continue;

            // An extra key is kept even when it also names a parameter, which is then set as well.
            if (extraStringKeys.contains (key))
                data.extraProperties[key] = text;

            const auto* parameter = parameterFor (key);

            if (parameter == nullptr)
                continue;

            std::optional<int> position;

            // A named entry matches only exactly, case included: with names Saw and Square,
            // "Square" gives position 1 and "square" changes nothing.
            if (! parameter->namedEntries.empty())
            {
                const auto& names = parameter->namedEntries;
                const auto found = std::find (names.begin(), names.end(), text.toStdString());

                if (found != names.end())
                    position = static_cast<int> (found - names.begin());
            }
            else if (parameter->hasFlag (storedAsTextFlag))
            {
                position = parameter->positionOfText (text.toStdString());
            }

            auto child = childFor (key);

            // The position is clamped to the parameter's range before it is stored as a double.
            if (position.has_value() && child.isValid())
                child.setProperty (valueProperty, static_cast<double> (clampToRange (*parameter, *position)), nullptr);
        }
    }

    return data;
}

std::unique_ptr<juce::XmlElement> PresetParser::writePreset (const juce::ValueTree& state, const ParameterList& parameters, const std::vector<juce::String>& categories)
{
    auto plist = std::make_unique<juce::XmlElement> (plistTag);
    plist->setAttribute ("version", "1.0");
    auto dictionary = std::make_unique<juce::XmlElement> (dictTag);

    // Categories are written lower-cased and the pair is left out when there are none;
    // readCategories lower-cases what it reads as well.
    if (! categories.empty())
    {
        dictionary->createNewChildElement (keyTag)->addTextElement (PresetFormat::categoriesKey);
        auto* array = dictionary->createNewChildElement (arrayTag);

        for (const auto& category : categories)
            array->createNewChildElement (stringTag)->addTextElement (category.toLowerCase());
    }

    // Subclasses may add fields here; they come after the categories and before every parameter
    // pair.
    addExtraFields (*dictionary);

    for (const auto& child : state)
    {
        const auto id = child.getProperty (idProperty).toString();
        const auto value = static_cast<double> (child.getProperty (valueProperty));
        const auto* parameter = findHostParameter (parameters, id);

        dictionary->createNewChildElement (keyTag)->addTextElement (id);

        // A child with no host parameter is written as a real number of its raw value, a
        // non-finite one as "0".
        if (parameter == nullptr)
        {
            dictionary->createNewChildElement (realTag)->addTextElement (PresetFormat::formatNumber (value));
            continue;
        }

        const auto usable = clampToRange (*parameter, parameter->sanitise (static_cast<float> (value)));
        // Truncates toward zero: a usable value of 2.9 gives position 2.
        const auto position = static_cast<int> (usable);

        if (! parameter->namedEntries.empty())
        {
            const auto& names = parameter->namedEntries;
            // Keeps the index within the names: with three names, position 5 writes the third and
            // -1 the first.
            const auto index = std::clamp (position, 0, static_cast<int> (names.size()) - 1);
            dictionary->createNewChildElement (stringTag)->addTextElement (juce::String (names[static_cast<size_t> (index)]));
        }
        else if (parameter->hasFlag (storedAsTextFlag))
        {
            dictionary->createNewChildElement (stringTag)->addTextElement (juce::String (parameter->getText (static_cast<float> (position))));
        }
        else
        {
            // A finite state value is written as it is; only a non-finite one is replaced by the
            // sanitised, clamped value.
            dictionary->createNewChildElement (realTag)->addTextElement (PresetFormat::formatNumber (std::isfinite (value) ? value : usable));
        }
    }

    // release hands the dictionary to plist, which owns it from here on.
    plist->addChildElement (dictionary.release());
    return plist;
}

void PresetParser::addExtraFields (juce::XmlElement&) {}

PackInfo PresetParser::readPackInfo (juce::XmlDocument* document) const
{
    PackInfo info;
    std::unique_ptr<juce::XmlElement> root;
    const auto* dictionary = findDictionary (document, root);

    if (dictionary == nullptr)
        return info;

    juce::String key;
    // The desktop description wins whatever the order: once it is seen the plain description is
    // ignored, and a later desktop one overwrites an earlier plain one.
    bool desktopDescriptionSeen = false;

    for (const auto* element : dictionary->getChildIterator())
    {
        if (element->hasTagName (keyTag))
        {
            key = element->getAllSubText();
            continue;
        }

        // Non-string values are passed over but the key stays set, so a string that follows is
        // still read under it.
        if (! element->hasTagName (stringTag))
            continue;

        const auto text = element->getAllSubText();

        // For PackName and WebURL, a repeated key overwrites what an earlier one set.
        if (key == "PackName")
            info.name = text;
        else if (key == "PackDescription_desktop")
        {
            info.description = text;
            desktopDescriptionSeen = true;
        }
        else if (key == "PackDescription" && ! desktopDescriptionSeen)
            info.description = text;
        else if (key == "WebURL")
            info.webURL = juce::URL (text);
    }

    return info;
}

void PresetParser::prepareStateForSaving (juce::ValueTree&) {}

void PresetParser::stateRestored (const juce::XmlElement&) {}

std::vector<juce::String> PresetParser::readCategories (juce::XmlDocument* document) const
{
    std::vector<juce::String> categories;
    std::unique_ptr<juce::XmlElement> root;
    const auto* dictionary = findDictionary (document, root);

    if (dictionary == nullptr)
        return categories;

    juce::String key;

    for (const auto* element : dictionary->getChildIterator())
    {
        if (element->hasTagName (keyTag))
            key = element->getAllSubText();
        else if (element->hasTagName (arrayTag) && key == PresetFormat::categoriesKey)
        {
            // Every child's text is taken whatever its tag, lower-cased, with empty ones dropped.
            for (const auto* entry : element->getChildIterator())
            {
                const auto text = entry->getAllSubText();

                if (text.isNotEmpty())
                    categories.push_back (text.toLowerCase());
            }

            // Only the first categories array is read.
            break;
        }
    }

    return categories;
}
