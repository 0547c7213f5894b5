/*
 * Tests two static PresetStorage functions. presetNameFromPath turns a path into the name shown
 * for a preset, and checkPresetName returns an empty string for an accepted name or otherwise the
 * message explaining why it is refused. One table, nameCases, drives both the message test and a
 * test that creates a real file for each accepted name in a fresh temporary folder. Together they
 * show that the check refuses the listed names and that the names it accepts can be created as
 * files on this platform.
 */
#include "presets/PresetStorage.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (PresetStorage, PresetNameIsTheFileNameWithoutExtensionInUpperCase)
{
    // The folder name holds a dot, so only the file name's own extension may be stripped, not
    // anything after the folder's dot.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("v2.0 sets");

    // A name with no extension is kept whole, and a file named only ".ptprs" keeps that text as
    // its name, upper-cased.
    const struct
    {
        const char* fileName;
        const char* name;
    } cases[] = {
        { "My Take.ptprs", "MY TAKE" },
        { "v1.2 mix.ptprs", "V1.2 MIX" },
        { "no extension", "NO EXTENSION" },
        { ".ptprs", ".PTPRS" },
    };

    for (const auto& c : cases)
    {
        const auto path = folder.getChildFile (c.fileName).getFullPathName();
        EXPECT_EQ (PresetStorage::presetNameFromPath (path), juce::String (c.name)) << path;
    }

#if JUCE_WINDOWS
    // Windows paths may use either separator.
    EXPECT_EQ (PresetStorage::presetNameFromPath ("C:/Users/someone/Documents/VARNOK/My Take.ptprs"), "MY TAKE");
    // This path mixes backslashes and a forward slash; the name is still taken after the last
    // separator.
    EXPECT_EQ (PresetStorage::presetNameFromPath ("C:\\Users\\someone\\Documents\\VARNOK/Mixed.ptprs"), "MIXED");
#endif
}

namespace
{
struct NameCase
{
    const char* label;
    juce::String name;
    /** The message the check gives; empty for a name it accepts. */
    juce::String message;
};

const juce::String forbiddenMessage{ "A preset name can't contain any of < > : \" / \\ | ? * (file names can't hold them)." };
const juce::String controlMessage{ "A preset name can't contain control characters." };
// For example, 84 three-byte letters make 252 bytes, plus 6 for ".ptprs" gives 258, which is over
// 255.
const juce::String tooLongMessage{ "The name is too long for a file: at most 255 bytes, and letters beyond A to Z take two to four." };

// The stem is quoted exactly as the user typed it, keeping its case and any trailing space, as in
// "CON " from "CON .x".
juce::String deviceMessage (const char* stem)
{
    return "\"" + juce::String::fromUTF8 (stem) + "\" is a device name on Windows and can't be a preset name.";
}

juce::String repeated (const char* utf8, int times)
{
    return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times);
}

const juce::String notTextMessage = "A preset name can't contain bytes that are not text.";

/** A string holding the bytes as they are, as the framework keeps text read from outside. */
juce::String bytes (const char* utf8)
{
    // The end pointer comes from strlen, so the input must not contain a zero byte.
    return juce::String (juce::CharPointer_UTF8 (utf8), juce::CharPointer_UTF8 (utf8 + std::strlen (utf8)));
}

