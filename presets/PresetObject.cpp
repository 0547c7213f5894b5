/*
 * Implements the objects the browser lists. A preset adds its own pointer to its owning
 * collection's list when it is made and takes it out when it is destroyed, so the collection owns
 * no preset but its list tracks the live ones. A collection takes a fixed name from its type and
 * builds its picture only when first asked. createUserPreset builds a preset for a user file, with
 * its origin and the name in its own case.
 */
#include "presets/PresetObject.h"

#include "presets/PresetStorage.h"

#include <algorithm>

PresetObject::PresetObject (juce::String objectName, int objectKind)
    : name (std::move (objectName))
    , kind (objectKind)
{
}

PresetDirectory::PresetDirectory (int type, const juce::String& collectionName)
    : PresetObject (nameOfType (type, collectionName), collectionKind)
{
    packInfo.type = type;
}

juce::Image PresetDirectory::getPicture()
{
    // pictureSource is cleared after its one call, so a source that gives an invalid image is not
    // called again and later calls return that invalid image.
    if (! picture.isValid() && pictureSource != nullptr)
    {
        picture = pictureSource();
        pictureSource = nullptr;
    }

    return picture;
}

juce::String PresetDirectory::nameOfType (int type, const juce::String& packName)
{
    switch (type)
    {
        case allCollectionType: return PresetNames::all;
        case userCollectionType: return PresetNames::user;
        case favouritesCollectionType: return PresetNames::favourites;
        default: return packName;
    }
}

Preset::Preset (const juce::String& presetName, PresetDirectory* owningCollection, const std::vector<juce::String>& collectionNames, std::vector<juce::String> presetCategories)
    : PresetObject (presetName, presetKind)
    , collection (owningCollection)
    , categories (std::move (presetCategories))
{
    jassert (collection != nullptr);
    // ALL goes in first, so every preset is listed under ALL whatever names follow.
    collections.push_back (PresetNames::all);
    collections.insert (collections.end(), collectionNames.begin(), collectionNames.end());
    collection->presets.push_back (this);
}

Preset::Preset (const juce::String& filePath, const juce::String& presetName, PresetDirectory* owningCollection, const std::vector<juce::String>& collectionNames, std::vector<juce::String> presetCategories)
    : Preset (presetName, owningCollection, collectionNames, std::move (presetCategories))
{
    path = filePath;
}

Preset::~Preset()
{
    auto& list = collection->presets;
    // Erase-remove drops every entry equal to this, so the owning collection keeps no pointer to a
    // destroyed preset.
    list.erase (std::remove (list.begin(), list.end(), this), list.end());
}

void Preset::setFavourite (bool shouldBeFavourite)
{
    favourite = shouldBeFavourite;

    if (shouldBeFavourite)
        collections.push_back (PresetNames::favourites);
    else
        collections.erase (std::remove (collections.begin(), collections.end(), juce::String (PresetNames::favourites)), collections.end());
}

std::unique_ptr<Preset> createUserPreset (const juce::String& path, const juce::String& name, PresetDirectory* userCollection, std::vector<juce::String> categories)
{
    auto preset = std::make_unique<Preset> (path, name, userCollection, std::vector<juce::String>{ PresetNames::user }, std::move (categories));
    preset->origin = userFileOrigin;
    preset->ownName = PresetStorage::presetNameKeepingCase (path);
    return preset;
}
