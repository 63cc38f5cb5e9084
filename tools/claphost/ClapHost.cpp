/*
 * Runs one CLAP plug-in as a Linux host would. Module loads a plug-in file and hands out its
 * factory, Host makes the plug-in from it and answers its calls through host.host_data, and
 * ParentWindow is the X11 window an editor is embedded in. Requests the plug-in makes are only
 * counted, listed or flagged when they arrive; pump() later serves timers, file descriptors,
 * callbacks and idle flushes on the main thread. The thread-local inProcess marks a thread as the
 * audio thread for the length of an audio call, and the thread checks rest on it and on the id of
 * the thread that built the Host. A Module has to outlive the Hosts made from it, since its
 * destructor calls the entry's deinit.
 */
#include "ClapHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace claphost
{
namespace
{
// The thread that runs process(): the audio thread, while it does.
thread_local bool inProcess = false;

// The header keeps the display as a void pointer, so it needs no X11 include; this cast gives it
// back its type.
Display* displayOf (void* d)
{
    return static_cast<Display*> (d);
}
}  // namespace

//==============================================================================
Module::Module (const std::string& path)
{
    // RTLD_NOW makes unresolved symbols fail here, with a message, and not later in the middle of
    // a call. RTLD_LOCAL keeps the module's symbols from resolving those of modules loaded
    // afterwards.
    void* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr)
        throw std::runtime_error ("cannot load '" + path + "': " + dlerror());

    // The lookup has to come before dlclose, which ends the use of the handle. The address found
    // stays valid afterwards because the code is never unmapped.
    clapEntry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    dlclose (handle);  // stays loaded (RTLD_NODELETE)
    if (clapEntry == nullptr)
        throw std::runtime_error ("'" + path + "' has no clap_entry: not a CLAP plug-in");
    if (! clap_version_is_compatible (clapEntry->clap_version))
        throw std::runtime_error ("'" + path + "' is not a CLAP 1.x plug-in");
    if (! clapEntry->init (path.c_str()))
        throw std::runtime_error ("'" + path + "' failed to initialise");

    pluginFactory =
        static_cast<const clap_plugin_factory_t*> (clapEntry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (pluginFactory == nullptr)
    {
        // init has succeeded by now, and a constructor that throws gets no destructor call, so the
        // matching deinit has to be made here.
        clapEntry->deinit();
        throw std::runtime_error ("'" + path + "' has no plug-in factory");
    }
}

Module::~Module()
{
    clapEntry->deinit();
}

//==============================================================================
ParentWindow::ParentWindow (uint32_t width, uint32_t height)
{
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        throw std::runtime_error ("no X display for the editor");

    auto* d = displayOf (display);
    // X refuses a window with a side of zero, so a plug-in that reports 0 x 0 still gets a parent
    // of 1 x 1.
    window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, std::max (1u, width), std::max (1u, height),
                                  0, 0, 0);
    XStoreName (d, window, "tavro-clap-host");
    XMapWindow (d, window);
    // Waits until the server has created the window. A plug-in with an X connection of its own
    // could otherwise be given an id the server does not know yet.
    XSync (d, False);
}

ParentWindow::~ParentWindow()
{
    auto* d = displayOf (display);
    XDestroyWindow (d, window);
    XCloseDisplay (d);
}

// Follows an editor's size from both sides: Host calls it when the plug-in asks for a resize and
// when setEditorSize() imposes one. Sides are kept at 1 or more, as in the constructor.
void ParentWindow::resize (uint32_t width, uint32_t height)
{
    XResizeWindow (displayOf (display), window, std::max (1u, width), std::max (1u, height));
    XSync (displayOf (display), False);
}

namespace
{
::Window deepestChild (Display* d, ::Window w)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    ::Window found = 0;
    if (XQueryTree (d, w, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            found = deepestChild (d, children[i]);
            // The child has no children of its own, so it is the deepest window on this path.
            if (found == 0)
                found = children[i];
        }
        // Xlib allocates the list of children, and the caller has to free it.
        if (children != nullptr)
            XFree (children);
    }
    return found;
}
}  // namespace

