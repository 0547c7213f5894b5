#include "core/plugin/UpdateCheck.h"

#include "../TestEnvironment.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
#include <sys/socket.h>
#endif

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr const char* productId = "vrnkhalvyn";
constexpr int pollMs = 5;
constexpr int listenPollMs = 20;
// Long enough that no request in these tests meets it unless the server never answers.
constexpr int generousTimeoutMs = 4000;
constexpr int shortTimeoutMs = 300;
// Thread start-up and scheduling on a busy machine, on top of a time-out.
constexpr int slackMs = 700;
// How long destroying a check may wait for a request that is never answered. libcurl's
// request is woken and ends at once. A blocking WinHTTP call may go on after its handle is
// closed (Wine's does); the check then joins it, and every step's time-out ends by the
// request's deadline.
#if JUCE_WINDOWS
constexpr int cancelWaitMs = generousTimeoutMs + slackMs;
#else
constexpr int cancelWaitMs = slackMs;
#endif

long long millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}

/** What the server does with one request. */
struct Reply
{
    int status = 200;
    std::string body;
    std::string extraHeaders;
    /** Reads the request and then never answers, holding the connection open. */
    bool silent = false;
    /** After the body, sends this many more bytes of blank padding, without announcing a
        length, until the client goes away. */
    std::size_t streamedBytes = 0;
};

Reply answered (int status, std::string body)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move (body);
    return reply;
}

Reply ok (std::string body)
{
    return answered (200, std::move (body));
}

Reply redirect (int status, const std::string& location)
{
    auto reply = answered (status, "");
    reply.extraHeaders = "Location: " + location + "\r\n";
    return reply;
}

Reply silent()
{
    Reply reply;
    reply.silent = true;
    return reply;
}

Reply streamed (std::string body, std::size_t bytes)
{
    auto reply = ok (std::move (body));
    reply.streamedBytes = bytes;
    return reply;
}

/** A tiny HTTP/1.1 server on 127.0.0.1 and a free port, answering each request from a
    table of paths; it records every request target it saw and the body bytes it sent. */
class LoopbackServer
{
public:
    explicit LoopbackServer (std::map<std::string, Reply> repliesByPath)
        : replies (std::move (repliesByPath))
    {
        listener.createListener (0, "127.0.0.1");
        thread = std::thread ([this]
                              { serve(); });
    }

    ~LoopbackServer()
    {
        stopping = true;
        thread.join();
    }

    juce::String address (const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + path;
    }

    std::vector<std::string> targets() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return seenTargets;
    }

    std::size_t bodyBytesSent() const { return sentBytes.load(); }

    /** Loopback settings with both endpoints on this server. */
    UpdateCheck::Settings settings (int timeoutMs = generousTimeoutMs) const
    {
        UpdateCheck::Settings s;
        s.versionAddress = address ("/latest-version");
        s.linkAddress = address ("/update-link");
        s.allowLoopbackHttp = true;
        s.timeoutMs = timeoutMs;
        return s;
    }

