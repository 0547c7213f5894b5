#include "PresetTestSupport.h"

#include "presets/PresetStorage.h"

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace
{
constexpr auto keep = PresetManager::ExistingFile::keep;
constexpr auto replace = PresetManager::ExistingFile::replace;

juce::File writePresetFile (const juce::File& file, const juce::String& categoryOrEmpty, double dryWet)
{
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>");

    if (categoryOrEmpty.isNotEmpty())
        text << "<key>Categories</key><array><string>" << categoryOrEmpty << "</string></array>";

    text << "<key>DryWet</key><real>" << dryWet << "</real></dict></plist>";
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

juce::String presetText (const juce::String& category)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Categories</key><array><string>" + category + "</string></array><key>DryWet</key><real>20</real></dict></plist>";
}

juce::MemoryBlock utf8 (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// An archive of two packs, the first with a description and a picture, in an order no
// sort would give, that no other test reads, so that its listing is first read here.
juce::MemoryBlock makeTwoPackArchive (int pictureSize)
{
    juce::Image image (juce::Image::ARGB, pictureSize, pictureSize, true);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);

    const std::vector<std::pair<juce::String, juce::MemoryBlock>> entries{
        { "Presets/", {} },
        { "Presets/Zeta/", {} },
        { "Presets/Zeta/packInfo.plist", utf8 ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>PackName</key><string>Zeta Pack</string></dict></plist>") },
        { "Presets/Zeta/packImage.png", png.getMemoryBlock() },
        { "Presets/Zeta/Second.ptprs", {} },
        { "Presets/Zeta/First.ptprs", {} },
        { "Presets/Alpha/", {} },
        { "Presets/Alpha/Only.ptprs", {} },
    };

    juce::ZipFile::Builder builder;

    for (const auto& [name, bytes] : entries)
    {
        auto data = bytes;

        if (name.endsWith (".ptprs"))
        {
            data = utf8 (presetText (name.contains ("Zeta") ? "tune" : "double"));
        }

        builder.addEntry (new juce::MemoryInputStream (data, true), 0, name, juce::Time (2024, 0, 1, 0, 0));
    }

    juce::MemoryOutputStream archive;
    builder.writeToStream (archive, nullptr);
    return archive.getMemoryBlock();
}

// What a manager lists, in its order: collections with their pack names, then presets
// with their collections, categories and entries.
juce::StringArray describeLists (const PresetManager& manager)
{
    juce::StringArray lines;

    for (const auto& c : manager.collections)
        lines.add (c->name + " | " + c->packInfo.name + " | " + juce::String (c->packInfo.type) + " | " + juce::String (static_cast<int> (c->presets.size())));

    for (const auto& p : manager.presets)
        lines.add (p->name + " | " + p->collection->name + " | " + juce::StringArray (p->collections.data(), static_cast<int> (p->collections.size())).joinIntoString (",") + " | " + juce::StringArray (p->categories.data(), static_cast<int> (p->categories.size())).joinIntoString (",") + " | " + juce::String (p->entryIndex));

    return lines;
}

int filesUnder (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*") + folder.getNumberOfChildFiles (juce::File::findFiles, ".*");
}
} // namespace

TEST (PresetManager, SetUpListsDefaultThenTheFactorySetAndLoadsDefault)
{
    TemporaryHome home;
    ManagedPresets presets;
    auto& manager = *presets.manager;

    std::vector<juce::String> collections;

    for (const auto& c : manager.collections)
        collections.push_back (c->name);

    EXPECT_EQ (collections, (std::vector<juce::String>{ "ALL", "USER", "FAVOURITES", "FACTORY" }));
    ASSERT_EQ (manager.presets.size(), 54u) << "DEFAULT and the 53 factory presets";
    EXPECT_EQ (manager.presets.front()->name, "DEFAULT");
    EXPECT_EQ (manager.currentPreset, manager.presets.front().get());
    EXPECT_EQ (manager.selectedPreset, manager.currentPreset);
    EXPECT_FALSE (manager.presetModified);
    EXPECT_TRUE (manager.presetNameChanged);
    EXPECT_TRUE (manager.presetListChanged);
    EXPECT_FALSE (manager.presetListNeedsSorting);
    // The USER picture waits for a view to ask for it.
    EXPECT_FALSE (manager.userCollection->picture.isValid());
    EXPECT_TRUE (manager.userCollection->getPicture().isValid());
    EXPECT_EQ (manager.userCollection->getPicture().getWidth(), 480);

    std::set<juce::String> categories;

    for (size_t i = 1; i < manager.presets.size(); ++i)
    {
        const auto& p = *manager.presets[i];
        EXPECT_EQ (p.origin, factoryArchiveOrigin);
        EXPECT_EQ (p.collections, (std::vector<juce::String>{ "ALL", "FACTORY" }));
        EXPECT_FALSE (p.categories.empty()) << p.name;
        categories.insert (p.categories.begin(), p.categories.end());

        if (i > 1)
        {
            EXPECT_TRUE (PresetManager::comparePresets (manager.presets[i - 1].get(), &p));
        }
    }

    EXPECT_EQ (categories, (std::set<juce::String>{ "tune", "double", "harmonize", "morph", "utility", "sequence", "midi", "mpe" }));
    EXPECT_NE (presets.find ("OCTAVE UP"), nullptr);
}

TEST (PresetManager, EveryFactoryPresetLoadsDistinctlyAndReadsBackExactly)
{
    TemporaryHome home;
    ManagedPresets presets;
    auto& manager = *presets.manager;
    std::set<juce::String> states;
    const auto& parameters = presets.delegate.parameters;

    for (size_t i = 1; i < manager.presets.size(); ++i)
    {
        auto* preset = manager.presets[i].get();
        manager.presetModified = true;
        ASSERT_TRUE (manager.loadPreset (preset)) << preset->name;
        EXPECT_FALSE (manager.presetModified);
        EXPECT_EQ (manager.currentPreset, preset);

        const auto text = PresetFormat::toText (*manager.parser->writePreset (presets.delegate.state, parameters, preset->categories));
        // Presets apart in their categories only would still sound alike.
        const auto values = PresetFormat::toText (*manager.parser->writePreset (presets.delegate.state, parameters, {}));
        EXPECT_TRUE (states.insert (values).second) << preset->name << " holds the state of another preset";

        // The archive holds exactly what the writer makes of the loaded state.
        std::unique_ptr<juce::InputStream> entry (manager.archiveReader->createStreamForEntry (preset->entryIndex));
        EXPECT_EQ (entry->readEntireStreamAsString(), text) << preset->name;
    }

    // Loading the current preset again applies nothing.
    const auto applied = presets.delegate.applyCount;
    manager.presetModified = true;
    EXPECT_FALSE (manager.loadPreset (manager.currentPreset));
    EXPECT_TRUE (manager.presetModified);
    EXPECT_EQ (presets.delegate.applyCount, applied);

    EXPECT_TRUE (manager.selectPresetByName ("default", true));
    EXPECT_EQ (manager.currentPreset->name, "DEFAULT");
    EXPECT_FALSE (manager.selectPresetByName ("no such preset", true));
    EXPECT_EQ (manager.currentPreset->name, "DEFAULT");
}

TEST (PresetManager, SaveOverwriteAndDeleteWorkOnThePresetsOwnFile)
{
    TemporaryHome home;
    ManagedPresets presets;
    auto& manager = *presets.manager;
    const auto legacy = writePresetFile (home.userDataFolder().getChildFile ("My Take.ptprs"), "tune", 10);

    ParameterState::setValue (presets.delegate.state, "DryWet", 42);
    ASSERT_TRUE (manager.savePreset ("  My Take ", { "Harmonize" }, replace)) << manager.lastError;

    const auto file = home.presetsFolder().getChildFile ("My Take.ptprs");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (legacy.exists());
    EXPECT_TRUE (manager.userPresetExists ("my take"));

    auto* saved = presets.find ("MY TAKE");
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->path, file.getFullPathName());
    EXPECT_EQ (saved->categories, (std::vector<juce::String>{ "harmonize" }));

    // Saving in another case replaces the same file: one preset, the new values.
    ParameterState::setValue (presets.delegate.state, "DryWet", 17);
    ASSERT_TRUE (manager.savePreset ("MY TAKE", {}, replace));
    EXPECT_EQ (home.presetsFolder().getNumberOfChildFiles (juce::File::findFiles), 1);

    saved = presets.find ("MY TAKE");
    ASSERT_NE (saved, nullptr);
    ParameterState::setValue (presets.delegate.state, "DryWet", 100);
    ASSERT_TRUE (manager.loadPreset (saved));
    EXPECT_EQ (ParameterState::getValue (presets.delegate.state, "DryWet"), 17.0);

    // A reload keeps the current preset by its path.
    ASSERT_TRUE (manager.savePreset ("Other", {}, keep));
    ASSERT_NE (manager.currentPreset, nullptr);
    EXPECT_EQ (manager.currentPreset->path, file.getFullPathName());
    EXPECT_EQ (manager.currentPreset, presets.find ("MY TAKE"));

    ASSERT_TRUE (manager.deletePreset (presets.find ("MY TAKE")));
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (presets.find ("MY TAKE"), nullptr);
    EXPECT_EQ (manager.currentPreset, nullptr);

    EXPECT_FALSE (manager.deletePreset (presets.find ("OCTAVE UP")));
    EXPECT_FALSE (manager.deletePreset (nullptr));
}

