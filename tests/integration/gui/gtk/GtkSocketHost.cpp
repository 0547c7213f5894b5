// A host built on GTK 3, embedding a VST3 module's view as GTK hosts on Linux do: the view
// goes into a GtkSocket of a top-level window (XEmbed), the host's run loop serves the
// module's file descriptors and timers, and the view hears onFocus as the window takes and
// loses the focus. Keys the window gets are the host's own shortcuts, as in hosts that keep
// the keyboard for their shortcuts unless the view holds the X input focus itself.
//
// Usage: halvyn_gtk_socket_host BUNDLE
// It reports on stdout, one line each:
//   ready WINDOW SOCKET WIDTH HEIGHT    the view is attached (X window ids in decimal)
//   begin ID                            the view began a gesture on a host parameter
//   edit ID NORMALISED TEXT             the view set a host parameter
//   end ID                              the view ended that gesture
//   key NAME                            a key reached the host as a shortcut
//   click                               the host's own strip below the view was clicked
// and closes the view and quits when its standard input ends.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace Steinberg
{
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)

namespace Linux
{
DEF_CLASS_IID (IRunLoop)
DEF_CLASS_IID (IEventHandler)
DEF_CLASS_IID (ITimerHandler)
} // namespace Linux
} // namespace Steinberg

using namespace Steinberg;

