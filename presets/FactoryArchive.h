#pragma once

#include "presets/PresetParser.h"

#include <memory>
#include <string>
#include <vector>

/** What a preset archive lists: its packs (with their descriptions) and its presets with
    their categories, in archive order. Reading it parses every preset document, so it is
    read once per process for each archive and shared read-only by every instance. It
    holds no pictures: a pack's picture is decoded from the archive when a view first
    shows it. */
class FactoryArchive final
{
public:
    struct Pack
    {
        /** Upper case, the folder's name below the root. */
        juce::String name;
        PackInfo packInfo;
        /** The entry of the pack's picture, or -1 when it has none. */
        int pictureEntry = -1;
    };

    struct Entry
    {
        /** Upper case, the file's name without its folders and extension. */
        juce::String name;
        /** The same in its own case. */
        juce::String ownName;
        /** Index into packs. */
        size_t pack = 0;
        std::vector<juce::String> categories;
        int entryIndex = -1;
    };

    /** The listing of the archive in the bytes, read with the parser on the first call for
        such an archive (same bytes, extension and parser type) and shared after that;
        calls from several threads wait for the one that reads it. [any thread] */
    static std::shared_ptr<const FactoryArchive> get (const void* archiveBytes, size_t archiveByteCount, const std::string& extension, const PresetParser& parser);

    /** Reads the archive; get() is the way to share one. */
    FactoryArchive (const void* archiveBytes, size_t archiveByteCount, const juce::String& extension, const PresetParser& parser);

    const std::vector<Pack>& getPacks() const noexcept { return packs; }
    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    /** The document of an entry of a zip archive, or null when it is missing, larger than
        PresetFormat::maxDocumentBytes or can't be read. */
    static std::unique_ptr<juce::XmlDocument> readDocument (juce::ZipFile& archive, int entryIndex);

    /** The raw bytes of an entry, empty when it is missing or larger than
        PresetFormat::maxDocumentBytes. */
    static juce::MemoryBlock readBytes (juce::ZipFile& archive, int entryIndex);

private:
    std::vector<Pack> packs;
    std::vector<Entry> entries;

    // Shared listings live in a process-wide registry that outlasts JUCE's leak counters.
    JUCE_DECLARE_NON_COPYABLE (FactoryArchive)
};