TEST (PresetManager, HostileNamesAreRefusedAndNothingIsWritten)
{
    TemporaryHome home;
    ManagedPresets presets;
    auto& manager = *presets.manager;

    for (const auto* name : { "../x", "/etc/x", "a/b", "", " ", ".hidden", "~x", "a\\b", "c:d", "tab\there", "new\nline" })
    {
        EXPECT_FALSE (manager.savePreset (name, {}, keep)) << name;
        EXPECT_TRUE (manager.lastError.isNotEmpty()) << name;
    }

    EXPECT_FALSE (manager.savePreset (juce::String::repeatedString ("x", PresetStorage::maxPresetNameLength + 1), {}, keep));

    for (const auto* name : { "CON", "con.txt", "Com1.preset", "LPT9", "a|b", "why?", "a<b>", "say \"hi\"", "best*", "Take." })
    {
        EXPECT_FALSE (manager.savePreset (name, {}, keep)) << name;
        EXPECT_EQ (manager.lastError, PresetStorage::checkPresetName (juce::String (name).trim(), "ptprs")) << name;
    }

    // One byte more than a file name holds, with the extension, in three-byte letters.
    EXPECT_FALSE (manager.savePreset (juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 84), {}, keep));
    EXPECT_EQ (filesUnder (home.presetsFolder()), 0);
    EXPECT_EQ (filesUnder (home.userDataFolder()), 0);
    EXPECT_FALSE (home.folder.getChildFile ("x.ptprs").exists());
    EXPECT_FALSE (home.documents().getChildFile ("VARNOK").getChildFile ("x.ptprs").exists());
}

