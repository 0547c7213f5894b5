#include "core/plugin/UpdateCheck.h"

#if JUCE_WINDOWS
#include <windows.h>
// These need what windows.h declares.
#include <shellapi.h>
#include <winhttp.h>
#else
#include <curl/curl.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int versionParts = 3;
// Nine digits always fit an int, so every readable version compares exactly.
constexpr int maxVersionPartDigits = 9;
constexpr int maxHostNameLength = 253;
constexpr int maxHostLabelLength = 63;
constexpr int maxPortDigits = 5;
constexpr int maxPort = 65535;
constexpr int maxTimeoutMs = 60000;
constexpr std::size_t maxSizeCap = 64 * 1024;
// A poll waits no longer than this between looks at the cancel flag; libcurl shortens it
// to its own time-outs, and a cancel wakes it at once.
constexpr int pollIntervalMs = 1000;
constexpr long httpOk = 200;

// Plain address characters only: no whitespace or control characters, nothing a shell
// gives meaning to (; | ` $ ( ) & < > quotes, backslash), no brackets or braces.
bool isAddressCharacter (juce::juce_wchar c) noexcept
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;

    return c != 0 && juce::String ("-._~:/?#@+,=%").containsChar (c);
}

bool hasOnlyAddressCharacters (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isAddressCharacter (*p))
            return false;

    return true;
}

// A host name as DNS writes it: dot-separated labels of letters, digits and inner hyphens.
bool isPlainHostName (const juce::String& host)
{
    if (host.isEmpty() || host.length() > maxHostNameLength)
        return false;

    juce::StringArray labels;
    labels.addTokens (host, ".", "");

    for (const auto& label : labels)
    {
        if (label.isEmpty() || label.length() > maxHostLabelLength || label.startsWithChar ('-') || label.endsWithChar ('-') || ! label.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-"))
            return false;
    }

    return true;
}

struct AddressParts
{
    juce::String scheme; // lower case
    juce::String host;   // lower case
};

// Splits scheme://host[:port]... ; empty when there is user-info, a malformed host or port.
std::optional<AddressParts> splitAddress (const juce::String& address)
{
    const auto separator = address.indexOf ("://");

    if (separator <= 0)
        return std::nullopt;

    const auto rest = address.substring (separator + 3);
    auto authorityEnd = rest.indexOfAnyOf ("/?#");

    if (authorityEnd < 0)
        authorityEnd = rest.length();

    const auto authority = rest.substring (0, authorityEnd);

    if (authority.containsChar ('@'))
        return std::nullopt;

    auto host = authority;
    const auto colon = authority.indexOfChar (':');

    if (colon >= 0)
    {
        const auto port = authority.substring (colon + 1);

        if (port.isEmpty() || port.length() > maxPortDigits || ! port.containsOnly ("0123456789") || port.getIntValue() > maxPort)
            return std::nullopt;

        host = authority.substring (0, colon);
    }

    host = host.toLowerCase();

    if (! isPlainHostName (host))
        return std::nullopt;

    return AddressParts{ address.substring (0, separator).toLowerCase(), host };
}

bool isLoopbackHost (const juce::String& host)
{
    return host == "127.0.0.1" || host == "localhost";
}

bool isAllowedEndpoint (const juce::String& address, bool allowLoopbackHttp)
{
    if (address.length() > maxLinkLength || ! hasOnlyAddressCharacters (address))
        return false;

    const auto parts = splitAddress (address);

    if (! parts.has_value())
        return false;

    return parts->scheme == "https" || (parts->scheme == "http" && allowLoopbackHttp && isLoopbackHost (parts->host));
}

std::optional<std::array<int, versionParts>> readVersion (const juce::String& text)
{
    std::array<int, versionParts> numbers{};
    int part = 0;
    int digits = 0;

    // The trimmed copy must outlive the walk over its characters.
    const auto trimmed = text.trim();

    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c >= '0' && c <= '9')
        {
            if (++digits > maxVersionPartDigits)
                return std::nullopt;

            numbers[(size_t) part] = numbers[(size_t) part] * 10 + static_cast<int> (c - '0');
        }
        else if (c == '.' && digits > 0 && part < versionParts - 1)
        {
            ++part;
            digits = 0;
        }
        else
        {
            return std::nullopt;
        }
    }

    if (part != versionParts - 1 || digits == 0)
        return std::nullopt;

    return numbers;
}

