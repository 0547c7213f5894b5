#pragma once

#include "presets/PresetParser.h"
#include "presets/PresetTypes.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

class Preset;

/** What the preset browser lists: a preset or a collection. */
class PresetObject
{
public:
    explicit PresetObject (juce::String objectName, int objectKind = presetKind);
    virtual ~PresetObject() = default;

    PresetObject (const PresetObject&) = delete;
    PresetObject& operator= (const PresetObject&) = delete;

    /** Shown in the lists and used for look-ups; upper case when made from a file name,
        an archive entry or a fixed collection name. */
    juce::String name;
    /** A PresetObjectKind. */
    int kind = presetKind;
    /** The file the object stands for; empty when there is none. */
    juce::String path;
};

/** A collection: ALL, USER, FAVOURITES or a pack of the factory archive. It lists the
    presets it owns but owns none of them. */
class PresetDirectory : public PresetObject
{
public:
    /** The fixed types take their fixed names; a pack keeps the name given. */
    PresetDirectory (int type, const juce::String& collectionName);
    ~PresetDirectory() override = default;

    static juce::String nameOfType (int type, const juce::String& packName);

    /** The picture once set, or else what pictureSource gives on the first call, kept
        after that; invalid when there is none. [message thread] */
    juce::Image getPicture();

    PackInfo packInfo;
    juce::Image picture;
    /** Decodes the picture when a view first asks for it, so that an instance whose
        browser is never shown decodes none. */
    std::function<juce::Image()> pictureSource;
    /** The presets whose owning collection this is, in the order they were made. */
    std::vector<Preset*> presets;
};

/** One loadable preset: a user file, a factory archive entry or the DEFAULT state. */
class Preset : public PresetObject
{
public:
    /** Lists itself in the owning collection (which must not be null and must outlive it);
        its collections are "ALL" and then the given names; origin DEFAULT. */
    Preset (const juce::String& presetName, PresetDirectory* owningCollection, const std::vector<juce::String>& collectionNames, std::vector<juce::String> presetCategories);
    Preset (const juce::String& filePath, const juce::String& presetName, PresetDirectory* owningCollection, const std::vector<juce::String>& collectionNames, std::vector<juce::String> presetCategories);
    /** Leaves its owning collection's list. */
    ~Preset() override;

    /** Marks or unmarks the preset: on appends one "FAVOURITES" entry to collections,
        off removes every one. */
    void setFavourite (bool shouldBeFavourite);

    /** The name as it is stored, in its own case: the file's or the archive entry's,
        as the user or the maker wrote it. Where it is empty (DEFAULT), the name. */
    juce::String ownName;

    /** What SAVE AS offers for this preset: its own name, never the upper-cased one the
        lists show. */
    juce::String nameAsStored() const { return ownName.isNotEmpty() ? ownName : name; }

    /** A PresetOrigin. */
    int origin = defaultStateOrigin;
    PresetDirectory* const collection;
    bool favourite = false;
    std::vector<juce::String> collections;
    std::vector<juce::String> categories;
    int entryIndex = -1;
};

namespace PresetNames
{
constexpr const char* all = "ALL";
constexpr const char* user = "USER";
constexpr const char* favourites = "FAVOURITES";
constexpr const char* defaultPreset = "DEFAULT";
} // namespace PresetNames

/** A user preset for the file at path, listed under ALL and USER; the caller owns it. */
std::unique_ptr<Preset> createUserPreset (const juce::String& path, const juce::String& name, PresetDirectory* userCollection, std::vector<juce::String> categories);
