/*
 * PresetManager owns every preset and every collection (the All, Favourites and User collections
 * plus one per factory pack), and it serves load, save, delete, search and favourite requests
 * against them. setUp must run before anything else: it builds the factory listing, adds the
 * DEFAULT preset, scans the user folders, selects the default name, sorts, and starts a background
 * category scan. Each save or delete rebuilds all user Preset objects through reloadUserPresets,
 * which finds the current and selected user presets again by path. Categories read by the
 * background thread reach the presets only when applyScannedCategories runs on the caller's
 * thread, and scannedCategoriesLock guards the map between the two threads.
 */
#include "presets/PresetManager.h"

#include "presets/FactoryArchive.h"
#include "presets/Favourites.h"
#include "presets/MoveWithoutReplacing.h"
#include "presets/PresetStorage.h"
#include "presets/UserPicture.h"

#include <algorithm>

namespace
{
// setUp shows these as the User collection's pack name and description once the listings are
// built.
constexpr const char* userPackName = "User Presets";
constexpr const char* userPackDescription = "Your own amazing presets!";

// Builds the key that favourites text uses for a preset from its own collection's name and its
// name, so preset.collection must not be null.
juce::String favouriteLine (const Preset& preset)
{
    return Favourites::makeLine (preset.collection->name, preset.name);
}
} // namespace

// The archive is kept only as a pointer and a byte count, and nothing is read from it until setUp,
// so the bytes must stay valid for the manager's whole life.
PresetManager::PresetManager (std::string fileExtension, const void* archiveBytes, size_t archiveByteCount, std::string defaultName, std::unique_ptr<PresetParser> presetParser)
    : parser (std::move (presetParser))
    , extension (std::move (fileExtension))
    , defaultPresetName (std::move (defaultName))
    , archiveData (archiveBytes)
    , archiveSize (archiveByteCount)
{
    // addDefaultPreset later reorders this vector by type and name; userCollection stays valid
    // because each collection lives behind its own unique_ptr.
    collections.push_back (std::make_unique<PresetDirectory> (allCollectionType, PresetNames::all));
    collections.push_back (std::make_unique<PresetDirectory> (favouritesCollectionType, PresetNames::favourites));
    collections.push_back (std::make_unique<PresetDirectory> (userCollectionType, PresetNames::user));
    userCollection = collections.back().get();
}

PresetManager::~PresetManager()
{
    // Clearing the flag makes each checkCategories worker stop after the file it is on. Waiting
    // comes before the presets and the parser are destroyed, because the workers still use the
    // parser and scannedCategories through this.
    categoryCheckRunning = false;
    waitForCategoryScan();
    removeTemporariesLeft();

    presets.clear();
    collections.clear();
    parser.reset();
    // The ZipFile was given the stream without owning it, so the reader is reset before the stream
    // it reads.
    archiveReader.reset();
    archiveStream.reset();
}

void PresetManager::waitForCategoryScan()
{
    // Blocks until every scan started by startCategoryCheck has returned. Futures without shared
    // state are skipped because of valid().
    for (auto& check : categoryChecks)
        if (check.valid())
            check.wait();
}

// In this file these hooks do nothing. setUp and loadPreset call them at fixed points.
void PresetManager::attachKernel (DSPKernel*) {}

void PresetManager::presetDataLoaded (Preset*, PresetData) {}

void PresetManager::presetsLoaded() {}

void PresetManager::collectionsReady() {}

void PresetManager::setUp (PresetManagerDelegate* managerDelegate, DSPKernel* kernel, juce::ValueTree initialState)
{
    delegate = managerDelegate;
    defaultState = initialState;
    attachKernel (kernel);

    // Without archive bytes no packs or factory presets are listed, and readArchiveDocument keeps
    // returning null because archiveReader stays null.
    if (archiveData != nullptr && archiveSize > 0)
    {
        // The stream is made with false, so it reads archiveData in place instead of keeping its
        // own copy.
        archiveStream = std::make_unique<juce::MemoryInputStream> (archiveData, archiveSize, false);
        archiveReader = std::make_unique<juce::ZipFile> (archiveStream.get(), false);
        scanFactoryArchive();
    }

    // The DEFAULT preset goes in before the user folders are scanned, and the collections are
    // sorted at that point.
    addDefaultPreset();
    reloadUserPresets();
    presetsLoaded();
    collectionsReady();

    // The pack name and description are set after the listings are built, and userPicture is only
    // called when pictureSource is invoked.
    userCollection->packInfo.name = userPackName;
    userCollection->packInfo.description = userPackDescription;
    // Decoded when a view first shows it, once per process, and shared by every instance.
    userCollection->pictureSource = []
    { return userPicture(); };

    // This uses the name as listed, or failing that a case-insensitive match. With load set to
    // true the preset goes through loadPreset, which does nothing if the delegate is null.
    if (! defaultPresetName.empty())
        selectPresetByName (juce::String (defaultPresetName), true);

    // Sorts again, asks the delegate to restore favourites and flags the list as changed, so the
    // first view sees the final order.
    performPendingSort();
    // The scan starts last, so its path snapshot includes every user preset found above.
    startCategoryCheck();
}