#if JUCE_WINDOWS
bool startChildProcess (const juce::StringArray& arguments)
{
    // The shell's own opener takes the address as the document to open; no command line
    // is ever built from it.
    if (arguments.size() != 2)
        return false;

    const auto result = ::ShellExecuteW (nullptr, arguments[0].toWideCharPointer(), arguments[1].toWideCharPointer(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR> (result) > 32;
}
#else
void initialiseCurlOnce()
{
    static std::once_flag once;
    // Never cleaned up: the host process may use libcurl elsewhere.
    std::call_once (once, []
                    { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

bool startChildProcess (const juce::StringArray& arguments)
{
    // Started browsers are kept until they have exited, so none is left a zombie.
    static std::mutex lock;
    static std::vector<std::unique_ptr<juce::ChildProcess>> started;

    const std::lock_guard<std::mutex> guard (lock);
    started.erase (std::remove_if (started.begin(), started.end(), [] (const auto& p)
                                   { return ! p->isRunning(); }),
                   started.end());

    auto process = std::make_unique<juce::ChildProcess>();

    if (! process->start (arguments, 0))
        return false;

    started.push_back (std::move (process));
    return true;
}
#endif
} // namespace

//==============================================================================
#if JUCE_WINDOWS
/** One blocking GET through WinHTTP, run on the check's own thread, which the check joins:
    no other thread ever runs it. Every blocking step gets only the time left before the
    request's deadline, so the request ends by then even where closing its handle from
    another thread does not end a blocking call; where it does, a stop ends it at once.
    Redirects are not followed and the body is never held beyond its cap. */
class UpdateCheck::Request
{
public:
    Request (const juce::String& address, std::size_t sizeCapToUse, long timeoutMs, bool loopbackHttp)
        : sizeCap (sizeCapToUse)
        , deadline (Clock::now() + std::chrono::milliseconds (timeoutMs))
    {
        const auto agent = (juce::String ("VARNOK-Halvyn/") + moduleVersion);
        // Loopback test servers are reached directly, never through a proxy.
        session = ::WinHttpOpen (agent.toWideCharPointer(), loopbackHttp ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);

        if (session != nullptr)
            usable = open (address, loopbackHttp);
    }

    ~Request()
    {
        closeHandles();
    }

    /** Runs the request to its end; the body when the answer was a complete 200 within the
        cap, nothing otherwise. */
    std::optional<std::string> perform()
    {
        // Name look-up, connection and sending share the time left; each later step may
        // take what is left when it starts.
        if (! usable || ! limitNextStep (sendSteps) || ! ::WinHttpSendRequest (currentRequest(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
            return std::nullopt;

        if (! limitNextStep (1) || ! ::WinHttpReceiveResponse (currentRequest(), nullptr))
            return std::nullopt;

        DWORD status = 0;
        DWORD statusSize = sizeof (status);

        if (stopped.load() || ! ::WinHttpQueryHeaders (currentRequest(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX) || status != static_cast<DWORD> (httpOk))
            return std::nullopt;

        return readBody();
    }

    /** Makes perform return as soon as WinHTTP lets it: closing the request handle is how
        a blocking WinHTTP call is cancelled. [any thread, while the request exists] */
    void stop() noexcept
    {
        stopped.store (true);
        const std::lock_guard<std::mutex> guard (handleLock);

        if (request != nullptr)
            ::WinHttpCloseHandle (request);

        request = nullptr;
    }

private:
    bool open (const juce::String& address, bool loopbackHttp)
    {
        const juce::URL url (address);
        const auto secure = address.startsWithIgnoreCase ("https:");

        if (! secure && ! loopbackHttp)
            return false;

        const auto host = url.getDomain();
        const auto port = url.getPort() > 0 ? url.getPort() : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
        auto path = "/" + url.getSubPath();
        const auto query = address.fromFirstOccurrenceOf ("?", true, false);

        if (query.isNotEmpty())
            path << query;

        connection = ::WinHttpConnect (session, host.toWideCharPointer(), static_cast<INTERNET_PORT> (port), 0);

        if (connection == nullptr)
            return false;

        const std::lock_guard<std::mutex> guard (handleLock);
        request = ::WinHttpOpenRequest (connection, L"GET", path.toWideCharPointer(), nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0);

        if (request == nullptr)
            return false;

        DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
        return ::WinHttpSetOption (request, WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects, sizeof (noRedirects));
    }

    /** The request handle, or null once a stop has closed it: a call on null fails at once. */
    HINTERNET currentRequest()
    {
        const std::lock_guard<std::mutex> guard (handleLock);
        return request;
    }

    /** Splits the time left before the deadline evenly over the next call's blocking
        steps; false when the request was stopped or no time is left. */
    bool limitNextStep (int steps)
    {
        const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();

        if (stopped.load() || leftMs < steps)
            return false;

        const auto stepMs = static_cast<int> (leftMs / steps);
        // Waiting for the answer's headers has a time-out of its own, which the others
        // leave at minutes.
        DWORD responseMs = static_cast<DWORD> (stepMs);
        const std::lock_guard<std::mutex> guard (handleLock);
        return request != nullptr && ::WinHttpSetTimeouts (request, stepMs, stepMs, stepMs, stepMs) && ::WinHttpSetOption (request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof (responseMs));
    }

    std::optional<std::string> readBody()
    {
        std::string body;
        std::array<char, readChunkBytes> chunk{};

        for (;;)
        {
            DWORD read = 0;

            if (! limitNextStep (1) || ! ::WinHttpReadData (currentRequest(), chunk.data(), static_cast<DWORD> (chunk.size()), &read))
                return std::nullopt;

            if (read == 0)
                return body;

            // The body is cut off here once it grows past the cap.
            if (body.size() + read > sizeCap)
                return std::nullopt;

            body.append (chunk.data(), read);
        }
    }

    void closeHandles() noexcept
    {
        stop();

        if (connection != nullptr)
            ::WinHttpCloseHandle (connection);

        if (session != nullptr)
            ::WinHttpCloseHandle (session);
    }

    static constexpr size_t readChunkBytes = 1024;
    // Name look-up, connection and sending the request.
    static constexpr int sendSteps = 3;

    const std::size_t sizeCap;
    const Clock::time_point deadline;
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    std::mutex handleLock;
    bool usable = false;
    std::atomic<bool> stopped{ false };
};

#else
/** One GET request through libcurl's multi interface, so that another thread can wake and
    stop it at once. Redirects are not followed and the body is never held beyond its cap. */
class UpdateCheck::Request
{
public:
    Request (const juce::String& address, std::size_t sizeCapToUse, long timeoutMs, bool loopbackHttp)
        : sizeCap (sizeCapToUse)
    {
        initialiseCurlOnce();
        easy = curl_easy_init();
        multi = curl_multi_init();

        if (easy == nullptr || multi == nullptr)
            return;

        usable = configure (address, timeoutMs, loopbackHttp) && curl_multi_add_handle (multi, easy) == CURLM_OK;
    }

    ~Request()
    {
        if (multi != nullptr && easy != nullptr)
            curl_multi_remove_handle (multi, easy);

        if (easy != nullptr)
            curl_easy_cleanup (easy);

        if (multi != nullptr)
            curl_multi_cleanup (multi);
    }

    /** Runs the request to its end; the body when the answer was a complete 200 within the
        cap, nothing otherwise. */
    std::optional<std::string> perform()
    {
        if (! usable)
            return std::nullopt;

        int running = 1;

        while (! stopped.load())
        {
            if (curl_multi_perform (multi, &running) != CURLM_OK)
                return std::nullopt;

            if (running == 0)
                break;

            if (curl_multi_poll (multi, nullptr, 0, pollIntervalMs, nullptr) != CURLM_OK)
                return std::nullopt;
        }

        if (stopped.load())
            return std::nullopt;

        int remaining = 0;
        const auto* message = curl_multi_info_read (multi, &remaining);

        if (message == nullptr || message->msg != CURLMSG_DONE || message->data.result != CURLE_OK)
            return std::nullopt;

        long status = 0;

        if (curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != httpOk)
            return std::nullopt;

        return body;
    }

    /** Makes perform return at once. [any thread, while the request exists] */
    void stop() noexcept
    {
        stopped.store (true);

        if (multi != nullptr)
            curl_multi_wakeup (multi);
    }

private:
    bool configure (const juce::String& address, long timeoutMs, bool loopbackHttp)
    {
        const auto userAgent = juce::String ("VARNOK-Halvyn/") + moduleVersion;
        const CURLcode results[] = {
            curl_easy_setopt (easy, CURLOPT_URL, address.toRawUTF8()),
            curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, loopbackHttp ? "http" : "https"),
            curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L),
            curl_easy_setopt (easy, CURLOPT_HTTPGET, 1L),
            curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L),
            curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs),
            curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, timeoutMs),
            // An announced length past the cap is refused before any of the body is read.
            curl_easy_setopt (easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t> (sizeCap)),
            curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent.toRawUTF8()),
            // A name look-up still running is left behind on cancel, not waited for.
            curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L),
            curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &Request::write),
            curl_easy_setopt (easy, CURLOPT_WRITEDATA, this),
            // Loopback test servers are reached directly, never through a proxy.
            loopbackHttp ? curl_easy_setopt (easy, CURLOPT_NOPROXY, "*") : CURLE_OK,
        };

        return std::all_of (std::begin (results), std::end (results), [] (CURLcode r)
                            { return r == CURLE_OK; });
    }

    static size_t write (char* data, size_t size, size_t count, void* user)
    {
        auto& request = *static_cast<Request*> (user);
        const auto length = size * count;

        // A body without a length announced is cut off here, once it grows past the cap.
        if (request.body.size() + length > request.sizeCap)
            return CURL_WRITEFUNC_ERROR;

        request.body.append (data, length);
        return length;
    }

    const std::size_t sizeCap;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    bool usable = false;
    std::atomic<bool> stopped{ false };
    std::string body;
};

