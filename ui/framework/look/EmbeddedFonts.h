#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** The typefaces compiled into the module, Oswald Light (the UI font) and Oswald Bold,
    each made from its data on first use.

    Held through juce::SharedResourcePointer by every class that draws with them, so the
    typefaces go with the last holder, while JUCE is still running, rather than living in
    statics past its shutdown. [message thread] */
class EmbeddedFonts final
{
public:
    EmbeddedFonts() = default;

    /** Oswald Light at the font class's default height. */
    const juce::Font& getLight();
    /** Oswald Bold at the font class's default height. */
    const juce::Font& getBold();

private:
    std::optional<juce::Font> light;
    std::optional<juce::Font> bold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedFonts)
};