std::unique_ptr<juce::XmlDocument> PresetManager::readArchiveDocument (int entryIndex) const
{
    // Returns null when no archive is open, or when FactoryArchive::readDocument yields no
    // document for the entry.
    return archiveReader != nullptr ? FactoryArchive::readDocument (*archiveReader, entryIndex) : nullptr;
}

void PresetManager::scanFactoryArchive()
{
    // Parsing every preset's categories is the costly part of setting up: it is done once
    // per process and each instance only makes its own objects from the shared listing.
    const auto listing = FactoryArchive::get (archiveData, archiveSize, extension, *parser);

    // With no listing, no pack collections or factory presets are added.
    if (listing == nullptr)
        return;

    std::vector<PresetDirectory*> packs;

    // Packs are pushed in listing order, so entry.pack in the loop below indexes this vector.
    for (const auto& pack : listing->getPacks())
    {
        collections.push_back (std::make_unique<PresetDirectory> (packCollectionType, pack.name));
        auto* collection = collections.back().get();
        collection->packInfo = pack.packInfo;
        packs.push_back (collection);

        // The picture is decoded only when pictureSource is called. The lambda captures this, so
        // it must not be called after the manager is gone, and it returns an empty image once the
        // reader has been reset.
        if (pack.pictureEntry >= 0)
            collection->pictureSource = [this, entry = pack.pictureEntry]
            {
                if (archiveReader == nullptr)
                    return juce::Image();

                const auto bytes = FactoryArchive::readBytes (*archiveReader, entry);
                return juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
            };
    }

    for (const auto& entry : listing->getEntries())
    {
        auto* collection = packs[entry.pack];
        // A factory preset lists only its pack's name among its collections.
        auto preset = std::make_unique<Preset> (entry.name, collection, std::vector<juce::String>{ collection->name }, entry.categories);
        preset->ownName = entry.ownName;
        preset->origin = factoryArchiveOrigin;
        // loadPreset later uses entryIndex to read this preset's document from the archive.
        preset->entryIndex = entry.entryIndex;
        presets.push_back (std::move (preset));
    }
}

void PresetManager::sortPresets()
{
    // comparePresets puts the DEFAULT preset first and then orders by name. std::sort is not
    // stable, so presets with equal names may change places between sorts.
    std::sort (presets.begin(), presets.end(), [] (const auto& a, const auto& b)
               { return comparePresets (a.get(), b.get()); });
}

void PresetManager::addDefaultPreset()
{
    // Collections are ordered by pack type and then by name (see compareCollections).
    std::sort (collections.begin(), collections.end(), [] (const auto& a, const auto& b)
               { return compareCollections (a.get(), b.get()); });
    sortPresets();

    auto* all = collections.front().get();
    auto preset = std::make_unique<Preset> (PresetNames::defaultPreset, all, std::vector<juce::String>{}, std::vector<juce::String>{});
    // The DEFAULT preset is the one preset its collection does not list.
    all->presets.erase (std::remove (all->presets.begin(), all->presets.end(), preset.get()), all->presets.end());
    // Inserting at the front keeps the DEFAULT preset first even before the next sort, which
    // agrees with comparePresets.
    presets.insert (presets.begin(), std::move (preset));
}

juce::String PresetManager::wildcard() const
{
    // For example, an extension of "preset" gives "*.preset".
    return "*." + juce::String (extension);
}

void PresetManager::skipFile (const juce::String& path, const juce::String& reason)
{
    // Each skipped file is logged and kept in skippedFiles until the next reloadUserPresets clears
    // the list.
    const auto message = "Preset file skipped (" + reason + "): " + path;
    skippedFiles.add (message);
    juce::Logger::writeToLog (message);
}

Preset* PresetManager::findUserPresetByPath (const juce::String& path) const noexcept
{
    // A linear scan that compares full paths exactly and considers user-file presets only.
    for (const auto& p : presets)
        if (p->origin == userFileOrigin && p->path == path)
            return p.get();

    return nullptr;
}

