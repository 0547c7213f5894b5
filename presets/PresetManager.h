#pragma once

#include "presets/MoveWithoutReplacing.h"
#include "presets/PresetObject.h"
#include "presets/PresetParser.h"

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DSPKernel;

/** What the preset manager needs of its processor: applying a state, keeping the
    favourites, the parameter list and the current state. */
class PresetManagerDelegate
{
public:
    virtual ~PresetManagerDelegate() = default;

    /** Makes state the processor's parameter state; parameter listeners may run before
        it returns. */
    virtual void applyPresetState (juce::ValueTree state) = 0;
    /** Persists the favourites text. [message thread] */
    virtual void storeFavourites (const juce::String& text) = 0;
    /** Rereads the persisted favourites text and, when it is not empty, hands it to
        PresetManager::applyFavourites. [message thread] */
    virtual void restoreFavourites() = 0;
    virtual const ParameterList& getParameterList() = 0;
    /** A copy of the current parameter state: one child per host parameter with "id" and
        "value". */
    virtual juce::ValueTree getCurrentState() = 0;
};

/** The preset model of one instance: collections and presets, the current and selected
    preset, the browser's filter, the factory archive reader, the default state and the
    flags the editor and processor poll. It loads presets through its delegate, saves and
    deletes user presets, keeps favourites and rereads user presets' categories on a
    background task.

    Everything but the flags and the category scan runs on the message thread. The
    parameter thread may set presetModified and presetNameChanged; the scan reads only
    its own snapshot of paths and hands categories back by path (applyScannedCategories).
*/
class PresetManager
{
public:
    /** Takes over the parser. The archive's bytes are read in place and must outlive the
        manager. */
    PresetManager (std::string fileExtension, const void* archiveBytes, size_t archiveByteCount, std::string defaultName, std::unique_ptr<PresetParser> presetParser);
    /** Stops the category scan and waits for it before anything is freed. */
    virtual ~PresetManager();

    PresetManager (const PresetManager&) = delete;
    PresetManager& operator= (const PresetManager&) = delete;

    /** Applies the preset through the delegate; false for a null or unknown preset, the
        current preset (which is only selected) and a file that can't be read. */
    virtual bool loadPreset (Preset* preset);
    virtual void attachKernel (DSPKernel* kernel);
    virtual void presetDataLoaded (Preset* preset, PresetData data);
    virtual void presetsLoaded();
    virtual void collectionsReady();

    /** Reads the archive and the user presets, loads the default preset, sorts the list
        and rereads the favourites, then starts the category scan. [message thread, once] */
    void setUp (PresetManagerDelegate* managerDelegate, DSPKernel* kernel, juce::ValueTree initialState);

    /** Finds the first preset of that name (upper-cased) and loads it, or only marks it
        current and selected when load is false. False when there is none. */
    bool selectPresetByName (const juce::String& name, bool load);

    /** The presets of the selected collection that match the category filter and the
        search text, in list order. */
    std::vector<Preset*> getFilteredPresets();

    /** What a save does to a preset file that is already on disk under the name. */
    enum class ExistingFile
    {
        keep,
        replace
    };

    /** Saves the current state as a user preset under the trimmed name. What is on disk
        at this moment decides, whatever this instance listed: a file of that name (in any
        case) is replaced, in its own file, only when existing is replace, and a file that
        is not a readable preset is never replaced. False, with lastError set, then, for a
        name that can't be a preset file, or when the folder or the file can't be written. */
    bool savePreset (const juce::String& name, const std::vector<juce::String>& categories, ExistingFile existing);

    /** Saves the current state over a user preset's own file, which the user confirmed
        replacing (an older file in the user data folder is saved as savePreset does with
        replace). False, with lastError set, for any other preset or when the file can't be
        written or is no longer a readable preset. */
    bool savePresetOver (Preset* preset, const std::vector<juce::String>& categories);

    /** Whether saving under the name would replace a readable preset file on disk now (one
        saved by another instance too), so that the caller can ask first. */
    bool userPresetExists (const juce::String& name) const;

    /** The user preset listed under the (trimmed) name, or else the first one whose name
        matches it ignoring case, or null: never a factory or default preset of the same
        name. */
    Preset* findUserPreset (const juce::String& name) const;

    /** The user preset listed for the file at path, or null. */
    Preset* findUserPresetByPath (const juce::String& path) const noexcept;

    /** Deletes a user preset's own file; false for any other preset or a file outside the
        user folders. */
    bool deletePreset (Preset* preset);

    /** Merges this instance's favourite changes into the stored favourites and stores
        the result, so that other instances' changes survive. */
    void saveFavourites();

    /** Marks exactly the presets named by the favourites text. */
    void applyFavourites (const juce::String& text);