#endif

//==============================================================================
bool UpdateCheck::Settings::isValid() const
{
    return isAllowedEndpoint (versionAddress, allowLoopbackHttp) && isAllowedEndpoint (linkAddress, allowLoopbackHttp) && queryName.isNotEmpty() && queryName.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") && isPlainHostName (productHost.toLowerCase()) && timeoutMs > 0 && timeoutMs <= maxTimeoutMs && versionSizeCap > 0 && versionSizeCap <= maxSizeCap && linkSizeCap > 0 && linkSizeCap <= maxSizeCap;
}

UpdateCheck::UpdateCheck (std::string productIdentifierToSend, Settings settingsToUse)
    : UpdateCheck (std::move (productIdentifierToSend), std::move (settingsToUse), {})
{
}

UpdateCheck::UpdateCheck (std::string productIdentifierToSend, Settings settingsToUse, FinishedCallback callback)
    : productIdentifier (std::move (productIdentifierToSend))
    , settings (std::move (settingsToUse))
    , onFinished (std::move (callback))
{
    if (! settings.isValid())
    {
        finished = true;
        return;
    }

    thread = std::thread ([this]
                          { run(); });
}

UpdateCheck::UpdateCheck (Answers answersToKeep)
    : answers (std::move (answersToKeep))
    , finished (true)
{
}