namespace
{
// Height in pixels of the host's strip below the socket; the socket takes whatever height is left
// in the column.
constexpr int stripHeight = 60;

/** The host's objects live as long as the program: their reference counts are not kept. */
#define HALVYN_UNCOUNTED                 \
    uint32 PLUGIN_API addRef() override  \
    {                                    \
        return 1;                        \
    }                                    \
    uint32 PLUGIN_API release() override \
    {                                    \
        return 1;                        \
    }

// Answers a query for Interface or FUnknown with self and anything else with kNoInterface and a
// null out pointer; no reference is added, which fits HALVYN_UNCOUNTED.
template <typename Interface>
tresult queryOne (Interface* self, const TUID wanted, void** object)
{
    if (FUnknownPrivate::iidEqual (wanted, Interface::iid) || FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
    {
        *object = self;
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

// Encodes each UTF-16 unit on its own, stopping at the first zero or after 128 units; for example
// 'é' (0xE9) becomes 0xC3 0xA9, since 0xE9 >> 6 is 3 and 0xE9 & 0x3f is 0x29.
std::string toUtf8 (const Vst::String128 text)
{
    std::string result;

    for (int i = 0; i < 128 && text[i] != 0; ++i)
    {
        const auto c = static_cast<unsigned int> (text[i]);

        // Units below 0x80 become a single byte.
        if (c < 0x80)
        {
            result += static_cast<char> (c);
        }
        else if (c < 0x800)
        {
            // Units below 0x800 become two bytes: five bits in the lead byte, six in the trailing
            // one.
            result += static_cast<char> (0xc0 | (c >> 6));
            result += static_cast<char> (0x80 | (c & 0x3f));
        }
        else
        {
            // Any other unit becomes three bytes.
            result += static_cast<char> (0xe0 | (c >> 12));
            result += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
            result += static_cast<char> (0x80 | (c & 0x3f));
        }
    }

    return result;
}

// Flushes after every line so that a reader on a pipe sees each line at once, even while the host
// sits in the GTK main loop.
void report (const std::string& line)
{
    std::printf ("%s\n", line.c_str());
    std::fflush (stdout);
}

// The context given to initialize of both the component and the controller; it gives a name and
// creates no objects.
class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "GTK socket host";

        // Widens each byte to a TChar and copies the terminating zero too; the loop stops at that
        // zero, well before 128.
        for (int i = 0; i < 128; ++i)
        {
            name[i] = static_cast<Vst::TChar> (text[i]);

            if (text[i] == 0)
                break;
        }

        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        // No host-side objects are offered, and the out pointer is cleared so the caller finds
        // nothing to use.
        return kNotImplemented;
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override { return queryOne<Vst::IHostApplication> (this, wanted, object); }
    HALVYN_UNCOUNTED
};

class ComponentHandler final : public Vst::IComponentHandler
{
public:
    // Set by createPlugin; used only to turn a value into text, and while it is null the text
    // stays empty.
    Vst::IEditController* controller = nullptr;

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override
    {
        report ("begin " + std::to_string (id));
        return kResultOk;
    }

    tresult PLUGIN_API endEdit (Vst::ParamID id) override
    {
        report ("end " + std::to_string (id));
        return kResultOk;
    }
    // Restart requests are accepted and otherwise ignored.
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        // Zero-filled so that if there is no controller or the lookup fails, toUtf8 yields an
        // empty string and the line ends after the number.
        Vst::String128 text{};

        if (controller != nullptr)
            controller->getParamStringByValue (id, value, text);

        char number[64];
        // Six decimals, so 0.25 gives "edit 7 0.250000 TEXT" for parameter 7.
        std::snprintf (number, sizeof (number), "%.6f", value);
        report ("edit " + std::to_string (id) + " " + number + " " + toUtf8 (text));
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override { return queryOne<Vst::IComponentHandler> (this, wanted, object); }
    HALVYN_UNCOUNTED
};

/** The module's descriptors and timers on GLib's main loop. */
class RunLoop final : public Linux::IRunLoop
{
public:
    // Each registration gets its own GLib source watching for readable data only; the FdEntry
    // carries handler and descriptor to onFd and is freed by deleteFdEntry when that source is
    // destroyed.
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        auto* entry = new FdEntry{ handler, fd };
        // A multimap lets one handler register several descriptors, and all of them go together
        // when it unregisters.
        fds.insert ({ handler, g_unix_fd_add_full (G_PRIORITY_DEFAULT, fd, G_IO_IN, onFd, entry, deleteFdEntry) });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        removeSources (fds, handler);
        return kResultOk;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        // The handler itself is the callback data, so there is nothing to free; the timer repeats
        // until unregisterTimer removes it.
        timers.insert ({ handler, g_timeout_add (static_cast<guint> (milliseconds), onTimer, handler) });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        removeSources (timers, handler);
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override { return queryOne<Linux::IRunLoop> (this, wanted, object); }
    HALVYN_UNCOUNTED

private:
    struct FdEntry
    {
        Linux::IEventHandler* handler;
        int fd;
    };

    // Runs on the main loop when the descriptor is readable; returning G_SOURCE_CONTINUE keeps the
    // watch alive until the handler unregisters.
    static gboolean onFd (gint, GIOCondition, gpointer data)
    {
        const auto* entry = static_cast<FdEntry*> (data);
        entry->handler->onFDIsSet (entry->fd);
        return G_SOURCE_CONTINUE;
    }

    static void deleteFdEntry (gpointer data) { delete static_cast<FdEntry*> (data); }

    static gboolean onTimer (gpointer data)
    {
        static_cast<Linux::ITimerHandler*> (data)->onTimer();
        return G_SOURCE_CONTINUE;
    }

    // Removes every GLib source stored under key and then the entries themselves; a key that was
    // never registered gives an empty range and nothing happens.
    template <typename Key>
    static void removeSources (std::multimap<Key, guint>& sources, Key key)
    {
        const auto range = sources.equal_range (key);

        for (auto it = range.first; it != range.second; ++it)
            g_source_remove (it->second);

        // Erasing after the loop keeps the iterators valid while the sources are removed.
        sources.erase (range.first, range.second);
    }

    std::multimap<Linux::IEventHandler*, guint> fds;
    std::multimap<Linux::ITimerHandler*, guint> timers;
};

// Given to the view by setFrame; a resize request from the view changes the socket's size request,
// and the frame hands out its run loop when asked.
class PlugFrame final : public IPlugFrame
{
public:
    GtkWidget* socket = nullptr;
    RunLoop runLoop;

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        // Only the socket's request changes; the window follows through the column. The view then
        // hears its new size, and the call reports success either way.
        gtk_widget_set_size_request (socket, newSize->getWidth(), newSize->getHeight());
        view->onSize (newSize);
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        // A query for IRunLoop returns the embedded RunLoop, not the frame.
        if (FUnknownPrivate::iidEqual (wanted, Linux::IRunLoop::iid))
        {
            *object = &runLoop;
            return kResultOk;
        }

        return queryOne<IPlugFrame> (this, wanted, object);
    }

    HALVYN_UNCOUNTED
};

// Every object the host uses, in one place so the GTK callbacks, connected with no user data, can
// reach the view and the module.
struct Host
{
    HostApplication application;
    ComponentHandler handler;
    PlugFrame frame;
    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    IPlugView* view = nullptr;
    GtkWidget* window = nullptr;
};

Host host;

// Asks the factory for classId under Interface's iid and gives null on any result but kResultOk;
// host.factory must already be set by loadModule.
template <typename Interface>
Interface* create (const TUID classId)
{
    void* object = nullptr;

    if (host.factory->createInstance (classId, Interface::iid, &object) != kResultOk)
        return nullptr;

    return static_cast<Interface*> (object);
}

bool loadModule (const std::string& bundle)
{
    // For "/p/Gain.vst3" this is "/p/Gain.vst3/Contents/x86_64-linux/Gain.vst3", and the next line
    // cuts at the last ".vst3" to get ".../Gain.so".
    const auto binary = bundle + "/Contents/x86_64-linux/" + g_path_get_basename (bundle.c_str());
    const auto name = binary.substr (0, binary.rfind (".vst3")) + ".so";
    host.library = dlopen (name.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (host.library == nullptr)
        return false;

    using Entry = bool (*) (void*);
    using GetFactory = IPluginFactory* (*) ();

    // ModuleEntry is optional: a missing symbol is accepted, but one that returns false fails the
    // load.
    if (const auto entry = reinterpret_cast<Entry> (dlsym (host.library, "ModuleEntry")); entry != nullptr && ! entry (host.library))
        return false;

    const auto getFactory = reinterpret_cast<GetFactory> (dlsym (host.library, "GetPluginFactory"));
    host.factory = getFactory != nullptr ? getFactory() : nullptr;
    return host.factory != nullptr;
}

bool createPlugin()
{
    // Takes the first class whose category is an audio effect; a class that fails to be created
    // lets the search go on, and the first success ends it.
    for (int32 i = 0; i < host.factory->countClasses() && host.component == nullptr; ++i)
    {
        PClassInfo info{};

        if (host.factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            host.component = create<Vst::IComponent> (info.cid);
    }

    // The component and the controller are both initialised with the same HostApplication.
    if (host.component == nullptr || host.component->initialize (&host.application) != kResultOk)
        return false;

    TUID controllerId;

    if (host.component->getControllerClassId (controllerId) != kResultOk)
        return false;

    host.controller = create<Vst::IEditController> (controllerId);

    if (host.controller == nullptr || host.controller->initialize (&host.application) != kResultOk)
        return false;

    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    host.component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
    host.controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));

    // They are connected only when both offer IConnectionPoint, and each side is connected to the
    // other.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    // The handler gets the controller before the controller gets the handler, so the first edit
    // can already be rendered as text.
    host.handler.controller = host.controller;
    host.controller->setComponentHandler (&host.handler);
    return true;
}

// Forwards the top-level window's focus changes to the view; returning FALSE lets GTK go on with
// its own focus handling.
gboolean onFocusIn (GtkWidget*, GdkEvent*, gpointer)
{
    if (host.view != nullptr)
        host.view->onFocus (true);

    return FALSE;
}

gboolean onFocusOut (GtkWidget*, GdkEvent*, gpointer)
{
    if (host.view != nullptr)
        host.view->onFocus (false);

    return FALSE;
}

/** Takes every key the window gets before its widgets do. */
gboolean onShortcut (GtkWidget*, GdkEventKey* event, gpointer)
{
    // Reports the key by its GDK name, for example "key Escape"; returning TRUE marks it handled,
    // so GTK passes it no further.
    report (std::string ("key ") + gdk_keyval_name (event->keyval));
    return TRUE;
}

gboolean onStripClicked (GtkWidget*, GdkEventButton*, gpointer)
{
    report ("click");
    // TRUE ends the button press at the strip.
    return TRUE;
}

// Lines are read and thrown away; only the end of input or a read error counts, and either one
// quits the main loop so that main goes on to closePlugin.
gboolean onInput (GIOChannel* channel, GIOCondition, gpointer)
{
    gchar* line = nullptr;
    const auto status = g_io_channel_read_line (channel, &line, nullptr, nullptr, nullptr);
    g_free (line);

    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR)
    {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }

    return G_SOURCE_CONTINUE;
}

// Tears down in the reverse order of setup: view, controller, component, factory, then ModuleExit
// if the module exports it.
void closePlugin()
{
    if (host.view != nullptr)
    {
        // removed comes before setFrame (nullptr), so the view detaches while it still has its
        // frame and run loop.
        host.view->removed();
        host.view->setFrame (nullptr);
        host.view->release();
    }

    if (host.controller != nullptr)
    {
        host.controller->setComponentHandler (nullptr);
        host.controller->terminate();
        host.controller->release();
    }

    if (host.component != nullptr)
    {
        host.component->terminate();
        host.component->release();
    }

    // host.factory is only null if loadModule failed, and main returns before reaching closePlugin
    // in that case.
    host.factory->release();

    using Exit = bool (*)();

    if (const auto exitModule = reinterpret_cast<Exit> (dlsym (host.library, "ModuleExit")); exitModule != nullptr)
        exitModule();
}
} // namespace

