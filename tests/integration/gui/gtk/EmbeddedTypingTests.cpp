// Typing into the editor in a host that embeds its view by XEmbed as GTK hosts do: each
// test starts the GTK host program afresh with the built module, finds the view on the
// screen and drives it through XTest, as from a keyboard and mouse.

#include <gtest/gtest.h>

#include "../XTestInput.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr auto startLimit = 30s;
constexpr auto reactionLimit = 5s;
constexpr auto settle = 300ms;
constexpr auto userClick = 100ms;
constexpr int freshStarts = 10;
/** A knob under the pointer may show its hover ring: the view is the same but for that. */
constexpr double hoverShare = 0.01;

/** Places in the view at its design size, 1500 x 590; a view opened smaller on a smaller
    screen has them at its own scale. */
struct Point
{
    int x, y;
};

struct Rect
{
    int x, y, width, height;

    int bottom() const { return y + height; }
    bool contains (Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

constexpr int designWidth = 1500;
constexpr Point presetName{ 749, 30 };
constexpr Point searchField{ 300, 84 };
constexpr Point saveAsButton{ 565, 483 };
constexpr Point nameField{ 749, 259 };
constexpr Point dialogSaveButton{ 561, 350 };
constexpr Point formantKnob{ 281, 258 };
constexpr Point midiPageTab{ 448, 77 };
/** On the MIDI page. */
constexpr Point monoButton{ 590, 156 };

constexpr Point harmonizePill{ 609, 304 };
constexpr Point dialogCancelButton{ 937, 350 };
/** On the save-as dialog's panel, beside its title. */
constexpr Point dialogPanel{ 330, 200 };
/** The confirm dialog's panel over the save-as dialog, beside its question. */
constexpr Point questionPanel{ 460, 245 };
constexpr Point modulationPageTab{ 1048, 77 };
/** On the modulation page: LFO 1's lower destination, a drop-down. */
constexpr Point lfoDestination{ 350, 456 };
/** The header's title, a part that takes no click. */
constexpr Point headerTitle{ 300, 30 };
/** The browser's category filter: its first pill. */
constexpr Point browserTunePill{ 54, 366 };
/** The host's own strip below the view. */
constexpr Point hostStrip{ 750, 620 };

/** The preset list below its first row, and that row. */
constexpr Point listBelowFirstRow[2]{ { 560, 152 }, { 1200, 452 } };
constexpr Point listFirstRow[2]{ { 560, 110 }, { 1200, 145 } };
constexpr Point firstRow{ 880, 128 };

bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (20ms);
    }

    return true;
}

/** A fresh start of the GTK host with the module's view, under a home folder of its own;
    it reads what the host reports and closes it as a user would. */
class SocketHost final
{
public:
    /** On the display named, or on the test's own where none is. */
    explicit SocketHost (const fs::path& home, const std::string& displayName = {})
    {
        int toHost[2], fromHost[2];

        if (pipe (toHost) != 0 || pipe (fromHost) != 0)
            return;

        pid = fork();

        if (pid == 0)
        {
            // A test that dies takes its host with it rather than leaving it on the display.
            prctl (PR_SET_PDEATHSIG, SIGKILL);
            dup2 (toHost[0], STDIN_FILENO);
            dup2 (fromHost[1], STDOUT_FILENO);

            for (const auto fd : { toHost[0], toHost[1], fromHost[0], fromHost[1] })
                close (fd);

            setenv ("HOME", home.c_str(), 1);

            if (! displayName.empty())
                setenv ("DISPLAY", displayName.c_str(), 1);

            setenv ("HALVYN_DISABLE_UPDATE_CHECK", "1", 1);
            execl (HALVYN_GTK_SOCKET_HOST, HALVYN_GTK_SOCKET_HOST, HALVYN_VST3_BUNDLE, static_cast<char*> (nullptr));
            _exit (127);
        }

        close (toHost[0]);
        close (fromHost[1]);
        input = toHost[1];
        output = fromHost[0];
    }

    ~SocketHost()
    {
        if (pid <= 0)
            return;

        close (input);

        if (! waitUntil ([this]
                         { return waitpid (pid, &status, WNOHANG) == pid; },
                         reactionLimit))
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }

        close (output);
    }

    SocketHost (const SocketHost&) = delete;
    SocketHost& operator= (const SocketHost&) = delete;

    /** The first line reported since the last call that starts with the prefix. */
    std::optional<std::string> waitForLine (const std::string& prefix, std::chrono::milliseconds limit)
    {
        std::optional<std::string> found;
        waitUntil ([&]
                   {
                       readAvailable();

                       for (; seen < lines.size(); ++seen)
                           if (lines[seen].rfind (prefix, 0) == 0)
                           {
                               found = lines[seen++];
                               return true;
                           }

                       return false; },
                   limit);
        return found;
    }

    /** Where the lines reported from now on start. */
    size_t mark()
    {
        readAvailable();
        return lines.size();
    }

    bool hasLine (const std::string& prefix, size_t since = 0)
    {
        readAvailable();

        for (auto i = since; i < lines.size(); ++i)
            if (lines[i].rfind (prefix, 0) == 0)
                return true;

        return false;
    }

private:
    void readAvailable()
    {
        pollfd descriptor{ output, POLLIN, 0 };

        while (poll (&descriptor, 1, 0) > 0 && (descriptor.revents & POLLIN) != 0)
        {
            char buffer[4096];
            const auto count = read (output, buffer, sizeof (buffer));

            if (count <= 0)
                break;

            pending.append (buffer, static_cast<size_t> (count));

            for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
            {
                lines.push_back (pending.substr (0, end));
                pending.erase (0, end + 1);
            }
        }
    }

    pid_t pid = -1;
    int input = -1, output = -1, status = 0;
    std::string pending;
    std::vector<std::string> lines;
    size_t seen = 0;
};

/** Windows come and go on the screen while the test looks them over, menus above all: one
    gone between listing the screen's windows and asking after it is simply not there, and
    must not end the test. Any other error goes to Xlib's own handler, which ends it. */
XErrorHandler xlibErrorHandler = nullptr;

int passOverWindowsGone (Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        return 0;

    return xlibErrorHandler != nullptr ? xlibErrorHandler (display, error) : 0;
}