void PresetManager::reloadUserPresets()
{
    // Current and selected user presets are found again by path after the rebuild.
    const auto userPathOf = [] (const Preset* p)
    { return p != nullptr && p->origin == userFileOrigin ? p->path : juce::String(); };
    // The paths are taken before the erase below, because erasing destroys the Preset objects
    // these pointers refer to. For a factory or DEFAULT preset the path is empty, so resolve
    // leaves that pointer alone, since those objects survive.
    const auto currentPath = userPathOf (currentPreset);
    const auto selectedPath = userPathOf (selectedPreset);
    const auto resolve = [this] (Preset*& preset, const juce::String& path)
    {
        if (path.isNotEmpty())
            preset = findUserPresetByPath (path);
    };

    // All user presets are dropped here and rebuilt below. Any Preset* held elsewhere for a user
    // preset is invalid from this point on.
    presets.erase (std::remove_if (presets.begin(), presets.end(), [] (const auto& p)
                                   { return p->origin == userFileOrigin; }),
                   presets.end());
    skippedFiles.clear();

    const auto presetsFolder = PresetStorage::getUserDataFolder (PresetStorage::presetsFolderName);

    // With no presets folder, no user presets are listed, and resolve sets the current and
    // selected user pointers to null instead of leaving them dangling.
    if (presetsFolder.getFullPathName().isEmpty() || ! presetsFolder.exists())
    {
        resolve (currentPreset, currentPath);
        resolve (selectedPreset, selectedPath);
        return;
    }

    const auto filesIn = [this] (const juce::File& folder)
    {
        // Only files directly inside the folder are found, hidden ones are skipped, and the
        // results are sorted by full path so the listing and the skip log do not depend on the
        // file system's order.
        auto files = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, wildcard());
        std::sort (files.begin(), files.end(), [] (const auto& a, const auto& b)
                   { return a.getFullPathName() < b.getFullPathName(); });
        return files;
    };

    juce::StringArray names;

    for (const auto& file : filesIn (presetsFolder))
    {
        const auto name = PresetStorage::presetNameFromPath (file.getFullPathName());
        names.add (name);
        addUserPreset (file, name);
    }

    // Older files directly in the user data folder are added only when no presets-folder file gave
    // the same name. For example, a file in the presets folder that yields "BASS" hides a
    // data-folder file that also yields "BASS"; the comparison is case-sensitive.
    for (const auto& file : filesIn (PresetStorage::getUserDataFolder ({})))
    {
        const auto name = PresetStorage::presetNameFromPath (file.getFullPathName());

        if (! names.contains (name))
            addUserPreset (file, name);
    }

    // This must run before sortPresets so that renamed entries sort under the names they are shown
    // with.
    showCaseOnlyDifferences();
    sortPresets();
    resolve (currentPreset, currentPath);
    resolve (selectedPreset, selectedPath);

    // The rebuilt user presets are new objects, so the delegate is asked to restore favourites
    // onto them.
    if (delegate != nullptr)
        delegate->restoreFavourites();
}

namespace
{
/** A user preset file's document, or null with the reason it can't be one. */
std::unique_ptr<juce::XmlDocument> readUserPresetDocument (const juce::File& file, juce::String& whyNot)
{
    // The size is checked before reading, so an oversized file is never parsed.
    if (file.getSize() > PresetFormat::maxDocumentBytes)
    {
        whyNot = "larger than " + juce::String (PresetFormat::maxDocumentBytes) + " bytes";
        return nullptr;
    }

    auto document = PresetFormat::readDocument (file);

    // A document that fails to parse and one with no root element are both refused the same way.
    if (document == nullptr || document->getDocumentElement() == nullptr)
    {
        whyNot = "not a readable preset document";
        return nullptr;
    }

    return document;
}
} // namespace

juce::String PresetManager::whyNotAPreset (const juce::File& file)
{
    // An empty result means the file would be accepted as a preset. Callers use this before
    // replacing or deleting files, so a file that is not a preset is never overwritten.
    juce::String whyNot;
    readUserPresetDocument (file, whyNot);
    return whyNot;
}

void PresetManager::showCaseOnlyDifferences()
{
    // Upper-case names are the same for files whose names differ only in case: each of
    // those is listed under its file name as it is written, so they can be told apart.
    std::map<juce::String, int> count;

    // For example, two files whose names differ only in case get the same name here, giving a
    // count of 2, so each is renamed to its file name as written. A name with a count of 1 keeps
    // its listed form.
    for (const auto& p : presets)
        if (p->origin == userFileOrigin)
            ++count[p->name];

    for (auto& p : presets)
        if (p->origin == userFileOrigin && count[p->name] > 1)
            p->name = PresetStorage::presetNameKeepingCase (p->path);
}