TEST (PresetManager, AFailedWriteReportsFailureAndLeavesNoFile)
{
    TemporaryHome home;
    ManagedPresets presets;
    auto& manager = *presets.manager;

    // A folder that holds something, where the file should go: the rename over it fails.
    home.presetsFolder().getChildFile ("Blocked.ptprs").getChildFile ("inside").create();
    EXPECT_FALSE (manager.savePreset ("Blocked", {}, keep));
    EXPECT_TRUE (manager.lastError.isNotEmpty());
    EXPECT_EQ (filesUnder (home.presetsFolder()), 0);
    EXPECT_EQ (presets.find ("BLOCKED"), nullptr);
}

TEST (PresetManager, MalformedAndOversizedFilesAreSkippedWithAMessage)
{
    TemporaryHome home;
    const auto folder = home.presetsFolder();
    writePresetFile (folder.getChildFile ("Good.ptprs"), "tune", 30);
    folder.getChildFile ("Broken.ptprs").replaceWithText ("<plist><dict><key>");
    folder.getChildFile ("Deep.ptprs").replaceWithText (juce::String::repeatedString ("<a>", 50000));
    folder.getChildFile ("Huge.ptprs").replaceWithText (juce::String::repeatedString ("<!-- padding -->", 10 * 1024 * 1024 / 16));
    writePresetFile (folder.getChildFile ("Nan.ptprs"), {}, std::nan (""));

    ManagedPresets presets;
    auto& manager = *presets.manager;

    EXPECT_NE (presets.find ("GOOD"), nullptr);
    EXPECT_NE (presets.find ("NAN"), nullptr);
    EXPECT_EQ (presets.find ("BROKEN"), nullptr);
    EXPECT_EQ (presets.find ("DEEP"), nullptr);
    EXPECT_EQ (presets.find ("HUGE"), nullptr);
    EXPECT_EQ (manager.skippedFiles.size(), 3);

    ASSERT_TRUE (manager.loadPreset (presets.find ("NAN")));
    EXPECT_EQ (ParameterState::getValue (presets.delegate.state, "DryWet"), 100.0);

    // A file broken after the lists were built is not applied.
    folder.getChildFile ("Good.ptprs").replaceWithText ("garbage");
    EXPECT_FALSE (manager.loadPreset (presets.find ("GOOD")));
    EXPECT_TRUE (manager.lastError.isNotEmpty());
}