/** The keyboard and mouse, through XTest, and the screen's pixels. */
class Desk final
{
public:
    /** On the display named, or on the one the environment names. */
    explicit Desk (const char* displayName = nullptr)
        : connection (displayName)
    {
        if (const auto previous = XSetErrorHandler (passOverWindowsGone); previous != passOverWindowsGone)
            xlibErrorHandler = previous;
    }

    bool isOpen() const { return connection.isOpen(); }

    /** Finds the view from the host's ready line: the socket window's place on the screen
        and the view's size. */
    bool findView (const std::string& readyLine)
    {
        std::istringstream words (readyLine);
        std::string ready;
        unsigned long window = 0, socket = 0;
        int width = designWidth;
        words >> ready >> window >> socket >> width;
        hostWindow = window;
        scale = static_cast<double> (width) / designWidth;
        Window child = 0;
        const auto mapped = waitUntil ([&]
                                       {
                                           XWindowAttributes attributes{};
                                           return XGetWindowAttributes (display, socket, &attributes) != 0 && attributes.map_state == IsViewable; },
                                       reactionLimit);
        view = socket;
        return mapped && XTranslateCoordinates (display, socket, DefaultRootWindow (display), 0, 0, &origin.x, &origin.y, &child) != 0;
    }

    /** The view's place now: the window manager may still move the window after it maps. */
    void updateOrigin()
    {
        Window child = 0;
        XTranslateCoordinates (display, view, DefaultRootWindow (display), 0, 0, &origin.x, &origin.y, &child);
    }

    /** Moves the host's window so that the view's top-left corner is at x, y on the
        screen, as near as the window manager lets it. The manager places the window's
        frame where the window asks to go: the move is made again by the frame's share. */
    void placeView (int x, int y)
    {
        for (const auto byFrame : { false, true })
        {
            updateOrigin();
            const auto askedX = byFrame ? x - (origin.x - x) : x;
            const auto askedY = byFrame ? y - (origin.y - y) : y;
            XMoveWindow (display, hostWindow, askedX, askedY);
            XSync (display, False);
            std::this_thread::sleep_for (settle);
        }

        updateOrigin();
    }

    /** The view's place and size on the screen. */
    Rect viewBounds()
    {
        updateOrigin();
        XWindowAttributes attributes{};
        XGetWindowAttributes (display, view, &attributes);
        return { origin.x, origin.y, attributes.width, attributes.height };
    }

    /** A place in the view on the screen. */
    Point onScreen (Point at)
    {
        updateOrigin();
        return { origin.x + scaled (at.x), origin.y + scaled (at.y) };
    }

    int screenHeight() { return DisplayHeight (display, DefaultScreen (display)); }

    /** Moves the pointer, without a click, to the screen's bottom-right corner: off the
        host's window and anything it opened. */
    void movePointerToTheScreensCorner()
    {
        const auto screen = DefaultScreen (display);
        XTestFakeMotionEvent (display, -1, DisplayWidth (display, screen) - 10, DisplayHeight (display, screen) - 10, CurrentTime);
        XSync (display, False);
    }

    void click (Point at, unsigned int button = 1)
    {
        clickNow (at, button);
        std::this_thread::sleep_for (settle);
    }