void PresetManager::addUserPreset (const juce::File& file, const juce::String& name)
{
    juce::String whyNot;
    const auto document = readUserPresetDocument (file, whyNot);

    // An unreadable file is logged through skipFile and left out of the list.
    if (document == nullptr)
        return skipFile (file.getFullPathName(), whyNot);

    // The categories come from the parser, and the preset is created with userCollection as its
    // collection.
    presets.push_back (createUserPreset (file.getFullPathName(), name, userCollection, parser->readCategories (document.get())));
}

bool PresetManager::ownsPreset (const Preset* preset) const noexcept
{
    // This guards the public entry points against pointers kept from before a reload; it is a
    // linear scan.
    return preset != nullptr && std::any_of (presets.begin(), presets.end(), [preset] (const auto& p)
                                             { return p.get() == preset; });
}

bool PresetManager::loadPreset (Preset* preset)
{
    lastError.clear();

    if (! ownsPreset (preset) || delegate == nullptr)
        return false;

    // Picking the preset that is already current only moves the selection, and the call returns
    // false without reapplying its state.
    if (preset == currentPreset)
    {
        selectedPreset = preset;
        return false;
    }

    PresetData data;

    if (preset->origin == defaultStateOrigin)
    {
        // createCopy gives a deep copy, so edits made after the DEFAULT state is applied leave
        // defaultState unchanged.
        data.state = defaultState.createCopy();
    }
    else
    {
        // A user preset is reread from disk each time it is loaded, and a factory preset is read
        // from the archive by its entry index.
        const auto document = preset->origin == userFileOrigin ? PresetFormat::readDocument (juce::File (preset->path))
                                                               : readArchiveDocument (preset->entryIndex);

        // A file deleted or spoilt since the lists were made: the current and the selected
        // preset stay as they were, so nothing acts on a preset the user did not get.
        if (document == nullptr || document->getDocumentElement() == nullptr)
        {
            const auto gone = preset->origin == userFileOrigin && ! juce::File (preset->path).existsAsFile();
            lastError = "The preset " + preset->name + (gone ? " can't be loaded: its file is gone." : " can't be loaded: its file is not a readable preset.");
            juce::Logger::writeToLog (lastError);
            return false;
        }

        // The parser builds the state starting from defaultState and the delegate's parameter
        // list.
        data = parser->readPreset (defaultState, document.get(), delegate->getParameterList());
    }

    // The selection moves first; currentPreset changes only after the state has been applied and
    // presetDataLoaded has run. presetModified is cleared because the applied state now matches
    // the preset.
    selectedPreset = preset;
    delegate->applyPresetState (data.state);
    presetModified = false;
    presetNameChanged = true;
    presetDataLoaded (preset, data);
    currentPreset = selectedPreset;
    return true;
}

bool PresetManager::selectPresetByName (const juce::String& name, bool load)
{
    // A name as listed first: two user presets whose file names differ only in case are
    // listed under those file names.
    auto found = std::find_if (presets.begin(), presets.end(), [&name] (const auto& p)
                               { return p->name == name; });

    if (found == presets.end())
    {
        // This is the fallback: the first preset, in list order, whose upper-cased name equals the
        // upper-cased request. For example, "bass" finds "Bass" only if no preset is named exactly
        // "bass".
        const auto wanted = name.toUpperCase();
        found = std::find_if (presets.begin(), presets.end(), [&wanted] (const auto& p)
                              { return p->name.toUpperCase() == wanted; });
    }

    if (found == presets.end())
        return false;

    if (load)
    {
        // The function still returns true if loadPreset declines, for example when the delegate is
        // null or the preset is already current.
        loadPreset (found->get());
    }
    else
    {
        // Without loading, both pointers move but no state is applied.
        currentPreset = found->get();
        selectedPreset = found->get();
    }

    return true;
}

