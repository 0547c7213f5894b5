/*
 * Tests the guard SettingsFile keeps around juce::PropertiesFile. isSafeToLoad judges the raw
 * bytes of a settings file. readFavourites, createSettingsFile and storeFavourites must keep the
 * favourites already in memory when the file on disk is damaged or nested too deep. The helpers
 * build files byte by byte in the binary form: a four-byte magic, a 32-bit count, then strings,
 * stored plain or gzip-compressed.
 */
#include "PresetTestSupport.h"
#include "presets/SettingsFile.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// The count is written separately from the strings, so a file whose count disagrees with its
// strings can be built.
juce::MemoryBlock binaryBody (juce::int32 count, std::initializer_list<const char*> strings)
{
    juce::MemoryBlock body;
    juce::MemoryOutputStream out (body, false);
    out.writeInt (count);

    for (const auto* text : strings)
        out.writeString (text);

    out.flush();
    return body;
}

// "PROP" is paired with a plain body and "CPRP" with a gzip body; compress chooses which form the
// body takes.
juce::MemoryBlock withMagic (const char* magic, const juce::MemoryBlock& body, bool compress)
{
    juce::MemoryBlock file;
    juce::MemoryOutputStream out (file, false);
    out.write (magic, 4);

    if (compress)
    {
        // The compressor is scoped so that it finishes writing before out is flushed and the block
        // returned.
        juce::GZIPCompressorOutputStream zipped (out);
        zipped.write (body.getData(), body.getSize());
    }
    else
    {
        out.write (body.getData(), body.getSize());
    }

    out.flush();
    return file;
}

struct LoadCase
{
    const char* what;
    juce::MemoryBlock bytes;
    bool safe;
};
} // namespace

TEST (SettingsFile, OnlyWellFormedBinaryFilesAreLoaded)
{
    // The most negative 32-bit count, which has no positive counterpart.
    constexpr auto lowest = std::numeric_limits<juce::int32>::min();
    const auto favourites = binaryBody (1, { "favourites", "USER/A\n" });

    // A negative count is refused even when strings follow it. A file holding the magic alone is
    // refused for lacking a count, and the XML form is refused outright.
    const LoadCase cases[] = {
        { "plain binary", withMagic ("PROP", favourites, false), true },
        { "compressed binary", withMagic ("CPRP", favourites, true), true },
        { "no values", withMagic ("PROP", binaryBody (0, {}), false), true },
        { "negative count", withMagic ("PROP", binaryBody (-1, {}), false), false },
        { "lowest count", withMagic ("PROP", binaryBody (lowest, { "a", "b" }), false), false },
        { "lowest count, compressed", withMagic ("CPRP", binaryBody (lowest, { "a", "b" }), true), false },
        { "magic alone", withMagic ("PROP", {}, false), false },
        { "XML", juce::MemoryBlock ("<?xml version=\"1.0\"?><PROPERTIES/>", 34), false },
    };

    const juce::TemporaryFile temporary (".settings");
    const auto& file = temporary.getFile();
    // The temporary file has not been written yet, and a missing file counts as safe.
    EXPECT_TRUE (SettingsFile::isSafeToLoad (file)) << "a missing file";

    for (const auto& c : cases)
    {
        // The same path is rewritten for each case, so every check sees only that case's bytes.
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        EXPECT_EQ (SettingsFile::isSafeToLoad (file), c.safe) << c.what;
    }
}

TEST (SettingsFile, FavouritesComeOnlyFromAFileSafeToLoad)
{
    const juce::TemporaryFile temporary (".settings");
    const auto& file = temporary.getFile();
    // The settings object is opened on the file directly; readFavourites is expected to check the
    // file again on each call.
    juce::PropertiesFile settings (file, SettingsFile::makeOptions());

    const auto good = withMagic ("CPRP", binaryBody (1, { "favourites", "USER/A\n" }), true);
    ASSERT_TRUE (file.replaceWithData (good.getData(), good.getSize()));
    EXPECT_EQ (SettingsFile::readFavourites (settings), "USER/A\n");

    // A damaged file is not read: what was loaded last stays.
    const auto damaged = withMagic ("PROP", binaryBody (std::numeric_limits<juce::int32>::min(), { "favourites", "USER/B\n" }), false);
    ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));
    EXPECT_EQ (SettingsFile::readFavourites (settings), "USER/A\n");
}

namespace
{
/** A settings file in the XML form juce::PropertiesFile falls back to, with its root's tag,
    holding favourites and nested 40,000 levels. */
juce::String tooDeepSettings()
{
    constexpr int levels = 40000;
    // The root is PROPERTIES with one favourites VALUE, followed by 40000 nested elements.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"favourites\" val=\"USER/DEEP&#10;\"/>" + juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels) + "</PROPERTIES>";
}
} // namespace

TEST (SettingsFile, ATooDeepFileIsNeverParsedAndLeavesTheFavouritesAsTheyWere)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    // TemporaryHome puts the default settings file under a temporary folder for the length of the
    // test.
    const TemporaryHome home;
    const auto file = SettingsFile::makeOptions().getDefaultFile();
    // The set-aside copy keeps the file's name and adds ".unreadable" to its extension.
    const auto setAside = file.withFileExtension (file.getFileExtension() + ".unreadable");
    const auto deep = tooDeepSettings();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    const auto writeDeep = [&file, &deep]
    { return file.replaceWithData (deep.toRawUTF8(), deep.getNumBytesAsUTF8()); };

    // Found at start-up: set aside whole, and a fresh file takes its place.
    ASSERT_TRUE (writeDeep());
    {
        const auto settings = SettingsFile::createSettingsFile();
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (SettingsFile::readFavourites (*settings), "");
        // The deep file is moved aside byte for byte, and a file judged safe takes its place.
        EXPECT_EQ (setAside.loadFileAsString(), deep);
        EXPECT_TRUE (SettingsFile::isSafeToLoad (file));
    }

    // Found at start-up where it can't be set aside: the instance keeps its settings in
    // memory and leaves the file alone.
    ASSERT_TRUE (setAside.deleteFile());
    // A directory holding a file now occupies the set-aside name, so the deep file cannot be moved
    // there.
    ASSERT_TRUE (setAside.createDirectory());
    ASSERT_TRUE (setAside.getChildFile ("keeps the name taken").replaceWithText ("x"));
    ASSERT_TRUE (writeDeep());
    {
        const auto settings = SettingsFile::createSettingsFile();
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (SettingsFile::readFavourites (*settings), "");
        // With the file left as it is, storing favourites still works in memory.
        SettingsFile::storeFavourites (*settings, "USER/A\n");
        EXPECT_EQ (SettingsFile::readFavourites (*settings), "USER/A\n");
    }
    // The deep file on disk is unchanged after the settings instance is gone.
    EXPECT_EQ (file.loadFileAsString(), deep);
    ASSERT_TRUE (setAside.deleteRecursively());

    // Written over a good file while an instance runs: not read, what was read stays.
    ASSERT_TRUE (file.deleteFile());
    const auto settings = SettingsFile::createSettingsFile();
    SettingsFile::storeFavourites (*settings, "USER/A\n");
    ASSERT_TRUE (writeDeep());
    // The deep file written after start-up is not read, so the stored favourites remain.
    EXPECT_EQ (SettingsFile::readFavourites (*settings), "USER/A\n");
}
