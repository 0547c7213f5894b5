#pragma once

#include <cstddef>

/** The resources compiled into the module: the factory-preset archive and the USER
    collection's picture. The bytes live as long as the module. */
namespace FactoryResources
{
const void* presetArchiveData() noexcept;
size_t presetArchiveSize() noexcept;
const void* userPictureData() noexcept;
size_t userPictureSize() noexcept;
} // namespace FactoryResources