std::vector<Preset*> PresetManager::getFilteredPresets()
{
    // Scanned categories are applied first so the category filter sees them.
    applyScannedCategories();

    // With no selected collection the All collection is used, and membership is checked by name in
    // each preset's collections list.
    const juce::String collectionName = selectedCollection != nullptr ? selectedCollection->name : juce::String (PresetNames::all);
    const auto search = searchText.toLowerCase();
    std::vector<Preset*> result;

    for (const auto& p : presets)
    {
        const auto& names = p->collections;

        if (std::find (names.begin(), names.end(), collectionName) == names.end())
            continue;

        // An empty filter passes every preset. Otherwise one shared category is enough, so the
        // filter works as an OR.
        const auto inCategory = categoryFilter.empty() || std::any_of (categoryFilter.begin(), categoryFilter.end(), [&p] (const auto& category)
                                                                       { return std::find (p->categories.begin(), p->categories.end(), category) != p->categories.end(); });

        // The search is a case-insensitive substring match; for example, "pad" matches "Soft PAD".
        if (inCategory && (search.isEmpty() || p->name.toLowerCase().contains (search)))
            result.push_back (p.get());
    }

    return result;
}

juce::String PresetManager::fileNameFor (const juce::String& name) const
{
    return name + "." + juce::String (extension);
}

juce::File PresetManager::getUserPresetFile (const juce::String& name) const
{
    // Returns the file the name would be saved to. It is a default File when the presets folder
    // can't be reached.
    return findSaveTarget (name.trim()).file;
}

PresetManager::SaveTarget PresetManager::findSaveTarget (const juce::String& name) const
{
    // An empty refusal means saving may proceed. replacesFile means a readable preset already sits
    // at the target. replacesPreset is also set when only an older data-folder file would go.
    SaveTarget target;
    const auto folder = PresetStorage::getUserDataFolder (PresetStorage::presetsFolderName);

    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
    {
        target.refusal = "The presets folder can't be reached.";
        return target;
    }

    // Asked of the disk now, not of the lists: another instance may have saved since.
    // A file of the name in another case is the preset's own file, which is replaced
    // under its own name.
    target.file = PresetStorage::findChildIgnoringCase (folder, fileNameFor (name));

    // Some file systems rename a folder aside to put a file in its place; a folder that
    // stands where the preset goes is the user's and stays as it is.
    if (target.file.isDirectory())
    {
        target.refusal = "The preset could not be written to " + target.file.getFullPathName() + ": a folder of that name is in the way.";
        return target;
    }

    if (target.file.existsAsFile())
    {
        if (whyNotAPreset (target.file).isNotEmpty())
        {
            target.refusal = target.file.getFileName() + " in the presets folder is not a readable preset and is left as it is: please choose another name.";
            return target;
        }

        // A readable preset of this name (ignoring case) is there, so saving replaces both the
        // preset and its file.
        target.replacesPreset = true;
        target.replacesFile = true;
    }

    // An older file directly in the user data folder is removed by the save: it counts as
    // replaced too.
    if (findLegacyUserPreset (name).existsAsFile())
        target.replacesPreset = true;

    return target;
}

bool PresetManager::userPresetExists (const juce::String& name) const
{
    // Returns true only for a valid name whose save would replace an existing preset. An invalid
    // name or a refused target gives false.
    const auto trimmed = name.trim();

    if (PresetStorage::checkPresetName (trimmed, juce::String (extension)).isNotEmpty())
        return false;

    const auto target = findSaveTarget (trimmed);
    return target.refusal.isEmpty() && target.replacesPreset;
}

Preset* PresetManager::findUserPreset (const juce::String& name) const
{
    const auto trimmed = name.trim();
    Preset* ignoringCase = nullptr;

    for (const auto& p : presets)
    {
        if (p->origin != userFileOrigin)
            continue;

        // An exact match wins wherever it appears in the list. Otherwise the first
        // case-insensitive match in list order is returned.
        if (p->name == trimmed)
            return p.get();

        if (ignoringCase == nullptr && p->name.equalsIgnoreCase (trimmed))
            ignoringCase = p.get();
    }

    return ignoringCase;
}

juce::File PresetManager::findLegacyUserPreset (const juce::String& fileNameWithoutExtension) const
{
    const auto dataFolder = PresetStorage::getUserDataFolder ({});

    // Returns a default File when the data folder is unknown, or when no readable preset of that
    // name sits directly inside it.
    if (dataFolder.getFullPathName().isEmpty())
        return {};

    const auto legacy = PresetStorage::findChildIgnoringCase (dataFolder, fileNameFor (fileNameWithoutExtension));

    // Only a readable preset is an older preset file; anything else there is left alone.
    if (! legacy.existsAsFile() || ! PresetStorage::isDirectlyInside (legacy, dataFolder) || whyNotAPreset (legacy).isNotEmpty())
        return {};

    return legacy;
}