// Asks the server for the size the plug-in's window really has, which can differ from what the
// plug-in reports through editorSize(). Comparing the two shows whether a resize got through.
std::optional<std::pair<uint32_t, uint32_t>> ParentWindow::childSize() const
{
    auto* d = displayOf (display);
    XSync (d, False);
    const ::Window child = deepestChild (d, window);
    XWindowAttributes attributes {};
    if (child == 0 || XGetWindowAttributes (d, child, &attributes) == 0)
        return std::nullopt;
    return std::pair { (uint32_t) attributes.width, (uint32_t) attributes.height };
}

// IsViewable means the window and its ancestors are all mapped. A child that was created but not
// shown gives false.
bool ParentWindow::childIsViewable() const
{
    auto* d = displayOf (display);
    XSync (d, False);
    const ::Window child = deepestChild (d, window);
    XWindowAttributes attributes {};
    return child != 0 && XGetWindowAttributes (d, child, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// Writes width and height only when there is an image; on an empty result the caller's variables
// keep their old values. They are counted in sampled pixels, not in window pixels.
std::vector<uint8_t> ParentWindow::capture (uint32_t& width, uint32_t& height, uint32_t step) const
{
    auto* d = displayOf (display);
    XSync (d, False);
    const ::Window child = deepestChild (d, window);
    XWindowAttributes attributes {};
    if (child == 0 || XGetWindowAttributes (d, child, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};

    // Only what is on the screen can be read: a window larger than the screen is read as far as it shows.
    int x = 0, y = 0;
    ::Window unused = 0;
    // Gives the child's top left corner in screen coordinates, which the clipping below needs.
    XTranslateCoordinates (d, child, DefaultRootWindow (d), 0, 0, &x, &y, &unused);
    // On a screen 1920 wide, a window 800 wide at x = 1500 gives min (800, 420) = 420 columns.
    // XGetImage raises an X error when the rectangle reaches past the screen, and Xlib's default
    // handler for that ends the process.
    const int visibleWidth = std::min (attributes.width, DisplayWidth (d, DefaultScreen (d)) - x);
    const int visibleHeight = std::min (attributes.height, DisplayHeight (d, DefaultScreen (d)) - y);
    if (x < 0 || y < 0 || visibleWidth <= 0 || visibleHeight <= 0)
        return {};

    XImage* image =
        XGetImage (d, child, 0, 0, (unsigned) visibleWidth, (unsigned) visibleHeight, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    // A step of 0 would divide by zero below, so it counts as 1.
    step = std::max (1u, step);
    // Rounds up, so that the last partial step still gives a pixel: 101 columns with a step of 2
    // give (101 + 1) / 2 = 51, and the last one read is 50 * 2 = 100, still inside the image.
    width = ((uint32_t) visibleWidth + step - 1) / step;
    height = ((uint32_t) visibleHeight + step - 1) / step;
    std::vector<uint8_t> rgb ((size_t) width * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const unsigned long pixel = XGetPixel (image, (int) (x * step), (int) (y * step));
            auto* to = &rgb[((size_t) y * width + x) * 3];
            // The mask picks out a channel and its trailing zero bits say how far to shift it
            // down. With a red mask of 0xff0000 the shift is 16, so the pixel 0x336699 gives 0x33.
            to[0] = (uint8_t) ((pixel & image->red_mask) >> __builtin_ctzl (image->red_mask));
            to[1] = (uint8_t) ((pixel & image->green_mask) >> __builtin_ctzl (image->green_mask));
            to[2] = (uint8_t) ((pixel & image->blue_mask) >> __builtin_ctzl (image->blue_mask));
        }
    XDestroyImage (image);
    return rgb;
}

// Coordinates are relative to the deepest child, not to the host's window. Does nothing while
// there is no child.
void ParentWindow::click (int x, int y) const
{
    auto* d = displayOf (display);
    XSync (d, False);
    const ::Window child = deepestChild (d, window);
    if (child == 0)
        return;

    for (const int type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = d;
        event.xbutton.window = child;
        event.xbutton.root = DefaultRootWindow (d);
        event.xbutton.time = CurrentTime;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = Button1;
        // X reports the buttons as they were just before the event: none held at the press, the
        // left one held at the release.
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        XSendEvent (d, child, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    // Nothing here waits for a reply, so without the flush the events could stay in Xlib's output
    // buffer.
    XFlush (d);
}

//==============================================================================
Host& Host::of (const clap_host_t* h)
{
    return *static_cast<Host*> (h->host_data);
}

// Can run on any thread the plug-in calls from, hence the atomic count and the lock around the
// text. Only the latest text is kept, while the count adds up, and it also covers breaches that
// are not about threads, such as a refused start_processing.
void Host::violation (const char* what)
{
    ++threadViolations;
    const std::scoped_lock sl (violationLock);
    violationText = what;
}

std::string Host::lastViolation() const
{
    const std::scoped_lock sl (violationLock);
    return violationText;
}

// The thread that builds the Host becomes its main thread for good. The callback table has to be
// complete before create_plugin, because a plug-in may call the host while it is being made or
// initialised. The plug-in keeps a pointer to the host member, so a Host must stay where it is in
// memory.
Host::Host (const Module& module, const std::string& pluginId, MainLoop offered)
    : mainThread (std::this_thread::get_id())
    , loop (offered)
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "tavro-clap-host";
    host.vendor = "TAVRO";
    host.url = "https://tavro.audio";
    host.version = "1.0";
    host.request_restart = [] (const clap_host_t* h) { ++of (h).restartRequests; };
    // Nothing to do: blocks are run when the caller of process() wants them, not on the plug-in's
    // request.
    host.request_process = [] (const clap_host_t*) {};
    host.request_callback = [] (const clap_host_t* h)
    {
        // May come from any thread, so it only counts and sets a flag; pump() makes the
        // on_main_thread call.
        ++of (h).callbackRequests;
        of (h).callbackWanted = true;
    };
    // The tables are static and shared between Hosts. They hold no state, as each function finds
    // its own Host through the pointer it is given.
    host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
    {
        static const clap_host_thread_check_t threadCheck {
            [] (const clap_host_t* h) { return of (h).onMainThread(); },
            [] (const clap_host_t*) { return inProcess; },
        };
        static const clap_host_params_t params {
            [] (const clap_host_t* h, clap_param_rescan_flags flags)
            {
                auto& self = of (h);
                if (! self.onMainThread())
                    self.violation ("params.rescan off the main thread");
                // Only a rescan of values is counted; other flags pass without a trace apart from
                // the thread check.
                if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
                    ++self.valueRescans;
            },
            [] (const clap_host_t* h, clap_id, clap_param_clear_flags)
            {
                if (! of (h).onMainThread())
                    of (h).violation ("params.clear off the main thread");
            },
            [] (const clap_host_t* h)
            {
                auto& self = of (h);
                if (inProcess)
                    self.violation ("params.request_flush from the audio thread");
                // The request is noted even after a violation. pump() carries it out once the
                // plug-in is inactive.
                ++self.flushRequests;
                self.flushWanted = true;
            },
        };
        static const clap_host_latency_t latency {
            [] (const clap_host_t* h)
            {
                auto& self = of (h);
                if (! self.onMainThread())
                    self.violation ("latency.changed off the main thread");
                ++self.latencyChanges;
            },
        };
        static const clap_host_state_t state {
            [] (const clap_host_t* h)
            {
                auto& self = of (h);
                if (! self.onMainThread())
                    self.violation ("state.mark_dirty off the main thread");
                ++self.dirtyMarks;
            },
        };
        static const clap_host_gui_t gui {
            [] (const clap_host_t*) {},
            [] (const clap_host_t* h, uint32_t width, uint32_t height)
            {
                auto& self = of (h);
                if (! self.onMainThread())
                {
                    self.violation ("gui.request_resize off the main thread");
                    return false;
                }
                // Recorded before the decision, so that refused requests can be inspected too.
                // With acceptResize false the window stays as it is and the plug-in is told no.
                self.resizeRequests.emplace_back (width, height);
                if (self.acceptResize && self.parent != nullptr)
                    self.parent->resize (width, height);
                return self.acceptResize;
            },
            [] (const clap_host_t*) { return false; },
            [] (const clap_host_t*) { return false; },
            [] (const clap_host_t*, bool) {},
        };
        static const clap_host_timer_support_t timerSupport {
            [] (const clap_host_t* h, uint32_t period, clap_id* id)
            {
                auto& self = of (h);
                if (! self.onMainThread() || id == nullptr)
                {
                    self.violation ("timer-support.register_timer off the main thread");
                    return false;
                }
                // The shortest period granted is 5 ms: a request for 1 ms runs every 5. This keeps
                // a plug-in from making pump() spin.
                period = std::max<uint32_t> (period, 5);
                *id = self.nextTimer++;
                // The first call falls one full period after registration. Ids count up from 1 and
                // are not reused when a timer is removed.
                self.timers[*id] = { period,
                                     std::chrono::steady_clock::now() + std::chrono::milliseconds (period) };
                return true;
            },
            [] (const clap_host_t* h, clap_id id)
            {
                auto& self = of (h);
                if (! self.onMainThread())
                    self.violation ("timer-support.unregister_timer off the main thread");
                return self.timers.erase (id) > 0;
            },
        };
        static const PosixFdSupport::Host fdSupport {
            [] (const clap_host_t* h, int fd, uint32_t flags)
            {
                auto& self = of (h);
                if (! self.onMainThread())
                    self.violation ("posix-fd-support.register_fd off the main thread");
                // emplace leaves an existing entry alone, so registering a descriptor twice
                // returns false and keeps the first flags; changing them takes modify_fd.
                return self.fds.emplace (fd, flags).second;
            },
            [] (const clap_host_t* h, int fd, uint32_t flags)
            {
                auto& self = of (h);
                const auto it = self.fds.find (fd);
                if (it == self.fds.end())
                    return false;
                it->second = flags;
                return true;
            },
            [] (const clap_host_t* h, int fd)
            {
                auto& self = of (h);
                if (! self.onMainThread())
                    self.violation ("posix-fd-support.unregister_fd off the main thread");
                return self.fds.erase (fd) > 0;
            },
        };

        // Building a std::string from a null pointer is undefined, so a null id is replaced first.
        const std::string name = id != nullptr ? id : "";
        if (name == CLAP_EXT_THREAD_CHECK)
            return &threadCheck;
        if (name == CLAP_EXT_PARAMS)
            return &params;
        if (name == CLAP_EXT_LATENCY)
            return &latency;
        if (name == CLAP_EXT_STATE)
            return &state;
        if (name == CLAP_EXT_GUI)
            return &gui;
        // Offered only if the caller's MainLoop has timers, and likewise for descriptors below.
        // Switching one off shows how a plug-in copes with a host that lacks it.
        if (name == CLAP_EXT_TIMER_SUPPORT && of (h).loop.timers)
            return &timerSupport;
        if (name == PosixFdSupport::id && of (h).loop.fds)
            return &fdSupport;
        // In CLAP a null answer tells the plug-in that the host does not support the extension.
        return nullptr;
    };

    clapPlugin = module.factory().create_plugin (&module.factory(), &host, pluginId.c_str());
    if (clapPlugin == nullptr)
        throw std::runtime_error ("the module makes no plug-in '" + pluginId + "'");
    if (! clapPlugin->init (clapPlugin))
    {
        // CLAP wants destroy even after a failed init, and ~Host will not run once this
        // constructor throws.
        clapPlugin->destroy (clapPlugin);
        throw std::runtime_error ("the plug-in '" + pluginId + "' failed to initialise");
    }
}

Host::~Host()
{
    // The order matters: the editor goes first, then processing stops and the plug-in is
    // deactivated, and destroy comes last because CLAP requires an inactive plug-in there. Both
    // calls do nothing if there is nothing to close or stop.
    closeEditor();
    deactivate();
    clapPlugin->destroy (clapPlugin);
    if (! fds.empty() || ! timers.empty())
        violation ("the plug-in left file descriptors or timers registered");
}

//==============================================================================
std::vector<clap_param_info_t> Host::parameters() const
{
    // Entries whose get_info fails are left out, so a position in this list need not equal the
    // plug-in's parameter index. Use info.id to address a parameter.
    std::vector<clap_param_info_t> result;
    if (const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS))
        for (uint32_t i = 0; i < params->count (clapPlugin); ++i)
        {
            clap_param_info_t info {};
            if (params->get_info (clapPlugin, i, &info))
                result.push_back (info);
        }
    return result;
}

std::optional<clap_param_info_t> Host::findParameter (const std::string& nameOrId) const
{
    auto lower = [] (std::string s)
    {
        std::transform (s.begin(), s.end(), s.begin(),
                        [] (unsigned char c) { return (char) std::tolower (c); });
        return s;
    };
    // The first match in the plug-in's order wins. The text 12 finds a parameter named 12 or one
    // with the id 12, whichever is listed first.
    for (const auto& info : parameters())
        if (lower (info.name) == lower (nameOrId) || std::to_string (info.id) == nameOrId)
            return info;
    return std::nullopt;
}

double Host::value (clap_id id) const
{
    // NAN stays in place when the plug-in has no parameters extension or does not write a value,
    // so callers have to test with isnan and not with a comparison.
    double v = NAN;
    if (const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS))
        params->get_value (clapPlugin, id, &v);
    return v;
}

std::string Host::text (clap_id id, double v) const
{
    char text[256] = {};
    const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    if (params == nullptr || ! params->value_to_text (clapPlugin, id, v, text, sizeof text))
        return {};
    return text;
}

std::optional<double> Host::valueOf (clap_id id, const std::string& text) const
{
    double v = NAN;
    const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    if (params == nullptr || ! params->text_to_value (clapPlugin, id, text.c_str(), &v))
        return std::nullopt;
    return v;
}

namespace
{
// Presents parameter changes as a CLAP input event list. The list hands out pointers into this
// object and to the object itself, so it must not be copied or moved and has to live until the
// plug-in's call returns. Events keep the order they were given in, so the caller must sort them
// by time.
struct EventList
{
    std::vector<clap_event_param_value_t> changes;
    std::optional<clap_event_transport_t> transport;
    std::vector<const clap_event_header_t*> order;
    clap_input_events_t list {};

    explicit EventList (const std::vector<ParameterChange>& from,
                        const std::optional<clap_event_transport_t>& t = {})
        : transport (t)
    {
        for (const auto& c : from)
        {
            clap_event_param_value_t e {};
            e.header = { sizeof e, c.time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            e.param_id = c.id;
            // In CLAP, -1 here and in the fields below is a wildcard: the change applies to the
            // whole parameter, not to one note, port, channel or key.
            e.note_id = -1;
            e.port_index = e.channel = e.key = -1;
            e.value = c.value;
            changes.push_back (e);
        }
        // Needs a second loop: pointers taken while changes was still growing would dangle after a
        // reallocation.
        for (const auto& e : changes)
            order.push_back (&e.header);
        list.ctx = this;
        list.size = [] (const clap_input_events_t* l)
        { return (uint32_t) static_cast<EventList*> (l->ctx)->order.size(); };
        list.get = [] (const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t*
        {
            const auto& o = static_cast<EventList*> (l->ctx)->order;
            return i < o.size() ? o[i] : nullptr;
        };
    }
};

// Receives what the plug-in sends. Parameter values and gestures go into the target vector, other
// core events are accepted and dropped, and events of foreign spaces are refused. With a null
// target, core events are accepted and forgotten.
struct Collector
{
    std::vector<OutputEvent>* into;
    clap_output_events_t list {};

    explicit Collector (std::vector<OutputEvent>* target)
        : into (target)
    {
        list.ctx = this;
        list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* e)
        {
            auto* self = static_cast<Collector*> (l->ctx);
            if (e == nullptr || e->space_id != CLAP_CORE_EVENT_SPACE_ID)
                return false;
            if (self->into == nullptr)
                return true;
            if (e->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto* v = reinterpret_cast<const clap_event_param_value_t*> (e);
                // The header is the first member of the event struct, so the type field decides
                // what the pointer may be cast to.
                self->into->push_back ({ e->type, v->param_id, v->value });
            }
            else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END)
            {
                const auto* g = reinterpret_cast<const clap_event_param_gesture_t*> (e);
                self->into->push_back ({ e->type, g->param_id, 0.0 });
            }
            return true;
        };
    }
};

// A stream over bytes in memory, `chunk` at most per call, as hosts hand project data over.
struct Reader
{
    const std::vector<uint8_t>& bytes;
    size_t chunk, at = 0;
    clap_istream_t stream {};

    Reader (const std::vector<uint8_t>& b, size_t c)
        : bytes (b)
        , chunk (std::max<size_t> (1, c))
    {
        stream.ctx = this;
        stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
        {
            auto* self = static_cast<Reader*> (s->ctx);
            // With 10000 bytes, a chunk of 4096 and a large buffer, the reads return 4096, 4096
            // and 1808, then 0 for the end. A plug-in that expects everything from one read fails
            // here.
            const size_t n = std::min<size_t> ({ (size_t) size, self->chunk, self->bytes.size() - self->at });
            if (n > 0)
                std::memcpy (buffer, self->bytes.data() + self->at, n);
            self->at += n;
            return (int64_t) n;
        };
    }
};

struct Writer
{
    std::vector<uint8_t> bytes;
    clap_ostream_t stream {};

    Writer()
    {
        stream.ctx = this;
        stream.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
        {
            auto* self = static_cast<Writer*> (s->ctx);
            // A few bytes at a time, as a host's stream may take them.
            const size_t n = std::min<size_t> ((size_t) size, 1000);
            const auto* from = static_cast<const uint8_t*> (buffer);
            self->bytes.insert (self->bytes.end(), from, from + n);
            return (int64_t) n;
        };
    }
};
}  // namespace

// Sends the values as events at time 0 and adds the plug-in's replies to flushed. pump() calls it
// with an empty list when the plug-in has asked for a flush, which just lets the plug-in send its
// own changes.
void Host::setBeforeActivation (const std::vector<std::pair<clap_id, double>>& values)
{
    std::vector<ParameterChange> changes;
    for (const auto& [id, v] : values)
        changes.push_back ({ 0, id, v });
    EventList in (changes);
    Collector out (&flushed);
    if (const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS))
        params->flush (clapPlugin, &in.list, &out.list);
}

// An empty result means that there is no state extension, that the save failed, or that the
// plug-in wrote nothing.
std::vector<uint8_t> Host::saveState()
{
    Writer writer;
    const auto* state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    if (state == nullptr || ! state->save (clapPlugin, &writer.stream))
        return {};
    return writer.bytes;
}

bool Host::loadState (const std::vector<uint8_t>& bytes, size_t chunk)
{
    Reader reader (bytes, chunk);
    const auto* state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    return state != nullptr && state->load (clapPlugin, &reader.stream);
}

// Looks for a configuration with exactly these main channel counts and selects the first. Has to
// be called while the plug-in is inactive, as CLAP demands for a change of ports.
bool Host::selectPortsConfig (uint32_t mainInputs, uint32_t mainOutputs)
{
    const auto* configs = extension<AudioPortsConfig::Plugin> (AudioPortsConfig::id);
    // A plug-in without the extension has no layouts to choose from, so only stereo in and out is
    // taken as granted; a request for 1 in and 2 out returns false.
    if (configs == nullptr)
        return mainInputs == 2 && mainOutputs == 2;
    for (uint32_t i = 0; i < configs->count (clapPlugin); ++i)
    {
        AudioPortsConfig::Config c {};
        if (configs->get (clapPlugin, i, &c) && c.main_input_channel_count == mainInputs &&
            c.main_output_channel_count == mainOutputs)
            return configs->select (clapPlugin, c.id);
    }
    return false;
}

std::vector<clap_audio_port_info_t> Host::audioPorts (bool isInput) const
{
    std::vector<clap_audio_port_info_t> result;
    if (const auto* ports = extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS))
        for (uint32_t i = 0; i < ports->count (clapPlugin, isInput); ++i)
        {
            clap_audio_port_info_t info {};
            if (ports->get (clapPlugin, i, isInput, &info))
                result.push_back (info);
        }
    return result;
}

// Activates and starts processing in one step. While already active it returns true at once and
// ignores the arguments, so a new sample rate or block size needs deactivate() first. A refused
// start is recorded as a violation, but the plug-in still counts as active.
bool Host::activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    if (active)
        return true;
    active = clapPlugin->activate (clapPlugin, sampleRate, minFrames, maxFrames);
    if (active)
    {
        const bool started = [this]
        {
            const bool before = inProcess;
            // CLAP assigns start_processing to the audio thread, so this thread has to pass for it
            // during the call or the plug-in's thread check would object. The old value is put
            // back afterwards.
            inProcess = true;
            const bool ok = clapPlugin->start_processing (clapPlugin);
            inProcess = before;
            return ok;
        }();
        if (! started)
            violation ("start_processing refused");
    }
    return active;
}

