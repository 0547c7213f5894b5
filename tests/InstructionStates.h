#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <string>
#include <vector>

/** Plug-in states holding a processing instruction with text after it inside an element.
    The framework's XML parser steps over such an instruction as white space, then reads
    the text from before it, stops at its '<' and starts again: it never returns. */
namespace InstructionStates
{
/** Where in the state's text the instruction goes. */
enum class Place
{
    /** Right after the root's start tag, before the first parameter. */
    afterRootTag,
    /** Inside the first parameter, opened up for it. */
    inParameter,
    /** Right before the root's end tag, after the last parameter. */
    beforeRootEndTag
};

/** A row of the tables that restore such states, in the plug-in itself and through the
    built module. */
struct InstructionCase
{
    std::string name;
    Place place;
    const char* inserted;
};

inline void PrintTo (const InstructionCase& c, std::ostream* out)
{
    *out << c.name;
}

/** The state's single-line text with the case's text put in its place. */
inline juce::String withInstruction (const juce::String& stateText, const InstructionCase& c)
{
    const auto rootStart = stateText.indexOf ("<Parameters");
    jassert (rootStart >= 0);

    switch (c.place)
    {
        case Place::afterRootTag:
        {
            const auto end = stateText.indexOf (rootStart, ">") + 1;
            return stateText.substring (0, end) + c.inserted + stateText.substring (end);
        }

        case Place::inParameter:
        {
            const auto start = stateText.indexOf ("<PARAM ");
            const auto end = stateText.indexOf (start, "/>");
            jassert (start >= 0 && end > start);
            return stateText.substring (0, end) + ">" + c.inserted + "</PARAM>" + stateText.substring (end + 2);
        }

        case Place::beforeRootEndTag:
        {
            const auto end = stateText.lastIndexOf ("</Parameters>");
            jassert (end > 0);
            return stateText.substring (0, end) + c.inserted + stateText.substring (end);
        }
    }

    return stateText;
}

/** Every place, each with the instruction alone and with white space around it and the
    text. */
inline const std::vector<InstructionCase>& instructionCases()
{
    static const std::vector<InstructionCase> cases = []
    {
        const struct
        {
            const char* name;
            Place place;
        } places[] = {
            { "after the root tag", Place::afterRootTag },
            { "in a parameter", Place::inParameter },
            { "before the root end tag", Place::beforeRootEndTag },
        };
        const struct
        {
            const char* name;
            const char* text;
        } insertions[] = {
            { "then text", "<?x?>y" },
            { "then a space and text", "<?x?> y" },
            { "after a line end, then a line end and text", "\n<?x?>\ny" },
            { "between two texts", "y<?x?>z" },
            { "with a name and data, then text", "<?halvyn data?>y" },
            { "alone", "<?x?>" },
        };

        std::vector<InstructionCase> all;

        for (const auto& p : places)
            for (const auto& i : insertions)
                all.push_back ({ std::string ("instruction ") + i.name + " " + p.name, p.place, i.text });

        return all;
    }();
    return cases;
}

/** A test name made of the case's name. */
inline std::string caseName (const InstructionCase& c)
{
    return juce::String (c.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz ").replaceCharacter (' ', '_').toStdString();
}
} // namespace InstructionStates