    /** Clicks with the button held down as long as a user's click lasts. */
    void clickAsAUser (Point at)
    {
        updateOrigin();
        XTestFakeMotionEvent (display, -1, origin.x + scaled (at.x), origin.y + scaled (at.y), CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XSync (display, False);
        std::this_thread::sleep_for (userClick);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
        std::this_thread::sleep_for (settle);
    }

    /** Clicks and goes on at once, as a user quick with the mouse. */
    void clickNow (Point at, unsigned int button = 1)
    {
        updateOrigin();
        halvyn::xtest::click (display, origin.x + scaled (at.x), origin.y + scaled (at.y), button);
    }

    /** Another application's window, below where the host's opens: shown before the host
        starts, so that the host's window is the active one. */
    void openOtherWindow()
    {
        const auto screen = DefaultScreen (display);
        other = XCreateSimpleWindow (display, DefaultRootWindow (display), otherPlace.x, otherPlace.y, otherSize.x, otherSize.y, 0, BlackPixel (display, screen), WhitePixel (display, screen));
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = otherPlace.x;
        hints.y = otherPlace.y;
        hints.width = otherSize.x;
        hints.height = otherSize.y;
        XSetWMNormalHints (display, other, &hints);
        XSelectInput (display, other, KeyPressMask | ButtonPressMask);
        XMapWindow (display, other);
        XSync (display, False);
        waitUntil ([&]
                   {
                       XWindowAttributes attributes{};
                       return XGetWindowAttributes (display, other, &attributes) != 0 && attributes.map_state == IsViewable; },
                   reactionLimit);
    }

    void clickOtherWindowNow()
    {
        XWindowAttributes attributes{};
        Window child = 0;
        int x = 0, y = 0;
        XGetWindowAttributes (display, other, &attributes);
        XTranslateCoordinates (display, other, DefaultRootWindow (display), attributes.width / 2, attributes.height / 2, &x, &y, &child);
        halvyn::xtest::click (display, x, y);
    }

    /** The characters of the keys the other window got since the last call. */
    std::string keysAtOtherWindow()
    {
        std::string keys;
        XSync (display, False);

        while (XPending (display) > 0)
        {
            XEvent event{};
            XNextEvent (display, &event);
            char text[8]{};

            if (event.type == KeyPress && XLookupString (&event.xkey, text, sizeof (text) - 1, nullptr, nullptr) > 0)
                keys += text;
        }

        return keys;
    }

    /** A drop-down menu's window shows: one the window manager leaves alone, on top. */
    bool menuShows() { return menuBounds().has_value(); }

    /** Where that window is on the screen. */
    std::optional<Rect> menuBounds()
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::optional<Rect> found;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return found;

        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};

            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.override_redirect && attributes.map_state == IsViewable && attributes.width > 50 && attributes.height > 50)
                found = Rect{ attributes.x, attributes.y, attributes.width, attributes.height };
        }

        if (children != nullptr)
            XFree (children);

        return found;
    }

    /** The pixel at a place in the view has the dialogs' panel colour. */
    bool showsDialogPanelAt (Point at)
    {
        const Point area[2]{ at, { at.x + 1, at.y + 1 } };
        updateOrigin();
        auto* image = XGetImage (display, DefaultRootWindow (display), origin.x + scaled (area[0].x), origin.y + scaled (area[0].y), 1, 1, AllPlanes, ZPixmap);

        if (image == nullptr)
            return false;

        const auto pixel = XGetPixel (image, 0, 0);
        XDestroyImage (image);
        const auto near = [] (unsigned long value, int wanted)
        { return std::abs (static_cast<int> (value & 0xff) - wanted) <= panelTolerance; };
        return near (pixel >> 16, 0x00) && near (pixel >> 8, 0x3d) && near (pixel, 0x52);
    }

    void type (const std::string& text)
    {
        for (const auto c : text)
        {
            const auto shifted = (c >= 'A' && c <= 'Z');
            const KeySym symbol = c == ' ' ? XK_space : c == ',' ? XK_comma
                                                                 : static_cast<KeySym> (shifted ? c - 'A' + 'a' : c);
            press (symbol, shifted);
        }
    }

    void press (KeySym symbol, bool shifted = false)
    {
        halvyn::xtest::press (display, symbol, shifted);
        std::this_thread::sleep_for (20ms);
    }

    /** Waits until the X input focus is on a window inside the view and stays there for a
        few looks: for a click the window manager and the host move it first, and on a busy
        machine the view may handle the click only later. Keys typed before go elsewhere, as
        they would from a user typing ahead of the screen. */
    bool waitForKeyboardInView()
    {
        int looksInView = 0;
        return waitUntil ([&]
                          {
                              looksInView = inputFocusIsInView() ? looksInView + 1 : 0;
                              std::this_thread::sleep_for (80ms);
                              return looksInView >= 3; },
                          reactionLimit);
    }

    bool inputFocusIsInView()
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus (display, &focused, &revert);

        for (auto window = focused; window != 0 && window != PointerRoot;)
        {
            if (window == view)
                return true;

            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return false;

            if (children != nullptr)
                XFree (children);

            window = parent == root ? 0 : parent;
        }

        return false;
    }

    /** What the whole view shows now, to tell when it changes. */
    std::vector<unsigned long> viewPixels()
    {
        std::vector<unsigned long> pixels;
        XWindowAttributes attributes{};

        if (XGetWindowAttributes (display, view, &attributes) == 0)
            return pixels;

        updateOrigin();
        const auto width = static_cast<unsigned int> (attributes.width);
        const auto height = static_cast<unsigned int> (attributes.height);
        return halvyn::xtest::screenPixels (display, origin.x, origin.y, width, height);
    }

    /** Waits until the view shows something other than before and has drawn it: two looks
        a little apart see the same. A busy machine may take its time over either. */
    bool waitForViewToChangeFrom (const std::vector<unsigned long>& before)
    {
        auto last = before;
        return waitUntil ([&]
                          {
                              auto now = viewPixels();
                              const auto settled = now != before && now == last;
                              last = std::move (now);
                              std::this_thread::sleep_for (80ms);
                              return settled; },
                          reactionLimit);
    }

    /** The share of the pixels that differ between two looks at the view. */
    static double shareDiffering (const std::vector<unsigned long>& a, const std::vector<unsigned long>& b)
    {
        if (a.size() != b.size() || a.empty())
            return 1.0;

        size_t differing = 0;

        for (size_t i = 0; i < a.size(); ++i)
            differing += a[i] != b[i] ? 1 : 0;

        return static_cast<double> (differing) / static_cast<double> (a.size());
    }

    /** Clicks and waits until the view shows what the click brought up. */
    bool clickAndWaitForChange (Point at, unsigned int button = 1)
    {
        const auto before = viewPixels();
        click (at, button);
        return waitForViewToChangeFrom (before);
    }

    /** Pixels in the view's area bright enough to be text. */
    int brightPixels (const Point (&area)[2])
    {
        const auto width = static_cast<unsigned int> (area[1].x - area[0].x);
        const auto height = static_cast<unsigned int> (area[1].y - area[0].y);
        updateOrigin();
        auto* image = XGetImage (display, DefaultRootWindow (display), origin.x + area[0].x, origin.y + area[0].y, width, height, AllPlanes, ZPixmap);

        if (image == nullptr)
            return -1;

        int count = 0;

        for (unsigned int y = 0; y < height; ++y)
            for (unsigned int x = 0; x < width; ++x)
            {
                const auto pixel = XGetPixel (image, static_cast<int> (x), static_cast<int> (y));

                if (((pixel >> 16) & 0xff) > 180 && ((pixel >> 8) & 0xff) > 180 && (pixel & 0xff) > 180)
                    ++count;
            }

        XDestroyImage (image);
        return count;
    }

private:
    int scaled (int designed) const { return static_cast<int> (designed * scale); }

    static constexpr Point otherPlace{ 20, 930 };
    static constexpr Point otherSize{ 400, 120 };
    static constexpr int panelTolerance = 12;

    halvyn::xtest::Connection connection;
    Display* const display = connection.display;
    Window view = 0;
    Window hostWindow = 0;
    Window other = 0;
    double scale = 1.0;
    struct
    {
        int x = 0, y = 0;
    } origin;
};

class TemporaryHome final
{
public:
    TemporaryHome()
    {
        std::string pattern = (fs::temp_directory_path() / "halvyn-gtk-home-XXXXXX").string();
        folder = mkdtemp (pattern.data()) != nullptr ? fs::path (pattern) : fs::path();
    }

