#pragma once

/** Which collection a PresetDirectory is. */
enum PresetDirectoryType : int
{
    allCollectionType = 0,
    userCollectionType = 1,
    favouritesCollectionType = 2,
    packCollectionType = 3
};

/** Where a preset's values come from when it is loaded. */
enum PresetOrigin : int
{
    userFileOrigin = 1,
    defaultStateOrigin = 2,
    factoryArchiveOrigin = 3
};

/** What a PresetObject stands for. */
enum PresetObjectKind : int
{
    presetKind = 0,
    collectionKind = 1
};
