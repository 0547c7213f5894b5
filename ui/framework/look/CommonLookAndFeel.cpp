/*
 * Defines the base look-and-feel's destructor out of line, and nothing else.
 */
#include "ui/framework/look/CommonLookAndFeel.h"

CommonLookAndFeel::~CommonLookAndFeel() = default;
