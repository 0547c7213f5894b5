// Feeds arbitrary bytes to the settings file's reader and the favourites text's parser.
// The first byte picks the form: 0 the bytes as the whole file (so the XML fallback is
// reached), 1 the rest compressed behind the compressed-binary mark, 2 the rest behind
// the plain binary mark; then the favourites read back are parsed as well.

#include "presets/Favourites.h"
#include "presets/SettingsFile.h"

#include <cstdint>

namespace
{
juce::MemoryBlock fileBytes (const uint8_t* data, size_t size)
{
    juce::MemoryBlock bytes;

    if (size == 0)
        return bytes;

    const auto form = data[0] % 3;
    const auto* body = data + 1;
    const auto bodySize = size - 1;

    if (form == 0)
    {
        bytes.append (data, size);
        return bytes;
    }

    juce::MemoryOutputStream out (bytes, false);
    out.write (form == 1 ? "CPRP" : "PROP", 4);

    if (form == 1)
    {
        juce::GZIPCompressorOutputStream compressed (out);
        compressed.write (body, bodySize);
    }
    else
    {
        out.write (body, bodySize);
    }

    out.flush();
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("halvyn-settings-fuzz", "", false);
    static const auto file = folder.getChildFile ("VARNOK Halvyn.settings");
    static auto settings = []
    {
        folder.createDirectory();
        return std::make_unique<juce::PropertiesFile> (file, SettingsFile::makeOptions());
    }();

    const auto bytes = fileBytes (data, size);
    file.replaceWithData (bytes.getData(), bytes.getSize());

    const auto favourites = SettingsFile::readFavourites (*settings);
    Favourites::parse (favourites);
    Favourites::parse (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size)));
    return 0;
}
