/*
 * Decodes the embedded USER picture once, in a function-local static, and returns it.
 */
#include "presets/UserPicture.h"

#include "presets/FactoryResources.h"

juce::Image userPicture()
{
    static const juce::Image picture =
        juce::ImageFileFormat::loadFrom (FactoryResources::userPictureData(), FactoryResources::userPictureSize());
    return picture;
}