TEST (PresetManager, TooDeepFilesAreNeitherListedNorLoadedHoweverTheyAreWritten)
{
    // Each nests 40,000 levels as the XML parser reads it; the last two are written so that
    // a plain count of tags takes them for shallow.
    constexpr int levels = 40000;
    const juce::String head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>DryWet</key><real>20</real>";
    const juce::String deepTexts[] = {
        head + juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels) + "</dict></plist>",
        head + juce::String::repeatedString ("<a><a><a><a>&</a></a></a></a>;", levels / 4) + "</dict></plist>",
        head + "<a \"q>" + juce::String::repeatedString ("<a>", levels) + "\"</dict></plist>",
    };

    TemporaryHome home;
    const auto folder = home.presetsFolder();
    writePresetFile (folder.getChildFile ("A.ptprs"), "tune", 30);
    const auto b = writePresetFile (folder.getChildFile ("B.ptprs"), "tune", 40);

    for (size_t i = 0; i < std::size (deepTexts); ++i)
        folder.getChildFile ("Deep" + juce::String (i) + ".ptprs").replaceWithText (deepTexts[i]);

    ManagedPresets presets;
    auto& manager = *presets.manager;

    for (size_t i = 0; i < std::size (deepTexts); ++i)
        EXPECT_EQ (presets.find ("DEEP" + juce::String (i)), nullptr) << i;

    EXPECT_EQ (manager.skippedFiles.size(), static_cast<int> (std::size (deepTexts)));

    auto* a = presets.find ("A");
    ASSERT_TRUE (manager.loadPreset (a));
    const auto applied = presets.delegate.applyCount;

    // B turns too deep after the lists were built.
    for (const auto& text : deepTexts)
    {
        ASSERT_TRUE (b.replaceWithText (text));
        EXPECT_FALSE (manager.loadPreset (presets.find ("B")));
        EXPECT_EQ (presets.delegate.applyCount, applied);
        EXPECT_EQ (ParameterState::getValue (presets.delegate.state, "DryWet"), 30.0);
        EXPECT_EQ (manager.currentPreset, a);
        EXPECT_TRUE (manager.lastError.isNotEmpty());
    }
}

TEST (PresetManager, FilterByCollectionCategoryAndSearchText)
{
    TemporaryHome home;
    writePresetFile (home.presetsFolder().getChildFile ("Bright Lead.ptprs"), "tune", 20);
    writePresetFile (home.presetsFolder().getChildFile ("Dark Lead.ptprs"), "morph", 20);
    writePresetFile (home.presetsFolder().getChildFile ("Bright Pad.ptprs"), "double", 20);
    writePresetFile (home.userDataFolder().getChildFile ("Bright Lead.ptprs"), "mpe", 20);

    ManagedPresets presets;
    auto& manager = *presets.manager;

    const auto names = [&manager]
    {
        std::vector<juce::String> result;

        for (const auto* p : manager.getFilteredPresets())
            result.push_back (p->name);

        return result;
    };

    EXPECT_EQ (manager.getFilteredPresets().size(), manager.presets.size());

    manager.selectedCollection = manager.userCollection;
    manager.categoryFilter = { "tune", "morph" };
    manager.searchText = "LEAD";
    EXPECT_EQ (names(), (std::vector<juce::String>{ "BRIGHT LEAD", "DARK LEAD" }));
    EXPECT_EQ (presets.find ("BRIGHT LEAD")->path, home.presetsFolder().getChildFile ("Bright Lead.ptprs").getFullPathName());

    manager.categoryFilter = { "TUNE" };
    EXPECT_TRUE (names().empty());

    manager.selectedCollection = nullptr;
    manager.categoryFilter = { "harmonize" };
    manager.searchText = "octave";
    EXPECT_EQ (names(), (std::vector<juce::String>{ "OCTAVE BOUNCE", "OCTAVE DOUBLE", "OCTAVE DOWN", "OCTAVE UP" }));

    manager.categoryFilter = { "double" };
    EXPECT_EQ (names(), (std::vector<juce::String>{ "OCTAVE DOUBLE" }));
}

