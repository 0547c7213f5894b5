#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

/** Asks the maker's web service, once, for the latest version text and for the web
    address to offer, on a thread of its own; the answers are read from the message
    thread. Hostile or malformed answers are dropped, so what is kept is safe to show and
    to hand to the browser. The audio thread never touches it. */
class UpdateCheck final
{
public:
    /** Where and how to ask. The product's defaults are fixed here; tests point it at a
        loopback server. */
    struct Settings
    {
        static constexpr const char* defaultVersionAddress = "https://updates.varnok.com/halvyn/latest-version";
        static constexpr const char* defaultLinkAddress = "https://updates.varnok.com/halvyn/update-link";
        static constexpr const char* defaultQueryName = "product";
        static constexpr const char* defaultProductHost = "varnok.com";
        static constexpr int defaultTimeoutMs = 4000;
        static constexpr std::size_t defaultVersionSizeCap = 256;
        static constexpr std::size_t defaultLinkSizeCap = 2048;

        juce::String versionAddress{ defaultVersionAddress };
        juce::String linkAddress{ defaultLinkAddress };
        /** Name of the one query parameter, whose value is the product identifier. */
        juce::String queryName{ defaultQueryName };
        /** An offered link must point at this host or one of its subdomains. */
        juce::String productHost{ defaultProductHost };
        /** Bounds the whole check, both requests together, and so destruction. */
        int timeoutMs = defaultTimeoutMs;
        std::size_t versionSizeCap = defaultVersionSizeCap;
        std::size_t linkSizeCap = defaultLinkSizeCap;
        /** Lets the endpoints be plain http on 127.0.0.1 or localhost, and nowhere else:
            there is no TLS server to test against. */
        bool allowLoopbackHttp = false;

        /** True when both endpoints are https (or loopback http where allowed), carry no
            user-info, and the names and bounds are usable. A check with settings that are
            not valid makes no request. */
        bool isValid() const;
    };

    struct Answers
    {
        juce::String latestVersion;
        juce::String updateLink;
    };

    /** Starts the check at once on its own thread. */
    UpdateCheck (std::string productIdentifier, Settings settings);

    /** Cancels a request still running and joins the thread; never waits longer than the
        time-out. */
    ~UpdateCheck();

    /** A check that has already answered: no thread, no request. */
    static std::unique_ptr<UpdateCheck> withAnswers (Answers answers);

    /** The process-wide check with the product's default settings (or, when
        HALVYN_UPDATE_CHECK_SERVER names one at the first call, a loopback test server's),
        shared by every processor: the first call starts it, later calls share it, and once
        it has ended its answers serve every later caller without a new request. A check
        whose holders all went before it ended is started afresh by the next caller; the
        last holder to go waits for its thread, which ends within the time-out. Returns a check
        with empty answers and no thread when HALVYN_DISABLE_UPDATE_CHECK is set to
        anything but "0". [any thread] */
    static std::shared_ptr<UpdateCheck> shared (const std::string& productIdentifier);

    /** Copies of the answers: empty until they arrive, and when a request failed or its
        answer was refused. [any thread] */
    juce::String getLatestVersion() const;
    juce::String getUpdateLink() const;
    Answers getAnswers() const;

    /** True once both requests have ended (answered, failed or refused). [any thread] */
    bool hasFinished() const noexcept { return finished.load(); }

    /** Told the answers when the check ends without being cancelled, on the check's
        thread. Set before the thread starts; used by the shared check to keep them. */
    using FinishedCallback = std::function<void (const Answers&)>;

    UpdateCheck (std::string productIdentifier, Settings settings, FinishedCallback onFinished);

    static constexpr const char* disableVariable = "HALVYN_DISABLE_UPDATE_CHECK";

    /** Points the process-wide check at a loopback test server, given as
        "http://127.0.0.1:PORT" or "http://localhost:PORT"; any other value is ignored. */
    static constexpr const char* serverVariable = "HALVYN_UPDATE_CHECK_SERVER";

private:
    class Request;

    explicit UpdateCheck (Answers answers);

    void run();
    juce::String fetch (const juce::String& address, std::size_t sizeCap, std::chrono::steady_clock::time_point deadline);

    const std::string productIdentifier;
    const Settings settings;
    const FinishedCallback onFinished;

    mutable std::mutex answersLock;
    Answers answers;
    std::atomic<bool> finished{ false };

    // The cancel flag and the running request are guarded together, so a request that
    // starts after the destructor's cancel sees the flag and one already running is woken.
    std::mutex requestLock;
    bool cancelled = false;
    Request* runningRequest = nullptr;

    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
};

/** One check shared by every holder, started by the first caller with these settings;
    see UpdateCheck::shared, which keeps one of these for the whole process. Thread-safe. */
class SharedUpdateCheck final
{
public:
    explicit SharedUpdateCheck (UpdateCheck::Settings settings = {});

    /** The running check, the kept answers of one that ended, or a newly started check. */
    std::shared_ptr<UpdateCheck> acquire (const std::string& productIdentifier);

private:
    struct State;
    std::shared_ptr<State> state;
};

/** The version of this module, compared with the latest version the check reports. */
inline constexpr const char* moduleVersion = "1.1.1";

/** True when text, trimmed, is exactly three non-negative decimal integers separated by
    points, each small enough to compare. */
bool isWellFormedVersion (const juce::String& text);

/** True when both texts are well-formed versions and the module's number is lower at the
    first of the three positions where they differ; false for unreadable text. */
bool isNewerVersion (const juce::String& currentVersion, const juce::String& latestVersion);

/** True when address is an https address on productHost or one of its subdomains, with no
    user-info, only plain address characters (no whitespace, control or shell characters)
    and at most maxLinkLength characters. */
bool isAcceptableLink (const juce::String& address, const juce::String& productHost = UpdateCheck::Settings::defaultProductHost);

inline constexpr int maxLinkLength = 2048;

/** The argument list that opens address in the default browser, or an empty list when
    the address is refused: the opener program and the address on Linux, the shell's verb
    and the address on Windows. */
juce::StringArray browserCommandFor (const juce::String& address);

/** Starts an argument list as browserCommandFor makes it, without a command line a shell
    would read; true when it started. */
using ProgramLauncher = std::function<bool (const juce::StringArray& arguments)>;

/** Opens address in the default browser when it is an acceptable link; false when it is
    refused or the browser could not be started. launch defaults to starting the program
    as a child process. [message thread] */
bool openInBrowser (const juce::String& address, const ProgramLauncher& launch = {});