    ~TemporaryHome()
    {
        std::error_code ignored;
        fs::remove_all (folder, ignored);
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    fs::path presetsFolder() const { return folder / "Documents" / "VARNOK" / "VARNOK Halvyn" / "Presets"; }

    std::set<std::string> presetFiles() const
    {
        std::set<std::string> names;
        std::error_code error;

        for (const auto& entry : fs::directory_iterator (presetsFolder(), error))
            names.insert (entry.path().filename().string());

        return names;
    }

    /** Every file in the folder with its size and time of writing. */
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> presetFileStates() const
    {
        std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> states;
        std::error_code error;

        for (const auto& entry : fs::directory_iterator (presetsFolder(), error))
            states[entry.path().filename().string()] = { entry.file_size (error), entry.last_write_time (error) };

        return states;
    }

    fs::path folder;
};

/** A screen of another size than the test display's, with the same window manager, for as
    long as it lives: a laptop's, say. */
class ScreenOfItsOwn final
{
public:
    ScreenOfItsOwn (int width, int height)
    {
        int ready[2];

        if (pipe (ready) != 0)
            return;

        const auto readyFd = std::to_string (ready[1]);
        const auto size = std::to_string (width) + "x" + std::to_string (height) + "x24";
        server = fork();

        if (server == 0)
        {
            // The server and its manager go with the test, and hold none of its output open:
            // a test that dies must leave nothing the test runner waits on.
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            close (ready[0]);
            freopen ("/dev/null", "w", stdout);
            freopen ("/dev/null", "w", stderr);
            execlp ("Xvfb", "Xvfb", "-displayfd", readyFd.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp", static_cast<char*> (nullptr));
            _exit (127);
        }

        close (ready[1]);
        std::string number;
        pollfd descriptor{ ready[0], POLLIN, 0 };
        char c = 0;

        while (poll (&descriptor, 1, static_cast<int> (std::chrono::milliseconds (startLimit).count())) > 0 && read (ready[0], &c, 1) == 1 && c != '\n')
            number += c;

        close (ready[0]);

        if (number.empty())
            return;

        name = ":" + number;
        manager = fork();

        if (manager == 0)
        {
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            setenv ("DISPLAY", name.c_str(), 1);
            freopen ("/dev/null", "w", stdout);
            freopen ("/dev/null", "w", stderr);
            execlp ("openbox", "openbox", "--sm-disable", "--config-file", HALVYN_OPENBOX_CONFIG, static_cast<char*> (nullptr));
            _exit (127);
        }

        // The manager announces itself on the root window once it runs.
        halvyn::xtest::Connection connection (name.c_str());
        managed = connection.isOpen() && waitUntil ([&]
                                                    {
                                                        const auto atom = XInternAtom (connection.display, "_NET_SUPPORTING_WM_CHECK", False);
                                                        Atom type = None;
                                                        int format = 0;
                                                        unsigned long items = 0, after = 0;
                                                        unsigned char* data = nullptr;
                                                        const auto found = XGetWindowProperty (connection.display, DefaultRootWindow (connection.display), atom, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data) == Success && items > 0;

                                                        if (data != nullptr)
                                                            XFree (data);

                                                        return found; },
                                                    startLimit);
    }

    ~ScreenOfItsOwn()
    {
        for (const auto pid : { manager, server })
            if (pid > 0)
            {
                kill (pid, SIGTERM);
                waitpid (pid, nullptr, 0);
            }
    }

    ScreenOfItsOwn (const ScreenOfItsOwn&) = delete;
    ScreenOfItsOwn& operator= (const ScreenOfItsOwn&) = delete;

    bool isReady() const { return managed; }

    std::string name;

private:
    pid_t server = -1, manager = -1;
    bool managed = false;
};

class GtkSocketHost : public ::testing::Test
{
protected:
    using FileStates = decltype (std::declval<TemporaryHome>().presetFileStates());

    void SetUp() override
    {
        ASSERT_TRUE (desk.isOpen()) << "needs a display";
        ASSERT_FALSE (home.folder.empty());
    }

    /** Starts the host and finds its view; a test failure when it does not come up. */
    std::unique_ptr<SocketHost> start() { return startOn (desk); }

    /** The same on the screen the desk is at, named for the host. */
    std::unique_ptr<SocketHost> startOn (Desk& on, const std::string& displayName = {})
    {
        auto host = std::make_unique<SocketHost> (home.folder, displayName);
        const auto ready = host->waitForLine ("ready", startLimit);

        if (! ready.has_value() || ! on.findView (*ready))
        {
            ADD_FAILURE() << "the host did not show the view";
            return nullptr;
        }

        std::this_thread::sleep_for (settle);
        return host;
    }

    /** A fresh start with the browser open and SAVE AS opened in it; null, and a test
        failure, where any of them did not come up. */
    std::unique_ptr<SocketHost> startWithSaveAsOpen()
    {
        auto host = start();

        if (host == nullptr)
            return nullptr;

        if (! desk.clickAndWaitForChange (presetName) || ! desk.clickAndWaitForChange (saveAsButton))
        {
            ADD_FAILURE() << "the browser or its save-as dialog did not open";
            return nullptr;
        }

        return host;
    }

    /** Opens the modulation page and LFO 1's lower destination's menu; false, and a test
        failure, where either does not open. */
    bool openDestinationMenu (Desk& on)
    {
        if (! on.clickAndWaitForChange (modulationPageTab))
        {
            ADD_FAILURE() << "the page did not change";
            return false;
        }

        on.click (lfoDestination);

        if (! waitUntil ([&]
                         { return on.menuShows(); },
                         reactionLimit))
        {
            ADD_FAILURE() << "the menu did not open";
            return false;
        }

        return true;
    }

    /** After a click that took no text, a key typed is the host's shortcut. */
    void expectTheHostsKeyAfter (SocketHost& host, const std::string& clicked) { expectTheHostsKeyAfter (desk, host, clicked); }

    void expectTheHostsKeyAfter (Desk& on, SocketHost& host, const std::string& clicked)
    {
        on.type ("q");
        EXPECT_TRUE (host.waitForLine ("key q", reactionLimit).has_value()) << "the host's shortcut did not get the key after a click on " << clicked;
    }

    /** Clicks SAVE AS... in the open browser and, once the dialog shows, types the name
        without clicking its field first, then Return. */
    void saveAsTypedAtOnce (SocketHost& host, const std::string& name)
    {
        const auto before = home.presetFileStates();
        const auto since = host.mark();
        ASSERT_TRUE (desk.clickAndWaitForChange (saveAsButton)) << "the dialog did not open";
        desk.type (name);
        desk.press (XK_Return);
        expectSavedAs (before, name);
        EXPECT_FALSE (host.hasLine ("key", since)) << "a key typed into the name reached the host";
    }

    /** Exactly the preset of that name has been added to the folder; nothing else in it
        changed. */
    void expectSavedAs (const FileStates& before, const std::string& name)
    {
        const auto file = name + ".ptprs";
        EXPECT_TRUE (waitUntil ([&]
                                { return home.presetFileStates().count (file) == 1; },
                                reactionLimit))
            << "no preset named \"" << name << "\" was saved";

        auto others = home.presetFileStates();
        others.erase (file);
        EXPECT_TRUE (others == before) << "the folder held " << before.size() << " other files and holds " << others.size();
    }