TEST (PresetManager, FavouritesPersistAndTwoInstancesKeepEachOthersChanges)
{
    TemporaryHome home;
    writePresetFile (home.presetsFolder().getChildFile ("my take.ptprs"), "tune", 20);

    {
        ManagedPresets first;
        ManagedPresets second;

        first.find ("DEFAULT")->setFavourite (true);
        first.find ("MY TAKE")->setFavourite (true);
        first.manager->saveFavourites();
        EXPECT_EQ (SettingsFile::readFavourites (*first.delegate.settings), "ALL/DEFAULT\nUSER/MY TAKE\n");

        // The second instance never saw those; its own change must not wipe them.
        second.find ("OCTAVE UP")->setFavourite (true);
        second.manager->saveFavourites();
        EXPECT_TRUE (second.find ("DEFAULT")->favourite);

        // Taking one away in the first removes only that one.
        first.find ("DEFAULT")->setFavourite (false);
        first.manager->saveFavourites();
    }

    ManagedPresets third;
    EXPECT_FALSE (third.find ("DEFAULT")->favourite);
    EXPECT_TRUE (third.find ("MY TAKE")->favourite);
    EXPECT_TRUE (third.find ("OCTAVE UP")->favourite);

    third.manager->selectedCollection = third.manager->collections[2].get();
    std::vector<juce::String> favourites;

    for (const auto* p : third.manager->getFilteredPresets())
        favourites.push_back (p->name);

    EXPECT_EQ (favourites, (std::vector<juce::String>{ "MY TAKE", "OCTAVE UP" }));

    third.manager->applyFavourites ({});
    EXPECT_FALSE (third.find ("MY TAKE")->favourite);
}

TEST (PresetManager, CategoryScanRereadsUserFilesAndStopsWhenTheManagerGoes)
{
    TemporaryHome home;
    const auto file = writePresetFile (home.presetsFolder().getChildFile ("Changing.ptprs"), "tune", 20);

    // Presets that sort before it hold the scan back for a second, so the file is changed
    // before the scan reaches it however slowly this thread runs.
    constexpr int filesScannedFirst = 250;

    for (int i = 0; i < filesScannedFirst; ++i)
        writePresetFile (home.presetsFolder().getChildFile ("A" + juce::String (i).paddedLeft ('0', 3) + ".ptprs"), {}, 20);

    {
        ManagedPresets presets;
        EXPECT_EQ (presets.find ("CHANGING")->categories, (std::vector<juce::String>{ "tune" }));
        writePresetFile (file, {}, 20);
        presets.manager->waitForCategoryScan();

        presets.manager->categoryFilter = { "tune" };
        presets.manager->selectedCollection = presets.manager->userCollection;
        EXPECT_TRUE (presets.manager->getFilteredPresets().empty());
        EXPECT_TRUE (presets.find ("CHANGING")->categories.empty());
    }

    // Enough files that a full scan takes seconds; destruction must not wait for it.
    constexpr int fileCount = 600;

    for (int i = 0; i < fileCount; ++i)
        writePresetFile (home.presetsFolder().getChildFile ("P" + juce::String (i) + ".ptprs"), "tune", 20);

    auto presets = std::make_unique<ManagedPresets>();
    const auto start = std::chrono::steady_clock::now();
    presets.reset();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto fullScan = std::chrono::milliseconds (fileCount * PresetManager::categoryScanPauseMs);
    EXPECT_LT (elapsed, fullScan / 2);
}

