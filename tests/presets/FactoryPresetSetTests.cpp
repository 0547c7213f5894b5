#include "PresetTestSupport.h"

#include "FactoryPresetSet.h"

#include <map>
#include <set>

namespace
{
constexpr size_t factorySetSize = 53;
constexpr size_t leastPerCategory = 4;
const std::set<juce::String> browserCategories{ "tune", "double", "harmonize", "morph", "utility", "sequence", "midi", "mpe" };

/** The embedded archive's preset entries by file name (without folders), with their index. */
std::map<juce::String, int> archivedPresetFiles (juce::ZipFile& archive)
{
    std::map<juce::String, int> files;

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto name = archive.getEntry (i)->filename;

        if (name.endsWith (".ptprs"))
            files[name.fromLastOccurrenceOf ("/", false, false)] = i;
    }

    return files;
}

juce::String entryText (juce::ZipFile& archive, int index)
{
    std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (index));
    return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
}

bool hasCategory (const FactoryPresetSet::Preset& preset, const juce::String& category)
{
    return std::find (preset.categories.begin(), preset.categories.end(), category) != preset.categories.end();
}
} // namespace

TEST (FactoryPresetSet, TheModulesArchiveHoldsExactlyWhatTheToolWritesIntoTheResources)
{
    juce::MemoryInputStream bytes (FactoryResources::presetArchiveData(), FactoryResources::presetArchiveSize(), false);
    juce::ZipFile archive (bytes);
    const auto files = archivedPresetFiles (archive);
    const PitchParameterList parameters;
    const juce::File resources (HALVYN_FACTORY_PRESET_FILES);

    ASSERT_EQ (FactoryPresetSet::presets().size(), factorySetSize);
    EXPECT_EQ (files.size(), factorySetSize);
    EXPECT_EQ (resources.getNumberOfChildFiles (juce::File::findFiles, "*.ptprs"), static_cast<int> (factorySetSize)) << "a stale preset file lies in " << resources.getFullPathName();

    for (const auto& preset : FactoryPresetSet::presets())
    {
        const auto fileName = FactoryPresetSet::fileNameOf (preset);
        const auto text = FactoryPresetSet::makeText (preset, parameters);
        ASSERT_TRUE (text.isNotEmpty()) << preset.name;
        ASSERT_EQ (files.count (fileName), 1u) << fileName;
        EXPECT_EQ (archive.getEntry (files.at (fileName))->filename, "Presets/Factory/" + fileName);
        EXPECT_EQ (entryText (archive, files.at (fileName)), text) << fileName;
        EXPECT_EQ (resources.getChildFile (fileName).loadFileAsString(), text) << "run halvyn-factory-presets: " << fileName;
    }
}

TEST (FactoryPresetSet, EveryPresetLoadsWithExactlyTheValuesTheToolMeant)
{
    TemporaryHome home;
    ManagedPresets presets;
    auto& manager = *presets.manager;
    const auto& parameters = presets.delegate.parameters;

    for (const auto& meant : FactoryPresetSet::presets())
    {
        SCOPED_TRACE (meant.name);
        auto* preset = presets.find (juce::String (meant.name).toUpperCase());
        ASSERT_NE (preset, nullptr);
        EXPECT_EQ (preset->categories, meant.categories);
        ASSERT_TRUE (manager.loadPreset (preset));

        const auto expected = FactoryPresetSet::makeState (meant, parameters);
        ASSERT_TRUE (expected.isValid());
        ASSERT_EQ (presets.delegate.state.getNumChildren(), expected.getNumChildren());

        for (const auto& child : expected)
        {
            const auto id = child.getProperty ("id").toString();
            // The file holds single-precision values, as the host's parameters do.
            EXPECT_EQ (static_cast<float> (ParameterState::getValue (presets.delegate.state, id, -1.0e9)), static_cast<float> (child.getProperty ("value"))) << id;
        }
    }
}

TEST (FactoryPresetSet, FactoryListsFiftyThreePresetsUnderAllAndUnderEachOfTheirCategories)
{
    TemporaryHome home;
    ManagedPresets presets;
    auto& manager = *presets.manager;

    PresetDirectory* factory = nullptr;

    for (const auto& c : manager.collections)
        if (c->name == "FACTORY")
            factory = c.get();

    ASSERT_NE (factory, nullptr);
    EXPECT_EQ (factory->presets.size(), factorySetSize);
    EXPECT_EQ (manager.presets.size(), factorySetSize + 1) << "DEFAULT and the factory set";

    for (const auto* p : factory->presets)
    {
        EXPECT_EQ (p->origin, factoryArchiveOrigin) << p->name;
        EXPECT_EQ (p->collections, (std::vector<juce::String>{ "ALL", "FACTORY" })) << p->name;
    }

    std::map<juce::String, size_t> perCategory;

    for (const auto& preset : FactoryPresetSet::presets())
        for (const auto& category : preset.categories)
            ++perCategory[category];

    for (const auto& category : browserCategories)
    {
        SCOPED_TRACE (category);
        EXPECT_GE (perCategory[category], leastPerCategory);

        std::set<juce::String> meant;

        for (const auto& preset : FactoryPresetSet::presets())
            if (hasCategory (preset, category))
                meant.insert (juce::String (preset.name).toUpperCase());

        for (auto* collection : { static_cast<PresetDirectory*> (nullptr), factory })
        {
            manager.selectedCollection = collection;
            manager.categoryFilter = { category };
            std::set<juce::String> listed;

            for (const auto* p : manager.getFilteredPresets())
                listed.insert (p->name);

            EXPECT_EQ (listed, meant) << (collection == nullptr ? "under ALL" : "under FACTORY");
        }
    }

    EXPECT_EQ (perCategory.size(), browserCategories.size()) << "a preset names a category the browser does not show";
}

TEST (FactoryPresetSet, NamesAreInTitleCaseAndDistinctOnAFileSystemThatIgnoresCase)
{
    std::set<juce::String> upperCased;

    for (const auto& preset : FactoryPresetSet::presets())
    {
        const juce::String name (preset.name);
        EXPECT_EQ (name, name.trim());
        EXPECT_TRUE (upperCased.insert (name.toUpperCase()).second) << name;

        for (const auto& word : juce::StringArray::fromTokens (name, " ", {}))
            EXPECT_TRUE (juce::CharacterFunctions::isUpperCase (word[0]) || juce::CharacterFunctions::isDigit (word[0])) << name;
    }
}
