#include "../PresetTestSupport.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace
{
// The shell reads the user's folders from this key of the current user's registry, at
// every request.
constexpr const wchar_t* userShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

juce::String overrideKeyName (const juce::File& folder)
{
    return "Software\\Halvyn Tests\\" + folder.getFileName();
}

bool setFolderValue (HKEY key, const wchar_t* name, const juce::File& value)
{
    const auto path = value.getFullPathName();
    const auto bytes = static_cast<DWORD> ((path.length() + 1) * sizeof (wchar_t));
    return RegSetValueExW (key, name, 0, REG_SZ, reinterpret_cast<const BYTE*> (path.toWideCharPointer()), bytes) == ERROR_SUCCESS;
}

HKEY createKey (HKEY parent, const wchar_t* name)
{
    HKEY key = nullptr;
    const auto result = RegCreateKeyExW (parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return result == ERROR_SUCCESS ? key : nullptr;
}

// Redirects the current user's registry, for this process only, to a key that names
// the given folders as Documents and application data.
void redirectShellFolders (const juce::String& keyName, const juce::File& documents, const juce::File& applicationData)
{
    const auto root = createKey (HKEY_CURRENT_USER, keyName.toWideCharPointer());
    ASSERT_NE (root, nullptr);
    const auto folders = createKey (root, userShellFolders);
    EXPECT_NE (folders, nullptr);

    if (folders != nullptr)
    {
        EXPECT_TRUE (setFolderValue (folders, L"Personal", documents));
        EXPECT_TRUE (setFolderValue (folders, L"AppData", applicationData));
        RegCloseKey (folders);
    }

    EXPECT_EQ (RegOverridePredefKey (HKEY_CURRENT_USER, root), ERROR_SUCCESS);
    RegCloseKey (root);
}
} // namespace

// Windows finds Documents and the application-data folder through the shell, not HOME;
// the shell reads them from the current user's registry, which is redirected for the
// life of the object.
TemporaryHome::TemporaryHome()
{
    const auto applicationData = folder.getChildFile ("AppData");
    EXPECT_TRUE (documents().createDirectory() && applicationData.createDirectory());
    redirectShellFolders (overrideKeyName (folder), documents(), applicationData);
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), documents());
}

TemporaryHome::~TemporaryHome()
{
    RegOverridePredefKey (HKEY_CURRENT_USER, nullptr);
    RegDeleteTreeW (HKEY_CURRENT_USER, overrideKeyName (folder).toWideCharPointer());
    folder.deleteRecursively();
}