void PresetManager::deleteLegacyUserPreset (const juce::String& fileNameWithoutExtension)
{
    // Only a file that findLegacyUserPreset accepts is deleted, and the result of deleteFile is
    // ignored.
    if (const auto legacy = findLegacyUserPreset (fileNameWithoutExtension); legacy.existsAsFile())
        legacy.deleteFile();
}

bool PresetManager::savePreset (const juce::String& name, const std::vector<juce::String>& categories, ExistingFile existing)
{
    lastSavedPath.clear();
    const auto trimmed = name.trim();
    // checkPresetName returns an error text, or an empty string when the name is valid.
    lastError = PresetStorage::checkPresetName (trimmed, juce::String (extension));

    if (lastError.isNotEmpty() || delegate == nullptr)
        return false;

    const auto target = findSaveTarget (trimmed);
    const auto& file = target.file;

    if (target.refusal.isNotEmpty())
    {
        lastError = target.refusal;
        return false;
    }

    // When the caller asked to keep existing files, a save that would replace a preset is refused,
    // and the message shows the name in upper case.
    if (target.replacesPreset && existing == ExistingFile::keep)
    {
        lastError = "A preset named " + trimmed.toUpperCase() + " already exists.";
        return false;
    }

    // The target must sit directly inside the presets folder; otherwise nothing is written.
    if (! PresetStorage::isDirectlyInside (file, PresetStorage::getUserDataFolder (PresetStorage::presetsFolderName)))
    {
        lastError = "The presets folder can't be reached.";
        return false;
    }

    // Replaced only when the user confirmed it: a file that appears there after the check
    // above (another instance saving the same name) is left as it is.
    const auto mayReplace = target.replacesFile && existing == ExistingFile::replace;

    if (! writePresetFile (file, categories, mayReplace, trimmed.toUpperCase()))
        return false;

    // Once the new file is in place, an older data-folder file of the same name is removed, so
    // only the new file remains.
    deleteLegacyUserPreset (file.getFileNameWithoutExtension());
    reloadUserPresets();
    // lastSavedPath is set only on success, after the lists are rebuilt.
    lastSavedPath = file.getFullPathName();
    return true;
}

bool PresetManager::savePresetOver (Preset* preset, const std::vector<juce::String>& categories)
{
    lastSavedPath.clear();
    lastError.clear();

    if (! ownsPreset (preset) || preset->origin != userFileOrigin || delegate == nullptr)
    {
        lastError = "Only user presets can be saved over.";
        return false;
    }

    const juce::File file (preset->path);

    // An older file directly in the user data folder is saved into the presets folder
    // under its name, and then removed, as before.
    if (! PresetStorage::isDirectlyInside (file, PresetStorage::getUserDataFolder (PresetStorage::presetsFolderName)))
        return savePreset (preset->name, categories, ExistingFile::replace);

    // A folder, or an unreadable file, standing at the preset's path is never overwritten.
    if (file.isDirectory() || (file.existsAsFile() && whyNotAPreset (file).isNotEmpty()))
    {
        lastError = file.getFileName() + " in the presets folder is not a readable preset and is left as it is: please choose another name.";
        return false;
    }

    // The user confirmed replacing this file; one put back after it was deleted is
    // replaced too, since it stands where the preset's own file was.
    if (! writePresetFile (file, categories, file.existsAsFile(), preset->name))
        return false;

    reloadUserPresets();
    lastSavedPath = file.getFullPathName();
    return true;
}

bool PresetManager::writePresetFile (const juce::File& file, const std::vector<juce::String>& categories, bool mayReplace, const juce::String& shownName)
{
    // Temporaries left by earlier saves are tried again first.
    removeTemporariesLeft();
    // The document is built from the delegate's current state and parameter list with the given
    // categories; delegate must not be null.
    const auto document = parser->writePreset (delegate->getCurrentState(), delegate->getParameterList(), categories);

    // Written beside the target under a hidden name and moved into place, so a failed
    // write leaves the old file (or none) rather than a truncated one. The name is short:
    // the preset's own may already be as long as a file name can be.
    const auto temporary = file.getParentDirectory().getNonexistentChildFile (".saving", ".tmp", false);
    const auto placed = placeThroughTemporary (PresetFormat::toText (*document), temporary, file, mayReplace);

    // Another program (a virus scanner, on Windows) may still hold the temporary file open,
    // so that it could not be removed: a later save or the end removes it.
    if (temporary.exists())
        temporariesLeft.push_back (temporary);

    // targetExists comes only from a move that does not replace: a file appeared at the target
    // after the check in findSaveTarget.
    if (placed == MoveResult::targetExists)
    {
        lastError = "A preset named " + shownName + " was saved by someone else meanwhile and is left as it is: save again to replace it.";
        return false;
    }

    if (placed != MoveResult::moved)
    {
        lastError = "The preset could not be written to " + file.getFullPathName() + ".";
        return false;
    }

    return true;
}

