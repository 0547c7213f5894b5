/*
 * Builds each embedded typeface from its compiled-in data on first request and keeps it in the
 * holder, so later calls return the same font.
 */
#include "ui/framework/look/EmbeddedFonts.h"

#include "HalvynFonts.h"

namespace
{
juce::Font makeFont (const char* data, int size)
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size)));
}
} // namespace

const juce::Font& EmbeddedFonts::getLight()
{
    if (! light.has_value())
        light.emplace (makeFont (HalvynFonts::OswaldLight_ttf, HalvynFonts::OswaldLight_ttfSize));

    // The reference stays valid while this holder lives.
    return *light;
}

const juce::Font& EmbeddedFonts::getBold()
{
    if (! bold.has_value())
        bold.emplace (makeFont (HalvynFonts::OswaldBold_ttf, HalvynFonts::OswaldBold_ttfSize));

    return *bold;
}
