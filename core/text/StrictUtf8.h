#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** The strict form of UTF-8 that text from outside (a host's state block, preset files,
    the settings file, names) must have before the framework decodes it. The framework's
    own check takes overlong forms, surrogates and code points above U+10FFFF: a string
    built from them holds bytes whose length differs from what the framework counts when
    it decodes them, so that taking part of it can read or write past its end. */
namespace StrictUtf8
{
/** True when the bytes are all well-formed UTF-8: every character in its shortest form,
    no surrogate halves, nothing above U+10FFFF and no sequence cut short. A zero byte
    counts as a character. [any thread] */
bool isValid (const char* bytes, size_t numBytes) noexcept;

/** The string's bytes, up to its terminating zero, as isValid reads them. [any thread] */
bool isValid (const juce::String& text) noexcept;
} // namespace StrictUtf8
