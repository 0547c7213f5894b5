// Force-included in the sanitizer build: a failed jassert logs where it failed and then
// stops the process, instead of logging and carrying on as a debug build normally does.
#pragma once

#define JUCE_LOG_CURRENT_ASSERTION           \
    juce::logAssertion (__FILE__, __LINE__); \
    __builtin_trap();
