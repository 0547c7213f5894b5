#include "core/text/StrictUtf8.h"

#include <cstring>

namespace
{
bool isContinuation (unsigned char byte) noexcept
{
    return (byte & 0xc0) == 0x80;
}
} // namespace

namespace StrictUtf8
{
bool isValid (const char* bytes, size_t numBytes) noexcept
{
    if (bytes == nullptr)
        return numBytes == 0;

    const auto* at = reinterpret_cast<const unsigned char*> (bytes);
    const auto* const end = at + numBytes;

    while (at < end)
    {
        const auto lead = *at;

        if (lead < 0x80)
        {
            ++at;
            continue;
        }

        // The lead byte gives the length and the range the second byte must lie in, which
        // rules out overlong forms (C0, C1, E0 80-9F, F0 80-8F), surrogates (ED A0-BF) and
        // code points above U+10FFFF (F4 90-BF, F5-FF).
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
        {
            length = 2;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
        {
            return false;
        }

        if (static_cast<size_t> (end - at) < length || at[1] < low || at[1] > high)
            return false;

        for (size_t i = 2; i < length; ++i)
            if (! isContinuation (at[i]))
                return false;

        at += length;
    }

    return true;
}

bool isValid (const juce::String& text) noexcept
{
    // getNumBytesAsUTF8 counts the bytes of the characters as decoded, not those held.
    const auto* bytes = text.toRawUTF8();
    return isValid (bytes, std::strlen (bytes));
}
} // namespace StrictUtf8
