#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

/** Sets and clears environment variables of the test process on every platform. */
namespace TestEnvironment
{
inline void set (const char* name, const char* value)
{
#if JUCE_WINDOWS
    ::_putenv_s (name, value);
#else
    ::setenv (name, value, 1);
#endif
}

inline void unset (const char* name)
{
#if JUCE_WINDOWS
    ::_putenv_s (name, "");
#else
    ::unsetenv (name);
#endif
}
} // namespace TestEnvironment