std::vector<NameCase> nameCases()
{
    // A device name is refused only when it makes up the whole text before the first dot, as the
    // "My CON", "COM10" and "x.con" cases show. The length limits are checked with worked counts:
    // 83 three-byte letters make 249 bytes plus 6 for ".ptprs", which is 255 and is accepted. 100
    // ASCII letters pass the character limit, while 101 do not.
    std::vector<NameCase> cases{
        // Names users give today, which keep passing.
        { "plain", "My Take", {} },
        { "upper case", "OCTAVE UP", {} },
        { "a dot inside", "v1.2 mix", {} },
        { "brackets and signs", "Lead (feat. Keys) #2 & co; 50% [A] {B} +=-_@!'", {} },
        { "letters beyond ASCII", juce::String::fromUTF8 ("Ch\xc5\x93ur \xc3\xa9t\xc3\xa9 \xe6\xad\x8c"), {} },
        { "a device name inside a longer word", "Console", {} },
        { "a device name after other text", "My CON", {} },
        { "COM with two digits", "COM10", {} },
        { "LPT without a digit", "LPT", {} },
        { "a device name as an extension", "x.con", {} },
        { "CONIN without the dollar", "CONIN", {} },
        { "CONOUT$ with more after it", "CONOUT$2", {} },
        { "100 two-byte letters: 206 bytes", repeated ("\xc3\xa9", 100), {} },
        { "83 three-byte letters: 255 bytes with the extension", repeated ("\xe2\x82\xac", 83), {} },
        { "100 ASCII letters", juce::String::repeatedString ("x", 100), {} },

        // Device names, in any case and with any extension.
        { "CON", "CON", deviceMessage ("CON") },
        { "PRN", "prn", deviceMessage ("prn") },
        { "AUX", "Aux", deviceMessage ("Aux") },
        { "NUL", "NUL", deviceMessage ("NUL") },
        { "COM1", "COM1", deviceMessage ("COM1") },
        { "COM9", "com9", deviceMessage ("com9") },
        { "LPT1", "LPT1", deviceMessage ("LPT1") },
        { "LPT9", "lpt9", deviceMessage ("lpt9") },
        { "COM with a superscript digit", juce::String::fromUTF8 ("COM\xc2\xb9"), deviceMessage ("COM\xc2\xb9") },
        { "con.txt", "con.txt", deviceMessage ("con") },
        { "Com1.preset", "Com1.preset", deviceMessage ("Com1") },
        { "NUL with two extensions", "nul.tar.gz", deviceMessage ("nul") },
        { "a device name with a space before the dot", "CON .x", deviceMessage ("CON ") },
        { "CONIN$", "CONIN$", deviceMessage ("CONIN$") },
        { "CONOUT$", "CONOUT$", deviceMessage ("CONOUT$") },
        { "conin$ in lower case", "conin$", deviceMessage ("conin$") },
        { "ConOut$ in mixed case", "ConOut$", deviceMessage ("ConOut$") },
        { "CONIN$ with an extension", "CONIN$.txt", deviceMessage ("CONIN$") },
        { "conout$ with two extensions", "conout$.tar.gz", deviceMessage ("conout$") },
        { "CONOUT$ with a space before the dot", "CONOUT$ .x", deviceMessage ("CONOUT$ ") },

        // Characters no Windows file name holds.
        { "<", "a<b", forbiddenMessage },
        { ">", "a>b", forbiddenMessage },
        { ":", "c:d", forbiddenMessage },
        { "double quote", "say \"hi\"", forbiddenMessage },
        { "slash", "a/b", forbiddenMessage },
        { "backslash", "a\\b", forbiddenMessage },
        { "bar", "a|b", forbiddenMessage },
        { "question mark", "why?", forbiddenMessage },
        { "star", "best*", forbiddenMessage },

        // Control characters.
        { "tab", "tab\there", controlMessage },
        { "line feed", "new\nline", controlMessage },
        { "0x01", "a" + juce::String::charToString (0x01) + "b", controlMessage },
        { "0x1F", "a" + juce::String::charToString (0x1f) + "b", controlMessage },
        { "DEL", "a" + juce::String::charToString (0x7f) + "b", controlMessage },

        // Bytes that are not text, as a name read from outside may hold them.
        { "an overlong space", bytes ("A\xc0\xa0 B"), notTextMessage },
        { "an overlong three-byte form", bytes ("A\xe0\x80\xaf"), notTextMessage },
        { "a surrogate", bytes ("A\xed\xa0\x80"), notTextMessage },
        { "above U+10FFFF", bytes ("A\xf4\x90\x80\x80"), notTextMessage },
        { "a lone continuation byte", bytes ("A\x80"), notTextMessage },

        // Ends and lengths.
        { "a trailing dot", "Take.", "A preset name can't end with a dot." },
        { "trailing dots", "Take...", "A preset name can't end with a dot." },
        { "a trailing space", "Take ", "A preset name can't start or end with a space." },
        { "a leading dot", ".hidden", "A preset name can't start with \".\" or \"~\"." },
        { "empty", "", "Please enter a name for the preset." },
        { "101 ASCII letters", juce::String::repeatedString ("x", 101), "The name is too long: use at most 100 characters." },
        { "84 three-byte letters: 258 bytes with the extension", repeated ("\xe2\x82\xac", 84), tooLongMessage },
        { "64 four-byte letters: 262 bytes with the extension", repeated ("\xf0\x9f\x8e\xb5", 64), tooLongMessage },
    };

    return cases;
}
} // namespace

TEST (PresetStorage, TheNameCheckRefusesWhatNoFolderHoldsAndSaysWhy)
{
    // The extension is passed without its dot, yet the byte counts in the table include the dot,
    // i.e. 6 bytes for ".ptprs".
    for (const auto& c : nameCases())
        EXPECT_EQ (PresetStorage::checkPresetName (c.name, "ptprs"), c.message) << c.label;
}

TEST (PresetStorage, EveryAcceptedNameOfTheTableCanBeAFileHere)
{
    // A fresh Uuid in the folder name keeps separate runs from sharing files.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("halvyn-names-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory().wasOk());

    for (const auto& c : nameCases())
    {
        // Refused names are skipped; only names the check accepts must work as files.
        if (c.message.isNotEmpty())
            continue;

        // The extension is added to the name here, so the byte limit checked above is the one the
        // file system sees.
        const auto file = folder.getChildFile (c.name + ".ptprs");

        {
            // The stream is scoped so that the file is closed before it is read back.
            juce::FileOutputStream out (file);
            EXPECT_TRUE (out.openedOk() && out.writeText ("x", false, false, nullptr)) << c.label;
        }

        // The file is looked up again by the name the file system reports, so the name must
        // survive the round trip unchanged.
        EXPECT_EQ (folder.getChildFile (file.getFileName()).loadFileAsString(), "x") << c.label;
        // Each file is deleted as it goes, so a later name that differs only in a way the file
        // system ignores cannot find an earlier file.
        EXPECT_TRUE (file.deleteFile()) << c.label;
    }

    folder.deleteRecursively();
}
