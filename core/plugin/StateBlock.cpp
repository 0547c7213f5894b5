#include "core/plugin/StateBlock.h"

#include "core/text/StrictUtf8.h"
#include "presets/XmlNesting.h"

#include <algorithm>
#include <cstring>

namespace
{
// "VC2!" read as a little-endian number, as copyXmlToBinary writes it.
constexpr juce::uint32 binaryXmlMagic = 0x21324356;
constexpr int headerBytes = 8;
} // namespace

namespace StateBlock
{
std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return nullptr;

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (length <= 0 || length > maxTextBytes)
        return nullptr;

    const auto textBytes = std::min (sizeInBytes - headerBytes, length);

    // Text that is not strict UTF-8 could be decoded past the block's end, or past the end
    // of a string taken from it.
    if (! StrictUtf8::isValid (bytes + headerBytes, static_cast<size_t> (textBytes)))
        return nullptr;

    const auto text = juce::String::fromUTF8 (bytes + headerBytes, textBytes);

    // The state is only ever written as a declaration and elements with attributes; the
    // parser can loop for ever on a processing instruction inside an element.
    if (XmlNesting::holdsUnwrittenMarkup (text.toRawUTF8(), std::strlen (text.toRawUTF8())) || XmlNesting::mayNestDeeperThan (text, maxElementDepth))
        return nullptr;

    return juce::parseXML (text);
}
} // namespace StateBlock
