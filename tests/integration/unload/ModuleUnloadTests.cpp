#include "hosting/ModuleHost.h"

#include "../../TestEnvironment.h"

#include <gtest/gtest.h>

#if JUCE_WINDOWS
#include <windows.h>
#endif

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// The module's own bound on its update check: a request never answered ends by then.
constexpr int checkTimeoutMs = 4000;
// Thread start-up and scheduling on a busy machine, on top of a time-out.
constexpr int slackMs = 2000;
constexpr int pollMs = 20;

long long millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}

bool waitFor (const std::function<bool()>& done, int timeoutMs)
{
    const auto start = Clock::now();

    while (! done() && millisecondsSince (start) < timeoutMs)
        std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));

    return done();
}

/** Accepts connections on 127.0.0.1 and never answers them: it reads nothing and holds
    each connection open until told to drop them all. */
class SilentServer final
{
public:
    SilentServer()
    {
        listener.createListener (0, "127.0.0.1");
        thread = std::thread ([this]
                              { serve(); });
    }

    ~SilentServer()
    {
        stopping = true;
        thread.join();
    }

    juce::String address() const
    {
        return "http://127.0.0.1:" + juce::String (listener.getBoundPort());
    }

    int connections() const { return accepted.load(); }

    /** Closes every connection held so far: a client still waiting for an answer wakes. */
    void dropAll()
    {
        dropRequested = true;
        waitFor ([this]
                 { return ! dropRequested.load(); },
                 slackMs);
    }

private:
    void serve()
    {
        std::vector<std::unique_ptr<juce::StreamingSocket>> held;

        while (! stopping)
        {
            if (dropRequested)
            {
                held.clear();
                dropRequested = false;
            }

            if (listener.waitUntilReady (true, pollMs) != 1)
                continue;

            if (std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection()); client != nullptr)
            {
                held.push_back (std::move (client));
                ++accepted;
            }
        }
    }

    juce::StreamingSocket listener;
    std::atomic<bool> stopping{ false };
    std::atomic<bool> dropRequested{ false };
    std::atomic<int> accepted{ 0 };
    std::thread thread;
};
} // namespace

// A host that closes the last instance and unloads the module while the instance's update
// check still waits for an answer: nothing of the module may run after that.
TEST (ModuleUnload, TheHostGoesOnAfterUnloadingAModuleWhoseUpdateCheckWasNeverAnswered)
{
    SilentServer server;
    TestEnvironment::unset ("HALVYN_DISABLE_UPDATE_CHECK");
    TestEnvironment::set ("HALVYN_UPDATE_CHECK_SERVER", server.address().toRawUTF8());

    long long destroyMs = -1;

    {
        const juce::ScopedJuceInitialiser_GUI juce;
        halvyn::hosting::ModuleHost host;
        juce::String error;
        auto instance = host.createInstance (juce::File (HALVYN_VST3_BUNDLE), 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;

        // The check asked the server, which will never answer.
        ASSERT_TRUE (waitFor ([&server]
                              { return server.connections() > 0; },
                              checkTimeoutMs + slackMs));

        const auto start = Clock::now();
        instance.reset();
        destroyMs = millisecondsSince (start);
        // Shutting JUCE down here frees the host's module cache: the module's exit
        // function runs and the library is unloaded.
    }

    std::cout << "The last instance went in " << destroyMs << " ms" << std::endl;
    EXPECT_LT (destroyMs, checkTimeoutMs + slackMs);

#if JUCE_WINDOWS
    const auto bundleName = juce::File (HALVYN_VST3_BUNDLE).getFileName();
    EXPECT_EQ (::GetModuleHandleW (bundleName.toWideCharPointer()), nullptr) << "the module is still loaded";
#endif

    // A request still waiting would wake now, or at the latest at its time-out, and run
    // code that is gone with the module.
    server.dropAll();
    std::this_thread::sleep_for (std::chrono::milliseconds (checkTimeoutMs + slackMs));

    TestEnvironment::unset ("HALVYN_UPDATE_CHECK_SERVER");
    TestEnvironment::set ("HALVYN_DISABLE_UPDATE_CHECK", "1");
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
