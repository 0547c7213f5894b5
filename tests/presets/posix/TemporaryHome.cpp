#include "../PresetTestSupport.h"

#include <cstdlib>

// Linux finds Documents (and the settings file's folder) under HOME.
TemporaryHome::TemporaryHome()
{
    if (const auto* old = std::getenv ("HOME"))
        previous = old;

    folder.createDirectory();
    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
}

TemporaryHome::~TemporaryHome()
{
    if (previous.has_value())
        ::setenv ("HOME", previous->toRawUTF8(), 1);

    folder.deleteRecursively();
}