UpdateCheck::~UpdateCheck()
{
    {
        const std::lock_guard<std::mutex> guard (requestLock);
        cancelled = true;

        if (runningRequest != nullptr)
            runningRequest->stop();
    }

    if (thread.joinable())
        thread.join();
}

std::unique_ptr<UpdateCheck> UpdateCheck::withAnswers (Answers answersToKeep)
{
    return std::unique_ptr<UpdateCheck> (new UpdateCheck (std::move (answersToKeep)));
}

juce::String UpdateCheck::getLatestVersion() const
{
    const std::lock_guard<std::mutex> guard (answersLock);
    return answers.latestVersion;
}

juce::String UpdateCheck::getUpdateLink() const
{
    const std::lock_guard<std::mutex> guard (answersLock);
    return answers.updateLink;
}

UpdateCheck::Answers UpdateCheck::getAnswers() const
{
    const std::lock_guard<std::mutex> guard (answersLock);
    return answers;
}

void UpdateCheck::run()
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (settings.timeoutMs);

    auto version = fetch (settings.versionAddress, settings.versionSizeCap, deadline).trim();

    if (! isWellFormedVersion (version))
        version.clear();

    {
        const std::lock_guard<std::mutex> guard (answersLock);
        answers.latestVersion = version;
    }

    auto link = fetch (settings.linkAddress, settings.linkSizeCap, deadline).trim();

    if (! isAcceptableLink (link, settings.productHost))
        link.clear();

    {
        const std::lock_guard<std::mutex> guard (answersLock);
        answers.updateLink = link;
    }

    {
        const std::lock_guard<std::mutex> guard (requestLock);

        if (cancelled)
            return;
    }

    finished = true;

    if (onFinished)
        onFinished (getAnswers());
}

juce::String UpdateCheck::fetch (const juce::String& address, std::size_t sizeCap, Clock::time_point deadline)
{
    const auto remainingMs = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();

    if (remainingMs <= 0)
        return {};

    const auto url = juce::URL (address).withParameter (settings.queryName, juce::String (productIdentifier)).toString (true);
    // Valid settings leave plain http only for loopback endpoints.
    Request request (url, sizeCap, static_cast<long> (remainingMs), ! address.startsWithIgnoreCase ("https:"));

    {
        const std::lock_guard<std::mutex> guard (requestLock);

        if (cancelled)
            return {};

        runningRequest = &request;
    }

    const auto body = request.perform();

    {
        const std::lock_guard<std::mutex> guard (requestLock);
        runningRequest = nullptr;
    }

    if (! body.has_value())
        return {};

    return juce::String::fromUTF8 (body->data(), static_cast<int> (body->size()));
}