TEST (PresetManager, InstancesMadeOnTwoThreadsAtOnceListTheSameArchiveAlike)
{
    TemporaryHome home;
    const juce::ScopedJuceInitialiser_GUI juce;
    constexpr int pictureSize = 24;
    const auto archive = makeTwoPackArchive (pictureSize);
    constexpr int instanceCount = 2;
    std::vector<juce::StringArray> lists (instanceCount);
    std::vector<int> pictureWidths (instanceCount, -1);
    std::vector<bool> decodedAtSetUp (instanceCount, true);

    {
        std::vector<std::thread> threads;

        for (int i = 0; i < instanceCount; ++i)
            threads.emplace_back ([&, i]
                                  {
                                      TestDelegate delegate;
                                      PresetManager manager ("ptprs", archive.getData(), archive.getSize(), "Default", std::make_unique<PresetParser>());
                                      delegate.manager = &manager;
                                      manager.setUp (&delegate, nullptr, delegate.state.createCopy());
                                      lists[static_cast<size_t> (i)] = describeLists (manager);

                                      for (const auto& c : manager.collections)
                                      {
                                          if (c->name == "ZETA")
                                          {
                                              decodedAtSetUp[static_cast<size_t> (i)] = c->picture.isValid();
                                              pictureWidths[static_cast<size_t> (i)] = c->getPicture().getWidth();
                                          }
                                      } });

        for (auto& thread : threads)
            thread.join();
    }

    const juce::StringArray expected{
        "ALL |  | 0 | 0",
        "USER | User Presets | 1 | 0",
        "FAVOURITES |  | 2 | 0",
        "ALPHA |  | 3 | 1",
        "ZETA | Zeta Pack | 3 | 2",
        "DEFAULT | ALL | ALL |  | -1",
        "FIRST | ZETA | ALL,ZETA | tune | 5",
        "ONLY | ALPHA | ALL,ALPHA | double | 7",
        "SECOND | ZETA | ALL,ZETA | tune | 4",
    };

    for (int i = 0; i < instanceCount; ++i)
    {
        EXPECT_EQ (lists[static_cast<size_t> (i)], expected) << "instance " << i << ":\n"
                                                             << lists[static_cast<size_t> (i)].joinIntoString ("\n");
        // A pack's picture is decoded when a view asks for it, not while the instance is made.
        EXPECT_FALSE (decodedAtSetUp[static_cast<size_t> (i)]);
        EXPECT_EQ (pictureWidths[static_cast<size_t> (i)], pictureSize);
    }
}

TEST (PresetManager, TwoInstancesOnOneFolderNeverReplaceEachOthersPresetsUnasked)
{
    TemporaryHome home;
    const auto bass = home.presetsFolder().getChildFile ("Bass.ptprs");

    // Typed by the second instance; this runs on a file system that tells case (Linux) and
    // on one that doesn't (Windows, under Wine), and the name is taken on both: preset
    // names are upper-cased, so two files that differ only in case would be one preset.
    for (const auto* typed : { "Bass", "bass", " BASS ", "bAsS" })
    {
        SCOPED_TRACE (typed);
        bass.deleteFile();

        ManagedPresets first;
        // Opened before the first instance saves: its lists know nothing of Bass.
        ManagedPresets second;
        ASSERT_EQ (second.find ("BASS"), nullptr);

        ParameterState::setValue (first.delegate.state, "DryWet", 11);
        ASSERT_TRUE (first.manager->savePreset ("Bass", {}, keep)) << first.manager->lastError;
        juce::MemoryBlock saved;
        ASSERT_TRUE (bass.loadFileAsData (saved));

        ParameterState::setValue (second.delegate.state, "DryWet", 22);
        EXPECT_TRUE (second.manager->userPresetExists (typed));
        EXPECT_FALSE (second.manager->savePreset (typed, {}, keep));
        EXPECT_EQ (second.manager->lastError, "A preset named BASS already exists.");

        juce::MemoryBlock afterRefusal;
        ASSERT_TRUE (bass.loadFileAsData (afterRefusal));
        EXPECT_EQ (afterRefusal, saved);

        // Confirmed: the first instance's file is replaced, under its own name.
        ASSERT_TRUE (second.manager->savePreset (typed, {}, replace)) << second.manager->lastError;
        EXPECT_EQ (filesUnder (home.presetsFolder()), 1);
        EXPECT_TRUE (bass.existsAsFile());
        EXPECT_EQ (second.find ("BASS")->path, bass.getFullPathName());

        ManagedPresets third;
        ASSERT_TRUE (third.manager->loadPreset (third.find ("BASS")));
        EXPECT_EQ (ParameterState::getValue (third.delegate.state, "DryWet"), 22.0);
    }
}