private:
    void serve()
    {
        std::vector<std::unique_ptr<juce::StreamingSocket>> heldOpen;

        while (! stopping)
        {
            if (listener.waitUntilReady (true, listenPollMs) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            if (client == nullptr)
                continue;

            const auto target = readRequestTarget (*client);
            {
                const std::lock_guard<std::mutex> guard (lock);
                seenTargets.push_back (target);
            }

            const auto path = target.substr (0, target.find ('?'));
            const auto found = replies.find (path);
            const auto reply = found != replies.end() ? found->second : answered (404, "not here");

            if (reply.silent)
                heldOpen.push_back (std::move (client));
            else
                answer (*client, reply);
        }
    }

    std::string readRequestTarget (juce::StreamingSocket& client)
    {
        std::string request;
        char buffer[1024];

        while (! stopping && request.find ("\r\n\r\n") == std::string::npos)
        {
            if (client.waitUntilReady (true, listenPollMs) != 1)
                continue;

            const auto count = client.read (buffer, sizeof (buffer), false);

            if (count <= 0)
                break;

            request.append (buffer, (size_t) count);
        }

        // "GET <target> HTTP/1.1"
        const auto start = request.find (' ');
        const auto end = request.find (' ', start + 1);
        return start == std::string::npos || end == std::string::npos ? std::string() : request.substr (start + 1, end - start - 1);
    }

    // Plain send, so a client that has gone away gives an error instead of a SIGPIPE.
    bool sendAll (juce::StreamingSocket& client, const std::string& data)
    {
        std::size_t done = 0;

        while (done < data.size() && ! stopping)
        {
            if (client.waitUntilReady (false, listenPollMs) != 1)
                continue;

#if JUCE_WINDOWS
            // Windows raises no signal for a closed peer.
            const auto count = client.write (data.data() + done, static_cast<int> (data.size() - done));
#else
            const auto count = ::send (client.getRawSocketHandle(), data.data() + done, data.size() - done, MSG_NOSIGNAL);
#endif

            if (count <= 0)
                return false;

            done += (size_t) count;
        }

        return done == data.size();
    }

    void answer (juce::StreamingSocket& client, const Reply& reply)
    {
        std::string head = "HTTP/1.1 " + std::to_string (reply.status) + " Canned\r\nConnection: close\r\n" + reply.extraHeaders;

        if (reply.streamedBytes == 0)
            head += "Content-Length: " + std::to_string (reply.body.size()) + "\r\n";

        if (! sendAll (client, head + "\r\n"))
            return;

        if (reply.streamedBytes == 0)
        {
            if (sendAll (client, reply.body))
                sentBytes += reply.body.size();

            return;
        }

        if (! sendAll (client, reply.body))
            return;

        sentBytes += reply.body.size();
        const std::string chunk (16 * 1024, ' ');

        for (std::size_t sent = 0; sent < reply.streamedBytes; sent += chunk.size())
        {
            if (! sendAll (client, chunk))
                return;

            sentBytes += chunk.size();
        }
    }

    const std::map<std::string, Reply> replies;
    juce::StreamingSocket listener;
    std::atomic<bool> stopping{ false };
    std::atomic<std::size_t> sentBytes{ 0 };
    mutable std::mutex lock;
    std::vector<std::string> seenTargets;
    std::thread thread;
};

bool waitUntilFinished (const UpdateCheck& check, int timeoutMs = generousTimeoutMs + slackMs)
{
    const auto start = Clock::now();

    while (! check.hasFinished() && millisecondsSince (start) < timeoutMs)
        std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));

    return check.hasFinished();
}

bool waitForRequests (const LoopbackServer& server, std::size_t count)
{
    const auto start = Clock::now();

    while (server.targets().size() < count && millisecondsSince (start) < generousTimeoutMs)
        std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));

    return server.targets().size() >= count;
}

const std::string ownLink = "https://varnok.com/halvyn/whats-new";

std::map<std::string, Reply> normalReplies()
{
    return { { "/latest-version", ok ("1.2.0\n") }, { "/update-link", ok (ownLink + "\r\n") } };
}
} // namespace

TEST (UpdateCheck, TheHeaderMarksOnlyAHigherVersion)
{
    struct Case
    {
        const char* latest;
        bool newer;
    };

    const Case cases[] = {
        { "1.1.1", false },
        { "1.2.0", true },
        { "1.0.9", false },
        { "2.0.0", true },
        { "1.1.10", true },
        { "1.1.2", true },
        { "0.9.9", false },
        { " 1.2.0\n", true },
        { "01.02.00", true },
        { "", false },
        { "1.2", false },
        { "1.2.0.1", false },
        { "1..2", false },
        { ".1.2", false },
        { "1.2.", false },
        { "1.2.x", false },
        { "1.-2.0", false },
        { "+1.2.0", false },
        { "1.2.0-beta", false },
        { "1.2 .0", false },
        { "v1.2.0", false },
        { "1.9999999999.0", false },
        { "1.2.0; rm -rf ~", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.latest);
        EXPECT_EQ (isNewerVersion (moduleVersion, c.latest), c.newer);
    }

    // An unreadable version of the module's own never shows the mark either.
    EXPECT_FALSE (isNewerVersion ("1.1", "9.9.9"));
}

TEST (UpdateCheck, AnswersArriveAndBothRequestsNameTheProduct)
{
    LoopbackServer server (normalReplies());
    UpdateCheck check (productId, server.settings());

    ASSERT_TRUE (waitUntilFinished (check));
    EXPECT_EQ (check.getLatestVersion(), "1.2.0");
    EXPECT_EQ (check.getUpdateLink(), juce::String (ownLink));

    const std::vector<std::string> expected{ "/latest-version?product=vrnkhalvyn", "/update-link?product=vrnkhalvyn" };
    EXPECT_EQ (server.targets(), expected);
}