    /** The sort and favourites reread that follow construction; setUp performs it, on
        the message thread, so the audio thread never touches the settings file. */
    void performPendingSort();

    /** Hands the category scan's results to the presets they were read for; true when
        any list changed. [message thread] */
    bool applyScannedCategories();

    /** Waits until the category scan has ended (for tests and tools). */
    void waitForCategoryScan();

    static bool compareCollections (const PresetDirectory* a, const PresetDirectory* b);
    static bool comparePresets (const Preset* a, const Preset* b);

    std::atomic<bool> presetModified{ false };
    std::atomic<bool> presetNameChanged{ true };
    std::atomic<bool> presetListChanged{ false };
    std::atomic<bool> presetListNeedsSorting{ true };
    juce::String restoredPresetName;
    PresetDirectory* userCollection = nullptr;
    std::vector<std::unique_ptr<PresetDirectory>> collections;
    std::vector<std::unique_ptr<Preset>> presets;
    std::vector<juce::String> categoryFilter;
    juce::String searchText;
    Preset* currentPreset = nullptr;
    Preset* selectedPreset = nullptr;
    PresetDirectory* selectedCollection = nullptr;
    std::unique_ptr<PresetParser> parser;
    std::atomic<bool> categoryCheckRunning{ true };
    PresetManagerDelegate* delegate = nullptr;
    juce::ValueTree defaultState;
    const std::string extension;
    const std::string defaultPresetName;
    const void* const archiveData;
    const size_t archiveSize;
    std::unique_ptr<juce::MemoryInputStream> archiveStream;
    std::unique_ptr<juce::ZipFile> archiveReader;
    std::vector<std::future<void>> categoryChecks;

    /** Why the last save, delete or load failed; empty after one that worked. */
    juce::String lastError;
    /** The file the last save that worked wrote; empty after one that failed. */
    juce::String lastSavedPath;
    /** For tests: runs when a save has written its content, before the file is put in
        place at the target (after the check of what is on disk). */
    std::function<void (const juce::File& target)> beforeFileIsPlaced;
    /** Files left out of the lists, each with the reason. */
    juce::StringArray skippedFiles;

    static constexpr int categoryScanPauseMs = 4;

protected:
    void scanFactoryArchive();
    void addDefaultPreset();
    void reloadUserPresets();
    void addUserPreset (const juce::File& file, const juce::String& name);
    /** Lists user presets whose upper-case names are the same under their file names. */
    void showCaseOnlyDifferences();
    juce::File getUserPresetFile (const juce::String& name) const;
    void deleteLegacyUserPreset (const juce::String& fileNameWithoutExtension);
    /** Why the file can't be listed or replaced as a preset, or an empty text when it is a
        readable preset. */
    static juce::String whyNotAPreset (const juce::File& file);
    void startCategoryCheck();
    void checkCategories (const std::vector<juce::String>& paths);

private:
    /** Where saving under a (checked, trimmed) name writes, decided on disk. */
    struct SaveTarget
    {
        juce::File file;
        /** A readable preset of that name is on disk and would be replaced. */
        bool replacesPreset = false;
        /** That preset is the target file itself (not only an older one elsewhere). */
        bool replacesFile = false;
        /** Why nothing may be written there; empty when the save may go ahead. */
        juce::String refusal;
    };

    SaveTarget findSaveTarget (const juce::String& name) const;
    /** Writes the current state to file, replacing what is there only when mayReplace;
        false with lastError set (naming the preset by shownName) when it can't. */
    bool writePresetFile (const juce::File& file, const std::vector<juce::String>& categories, bool mayReplace, const juce::String& shownName);
    /** Writes text to temporary and puts it in place at file. */
    MoveResult placeThroughTemporary (const juce::String& text, const juce::File& temporary, const juce::File& file, bool mayReplace) const;
    /** Removes what remains of earlier saves' temporary files. */
    void removeTemporariesLeft();
    juce::File findLegacyUserPreset (const juce::String& fileNameWithoutExtension) const;
    juce::String fileNameFor (const juce::String& name) const;
    std::unique_ptr<juce::XmlDocument> readArchiveDocument (int entryIndex) const;
    bool ownsPreset (const Preset* preset) const noexcept;
    void sortPresets();
    void skipFile (const juce::String& path, const juce::String& reason);
    juce::String wildcard() const;

    /** Favourite lines as last read from or written to the store. */
    juce::StringArray syncedFavourites;
    /** Every line of the stored favourites text as last read. */
    juce::StringArray storedFavourites;

    std::mutex scannedCategoriesLock;
    std::map<juce::String, std::vector<juce::String>> scannedCategories;

    /** Temporary files of earlier saves that another program (a virus scanner, on Windows)
        held open when their save ended, so that they could not be removed then. */
    std::vector<juce::File> temporariesLeft;
};