    Desk desk;
    TemporaryHome home;
};
} // namespace

// Each start: a knob, a page tab and a button clicked leave the keys with the host; a name
// typed at once into SAVE AS, also after a search and a click on a row it found, and one
// typed after a click into the name field is saved as exactly that preset.
TEST_F (GtkSocketHost, EveryFreshStartLeavesTheHostItsKeysAndSavesNamesTypedIntoSaveAs)
{
    for (int run = 0; run < freshStarts; ++run)
    {
        SCOPED_TRACE ("start " + std::to_string (run + 1));
        auto host = start();
        ASSERT_NE (host, nullptr);
        const auto number = std::to_string (run + 1);

        {
            SCOPED_TRACE ("clicks on parts that take no text");
            desk.click (formantKnob);
            EXPECT_TRUE (host->waitForLine ("end", reactionLimit).has_value()) << "the knob did not take the click";
            expectTheHostsKeyAfter (*host, "a knob");

            EXPECT_TRUE (desk.clickAndWaitForChange (midiPageTab)) << "the page did not change";
            expectTheHostsKeyAfter (*host, "a page tab");

            desk.click (monoButton);
            EXPECT_TRUE (host->waitForLine ("edit", reactionLimit).has_value()) << "the button did not take the click";
            expectTheHostsKeyAfter (*host, "a button");
        }

        ASSERT_TRUE (desk.clickAndWaitForChange (presetName)) << "the browser did not open";

        {
            SCOPED_TRACE ("a name typed at once");
            saveAsTypedAtOnce (*host, "At Once " + number);
            expectTheHostsKeyAfter (*host, "Return in the name field");
        }

        {
            SCOPED_TRACE ("a name typed at once after a search and a click on a row it found");
            desk.click (searchField);
            ASSERT_TRUE (desk.waitForKeyboardInView()) << "the view did not take the keyboard";
            desk.type ("chipm");
            ASSERT_TRUE (waitUntil ([&]
                                    { return desk.brightPixels (listBelowFirstRow) == 0; },
                                    reactionLimit))
                << "the search did not filter the list";
            ASSERT_TRUE (desk.clickAndWaitForChange (firstRow)) << "the row's preset did not load";

            saveAsTypedAtOnce (*host, "Found " + number);

            // The saved name is not found by the search: the list shows the one row as before
            // as long as the search field holds just what was searched for.
            std::this_thread::sleep_for (settle);
            EXPECT_GT (desk.brightPixels (listFirstRow), 0) << "the list emptied: the search field took keys";
            EXPECT_EQ (desk.brightPixels (listBelowFirstRow), 0) << "the list shows more: the search field lost its text";
        }

        {
            SCOPED_TRACE ("a name typed after a click into the field");
            const auto before = home.presetFileStates();
            const auto since = host->mark();
            const auto name = "Take " + number + (run % 2 == 0 ? " Return" : " Saved");
            ASSERT_TRUE (desk.clickAndWaitForChange (saveAsButton)) << "the dialog did not open";
            desk.click (nameField);
            ASSERT_TRUE (desk.waitForKeyboardInView()) << "the view did not take the keyboard";
            const auto beforeTyping = desk.viewPixels();
            desk.type (name);
            ASSERT_TRUE (desk.waitForViewToChangeFrom (beforeTyping)) << "the typed name did not show";

            if (run % 2 == 0)
                desk.press (XK_Return);
            else
                desk.click (dialogSaveButton);

            expectSavedAs (before, name);
            EXPECT_FALSE (host->hasLine ("key", since)) << "a key typed into the field reached the host";

            // With the dialog closed no field of ours has the keyboard: keys are the host's again.
            std::this_thread::sleep_for (settle);
            expectTheHostsKeyAfter (*host, "the save");
        }
    }
}

TEST_F (GtkSocketHost, SearchFiltersTheListAndAfterEscapeKeysGoToTheHost)
{
    auto host = start();
    ASSERT_NE (host, nullptr);

    ASSERT_TRUE (desk.clickAndWaitForChange (presetName)) << "the browser did not open";
    ASSERT_GT (desk.brightPixels (listBelowFirstRow), 0) << "the whole list shows";

    desk.click (searchField);
    ASSERT_TRUE (desk.waitForKeyboardInView()) << "the view did not take the keyboard";
    desk.type ("chipm");
    EXPECT_TRUE (waitUntil ([&]
                            { return desk.brightPixels (listBelowFirstRow) == 0; },
                            reactionLimit))
        << "only one preset is left";
    EXPECT_GT (desk.brightPixels (listFirstRow), 0);
    EXPECT_FALSE (host->hasLine ("key")) << "a key typed into the field reached the host";

    desk.press (XK_Escape);
    std::this_thread::sleep_for (settle);
    desk.type ("q");
    EXPECT_TRUE (host->waitForLine ("key q", reactionLimit).has_value()) << "the host's shortcut did not get the key";
    std::this_thread::sleep_for (settle);
    EXPECT_GT (desk.brightPixels (listFirstRow), 0) << "the key went into the search field too";
}

TEST_F (GtkSocketHost, TheControlEditorTakesAValueTypedWithADecimalComma)
{
    auto host = start();
    ASSERT_NE (host, nullptr);

    ASSERT_TRUE (desk.clickAndWaitForChange (formantKnob, 3)) << "the control editor did not open";
    ASSERT_TRUE (desk.waitForKeyboardInView()) << "the view did not take the keyboard";
    desk.type ("1,5");
    desk.press (XK_Return);

    const auto edit = host->waitForLine ("edit", reactionLimit);
    ASSERT_TRUE (edit.has_value()) << "the host parameter did not change";
    EXPECT_EQ (edit->substr (edit->rfind (' ') + 1), "1.5") << *edit;
    EXPECT_FALSE (host->hasLine ("key")) << "a key typed into the field reached the host";
}

// Another application's window, or the host's own, clicked while SAVE AS has just opened:
// that window keeps the keyboard and gets what is typed, however soon after the opening the
// click comes.
TEST_F (GtkSocketHost, AnotherWindowClickedSoonAfterSaveAsOpensKeepsTheKeyboard)
{
    struct Elsewhere
    {
        const char* name;
        std::function<void (Desk&)> click;
        std::function<bool (Desk&, SocketHost&, size_t)> gotTheTyping;
    };

    const std::vector<Elsewhere> places{
        { "another application's window", [] (Desk& d)
          { d.clickOtherWindowNow(); },
          [] (Desk& d, SocketHost& h, size_t since)
          { return d.keysAtOtherWindow() == "abc\r" && ! h.hasLine ("key", since); } },
        { "the host's own window", [] (Desk& d)
          { d.clickNow (hostStrip); },
          [] (Desk& d, SocketHost& h, size_t)
          { return d.keysAtOtherWindow().empty() && h.waitForLine ("key a", reactionLimit) && h.waitForLine ("key b", reactionLimit) && h.waitForLine ("key c", reactionLimit) && h.waitForLine ("key Return", reactionLimit); } },
    };

    desk.openOtherWindow();

    for (const auto& place : places)
        for (const auto delay : { 50ms, 100ms, 200ms, 300ms, 400ms })
        {
            SCOPED_TRACE (std::string (place.name) + " clicked " + std::to_string (delay.count()) + " ms after SAVE AS");
            auto host = start();
            ASSERT_NE (host, nullptr);
            ASSERT_TRUE (desk.clickAndWaitForChange (presetName)) << "the browser did not open";
            desk.keysAtOtherWindow();
            const auto before = home.presetFileStates();
            const auto since = host->mark();

            desk.clickNow (saveAsButton);
            std::this_thread::sleep_for (delay);
            place.click (desk);
            std::this_thread::sleep_for (settle);
            desk.type ("abc");
            std::this_thread::sleep_for (settle);
            desk.press (XK_Return);
            std::this_thread::sleep_for (settle);

            EXPECT_TRUE (place.gotTheTyping (desk, *host, since)) << "the window clicked did not get the typing";
            EXPECT_TRUE (home.presetFileStates() == before) << "the typing saved a preset";
        }
}

// A drop-down menu takes the keys while it is open, and however it closes, the host has
// the keyboard again.
TEST_F (GtkSocketHost, ADropDownClosedAnyWayLeavesTheKeysToTheHost)
{
    struct Closing
    {
        const char* name;
        std::function<void (Desk&, SocketHost&)> close;
    };

    const std::vector<Closing> closings{
        { "Escape", [] (Desk& d, SocketHost&)
          { d.press (XK_Escape); } },
        { "Return on a choice", [] (Desk& d, SocketHost& h)
          {
              d.press (XK_Down);
              d.press (XK_Return);
              EXPECT_TRUE (h.waitForLine ("edit", reactionLimit).has_value()) << "Return chose nothing";
          } },
        { "a click elsewhere in the editor", [] (Desk& d, SocketHost&)
          { d.click (headerTitle); } },
        { "a click in the host's window", [] (Desk& d, SocketHost& h)
          {
              d.clickAsAUser (hostStrip);
              EXPECT_TRUE (h.waitForLine ("click", reactionLimit).has_value()) << "the host did not get the click";
          } },
    };

    for (const auto& closing : closings)
    {
        SCOPED_TRACE (std::string ("closed by ") + closing.name);
        auto host = start();
        ASSERT_NE (host, nullptr);
        ASSERT_TRUE (openDestinationMenu (desk));

        closing.close (desk, *host);

        EXPECT_TRUE (waitUntil ([&]
                                { return ! desk.menuShows(); },
                                reactionLimit))
            << "the menu stays open";
        std::this_thread::sleep_for (settle);
        expectTheHostsKeyAfter (*host, "the menu closed");
    }
}

// A click inside the save-as dialog, or Tab in its name, leaves the keyboard with the name:
// a category pill clicked first, then a name with a space, or a name with a Tab in its
// middle, saves exactly that name and no key reaches the host.
TEST_F (GtkSocketHost, APillClickedOrTabInSaveAsLeavesTheNameTheKeyboard)
{
    struct Case
    {
        const char* name;
        std::function<void (Desk&)> typeTheName;
        std::string saved;
    };

    const std::vector<Case> cases{
        { "a category pill", [] (Desk& d)
          {
              EXPECT_TRUE (d.clickAndWaitForChange (harmonizePill)) << "the pill did not switch";
              d.type ("Smooth Mix");
          },
          "Smooth Mix" },
        { "Tab", [] (Desk& d)
          {
              d.type ("Tab");
              d.press (XK_Tab);
              d.type (" Kept");
          },
          "Tab Kept" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto host = startWithSaveAsOpen();
        ASSERT_NE (host, nullptr);
        const auto before = home.presetFileStates();
        const auto since = host->mark();
        c.typeTheName (desk);
        desk.press (XK_Return);

        expectSavedAs (before, c.saved);
        EXPECT_FALSE (host->hasLine ("key", since)) << "a key typed into the name reached the host";
    }
}

// The browser's own category pills, clicked while a search is typed, leave the keyboard
// with the search: what is typed after them goes on the search, and nothing reaches the host.
TEST_F (GtkSocketHost, TheBrowsersCategoryPillsLeaveTheSearchTheKeyboard)
{
    auto host = start();
    ASSERT_NE (host, nullptr);
    ASSERT_TRUE (desk.clickAndWaitForChange (presetName)) << "the browser did not open";
    const auto since = host->mark();
    desk.click (searchField);
    ASSERT_TRUE (desk.waitForKeyboardInView()) << "the view did not take the keyboard";
    desk.type ("c");
    std::this_thread::sleep_for (settle);
    ASSERT_GT (desk.brightPixels (listBelowFirstRow), 0) << "more than one preset is left";

    // On and off again: the filter is as before, and each click had its chance to take the keys.
    ASSERT_TRUE (desk.clickAndWaitForChange (browserTunePill)) << "the pill did not switch on";
    ASSERT_TRUE (desk.clickAndWaitForChange (browserTunePill)) << "the pill did not switch off";
    desk.type ("hipm");

    EXPECT_TRUE (waitUntil ([&]
                            { return desk.brightPixels (listBelowFirstRow) == 0; },
                            reactionLimit))
        << "the search did not get the letters typed after the pills";
    EXPECT_GT (desk.brightPixels (listFirstRow), 0);
    EXPECT_FALSE (host->hasLine ("key", since)) << "a key typed into the search reached the host";

    desk.press (XK_Escape);
    std::this_thread::sleep_for (settle);
    expectTheHostsKeyAfter (*host, "Escape in the search");
}

// Escape closes a dialog opened for typing as its CANCEL would, and the keys are the host's
// again.
TEST_F (GtkSocketHost, EscapeClosesSaveAsAndTheControlEditor)
{
    {
        SCOPED_TRACE ("SAVE AS");
        auto host = startWithSaveAsOpen();
        ASSERT_NE (host, nullptr);
        const auto before = home.presetFileStates();
        ASSERT_TRUE (desk.showsDialogPanelAt (dialogPanel));
        desk.type ("Dropped");
        desk.press (XK_Escape);

        EXPECT_TRUE (waitUntil ([&]
                                { return ! desk.showsDialogPanelAt (dialogPanel); },
                                reactionLimit))
            << "the dialog stays open";
        expectTheHostsKeyAfter (*host, "Escape");
        EXPECT_TRUE (home.presetFileStates() == before) << "something was saved";
    }

    {
        SCOPED_TRACE ("the control editor");
        auto host = start();
        ASSERT_NE (host, nullptr);
        desk.click (formantKnob);
        ASSERT_TRUE (host->waitForLine ("end", reactionLimit).has_value()) << "the knob did not take the click";
        const auto closed = desk.viewPixels();
        ASSERT_TRUE (desk.clickAndWaitForChange (formantKnob, 3)) << "the control editor did not open";
        ASSERT_TRUE (desk.waitForKeyboardInView()) << "the view did not take the keyboard";
        desk.type ("7");
        desk.press (XK_Escape);

        EXPECT_TRUE (waitUntil ([&]
                                { return Desk::shareDiffering (desk.viewPixels(), closed) < hoverShare; },
                                reactionLimit))
            << "the control editor stays open";
        EXPECT_FALSE (host->hasLine ("edit")) << "the typed value was applied";
        expectTheHostsKeyAfter (*host, "Escape");
    }
}

// The overwrite question answers Return with its default button, and the keys are the
// host's again. Escape cancels it and leaves the user in SAVE AS to change the name: the
// name has the keyboard, what is typed goes into it, and a second Escape closes SAVE AS.
TEST_F (GtkSocketHost, TheOverwriteQuestionAnswersReturnAndEscape)
{
    struct Answer
    {
        const char* name;
        KeySym key;
        /** Saved first, then asked about. */
        std::string preset;
        bool overwrites;
        std::function<void (SocketHost&)> then;
    };

    const std::vector<Answer> answers{
        { "Return", XK_Return, "Twice Returned", true, [this] (SocketHost& h)
          { expectTheHostsKeyAfter (h, "the answer"); } },
        { "Escape, then a new name", XK_Escape, "Twice Escaped", false, [this] (SocketHost& h)
          {
              const auto before = home.presetFileStates();
              const auto since = h.mark();
              desk.type ("Renamed Instead");
              desk.press (XK_Return);
              expectSavedAs (before, "Renamed Instead");
              EXPECT_FALSE (h.hasLine ("key", since)) << "a key typed into the name reached the host";
          } },
        { "Escape twice", XK_Escape, "Escaped Twice", false, [this] (SocketHost& h)
          {
              const auto before = home.presetFileStates();
              desk.press (XK_Escape);
              EXPECT_TRUE (waitUntil ([&]
                                      { return ! desk.showsDialogPanelAt (dialogPanel); },
                                      reactionLimit))
                  << "the second Escape left SAVE AS open";
              EXPECT_TRUE (home.presetFileStates() == before) << "something was saved";
              expectTheHostsKeyAfter (h, "the second Escape");
          } },
    };

    for (const auto& answer : answers)
    {
        SCOPED_TRACE (answer.name);
        auto host = start();
        ASSERT_NE (host, nullptr);
        ASSERT_TRUE (desk.clickAndWaitForChange (presetName)) << "the browser did not open";
        const auto& name = answer.preset;
        saveAsTypedAtOnce (*host, name);
        std::this_thread::sleep_for (settle);

        const auto before = home.presetFileStates();
        const auto since = host->mark();
        ASSERT_TRUE (desk.clickAndWaitForChange (saveAsButton)) << "the dialog did not open";
        desk.type (name);
        desk.press (XK_Return);
        ASSERT_TRUE (waitUntil ([&]
                                { return desk.showsDialogPanelAt (questionPanel); },
                                reactionLimit))
            << "the question did not show";
        std::this_thread::sleep_for (settle);
        desk.press (answer.key);

        EXPECT_TRUE (waitUntil ([&]
                                { return ! desk.showsDialogPanelAt (questionPanel); },
                                reactionLimit))
            << "the question stays open";
        EXPECT_EQ (waitUntil ([&]
                              { return home.presetFileStates() != before; },
                              answer.overwrites ? reactionLimit : settle),
                   answer.overwrites)
            << "the preset was " << (answer.overwrites ? "not " : "") << "overwritten";
        EXPECT_FALSE (host->hasLine ("key", since)) << "a key reached the host";

        if (! answer.overwrites)
        {
            EXPECT_TRUE (desk.showsDialogPanelAt (dialogPanel)) << "SAVE AS did not stay open";
            EXPECT_TRUE (desk.waitForKeyboardInView()) << "the view did not take the keyboard back";
        }

        answer.then (*host);
    }
}

// SAVE AS left open while the browser closes and opens again takes the typing as when it
// first showed.
TEST_F (GtkSocketHost, SaveAsShownAgainWithTheBrowserTakesTheTyping)
{
    auto host = startWithSaveAsOpen();
    ASSERT_NE (host, nullptr);
    const auto before = home.presetFileStates();
    ASSERT_TRUE (desk.clickAndWaitForChange (presetName)) << "the browser did not close";
    ASSERT_TRUE (desk.clickAndWaitForChange (presetName)) << "the browser did not open again";
    ASSERT_TRUE (desk.showsDialogPanelAt (dialogPanel)) << "the dialog did not stay open";
    const auto since = host->mark();
    desk.type ("Again");
    desk.press (XK_Return);

    expectSavedAs (before, "Again");
    EXPECT_FALSE (host->hasLine ("key", since)) << "a key reached the host";
}

namespace
{
/** Where a drop-down's menu opened against the spot clicked to open it. */
enum class Landing
{
    below,
    above,
    overTheClick,
};

const char* nameOf (Landing landing)
{
    switch (landing)
    {
        case Landing::below: return "below the box";
        case Landing::above: return "above the box";
        default: return "over the spot clicked";
    }
}

Landing landingOf (const Rect& menu, Point clicked)
{
    if (menu.contains (clicked))
        return Landing::overTheClick;

    return menu.y > clicked.y ? Landing::below : Landing::above;
}

/** The test display's size, or a laptop's smaller one. */
struct ScreenSize
{
    int width, height;
};

constexpr ScreenSize testScreen{ 1920, 1080 };
/** The height of a modulation destination's whole menu, against the view's, at any scale,
    and a little less. */
constexpr double fullMenuShare = 0.85;
constexpr ScreenSize laptopScreen{ 1366, 768 };
/** Wide enough for the editor's full size, too short for its menus. */
constexpr ScreenSize wideShortScreen{ 1920, 720 };

/** The host on a screen of the size asked for: the test display, or one of its own. */
struct ScreenForCase
{
    ScreenForCase (ScreenSize screen, Desk& testDesk)
    {
        if (screen.width == testScreen.width && screen.height == testScreen.height)
        {
            desk = &testDesk;
            return;
        }

        own = std::make_unique<ScreenOfItsOwn> (screen.width, screen.height);

        if (! own->isReady())
            return;

        ownDesk = std::make_unique<Desk> (own->name.c_str());
        desk = ownDesk.get();
        name = own->name;
    }

    std::unique_ptr<ScreenOfItsOwn> own;
    std::unique_ptr<Desk> ownDesk;
    Desk* desk = nullptr;
    std::string name;
};
} // namespace

// A drop-down opens wherever its menu lands: below its box, above it, pushed back onto the
// screen over the spot that was clicked (near the top of the screen), and on a laptop's
// short screen. The menu shows and stays, also once the pointer leaves it, Down and Return
// choose, and the next key is the host's.
TEST_F (GtkSocketHost, ADropDownsMenuOpensAndTakesTheKeysWhereverItLands)
{
    struct Case
    {
        const char* name;
        ScreenSize screen;
        int viewY;
        Landing landing;
        bool shortened;
    };

    const std::vector<Case> cases{
        { "the view high on the screen", testScreen, 40, Landing::below, false },
        { "the view low on the screen", testScreen, 480, Landing::above, false },
        // Room neither below nor above: the menu is pushed down onto the screen until the
        // chosen item lies on the box.
        { "the view near the top of the screen", testScreen, 100, Landing::overTheClick, false },
        { "a laptop's short screen", laptopScreen, 60, Landing::overTheClick, false },
        // Nor room for all of it from the box down: the menu ends at the screen's bottom and
        // scrolls.
        { "a wide screen too short for the menu", wideShortScreen, 60, Landing::overTheClick, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScreenForCase screen (c.screen, desk);
        ASSERT_NE (screen.desk, nullptr) << "no screen of that size";
        auto& on = *screen.desk;
        auto host = startOn (on, screen.name);
        ASSERT_NE (host, nullptr);
        on.placeView (20, c.viewY);
        ASSERT_TRUE (openDestinationMenu (on));
        std::this_thread::sleep_for (settle);
        const auto clicked = on.onScreen (lfoDestination);
        const auto menu = on.menuBounds();
        ASSERT_TRUE (menu.has_value()) << "the menu closed again";
        EXPECT_EQ (landingOf (*menu, clicked), c.landing) << "the menu opened " << nameOf (landingOf (*menu, clicked));
        EXPECT_TRUE (menu->y >= 0 && menu->bottom() <= on.screenHeight()) << "the menu runs off the screen";
        EXPECT_EQ (menu->height < fullMenuShare * on.viewBounds().height, c.shortened) << "the menu is " << menu->height << " pixels high";

        // The keys are the menu's wherever the pointer goes while it is open.
        on.movePointerToTheScreensCorner();
        std::this_thread::sleep_for (settle);
        EXPECT_TRUE (on.menuShows()) << "the menu closed as the pointer left it";

        // A pointer that passed over the menu took the highlight with it as it left: the
        // first Down goes to the first choice, which is the one shown.
        const auto since = host->mark();
        on.press (XK_Down);
        on.press (XK_Down);
        on.press (XK_Return);
        EXPECT_TRUE (host->waitForLine ("edit", reactionLimit).has_value()) << "Down and Return chose nothing";
        EXPECT_TRUE (waitUntil ([&]
                                { return ! on.menuShows(); },
                                reactionLimit))
            << "the menu stays open";
        EXPECT_FALSE (host->hasLine ("key", since)) << "a key for the menu reached the host";
        std::this_thread::sleep_for (settle);
        expectTheHostsKeyAfter (on, *host, "a choice in the menu");
    }
}

// A drop-down's menu is drawn at the editor's scale: on a laptop's screen the editor opens
// smaller, and its menu is smaller by as much, against the view, as on a large screen.
TEST_F (GtkSocketHost, ADropDownsMenuIsDrawnAtTheEditorsScale)
{
    struct Look
    {
        double width = 0.0, height = 0.0;
    };

    std::vector<Look> looks;

    for (const auto screenSize : { testScreen, laptopScreen })
    {
        SCOPED_TRACE (std::to_string (screenSize.width) + " x " + std::to_string (screenSize.height));
        ScreenForCase screen (screenSize, desk);
        ASSERT_NE (screen.desk, nullptr) << "no screen of that size";
        auto& on = *screen.desk;
        auto host = startOn (on, screen.name);
        ASSERT_NE (host, nullptr);
        on.placeView (20, 60);
        ASSERT_TRUE (openDestinationMenu (on));
        const auto menu = on.menuBounds();
        ASSERT_TRUE (menu.has_value()) << "the menu closed again";
        const auto view = on.viewBounds();
        looks.push_back ({ static_cast<double> (menu->width) / view.width, static_cast<double> (menu->height) / view.height });
        on.press (XK_Escape);
    }

    ASSERT_EQ (looks.size(), 2u);
    EXPECT_NEAR (looks[1].width / looks[0].width, 1.0, 0.05) << "the menu's width against the view's";
    EXPECT_NEAR (looks[1].height / looks[0].height, 1.0, 0.05) << "the menu's height against the view's";
}
