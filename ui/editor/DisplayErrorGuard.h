#pragma once

/** Keeps the X errors of this module's own display connection away from the host while
    any editor of the module is open.

    The framework installs X error handlers only in stand-alone applications. Inside a
    plug-in, an error on the module's own connection (a request about a window the host
    has just destroyed, made as focus moves, as a window is reparented or closed, during
    a drag or while a menu or tooltip is up) reaches whatever handler the host installed,
    and a host whose handler exits takes the user's session with it.

    Each editor holds one guard. The first installs a handler that drops the errors of
    the module's connection and passes every other error to the handler that was current
    before, so the host's own error traps keep working. After the last guard is gone, once
    the module has no window left and its connection has been synced (so that the errors
    of every request made while closing have arrived), the previous handler is put back if
    ours is still the current one; if another was installed after ours, both stay, chained.
    Where there is no X the guard does nothing.
    [message thread] */
class DisplayErrorGuard final
{
public:
    DisplayErrorGuard();
    ~DisplayErrorGuard();

    DisplayErrorGuard (const DisplayErrorGuard&) = delete;
    DisplayErrorGuard& operator= (const DisplayErrorGuard&) = delete;

    /** True while the module's handler is installed, from the first guard until the
        previous handler has been put back. */
    static bool isInstalled();
};
