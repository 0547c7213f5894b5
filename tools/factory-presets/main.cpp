// Writes the factory preset files and the USER collection picture that resources/ holds.
// The presets are the table in FactoryPresetSet, written by the product's own writer, so
// they read back exactly.
//
//     halvyn-factory-presets RESOURCES_FOLDER

#include "FactoryPresetSet.h"

#include "engine/parameters/PitchParameterList.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
// Files of presets that left the set or were renamed go first, so the folder holds the set
// and nothing else.
bool writePresets (const juce::File& folder)
{
    const PitchParameterList parameters;
    folder.createDirectory();

    for (const auto& stale : folder.findChildFiles (juce::File::findFiles, false, "*.ptprs"))
        stale.deleteFile();

    for (const auto& preset : FactoryPresetSet::presets())
    {
        const auto text = FactoryPresetSet::makeText (preset, parameters);

        if (text.isEmpty())
        {
            std::cerr << preset.name << ": a value names no parameter\n";
            return false;
        }

        if (! folder.getChildFile (FactoryPresetSet::fileNameOf (preset)).replaceWithText (text, false, false, nullptr))
            return false;
    }

    return true;
}

// A head and shoulders in the accent colour on the raised background.
bool writeUserPicture (const juce::File& file)
{
    constexpr int size = 480;
    juce::Image image (juce::Image::ARGB, size, size, true);

    {
        juce::Graphics g (image);
        const auto bounds = juce::Rectangle<float> (0, 0, size, size);
        g.setColour (juce::Colour (0xff252525));
        g.fillRoundedRectangle (bounds.reduced (8), 48);
        g.setColour (juce::Colour (0xff00b8f8));
        g.fillEllipse (juce::Rectangle<float> (150, 150).withCentre ({ size * 0.5f, 175 }));
        juce::Path shoulders;
        shoulders.addRoundedRectangle (100, 275, 280, 150, 75, 75, true, true, false, false);
        g.fillPath (shoulders);
    }

    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: halvyn-factory-presets RESOURCES_FOLDER\n";
        return 2;
    }

    const juce::File resources (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! writePresets (resources.getChildFile ("presets")) || ! writeUserPicture (resources.getChildFile ("UserPicture.png")))
    {
        std::cerr << "could not write the resources\n";
        return 1;
    }

    return 0;
}