//==============================================================================
struct SharedUpdateCheck::State
{
    explicit State (UpdateCheck::Settings settingsToUse)
        : settings (std::move (settingsToUse))
    {
    }

    const UpdateCheck::Settings settings;
    std::mutex lock;
    std::weak_ptr<UpdateCheck> running;
    std::shared_ptr<UpdateCheck> answered;
};

SharedUpdateCheck::SharedUpdateCheck (UpdateCheck::Settings settings)
    : state (std::make_shared<State> (std::move (settings)))
{
}

std::shared_ptr<UpdateCheck> SharedUpdateCheck::acquire (const std::string& productIdentifier)
{
    const std::lock_guard<std::mutex> guard (state->lock);

    if (state->answered != nullptr)
        return state->answered;

    if (auto live = state->running.lock())
        return live;

    // The callback holds the state, which so outlives every check it started. No check is
    // ever destroyed under the lock: its thread may be waiting for the lock to keep answers.
    auto keepAnswers = [kept = state] (const UpdateCheck::Answers& answers)
    {
        std::shared_ptr<UpdateCheck> answeredCheck = UpdateCheck::withAnswers (answers);
        const std::lock_guard<std::mutex> keptGuard (kept->lock);

        if (kept->answered == nullptr)
            kept->answered = std::move (answeredCheck);
    };

    auto check = std::make_shared<UpdateCheck> (productIdentifier, state->settings, std::move (keepAnswers));
    state->running = check;
    return check;
}

namespace
{
bool isDisabledByEnvironment()
{
    const auto* value = std::getenv (UpdateCheck::disableVariable);
    return value != nullptr && *value != '\0' && juce::String (value) != "0";
}

// The product's own endpoints, or the loopback server that HALVYN_UPDATE_CHECK_SERVER names
// for a test. Any other value is ignored, so the variable can send the check nowhere else.
UpdateCheck::Settings processWideSettings()
{
    UpdateCheck::Settings settings;
    const auto* value = std::getenv (UpdateCheck::serverVariable);

    if (value == nullptr || *value == '\0')
        return settings;

    const juce::String server (value);
    const auto parts = splitAddress (server);
    // Nothing but the scheme, the host and a port: the paths are the product's own.
    const auto authorityOnly = ! server.fromFirstOccurrenceOf ("://", false, false).containsAnyOf ("/?#");

    if (! parts.has_value() || parts->scheme != "http" || ! isLoopbackHost (parts->host) || ! authorityOnly)
        return settings;

    auto test = settings;
    test.versionAddress = server + "/latest-version";
    test.linkAddress = server + "/update-link";
    test.allowLoopbackHttp = true;
    return test.isValid() ? test : settings;
}
} // namespace

std::shared_ptr<UpdateCheck> UpdateCheck::shared (const std::string& productIdentifier)
{
    if (isDisabledByEnvironment())
        return withAnswers ({});

    static SharedUpdateCheck processWide (processWideSettings());
    return processWide.acquire (productIdentifier);
}

//==============================================================================
bool isWellFormedVersion (const juce::String& text)
{
    return readVersion (text).has_value();
}

bool isNewerVersion (const juce::String& currentVersion, const juce::String& latestVersion)
{
    const auto current = readVersion (currentVersion);
    const auto latest = readVersion (latestVersion);
    return current.has_value() && latest.has_value() && *current < *latest;
}

bool isAcceptableLink (const juce::String& address, const juce::String& productHost)
{
    if (address.isEmpty() || address.length() > maxLinkLength || ! hasOnlyAddressCharacters (address))
        return false;

    const auto ownHost = productHost.toLowerCase();
    const auto parts = splitAddress (address);

    return isPlainHostName (ownHost) && parts.has_value() && parts->scheme == "https" && (parts->host == ownHost || parts->host.endsWith ("." + ownHost));
}

juce::StringArray browserCommandFor (const juce::String& address)
{
    if (! isAcceptableLink (address))
        return {};

#if JUCE_WINDOWS
    // The shell's "open" verb with the address as the document.
    return { "open", address };
#elif JUCE_LINUX || JUCE_BSD
    return { "xdg-open", address };
#else
    // No opener that avoids a shell is wired up for this platform yet.
    return {};
#endif
}

bool openInBrowser (const juce::String& address, const ProgramLauncher& launch)
{
    const auto command = browserCommandFor (address);

    if (command.isEmpty())
        return false;

    return launch ? launch (command) : startChildProcess (command);
}
