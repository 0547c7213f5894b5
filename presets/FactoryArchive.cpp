/*
 * Lists a zip archive of factory presets. Each folder becomes a pack, each preset file becomes an
 * entry pointing at its pack, and each pack's info and picture entry are noted. get() shares one
 * listing per archive content, extension and parser type through a mutex-guarded registry that
 * only grows, so each distinct key is parsed once. The constructor reads every preset's categories
 * and every pack's info through the parser. readDocument and readBytes refuse entries whose
 * uncompressed size exceeds PresetFormat::maxDocumentBytes.
 */
#include "presets/FactoryArchive.h"

#include <limits>
#include <mutex>
#include <typeindex>

namespace
{
constexpr const char* archiveRootFolder = "Presets/";
constexpr const char* packInfoFileName = "packInfo.plist";
constexpr const char* packImageFileName = "packImage.png";

// Drops only the first path segment: "Presets/Bass" gives "Bass", and text without a slash is
// returned unchanged.
juce::String afterFirstSlash (const juce::String& text)
{
    return text.containsChar ('/') ? text.fromFirstOccurrenceOf ("/", false, false) : text;
}

// FNV-1a over the archive: listings are shared by content, so bytes freed and others put
// at the same address can never be taken for the archive that was read.
juce::uint64 fingerprint (const void* data, size_t size) noexcept
{
    constexpr juce::uint64 offsetBasis = 14695981039346656037ull;
    constexpr juce::uint64 prime = 1099511628211ull;
    auto hash = offsetBasis;
    const auto* bytes = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * prime;

    return hash;
}

// The size and the parser's dynamic type are part of the key, so a listing whose categories were
// read by one parser type is never handed to another.
struct ListingKey
{
    juce::uint64 hash = 0;
    size_t size = 0;
    std::string extension;
    std::type_index parserType;

    bool operator== (const ListingKey& other) const
    {
        return hash == other.hash && size == other.size && extension == other.extension && parserType == other.parserType;
    }
};

// Listings are never removed, so each one lives until the program ends.
struct Registry
{
    std::mutex lock;
    std::vector<std::pair<ListingKey, std::shared_ptr<const FactoryArchive>>> listings;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}
} // namespace

std::shared_ptr<const FactoryArchive> FactoryArchive::get (const void* archiveBytes, size_t archiveByteCount, const std::string& extension, const PresetParser& parser)
{
    // Null or empty bytes give no listing at all rather than an empty one.
    if (archiveBytes == nullptr || archiveByteCount == 0)
        return nullptr;

    ListingKey key{ fingerprint (archiveBytes, archiveByteCount), archiveByteCount, extension, std::type_index (typeid (parser)) };
    auto& shared = registry();
    const std::lock_guard<std::mutex> hold (shared.lock);

    // Both the lookup and the parse happen under the lock, so two threads asking for the same
    // archive parse it only once.
    for (const auto& [existingKey, listing] : shared.listings)
        if (existingKey == key)
            return listing;

    auto listing = std::make_shared<const FactoryArchive> (archiveBytes, archiveByteCount, juce::String (extension), parser);
    shared.listings.emplace_back (std::move (key), listing);
    return listing;
}

FactoryArchive::FactoryArchive (const void* archiveBytes, size_t archiveByteCount, const juce::String& extension, const PresetParser& parser)
{
    juce::MemoryInputStream stream (archiveBytes, archiveByteCount, false);
    // The archive reads the stream without owning it; the stream lives until the constructor
    // returns.
    juce::ZipFile archive (&stream, false);
    const auto noPack = std::numeric_limits<size_t>::max();
    auto current = noPack;

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto entryName = archive.getEntry (i)->filename;

        // The root folder entry itself is skipped and names no pack.
        if (entryName == archiveRootFolder)
            continue;

        if (entryName.endsWithChar ('/'))
        {
            // "Presets/Bass/" loses its slash, becomes "PRESETS/BASS" and then "BASS"; the picture
            // entry stays -1 until a pack image is found.
            packs.push_back ({ afterFirstSlash (entryName.dropLastCharacters (1).toUpperCase()), {}, -1 });
            packs.back().packInfo.type = packCollectionType;
            // Every later file belongs to this pack until the next folder, so folders must precede
            // their contents in the zip's order.
            current = packs.size() - 1;
            continue;
        }

        // Entries before the first folder would belong to no collection.
        if (current == noPack)
            continue;

        // The extension is matched anywhere in the name, and an empty extension accepts every
        // file.
        if (extension.isEmpty() || entryName.contains (extension))
        {
            // With extension "xyz", "Presets/Bass/Deep.xyz" loses ".xyz" and two segments, leaving
            // "Deep".
            const auto ownName = afterFirstSlash (afterFirstSlash (entryName.dropLastCharacters (extension.length() + 1)));

            if (ownName.isNotEmpty())
            {
                const auto document = readDocument (archive, i);
                entries.push_back ({ ownName.toUpperCase(), ownName, current, parser.readCategories (document.get()), i });
            }
        }
        else if (entryName.contains (packInfoFileName))
        {
            const auto document = readDocument (archive, i);
            // readPackInfo replaces the whole pack info, so the collection type is set again
            // afterwards.
            packs[current].packInfo = parser.readPackInfo (document.get());
            packs[current].packInfo.type = packCollectionType;
        }
        else if (entryName.contains (packImageFileName))
        {
            packs[current].pictureEntry = i;
        }
    }
}

// Null for an unknown entry, one larger than the limit, or a stream that cannot be opened.
std::unique_ptr<juce::XmlDocument> FactoryArchive::readDocument (juce::ZipFile& archive, int entryIndex)
{
    const auto* entry = archive.getEntry (entryIndex);

    if (entry == nullptr || entry->uncompressedSize > PresetFormat::maxDocumentBytes)
        return nullptr;

    std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (entryIndex));
    return stream != nullptr ? PresetFormat::readDocument (*stream) : nullptr;
}

juce::MemoryBlock FactoryArchive::readBytes (juce::ZipFile& archive, int entryIndex)
{
    const auto* entry = archive.getEntry (entryIndex);
    juce::MemoryBlock bytes;

    if (entry == nullptr || entry->uncompressedSize > PresetFormat::maxDocumentBytes)
        return bytes;

    std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (entryIndex));

    if (stream != nullptr)
        stream->readIntoMemoryBlock (bytes, static_cast<ssize_t> (PresetFormat::maxDocumentBytes));

    return bytes;
}
