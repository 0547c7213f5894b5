#include "ui/editor/DisplayErrorGuard.h"

// Without X the module has no display connection of its own whose errors could reach the host.

DisplayErrorGuard::DisplayErrorGuard() = default;

DisplayErrorGuard::~DisplayErrorGuard() = default;

bool DisplayErrorGuard::isInstalled()
{
    return false;
}
