#pragma once

#include <juce_graphics/juce_graphics.h>

/** The USER collection's picture, decoded on first use and shared by every instance in
    the process. It is held by a plain static rather than JUCE's image cache, whose purge
    timer would outlive a module's last instance on hosts that release modules from
    another thread than the one that made them. */
juce::Image userPicture();
