/*
 * Checks the ordering and bookkeeping rules of preset objects. It covers how compareCollections
 * and comparePresets rank items for std::sort, and how createUserPreset and setFavourite keep a
 * preset's list of collection names. It also checks that destroying a preset updates the directory
 * that holds it.
 */
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Copies each preset's name in list order, so a sorted vector can be compared against one expected
// list.
std::vector<juce::String> namesOf (const std::vector<Preset*>& list)
{
    std::vector<juce::String> names;

    for (const auto* p : list)
        names.push_back (p->name);

    return names;
}
} // namespace

TEST (PresetObjects, FixedCollectionsTakeTheirOwnNamesAndSortFirst)
{
    std::vector<std::unique_ptr<PresetDirectory>> collections;
    // Only the pack keeps the name it is given; the all, favourites and user types are expected to
    // replace "y", "x" and "MY PRESETS" with fixed names.
    collections.push_back (std::make_unique<PresetDirectory> (packCollectionType, "AAA"));
    collections.push_back (std::make_unique<PresetDirectory> (favouritesCollectionType, "x"));
    collections.push_back (std::make_unique<PresetDirectory> (userCollectionType, "MY PRESETS"));
    collections.push_back (std::make_unique<PresetDirectory> (allCollectionType, "y"));

    std::sort (collections.begin(), collections.end(), [] (const auto& a, const auto& b)
               { return PresetManager::compareCollections (a.get(), b.get()); });

    std::vector<juce::String> names;

    for (const auto& c : collections)
        names.push_back (c->name);

    // Fixed collections sort first, in the order all, user, favourites, and packs follow them.
    EXPECT_EQ (names, (std::vector<juce::String>{ "ALL", "USER", "FAVOURITES", "AAA" }));
    EXPECT_EQ (collections.back()->kind, collectionKind);
}

TEST (PresetObjects, DefaultSortsFirstAndNamesByCodePoint)
{
    PresetDirectory pack (packCollectionType, "FACTORY");
    std::vector<std::unique_ptr<Preset>> presets;

    // Names are ordered by raw code point, not case-insensitively: "ME (FEAT. KEYBOARD)" precedes
    // "MEDIUM" because space (0x20) is below 'D' (0x44), and "Zebra" precedes "apple" because 'Z'
    // (0x5A) is below 'a' (0x61).
    for (const auto* name : { "MEDIUM", "Zebra", "ME (FEAT. KEYBOARD)", "A", "apple" })
    {
        presets.push_back (std::make_unique<Preset> (name, &pack, std::vector<juce::String>{ "FACTORY" }, std::vector<juce::String>{}));
        presets.back()->origin = factoryArchiveOrigin;
    }

    // DEFAULT gets no collection names and its origin is not set, yet it is still expected to sort
    // ahead of "A".
    presets.push_back (std::make_unique<Preset> ("DEFAULT", &pack, std::vector<juce::String>{}, std::vector<juce::String>{}));

    std::vector<Preset*> sorted;

    for (const auto& p : presets)
        sorted.push_back (p.get());

    std::sort (sorted.begin(), sorted.end(), PresetManager::comparePresets);
    EXPECT_EQ (namesOf (sorted), (std::vector<juce::String>{ "DEFAULT", "A", "ME (FEAT. KEYBOARD)", "MEDIUM", "Zebra", "apple" }));
}

TEST (PresetObjects, FavouriteFlagAndCollectionNamesStayTogether)
{
    PresetDirectory user (userCollectionType, {});
    // Passing the user directory registers the new preset there and fills in the ALL and USER
    // names; entryIndex is expected to stay -1.
    auto preset = createUserPreset ("/tmp/a.ptprs", "A", &user, { "tune" });

    EXPECT_EQ (preset->collections, (std::vector<juce::String>{ "ALL", "USER" }));
    EXPECT_EQ (preset->origin, userFileOrigin);
    EXPECT_EQ (preset->entryIndex, -1);
    EXPECT_EQ (user.presets.back(), preset.get());

    preset->setFavourite (true);
    preset->setFavourite (true);
    EXPECT_EQ (std::count (preset->collections.begin(), preset->collections.end(), "FAVOURITES"), 2);

    // Clearing the flag removes every FAVOURITES entry, leaving the original two names in their
    // order.
    preset->setFavourite (false);
    EXPECT_FALSE (preset->favourite);
    EXPECT_EQ (preset->collections, (std::vector<juce::String>{ "ALL", "USER" }));
}

TEST (PresetObjects, ADestroyedPresetLeavesItsCollection)
{
    PresetDirectory pack (packCollectionType, "FACTORY");
    auto a = std::make_unique<Preset> ("A", &pack, std::vector<juce::String>{}, std::vector<juce::String>{});
    auto b = std::make_unique<Preset> ("B", &pack, std::vector<juce::String>{}, std::vector<juce::String>{});
    auto c = std::make_unique<Preset> ("C", &pack, std::vector<juce::String>{}, std::vector<juce::String>{});

    // Destroying b unregisters it from the directory, and the remaining pointers keep their
    // insertion order.
    b.reset();
    EXPECT_EQ (pack.presets, (std::vector<Preset*>{ a.get(), c.get() }));
}
