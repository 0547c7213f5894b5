#include "ui/editor/DisplayEventPump.h"

// Without X the framework's own event handling is all.

class DisplayEventPump::Timer
{
};

DisplayEventPump::DisplayEventPump() = default;

DisplayEventPump::~DisplayEventPump() = default;
