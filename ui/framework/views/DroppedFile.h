#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Opens a file that the user dropped, only when it is a regular file no larger than a
    limit: a folder, a pipe or a device is never opened, since reading one can block the
    message thread or never end. */
namespace DroppedFile
{
enum class Outcome
{
    opened,
    notRegular,
    tooLarge,
    unopenable
};

struct Opening
{
    Outcome outcome = Outcome::unopenable;
    /** The file's contents when opened, else null. */
    std::unique_ptr<juce::InputStream> stream;
};

/** Checks file with the platform's own status call before opening it, and again on the
    opened file where the platform allows. */
Opening open (const juce::File& file, juce::int64 maxBytes);
} // namespace DroppedFile