MoveResult PresetManager::placeThroughTemporary (const juce::String& text, const juce::File& temporary, const juce::File& file, bool mayReplace) const
{
    // The TemporaryFile pairs the target with the hidden file, and its destructor removes the
    // hidden file if it is still there. That is why writePresetFile checks temporary.exists()
    // afterwards.
    const juce::TemporaryFile temporaryFile (file, temporary);
    bool written = false;

    {
        juce::FileOutputStream out (temporary);
        // The text is written without UTF-16, without a byte order mark and with its line endings
        // unchanged.
        written = out.openedOk() && out.writeText (text, false, false, nullptr);
        // Flushing before reading the status makes late write errors count as a failed write.
        out.flush();
        written = written && out.getStatus().wasOk();
    }

    if (! written)
        return MoveResult::failed;

    // The hook runs with the target just before the file is moved into place.
    if (beforeFileIsPlaced)
        beforeFileIsPlaced (file);

    // Without permission to replace, moveWithoutReplacing reports targetExists instead of
    // overwriting a file that has appeared.
    if (! mayReplace)
        return moveWithoutReplacing (temporary, file);

    return temporaryFile.overwriteTargetFileWithTemporary() ? MoveResult::moved : MoveResult::failed;
}

void PresetManager::removeTemporariesLeft()
{
    // Each is this manager's own: no other save takes a name while a file has it.
    temporariesLeft.erase (std::remove_if (temporariesLeft.begin(), temporariesLeft.end(), std::mem_fn (&juce::File::deleteFile)), temporariesLeft.end());
}

bool PresetManager::deletePreset (Preset* preset)
{
    lastError.clear();

    if (! ownsPreset (preset) || preset->origin != userFileOrigin)
    {
        lastError = "Only user presets can be deleted.";
        return false;
    }

    const juce::File file (preset->path);
    const auto presetsFolder = PresetStorage::getUserDataFolder (PresetStorage::presetsFolderName);
    const auto dataFolder = PresetStorage::getUserDataFolder ({});
    const auto inPresetsFolder = PresetStorage::isDirectlyInside (file, presetsFolder);

    // Only a file directly inside the presets folder or the data folder is deleted, and it must
    // still exist.
    if (! (inPresetsFolder || PresetStorage::isDirectlyInside (file, dataFolder)) || ! file.existsAsFile() || ! file.deleteFile())
    {
        lastError = "The preset file " + file.getFullPathName() + " could not be deleted.";
        return false;
    }

    // A same-named older file is removed too, so the preset does not reappear from the data folder
    // on reload.
    if (inPresetsFolder)
        deleteLegacyUserPreset (file.getFileNameWithoutExtension());

    reloadUserPresets();
    // Both pointers are cleared whatever reloadUserPresets resolved them to.
    currentPreset = nullptr;
    selectedPreset = nullptr;
    // The deleted preset's favourite line is no longer found among this instance's presets, so the
    // sync below drops it.
    saveFavourites();
    return true;
}

void PresetManager::saveFavourites()
{
    if (delegate == nullptr)
        return;

    // The lines this instance marks now are compared with syncedFavourites, the lines as of the
    // last sync, to find this instance's own additions and removals.
    juce::StringArray local;

    for (const auto& p : presets)
        if (p->favourite)
            local.add (favouriteLine (*p));

    juce::StringArray added, removed;

    for (const auto& line : local)
        if (! syncedFavourites.contains (line))
            added.add (line);

    for (const auto& line : syncedFavourites)
        if (! local.contains (line))
            removed.add (line);

    // Reread what other instances stored, then replay this instance's changes on it.
    for (const auto& p : presets)
        p->setFavourite (false);

    storedFavourites.clear();
    delegate->restoreFavourites();

    juce::StringArray known;
    juce::String text;

    for (const auto& p : presets)
    {
        const auto line = favouriteLine (*p);
        known.add (line);

        if (added.contains (line) && ! p->favourite)
            p->setFavourite (true);
        else if (removed.contains (line) && p->favourite)
            p->setFavourite (false);

        if (p->favourite)
            text << line;
    }

    // Stored lines for presets this instance does not list, such as ones saved by other instances,
    // are kept unless this instance removed them.
    for (const auto& line : storedFavourites)
        if (! known.contains (line) && ! removed.contains (line))
            text << line;

    delegate->storeFavourites (text);
    // fromLines strips line endings, so a newline is added back to each line below, matching the
    // form the lines had when they were concatenated into text.
    syncedFavourites = juce::StringArray::fromLines (text);
    syncedFavourites.removeEmptyStrings();
    storedFavourites = syncedFavourites;

    for (auto& line : syncedFavourites)
        line << "\n";

    for (auto& line : storedFavourites)
        line << "\n";
}