void Host::deactivate()
{
    if (! active)
        return;
    // The reverse of activate(): processing stops, in the audio role, before the plug-in is
    // deactivated in the main thread's role.
    const bool before = inProcess;
    inProcess = true;
    clapPlugin->stop_processing (clapPlugin);
    inProcess = before;
    clapPlugin->deactivate (clapPlugin);
    active = false;
}

uint32_t Host::latency() const
{
    const auto* l = extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    return l != nullptr ? l->get (clapPlugin) : 0;
}

uint32_t Host::tail() const
{
    const auto* t = extension<Tail::Plugin> (Tail::id);
    return t != nullptr ? t->get (clapPlugin) : 0;
}

// Builds the CLAP structs on the stack and makes one call. They point into the block's vectors and
// into locals here, so the plug-in may use them only until it returns. The plug-in must have been
// activated first, with a maximum that covers block.frames.
clap_process_status Host::process (const Block& block)
{
    std::optional<clap_event_transport_t> transport;
    if (block.transport.has_value())
    {
        clap_event_transport_t t {};
        t.header = { sizeof t, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
        t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                  (block.transport->playing ? CLAP_TRANSPORT_IS_PLAYING : 0);
        t.tempo = block.transport->bpm;
        // CLAP stores beats as fixed point with 31 fractional bits: 1.5 beats become 1.5 *
        // 2147483648 = 3221225472.
        t.song_pos_beats =
            (clap_beattime) std::llround (block.transport->beats * (double) CLAP_BEATTIME_FACTOR);
        t.tsig_num = t.tsig_denom = 4;
        transport = t;
    }

    EventList in (block.changes);
    Collector out (block.sent);

    clap_audio_buffer_t inputs[2] {}, output {};
    // CLAP's buffer type has no const for inputs, so the cast is only there to fit the struct.
    inputs[0].data32 = const_cast<float**> (block.input.data());
    inputs[0].channel_count = (uint32_t) block.input.size();
    inputs[1].data32 = const_cast<float**> (block.key.data());
    inputs[1].channel_count = (uint32_t) block.key.size();
    output.data32 = const_cast<float**> (block.output.data());
    output.channel_count = (uint32_t) block.output.size();

    clap_process_t p {};
    // In CLAP, -1 says that the host has no steady sample counter.
    p.steady_time = -1;
    p.frames_count = block.frames;
    // A null transport tells the plug-in that the host is free running, which is not the same as a
    // stopped transport.
    p.transport = transport.has_value() ? &*transport : nullptr;
    p.audio_inputs = inputs;
    // The key is the second input port and is passed only when it has channels. The main input
    // port is always passed, with a channel count of 0 if the block has none.
    p.audio_inputs_count = block.key.empty() ? 1 : 2;
    p.audio_outputs = &output;
    p.audio_outputs_count = 1;
    p.in_events = &in.list;
    p.out_events = &out.list;

    const bool before = inProcess;
    inProcess = true;
    const auto status = clapPlugin->process (clapPlugin, &p);
    inProcess = before;
    return status;
}

//==============================================================================
bool Host::openEditor (double scale)
{
    const auto* gui = extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    if (gui == nullptr || editorOpen || ! gui->is_api_supported (clapPlugin, CLAP_WINDOW_API_X11, false) ||
        ! gui->create (clapPlugin, CLAP_WINDOW_API_X11, false))
        return false;
    // Set as soon as create has succeeded, so that closeEditor() destroys the plug-in's GUI if a
    // later step fails or ParentWindow throws.
    editorOpen = true;

    // Comes before get_size, since the scale can change the size. A scale of 0 leaves the choice
    // to the plug-in.
    if (scale > 0.0)
        gui->set_scale (clapPlugin, scale);
    uint32_t width = 0, height = 0;
    if (! gui->get_size (clapPlugin, &width, &height))
    {
        closeEditor();
        return false;
    }

    parent = std::make_unique<ParentWindow> (width, height);
    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent->id();
    if (! gui->set_parent (clapPlugin, &window) || ! gui->show (clapPlugin))
    {
        closeEditor();
        return false;
    }
    return true;
}

void Host::closeEditor()
{
    if (! editorOpen)
        return;
    const auto* gui = extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    gui->hide (clapPlugin);
    // The plug-in's window lies inside the parent, and X destroys children along with their
    // parent. The plug-in has to take down its own window before parent.reset().
    gui->destroy (clapPlugin);
    editorOpen = false;
    parent.reset();
}

std::optional<std::pair<uint32_t, uint32_t>> Host::editorSize() const
{
    uint32_t width = 0, height = 0;
    const auto* gui = extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    if (! editorOpen || gui == nullptr || ! gui->get_size (clapPlugin, &width, &height))
        return std::nullopt;
    return std::pair { width, height };
}

bool Host::setEditorSize (uint32_t width, uint32_t height)
{
    const auto* gui = extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    if (! editorOpen || gui == nullptr || ! gui->can_resize (clapPlugin))
        return false;
    // Changes width and height in place to a size the plug-in can take, so the parent and set_size
    // below use the adjusted values.
    gui->adjust_size (clapPlugin, &width, &height);
    if (parent != nullptr)
        parent->resize (width, height);
    return gui->set_size (clapPlugin, width, height);
}

//==============================================================================
void Host::pump (int milliseconds)
{
    if (! onMainThread())
        violation ("the host's main loop pumped off the main thread");

    const auto now = std::chrono::steady_clock::now();
    auto wait = std::chrono::milliseconds (milliseconds);
    // Shortens the wait to the nearest timer: pump (100) with a timer due in 12 ms waits about 12.
    // A timer already overdue gives 0 and not a negative time, which poll would take as no limit.
    for (const auto& [id, timer] : timers)
        wait = std::min (wait, std::chrono::duration_cast<std::chrono::milliseconds> (
                                   std::max (timer.due - now, std::chrono::steady_clock::duration::zero())));

    std::vector<pollfd> polled;
    for (const auto& [fd, flags] : fds)
        polled.push_back ({ fd,
                            (short) (((flags & PosixFdSupport::read) != 0 ? POLLIN : 0) |
                                     ((flags & PosixFdSupport::write) != 0 ? POLLOUT : 0)),
                            0 });
    if (polled.empty())
        std::this_thread::sleep_for (wait);
    else
        poll (polled.data(), polled.size(), (int) wait.count());

    const auto* fdPlugin = extension<PosixFdSupport::Plugin> (PosixFdSupport::id);
    for (const auto& p : polled)
        if (p.revents != 0 && fdPlugin != nullptr && fds.count (p.fd) > 0)
            fdPlugin->on_fd (clapPlugin, p.fd,
                             ((p.revents & POLLIN) != 0 ? PosixFdSupport::read : 0u) |
                                 ((p.revents & POLLOUT) != 0 ? PosixFdSupport::write : 0u) |
                                 ((p.revents & (POLLERR | POLLHUP)) != 0 ? PosixFdSupport::error : 0u));

    const auto* timerPlugin = extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
    // Due ids are gathered first because on_timer may register or remove timers, which could
    // invalidate the iterator of a loop over the map. The second loop skips those removed
    // meanwhile.
    std::vector<clap_id> due;
    for (auto& [id, timer] : timers)
        if (timer.due <= std::chrono::steady_clock::now())
        {
            due.push_back (id);
            // Counts the next period from now, not from the missed time. A 16 ms timer served 50
            // ms late fires once and not several times in a row.
            timer.due = std::chrono::steady_clock::now() + std::chrono::milliseconds (timer.period);
        }
    for (const auto id : due)
        if (timerPlugin != nullptr && timers.count (id) > 0)
            timerPlugin->on_timer (clapPlugin, id);

    // The flag is cleared before the call, so a request made inside on_main_thread survives for
    // the next pump.
    if (callbackWanted.exchange (false))
        clapPlugin->on_main_thread (clapPlugin);

    // A flush the plug-in asked for while no audio runs comes from here; while active, process() does it.
    if (! active && flushWanted.exchange (false))
        setBeforeActivation ({});
}
}  // namespace claphost