TEST (UpdateCheck, AnswersThatAreNotACleanSmallOkAreDropped)
{
    // Good answers padded with blanks, which trimming would remove: only the size cap
    // stands between these and a kept answer.
    const auto padding = std::string (1024 * 1024, ' ');
    const std::size_t streamedSize = 64 * 1024 * 1024;

    struct Case
    {
        const char* name;
        Reply version;
        Reply link;
    };

    const std::vector<Case> cases{
        { "not found", answered (404, "1.2.0"), answered (404, ownLink) },
        { "server error", answered (500, "1.2.0"), answered (503, ownLink) },
        { "redirect", redirect (302, "/elsewhere"), redirect (301, "/elsewhere") },
        { "announced huge body", ok ("1.2.0" + padding), ok (ownLink + padding) },
        { "streamed huge body", streamed ("1.2.0", streamedSize), streamed (ownLink, streamedSize) },
        { "malformed version, foreign link", ok ("1.2"), ok ("https://varnok.com.evil.net/") },
        { "version with extra text, link with a shell command", ok ("1.2.0 beta"), ok (ownLink + ";reboot") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto replies = normalReplies();
        replies["/latest-version"] = c.version;
        replies["/update-link"] = c.link;
        replies["/elsewhere"] = ok (ownLink);
        LoopbackServer server (replies);
        UpdateCheck check (productId, server.settings());

        ASSERT_TRUE (waitUntilFinished (check));
        EXPECT_EQ (check.getLatestVersion(), "");
        EXPECT_EQ (check.getUpdateLink(), "");
        // Both requests were made and nothing was followed elsewhere.
        EXPECT_EQ (server.targets().size(), 2u);

        // A body without a length is cut off at the cap, not read whole.
        if (c.version.streamedBytes > 0)
        {
            EXPECT_LT (server.bodyBytesSent(), streamedSize / 4);
        }
    }
}

TEST (UpdateCheck, ASilentServerEndsTheWholeCheckWithinTheTimeOut)
{
    LoopbackServer server ({ { "/latest-version", silent() }, { "/update-link", silent() } });
    const auto start = Clock::now();
    UpdateCheck check (productId, server.settings (shortTimeoutMs));

    ASSERT_TRUE (waitUntilFinished (check, shortTimeoutMs + slackMs));
    EXPECT_LT (millisecondsSince (start), shortTimeoutMs + slackMs);
    EXPECT_EQ (check.getLatestVersion(), "");
    EXPECT_EQ (check.getUpdateLink(), "");
}

TEST (UpdateCheck, DestroyingARunningCheckReturnsPromptly)
{
    LoopbackServer server ({ { "/latest-version", silent() } });
    auto check = std::make_unique<UpdateCheck> (productId, server.settings (generousTimeoutMs));
    ASSERT_TRUE (waitForRequests (server, 1));

    const auto start = Clock::now();
    check.reset();
    EXPECT_LT (millisecondsSince (start), cancelWaitMs);
}

TEST (UpdateCheck, OnlyHttpsOrAllowedLoopbackEndpointsAreAskedAtAll)
{
    struct Case
    {
        const char* address;
        bool loopbackHttpAllowed;
        bool valid;
    };

    const Case cases[] = {
        { "https://updates.varnok.com/halvyn/latest-version", false, true },
        { "HTTPS://updates.varnok.com:8443/latest", false, true },
        { "http://updates.varnok.com/halvyn/latest-version", false, false },
        { "http://updates.varnok.com/halvyn/latest-version", true, false },
        { "http://127.0.0.1:8080/latest-version", false, false },
        { "http://127.0.0.1:8080/latest-version", true, true },
        { "http://localhost/latest-version", true, true },
        { "http://10.0.0.1/latest-version", true, false },
        { "http://127.0.0.1.evil.net/latest-version", true, false },
        { "https://user@updates.varnok.com/latest", false, false },
        { "ftp://updates.varnok.com/latest", false, false },
        { "file:///etc/passwd", false, false },
        { "https://updates.varnok.com:99999/latest", false, false },
        { "updates.varnok.com/latest", false, false },
        { "", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        UpdateCheck::Settings settings;
        settings.versionAddress = c.address;
        settings.allowLoopbackHttp = c.loopbackHttpAllowed;
        EXPECT_EQ (settings.isValid(), c.valid);
    }

    // A refused endpoint is never contacted, even on loopback.
    LoopbackServer server (normalReplies());
    auto settings = server.settings();
    settings.allowLoopbackHttp = false;
    UpdateCheck check (productId, settings);

    EXPECT_TRUE (check.hasFinished());
    EXPECT_EQ (check.getLatestVersion(), "");
    EXPECT_EQ (check.getUpdateLink(), "");
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_TRUE (server.targets().empty());
}

TEST (UpdateCheck, OnlyPlainLinksToTheProductsOwnHostAreKeptOrOpened)
{
    const std::string hostileLinks[] = {
        "",
        "http://varnok.com/halvyn",
        "https://evil.net/halvyn",
        "https://varnok.com.evil.net/halvyn",
        "https://evilvarnok.com/halvyn",
        "https://varnok.com@evil.net/halvyn",
        "https://user:pass@varnok.com/halvyn",
        "https://varnok.com:notaport/halvyn",
        "https://varnok.com/a;reboot",
        "https://varnok.com/a|cat",
        "https://varnok.com/a`id`",
        "https://varnok.com/a$HOME",
        "https://varnok.com/a$(id)",
        "https://varnok.com/a&b",
        "https://varnok.com/a<b>",
        "https://varnok.com/a'b",
        "https://varnok.com/a\"b",
        "https://varnok.com/a\\b",
        "https://varnok.com/a b",
        "https://varnok.com/a\nb",
        "https://varnok.com/a\tb",
        std::string ("https://varnok.com/a") + '\x01',
        "https://varnok.com/a\xc3\xa9",
        "https://-varnok.com/",
        "javascript:alert(1)",
        "--help",
        "https://varnok.com/" + std::string ((size_t) maxLinkLength, 'a'),
    };

    for (const auto& link : hostileLinks)
    {
        SCOPED_TRACE (link);
        const auto address = juce::String::fromUTF8 (link.data(), (int) link.size());
        EXPECT_FALSE (isAcceptableLink (address));

        bool launched = false;
        EXPECT_FALSE (openInBrowser (address, [&] (const juce::StringArray&)
                                     { return launched = true; }));
        EXPECT_FALSE (launched);
    }

    const char* ownLinks[] = {
        "https://varnok.com",
        "https://varnok.com/halvyn/whats-new?from=1.1.1#top",
        "https://www.varnok.com/halvyn",
        "https://Shop.VARNOK.com:443/halvyn/%7Eoffer",
    };

    for (const auto* link : ownLinks)
    {
        SCOPED_TRACE (link);
        EXPECT_TRUE (isAcceptableLink (link));

        juce::StringArray arguments;
        EXPECT_TRUE (openInBrowser (link, [&] (const juce::StringArray& a)
                                    { arguments = a; return true; }));
        // One argument, never a command line a shell would read.
#if JUCE_WINDOWS
        EXPECT_EQ (arguments, juce::StringArray ({ "open", link }));
#else
        EXPECT_EQ (arguments, juce::StringArray ({ "xdg-open", link }));
#endif
    }
}

TEST (UpdateCheck, InstancesShareOneCheckAndKeepItsAnswers)
{
    LoopbackServer server (normalReplies());
    SharedUpdateCheck shared (server.settings());

    auto first = shared.acquire (productId);
    auto second = shared.acquire (productId);
    EXPECT_EQ (first, second);
    ASSERT_TRUE (waitUntilFinished (*first));
    first.reset();
    second.reset();

    // A later instance gets the same answers without another request.
    const auto later = shared.acquire (productId);
    EXPECT_TRUE (later->hasFinished());
    EXPECT_EQ (later->getLatestVersion(), "1.2.0");
    EXPECT_EQ (later->getUpdateLink(), juce::String (ownLink));
    EXPECT_EQ (server.targets().size(), 2u);
}

TEST (UpdateCheck, TheLastHolderOfASharedCheckCancelsItPromptly)
{
    LoopbackServer server ({ { "/latest-version", silent() } });
    SharedUpdateCheck shared (server.settings (generousTimeoutMs));

    auto holder = shared.acquire (productId);
    ASSERT_TRUE (waitForRequests (server, 1));
    const auto start = Clock::now();
    holder.reset();
    EXPECT_LT (millisecondsSince (start), cancelWaitMs);

    // It never ended, so nothing was kept: the next instance asks again.
    const auto next = shared.acquire (productId);
    EXPECT_FALSE (next->hasFinished());
    EXPECT_TRUE (waitForRequests (server, 2));
}

TEST (UpdateCheck, TheEnvironmentVariableSwitchesTheProcessWideCheckOff)
{
    const auto* previous = std::getenv (UpdateCheck::disableVariable);
    const std::optional<std::string> saved = previous != nullptr ? std::optional<std::string> (previous) : std::nullopt;
    TestEnvironment::set (UpdateCheck::disableVariable, "1");

    const auto check = UpdateCheck::shared (productId);
    ASSERT_NE (check, nullptr);
    EXPECT_TRUE (check->hasFinished());
    EXPECT_EQ (check->getLatestVersion(), "");
    EXPECT_EQ (check->getUpdateLink(), "");

    if (saved.has_value())
        TestEnvironment::set (UpdateCheck::disableVariable, saved->c_str());
    else
        TestEnvironment::unset (UpdateCheck::disableVariable);
}
