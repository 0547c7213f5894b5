#pragma once

#include <memory>

/** Hands on the events the module's display connection has read but not yet handled.

    Inside a plug-in the framework handles its X connection's events when the host's run
    loop finds the connection's socket readable. A call that waits for the server's answer
    outside that handler (painting does, and so does the editor's keyboard hand-over) reads
    whatever events came before the answer into the connection's queue and leaves the
    socket empty: a click or key there waits until the server sends something more, in a
    still view for good. While the pump lives it looks at the queue every few milliseconds
    (a count held in memory, no traffic to the server) and, when events wait there, runs
    the framework's own handler for the connection, as the host's run loop would.
    Where there is no X the pump does nothing.
    [message thread] */
class DisplayEventPump final
{
public:
    DisplayEventPump();
    ~DisplayEventPump();

    DisplayEventPump (const DisplayEventPump&) = delete;
    DisplayEventPump& operator= (const DisplayEventPump&) = delete;

private:
    class Timer;
    std::unique_ptr<Timer> timer;
};
