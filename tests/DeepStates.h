#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <string>
#include <vector>

/** Plug-in states nested deeper than any real one: a real state's XML text with a chain
    of elements inside its first parameter. Built as text, since an element tree that deep
    can't be written, copied or even destroyed on a thread's stack. */
namespace DeepStates
{
/** How the chain is written: plainly, or so that a count of tags that misses one of the
    XML parser's rules takes it for shallow. */
enum class Disguise
{
    none,
    /** Closing tags inside entity names, which the parser drops. */
    closesInEntityNames,
    /** A quote where no attribute value can start; the parser reads on past it. */
    strayQuote
};

/** The state's root is level 1 and its parameters level 2; the chain inside the first
    parameter makes the whole document `levels` deep. The plain chain closes. */
inline juce::String withNesting (const juce::String& stateText, int levels, Disguise disguise = Disguise::none)
{
    constexpr int stateLevels = 2;
    constexpr int levelsPerGroup = 4;
    const auto chainLevels = levels - stateLevels;
    juce::String chain;

    switch (disguise)
    {
        case Disguise::none:
            chain = juce::String::repeatedString ("<x>", chainLevels) + juce::String::repeatedString ("</x>", chainLevels);
            break;

        case Disguise::closesInEntityNames:
            chain = juce::String::repeatedString ("<x><x><x><x>&</x></x></x></x>;", chainLevels / levelsPerGroup);
            break;

        case Disguise::strayQuote:
            chain = "<x \"q>" + juce::String::repeatedString ("<x>", chainLevels) + "\"";
            break;
    }

    const auto start = stateText.indexOf ("<PARAM ");
    const auto end = stateText.indexOf (start, "/>");
    jassert (start >= 0 && end > start);
    return stateText.substring (0, end) + ">" + chain + "</PARAM>" + stateText.substring (end + 2);
}

/** The text in the plug-in's binary state form, as copyXmlToBinary writes it. */
inline juce::MemoryBlock binaryBlockOf (const juce::String& text)
{
    const juce::uint32 magic = 0x21324356;
    const auto length = static_cast<juce::uint32> (text.getNumBytesAsUTF8());
    juce::MemoryBlock block;
    block.append (&magic, sizeof (magic));
    block.append (&length, sizeof (length));
    block.append (text.toRawUTF8(), length + 1);
    return block;
}

/** A row of the tables that restore such states, in the plug-in itself and through the
    built module: how deep, how disguised, and whether the state is real-shaped enough to load. */
struct NestingCase
{
    const char* name;
    int levels;
    Disguise disguise;
    bool loads;
};

inline void PrintTo (const NestingCase& c, std::ostream* out)
{
    *out << c.name;
}

inline const std::vector<NestingCase>& nestingCases()
{
    static const std::vector<NestingCase> cases{
        { "8 levels", 8, Disguise::none, true },
        { "1,000 levels", 1000, Disguise::none, false },
        { "40,000 levels", 40000, Disguise::none, false },
        { "200,000 levels", 200000, Disguise::none, false },
        { "40,000 levels behind entity names", 40000, Disguise::closesInEntityNames, false },
        { "40,000 levels behind a stray quote", 40000, Disguise::strayQuote, false },
    };
    return cases;
}

/** A test name made of the case's name. */
inline std::string caseName (const NestingCase& c)
{
    return juce::String (c.name).retainCharacters ("0123456789abcdefghijklmnopqrstuvwxyz ").replaceCharacter (' ', '_').toStdString();
}
} // namespace DeepStates