TEST (PresetManager, AFileThatIsNotAReadablePresetIsNeverReplaced)
{
    TemporaryHome home;
    const auto folder = home.presetsFolder();
    folder.createDirectory();

    const struct
    {
        const char* label;
        const char* fileName;
        std::function<void (const juce::File&)> write;
    } cases[] = {
        { "text that is no XML", "Junk.ptprs", [] (const juce::File& f)
          { f.replaceWithText ("not a preset"); } },
        { "nested too deep", "Deep.ptprs", [] (const juce::File& f)
          { f.replaceWithText (juce::String::repeatedString ("<a>", 1000)); } },
        { "larger than a preset may be", "Huge.ptprs", [] (const juce::File& f)
          { f.replaceWithText ("<plist><dict>" + juce::String::repeatedString ("<!-- padding -->", 1 << 17) + "</dict></plist>"); } },
        { "empty", "Empty.ptprs", [] (const juce::File& f)
          { f.create(); } },
    };

    for (const auto& c : cases)
        c.write (folder.getChildFile (c.fileName));

    // An older file in the user data folder that is no preset is left alone by a save.
    const auto legacyJunk = home.userDataFolder().getChildFile ("Old.ptprs");
    legacyJunk.replaceWithText ("old junk");

    ManagedPresets presets;
    auto& manager = *presets.manager;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto file = folder.getChildFile (c.fileName);
        juce::MemoryBlock before;
        ASSERT_TRUE (file.loadFileAsData (before));
        const auto name = file.getFileNameWithoutExtension();

        // Not offered to be replaced, and refused whether or not the user confirmed.
        EXPECT_FALSE (manager.userPresetExists (name));

        for (const auto existing : { keep, replace })
        {
            EXPECT_FALSE (manager.savePreset (name.toLowerCase(), {}, existing));
            EXPECT_EQ (manager.lastError, file.getFileName() + " in the presets folder is not a readable preset and is left as it is: please choose another name.");
        }

        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, before);
    }

    // A preset of that name is written; the junk beside it stays.
    ASSERT_TRUE (manager.savePreset ("Old", {}, keep)) << manager.lastError;
    EXPECT_TRUE (folder.getChildFile ("Old.ptprs").existsAsFile());
    EXPECT_EQ (legacyJunk.loadFileAsString(), "old junk");
}

TEST (PresetManager, TheLongestNameTheCheckAcceptsIsSavedAndListed)
{
    TemporaryHome home;
    ManagedPresets presets;
    auto& manager = *presets.manager;
    const auto name = juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 83);
    ASSERT_EQ ((name + ".ptprs").getNumBytesAsUTF8(), 255u);

    ASSERT_TRUE (manager.savePreset (name, {}, keep)) << manager.lastError;
    EXPECT_TRUE (home.presetsFolder().getChildFile (name + ".ptprs").existsAsFile());
    EXPECT_NE (presets.find (name.toUpperCase()), nullptr);
    EXPECT_EQ (filesUnder (home.presetsFolder()), 1);
}

namespace
{
/** Every file under the folder (hidden ones too), with its bytes. */
std::map<juce::String, juce::MemoryBlock> filesWithBytes (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        entry.getFile().loadFileAsData (files[entry.getFile().getFullPathName()]);

    return files;
}

/** The files as they were, without the one at path. */
std::map<juce::String, juce::MemoryBlock> without (std::map<juce::String, juce::MemoryBlock> files, const juce::File& file)
{
    files.erase (file.getFullPathName());
    return files;
}
} // namespace

TEST (PresetManager, FilesWhoseNamesDifferOnlyInCaseAreEachTheirOwnPreset)
{
    TemporaryHome home;
    const auto lower = writePresetFile (home.presetsFolder().getChildFile ("foo.ptprs"), {}, 10);
    const auto upper = writePresetFile (home.presetsFolder().getChildFile ("FOO.ptprs"), {}, 20);
    writePresetFile (home.presetsFolder().getChildFile ("Other.ptprs"), {}, 30);

    if (filesUnder (home.presetsFolder()) != 3)
        GTEST_SKIP() << "this file system holds only one of two names that differ in case";

    const struct
    {
        const char* name;
        juce::File file;
        double dryWet;
        const char* otherName;
        juce::File otherFile;
    } cases[] = {
        { "foo", lower, 10, "FOO", upper },
        { "FOO", upper, 20, "foo", lower },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writePresetFile (c.otherFile, {}, c.otherFile == lower ? 10 : 20);
        writePresetFile (c.file, {}, c.dryWet);
        ManagedPresets presets;
        auto& manager = *presets.manager;

        // Listed under their file names, so they can be told apart; others stay upper case.
        auto* preset = presets.find (c.name);
        ASSERT_NE (preset, nullptr);
        EXPECT_EQ (preset->path, c.file.getFullPathName());
        ASSERT_NE (presets.find (c.otherName), nullptr);
        EXPECT_NE (presets.find ("OTHER"), nullptr);

        ASSERT_TRUE (manager.loadPreset (preset));
        EXPECT_EQ (ParameterState::getValue (presets.delegate.state, "DryWet"), c.dryWet);

        // A state's preset name finds that preset, not the other.
        manager.currentPreset = nullptr;
        ASSERT_TRUE (manager.selectPresetByName (c.name, false));
        EXPECT_EQ (manager.currentPreset->path, c.file.getFullPathName());
        EXPECT_EQ (manager.findUserPreset (c.name), manager.currentPreset);

        // SAVE over it writes its own file only.
        const auto before = filesWithBytes (home.userDataFolder());
        ParameterState::setValue (presets.delegate.state, "DryWet", 55);
        ASSERT_TRUE (manager.savePresetOver (manager.currentPreset, {})) << manager.lastError;
        EXPECT_EQ (manager.lastSavedPath, c.file.getFullPathName());
        EXPECT_EQ (without (filesWithBytes (home.userDataFolder()), c.file), without (before, c.file));
        ASSERT_TRUE (manager.loadPreset (presets.find (c.otherName)));
        ASSERT_TRUE (manager.loadPreset (presets.find (c.name)));
        EXPECT_EQ (ParameterState::getValue (presets.delegate.state, "DryWet"), 55.0);

        // DELETE removes exactly its file; the other is then the one preset of the name.
        const auto beforeDelete = filesWithBytes (home.userDataFolder());
        ASSERT_TRUE (manager.deletePreset (presets.find (c.name)));
        EXPECT_FALSE (c.file.exists());
        EXPECT_EQ (filesWithBytes (home.userDataFolder()), without (beforeDelete, c.file));
        ASSERT_NE (presets.find ("FOO"), nullptr);
        EXPECT_EQ (presets.find ("FOO")->path, c.otherFile.getFullPathName());
        EXPECT_EQ (presets.find ("foo"), nullptr);
    }
}