void PresetManager::applyFavourites (const juce::String& text)
{
    // storedFavourites keeps every parsed entry. syncedFavourites keeps only the entries that
    // match a listed preset by its name and its own collection's name.
    const auto entries = Favourites::parse (text);
    storedFavourites.clear();
    syncedFavourites.clear();

    for (const auto& [collectionName, presetName] : entries)
        storedFavourites.add (Favourites::makeLine (collectionName, presetName));

    for (const auto& p : presets)
    {
        p->setFavourite (false);

        const auto match = std::find_if (entries.begin(), entries.end(), [&p] (const auto& entry)
                                         { return entry.second == p->name && entry.first == p->collection->name; });

        if (match != entries.end())
        {
            p->setFavourite (true);
            syncedFavourites.add (favouriteLine (*p));
        }
    }
}

void PresetManager::performPendingSort()
{
    sortPresets();

    if (delegate != nullptr)
        delegate->restoreFavourites();

    // Flags that a view must refresh and that no sort is pending.
    presetListChanged = true;
    presetListNeedsSorting = false;
}

bool PresetManager::compareCollections (const PresetDirectory* a, const PresetDirectory* b)
{
    // Pack type decides first, and the name breaks ties.
    if (a->packInfo.type != b->packInfo.type)
        return a->packInfo.type < b->packInfo.type;

    return a->name < b->name;
}

bool PresetManager::comparePresets (const Preset* a, const Preset* b)
{
    const auto aIsDefault = a->origin == defaultStateOrigin;
    const auto bIsDefault = b->origin == defaultStateOrigin;

    // The DEFAULT preset sorts before every other preset. Any two others are ordered by name.
    if (aIsDefault != bIsDefault)
        return aIsDefault;

    return a->name < b->name;
}

void PresetManager::startCategoryCheck()
{
    std::vector<juce::String> paths;

    // The snapshot holds the paths of every user-file preset and of the DEFAULT preset, whose path
    // is empty. Factory presets are not included.
    for (const auto& p : presets)
        if (p->origin != factoryArchiveOrigin)
            paths.push_back (p->path);

    // Each call adds another worker, and the destructor waits for all of them. The lambda uses
    // this, so the manager must outlive the worker.
    categoryChecks.push_back (std::async (std::launch::async, [this, snapshot = std::move (paths)]
                                          { checkCategories (snapshot); }));
}

void PresetManager::checkCategories (const std::vector<juce::String>& paths)
{
    for (const auto& path : paths)
    {
        // The DEFAULT preset has no file: nothing was read, so there is nothing to pause for.
        if (path.isEmpty())
            continue;

        {
            // Runs on the worker thread. The lock is held only while the result is stored, not
            // while the file is read.
            const auto document = PresetFormat::readDocument (juce::File (path));
            auto categories = parser->readCategories (document.get());
            const std::lock_guard<std::mutex> lock (scannedCategoriesLock);
            scannedCategories[path] = std::move (categories);
        }

        // The worker pauses between files and stops after the current one once
        // categoryCheckRunning is false.
        juce::Thread::sleep (categoryScanPauseMs);

        if (! categoryCheckRunning)
            break;
    }
}

bool PresetManager::applyScannedCategories()
{
    std::map<juce::String, std::vector<juce::String>> results;

    {
        const std::lock_guard<std::mutex> lock (scannedCategoriesLock);
        // The swap takes every pending result and leaves the shared map empty, so each result is
        // applied once. The lock is held only for the swap.
        results.swap (scannedCategories);
    }

    bool changed = false;

    for (const auto& p : presets)
    {
        if (p->origin == factoryArchiveOrigin)
            continue;

        // Results for paths that are no longer listed are dropped, and only a changed category
        // list counts as a change.
        const auto found = results.find (p->path);

        if (found != results.end() && found->second != p->categories)
        {
            p->categories = found->second;
            changed = true;
        }
    }

    if (changed)
        presetListChanged = true;

    return changed;
}
