#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The settings file both modules share: a compressed binary properties file named after
    the product, saved after each change. It holds the favourites. */
namespace SettingsFile
{
constexpr const char* applicationName = "VARNOK Halvyn";
constexpr int millisecondsBeforeSaving = 3000;
/** A settings file larger than this, on disk or once inflated, is not read. */
constexpr juce::int64 maxBytes = 1 << 20;

/** Key of the value written at creation. */
juce::String productKey();
/** Key of the favourites text. */
juce::String favouritesKey();

juce::PropertiesFile::Options makeOptions();

/** Creates the settings file, sets the product value and saves it when that changed
    anything. A file on disk that is not safe to load is first set aside (renamed with
    ".unreadable" added); when even that fails, the settings live in memory only and the
    file is never read or written. [message thread] */
std::unique_ptr<juce::PropertiesFile> createSettingsFile();

/** Whether the file on disk is safe to load: absent, or a binary settings file within
    the size limits (compressed, it must also inflate within them). */
bool isSafeToLoad (const juce::File& file);

/** Rereads the file from disk (when it exists and is safe to load, so that another
    instance's changes are seen) and returns the favourites text, empty when missing.
    [message thread; never the audio thread] */
juce::String readFavourites (juce::PropertiesFile& settings);

/** Stores the favourites text and saves at once when that changed the file.
    [message thread; never the audio thread] */
void storeFavourites (juce::PropertiesFile& settings, const juce::String& text);
} // namespace SettingsFile