TEST (PresetManager, AFileThatAppearsAfterTheCheckIsNeverReplacedUnasked)
{
    TemporaryHome home;
    const auto file = home.presetsFolder().getChildFile ("Race.ptprs");
    const auto theirs = presetText ("double");

    const struct
    {
        const char* what;
        bool seenAtTheCheck;
        PresetManager::ExistingFile existing;
        std::function<void (const juce::File&)> appear;
        bool replaced;
    } cases[] = {
        { "written by another program", false, keep, [&theirs] (const juce::File& target)
          { target.replaceWithText (theirs); },
          false },
        { "saved by a second manager on the folder", false, keep, [] (const juce::File&)
          {
              ManagedPresets second;
              ParameterState::setValue (second.delegate.state, "DryWet", 33);
              second.manager->savePreset ("Race", {}, keep);
          },
          false },
        { "after a save that was to replace, when nothing was there at the check", false, replace, [&theirs] (const juce::File& target)
          { target.replaceWithText (theirs); },
          false },
        { "over a file the user confirmed replacing", true, replace, [&theirs] (const juce::File& target)
          { target.replaceWithText (theirs); },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        file.deleteFile();

        if (c.seenAtTheCheck)
            writePresetFile (file, "tune", 20);

        ManagedPresets presets;
        auto& manager = *presets.manager;
        std::map<juce::String, juce::MemoryBlock> whenItAppeared;
        manager.beforeFileIsPlaced = [&] (const juce::File& target)
        {
            c.appear (target);
            whenItAppeared = filesWithBytes (home.userDataFolder());

            // The save's own content, not yet in place.
            for (auto it = whenItAppeared.begin(); it != whenItAppeared.end();)
                it = juce::File (it->first).getFileName().startsWith (".saving") ? whenItAppeared.erase (it) : std::next (it);
        };

        ParameterState::setValue (presets.delegate.state, "DryWet", 77);
        const auto saved = manager.savePreset ("Race", {}, c.existing);
        ASSERT_FALSE (whenItAppeared.empty());
        const auto after = filesWithBytes (home.userDataFolder());

        if (c.replaced)
        {
            ASSERT_TRUE (saved) << manager.lastError;
            EXPECT_EQ (after.size(), 1u);
            EXPECT_NE (after.at (file.getFullPathName()), whenItAppeared.at (file.getFullPathName()));
        }
        else
        {
            EXPECT_FALSE (saved);
            EXPECT_EQ (manager.lastError, "A preset named RACE was saved by someone else meanwhile and is left as it is: save again to replace it.");
            // The file that appeared is byte-identical, and no temporary file is left.
            EXPECT_EQ (after, whenItAppeared);
            EXPECT_EQ (filesUnder (home.presetsFolder()), 1);
        }
    }
}