int main (int argc, char** argv)
{
    // gtk_init removes the GTK options from argv, so argv[1] is the bundle.
    gtk_init (&argc, &argv);

    // Each step runs only if the one before it succeeded; an early return here skips closePlugin.
    if (argc < 2 || ! loadModule (argv[1]) || ! createPlugin())
    {
        std::fprintf (stderr, "cannot load the module\n");
        return 1;
    }

    host.view = host.controller->createView (Vst::ViewType::kEditor);

    // Only views that accept an X11 window id as their parent are hosted.
    if (host.view == nullptr || host.view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        std::fprintf (stderr, "the module has no X11 view\n");
        return 1;
    }

    host.window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title (GTK_WINDOW (host.window), "GTK socket host");
    auto* socket = gtk_socket_new();
    // Lets GTK give the keyboard focus to the socket within the window.
    gtk_widget_set_can_focus (socket, TRUE);
    host.frame.socket = socket;

    // A part of the host's own window below the view, as a host's mixer or track list.
    auto* strip = gtk_event_box_new();
    gtk_widget_set_size_request (strip, -1, stripHeight);
    g_signal_connect (strip, "button-press-event", G_CALLBACK (onStripClicked), nullptr);
    auto* column = gtk_box_new (GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start (GTK_BOX (column), socket, TRUE, TRUE, 0);
    gtk_box_pack_start (GTK_BOX (column), strip, FALSE, FALSE, 0);
    gtk_container_add (GTK_CONTAINER (host.window), column);

    // The first size request is taken from the view, so the window opens at the view's size plus
    // the strip.
    ViewRect size{};
    host.view->getSize (&size);
    gtk_widget_set_size_request (socket, size.getWidth(), size.getHeight());

    // Focus and key signals are connected on the window, not on the socket.
    g_signal_connect (host.window, "focus-in-event", G_CALLBACK (onFocusIn), nullptr);
    g_signal_connect (host.window, "focus-out-event", G_CALLBACK (onFocusOut), nullptr);
    g_signal_connect (host.window, "key-press-event", G_CALLBACK (onShortcut), nullptr);
    // Closing the window ends the main loop just as the end of input does, so closePlugin still
    // runs.
    g_signal_connect (host.window, "delete-event", G_CALLBACK (gtk_main_quit), nullptr);
    gtk_widget_show_all (host.window);

    // The frame is set before attached, so the view can already reach the run loop while it
    // attaches.
    host.view->setFrame (&host.frame);
    const auto socketId = gtk_socket_get_id (GTK_SOCKET (socket));

    // The socket's X window id is passed as the parent pointer value itself.
    if (host.view->attached (reinterpret_cast<void*> (socketId), kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        std::fprintf (stderr, "the view did not attach\n");
        return 1;
    }

    // Descriptor 0 is standard input; the watch also covers hangup and error, and both reach
    // onInput.
    auto* input = g_io_channel_unix_new (0);
    g_io_add_watch (input, static_cast<GIOCondition> (G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, nullptr);

    // The size is read again after attaching, since the view may have resized itself through
    // resizeView.
    host.view->getSize (&size);
    const auto windowId = GDK_WINDOW_XID (gtk_widget_get_window (host.window));
    // For example "ready 58720263 58720265 400 300": window id, socket id, then the view's width
    // and height.
    report ("ready " + std::to_string (windowId) + " " + std::to_string (socketId) + " " + std::to_string (size.getWidth()) + " " + std::to_string (size.getHeight()));

    // Returns only after gtk_main_quit, called from onInput or on delete-event.
    gtk_main();
    closePlugin();
    g_io_channel_unref (input);
    return 0;
}
