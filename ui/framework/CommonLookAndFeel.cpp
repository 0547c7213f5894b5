/*
 * Defines the look-and-feel's destructor out of line, defaulted.
 */
#include "ui/framework/CommonLookAndFeel.h"

CommonLookAndFeel::~CommonLookAndFeel() = default;
