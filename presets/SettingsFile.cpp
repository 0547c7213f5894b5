#include "presets/SettingsFile.h"

#include "core/text/StrictUtf8.h"

#include <cstring>
#include <limits>

namespace
{
// How juce::PropertiesFile marks its two binary forms.
constexpr const char* binaryMagic = "PROP";
constexpr const char* compressedMagic = "CPRP";
constexpr int magicLength = 4;
constexpr int inflateChunk = 8192;

// The binary forms begin their body with the number of values. juce::PropertiesFile counts
// it down without checking it, so a negative count from a damaged or hostile file is
// refused here, before that reader sees it.
bool countIsUsable (juce::InputStream& body)
{
    char count[sizeof (juce::int32)] = {};
    return body.read (count, sizeof (count)) == static_cast<int> (sizeof (count)) && juce::ByteOrder::littleEndianInt (count) <= static_cast<juce::uint32> (std::numeric_limits<juce::int32>::max());
}

bool inflatesWithinLimit (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    juce::SubregionStream body (&in, magicLength, -1, false);
    juce::GZIPDecompressorInputStream inflated (body);

    if (! countIsUsable (inflated))
        return false;

    juce::HeapBlock<char> buffer (inflateChunk);
    juce::int64 total = sizeof (juce::int32);

    for (;;)
    {
        const auto read = inflated.read (buffer.get(), inflateChunk);

        if (read <= 0)
            return true;

        total += read;

        if (total > SettingsFile::maxBytes)
            return false;
    }
}
} // namespace

namespace SettingsFile
{
juce::String productKey()
{
    return "product";
}

juce::String favouritesKey()
{
    return "favourites";
}

juce::PropertiesFile::Options makeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = "settings";
#if JUCE_LINUX || JUCE_BSD
    options.folderName = juce::String (".config/VARNOK/") + applicationName;
#else
    options.folderName = juce::String ("VARNOK/") + applicationName;
#endif
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = millisecondsBeforeSaving;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    options.processLock = nullptr;
    return options;
}

std::unique_ptr<juce::PropertiesFile> createSettingsFile()
{
    const auto options = makeOptions();
    const auto file = options.getDefaultFile();

    // A file that is not safe to read is set aside rather than parsed. Where it can't be
    // set aside, juce::PropertiesFile must not see it either (it would fall back to
    // parsing it as XML, however deep it nests): the settings are then kept in memory for
    // this instance, and the file is left as it is.
    const bool usable = isSafeToLoad (file) || file.moveFileTo (file.withFileExtension (file.getFileExtension() + ".unreadable"));
    auto settings = std::make_unique<juce::PropertiesFile> (usable ? file : juce::File(), options);
    settings->setValue (productKey(), applicationName);

    const juce::ScopedLock lock (settings->getLock());
    settings->saveIfNeeded();
    return settings;
}

bool isSafeToLoad (const juce::File& file)
{
    if (! file.exists())
        return true;

    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    char magic[magicLength] = {};
    const auto read = in.read (magic, magicLength);

    if (read == magicLength && std::memcmp (magic, compressedMagic, magicLength) == 0)
        return inflatesWithinLimit (file);

    if (read == magicLength && std::memcmp (magic, binaryMagic, magicLength) == 0)
        return countIsUsable (in);

    // juce::PropertiesFile would fall back to parsing anything else as XML; this file is
    // only ever written in binary form, so other content is not read at all.
    return false;
}

juce::String readFavourites (juce::PropertiesFile& settings)
{
    const auto file = settings.getFile();

    if (file.existsAsFile() && isSafeToLoad (file))
        settings.reload();

    const auto text = settings.getValue (favouritesKey());
    return StrictUtf8::isValid (text) ? text : juce::String();
}

void storeFavourites (juce::PropertiesFile& settings, const juce::String& text)
{
    settings.setValue (favouritesKey(), text);

    if (settings.needsToBeSaved())
        settings.saveIfNeeded();
}
} // namespace SettingsFile
