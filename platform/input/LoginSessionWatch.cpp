// The logind module: follows this process's login session on the system bus
// and says whether keys read from the input devices are the user's own.
//
// Everything runs in one thread of the module's own, on a GLib main context
// of its own, so that GDBus delivers logind's signals there and the
// application's thread only ever reads an atomic. Every call to logind has a
// deadline. Only a machine without logind (no system bus, or no logind on
// it) lets keys count unfollowed; a logind that does not answer in time, or
// any other failure, leaves the keys counting for nothing (fail closed).

#include "ActiveConsole.h"
#include "LoginSessionModule.h"

#include <gio/gio.h>
#include <glib-unix.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace input {

namespace {

    constexpr const char* kLogind = "org.freedesktop.login1";
    constexpr const char* kManagerPath = "/org/freedesktop/login1";
    constexpr const char* kManager = "org.freedesktop.login1.Manager";
    constexpr const char* kSession = "org.freedesktop.login1.Session";
    constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
    // Bounds each call on its own. Reply's message spells out the 5 seconds, so the two must
    // change together.
    constexpr int kCallTimeoutMs = 5000;
    // Bounds the whole way to the first state, connecting included. If GetSessionByPID failed
    // after 4 seconds and GetSession answered after 4 more, GetAll could by its own limit run
    // until 13; this ends the wait at 10. The message in OnDeadline names the same number.
    constexpr unsigned int kFirstAnswerTimeoutMs = 10000;

}

// Goes from Connect through OnConnected, FindSession, OnSessionFound and FollowSession to OnState,
// each step started by the answer to the one before. These steps and the signals run on m_thread,
// so the members need no lock; the owner's thread only constructs and destroys the object, and the
// result leaves through m_status. Failures on the way, other than cancellation, end in CannotAsk,
// which gives up for good.
class LoginSessionWatch {
public:
    explicit LoginSessionWatch(SessionStatus* status)
        : m_status(status)
        , m_context(g_main_context_new())
        , m_loop(g_main_loop_new(m_context, FALSE))
        , m_cancellable(g_cancellable_new())
    {
        // Started in the body, when the members already have their values, because Run uses them
        // at once.
        m_thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "logind-watch");
            Run();
        });
    }

    ~LoginSessionWatch()
    {
        // The quit is queued on the watch's own context, not called from here: g_main_loop_run
        // would forget a quit that came before it, while a queued one waits until the loop runs.
        g_main_context_invoke(
            m_context,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            m_loop);
        // Run uses the context up to its last line, so both are released only after the thread has
        // ended.
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }

    LoginSessionWatch(const LoginSessionWatch&) = delete;
    LoginSessionWatch& operator=(const LoginSessionWatch&) = delete;

private:
    void Run()
    {
        // Must come before Connect: GDBus delivers answers and signals to the context that is the
        // thread's default when the call or subscription is made.
        g_main_context_push_thread_default(m_context);
        GSource* deadline = g_timeout_source_new(kFirstAnswerTimeoutMs);
        g_source_set_callback(deadline, &LoginSessionWatch::OnDeadline, this, nullptr);
        g_source_attach(deadline, m_context);
        // Only starts the first request, or gives up at once. Either way the loop then runs until
        // the destructor quits it, since a console source may still need it.
        Connect();
        g_main_loop_run(m_loop);
        g_source_destroy(deadline);
        g_source_unref(deadline);
        if (m_consoleSource) {
            g_source_destroy(m_consoleSource);
            g_source_unref(m_consoleSource);
        }
        // Outstanding calls now end as cancelled, so they print nothing and OnSessionFound asks no
        // second question.
        g_cancellable_cancel(m_cancellable);
        if (m_connection) {
            if (m_subscription)
                g_dbus_connection_signal_unsubscribe(m_connection, m_subscription);
            g_signal_handlers_disconnect_by_data(m_connection, this);
            // The pointer is left set: a cancelled call that finishes below still passes it to
            // Reply, and such a call holds its own reference to the connection.
            g_object_unref(m_connection);
        }
        // Cancelled calls still finish on this context: let them.
        while (g_main_context_iteration(m_context, FALSE)) { }
        g_object_unref(m_cancellable);
        g_main_context_pop_thread_default(m_context);
    }

    void Connect()
    {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, m_cancellable, &error);
        if (!address) {
            // Tells CannotAsk that there is nothing to ask, whatever code the lookup failed with.
            // A bus that has an address but nobody listening is recognised in OnConnected, by its
            // error.
            m_noBus = true;
            CannotAsk("no system bus", error);
            g_clear_error(&error);
            return;
        }
        // A connection of our own, so that its signals come to this thread's
        // context and nobody else's.
        g_dbus_connection_new_for_address(address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, m_cancellable, &LoginSessionWatch::OnConnected, this);
        g_free(address);
    }

    static void OnConnected(GObject*, GAsyncResult* result, gpointer self)
    {
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
        auto* watch = static_cast<LoginSessionWatch*>(self);
        if (!connection) {
            // Cancelled means that the watch is stopping or has already given up, so the state
            // must stay as it is.
            if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                watch->CannotAsk("cannot connect to the system bus", error);
            g_clear_error(&error);
            return;
        }
        watch->m_connection = connection;
        // Losing the bus must not end the program; OnClosed turns it into a state instead.
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        g_signal_connect(connection, "closed", G_CALLBACK(&LoginSessionWatch::OnClosed), watch);
        watch->FindSession();
    }

    void FindSession()
    {
        Call(kManagerPath, kManager, "GetSessionByPID", g_variant_new("(u)", guint32(getpid())),
            G_VARIANT_TYPE("(o)"), &LoginSessionWatch::OnSessionFound);
    }

    // A process started outside any session (by the user's service manager)
    // takes the one it was started for, if it was told.
    static const char* StartingSessionId()
    {
        const char* id = std::getenv("XDG_SESSION_ID");
        return id && *id ? id : nullptr;
    }

    void FindStartingSession()
    {
        // Lets OnSessionFound, which gets this answer too, see that the second question is used
        // up.
        m_askedById = true;
        Call(kManagerPath, kManager, "GetSession", g_variant_new("(s)", StartingSessionId()),
            G_VARIANT_TYPE("(o)"), &LoginSessionWatch::OnSessionFound);
    }

    void Call(const char* path, const char* interface, const char* method, GVariant* parameters,
        const GVariantType* replyType, GAsyncReadyCallback callback)
    {
        // Without auto-start, a missing logind gives an error that MeansNoLogind can recognise,
        // instead of being started by the bus. A reply that is not of replyType fails too, so the
        // callbacks unpack without checking. The call takes over the floating parameters.
        g_dbus_connection_call(m_connection, kLogind, path, interface, method, parameters, replyType,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, m_cancellable, callback, this);
    }

    // The reply of a call, or nullptr after saying why (unless cancelled).
    GVariant* Reply(GAsyncResult* result, const char* what, bool* cancelled = nullptr)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(m_connection, result, &error);
        if (reply)
            return reply;
        bool wasCancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (cancelled)
            *cancelled = wasCancelled;
        // Passing no error on makes CannotAsk end in CannotFollow. This holds even when what is
        // null: a timeout sets m_gaveUp and so rules out the second question as well.
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
            // Not an answer: whatever the question was, logind never gave one.
            CannotAsk("logind did not answer within 5 seconds", nullptr);
            g_clear_error(&error);
            return nullptr;
        }
        if (!wasCancelled && what)
            CannotAsk(what, error);
        g_clear_error(&error);
        return nullptr;
    }

    static void OnSessionFound(GObject*, GAsyncResult* result, gpointer self)
    {
        auto* watch = static_cast<LoginSessionWatch*>(self);
        // True only for the first question, and only with an id to ask by. Its failure is then
        // kept quiet; if logind itself is missing, the second question fails likewise and is the
        // one reported.
        bool canAskById = !watch->m_askedById && StartingSessionId();
        bool cancelled = false;
        GVariant* reply
            = watch->Reply(result, canAskById ? nullptr : "it knows no session of this process", &cancelled);
        if (!reply) {
            if (canAskById && !cancelled && !watch->m_gaveUp)
                watch->FindStartingSession();
            return;
        }
        const char* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        // The path points into reply, so it is copied before reply is released.
        watch->m_sessionPath = path;
        g_variant_unref(reply);
        watch->FollowSession();
    }

    void FollowSession()
    {
        // Subscribed before the first question, so that no change between
        // the answer and the subscription is lost.
        m_subscription = g_dbus_connection_signal_subscribe(m_connection, kLogind, kProperties,
            "PropertiesChanged", m_sessionPath.c_str(), kSession, G_DBUS_SIGNAL_FLAGS_NONE,
            &LoginSessionWatch::OnPropertiesChanged, this, nullptr);
        AskForState();
    }

    void AskForState()
    {
        Call(m_sessionPath.c_str(), kProperties, "GetAll", g_variant_new("(s)", kSession),
            G_VARIANT_TYPE("(a{sv})"), &LoginSessionWatch::OnState);
    }

    static void OnState(GObject*, GAsyncResult* result, gpointer self)
    {
        auto* watch = static_cast<LoginSessionWatch*>(self);
        GVariant* reply = watch->Reply(result, "logind did not say whether the session is in front");
        if (!reply)
            return;
        GVariant* properties = g_variant_get_child_value(reply, 0);
        watch->Apply(properties);
        g_variant_unref(properties);
        g_variant_unref(reply);
    }

    static void OnPropertiesChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
        GVariant* parameters, gpointer self)
    {
        auto* watch = static_cast<LoginSessionWatch*>(self);
        // GDBus checks a reply against the expected type but not a signal. The three parts are the
        // interface, the changed values and the names sent without values.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
            return;
        GVariant* changed = g_variant_get_child_value(parameters, 1);
        watch->Apply(changed);
        g_variant_unref(changed);
        // A property announced as changed without its value is asked for.
        GVariant* invalidated = g_variant_get_child_value(parameters, 2);
        for (gsize i = 0; i < g_variant_n_children(invalidated); ++i) {
            const char* name = nullptr;
            g_variant_get_child(invalidated, i, "&s", &name);
            if (g_str_equal(name, "Active") || g_str_equal(name, "LockedHint")) {
                // GetAll brings both properties, so one request is enough.
                watch->AskForState();
                break;
            }
        }
        g_variant_unref(invalidated);
    }

    // Takes a full answer or a signal's few changes: a property that is absent keeps its last
    // value. With Active known to be true, a signal carrying only LockedHint true gives Away, and
    // a later one with LockedHint false gives InFront again.
    void Apply(GVariant* properties)
    {
        // A late answer must not overturn the state settled on giving up.
        if (m_gaveUp)
            return;
        gboolean value = FALSE;
        if (g_variant_lookup(properties, "Active", "b", &value)) {
            m_active = value;
            m_knowActive = true;
        }
        if (g_variant_lookup(properties, "LockedHint", "b", &value))
            m_locked = value;
        guint32 uid = 0;
        const char* userPath = nullptr;
        if (g_variant_lookup(properties, "User", "(u&o)", &uid, &userPath) && uid != getuid()) {
            std::fprintf(stderr,
                "%s: the login session %s belongs to the user %u, not to this one: no key will count\n",
                program_invocation_short_name, m_sessionPath.c_str(), uid);
            // Makes Away final: Apply ignores later signals, and neither a lost bus nor the
            // deadline can change it through CannotAsk.
            m_gaveUp = true;
            m_status->Set(SessionStatus::State::Away);
            return;
        }
        if (!m_knowActive)
            return; // the first answer must say whether it is in front
        m_status->Set(m_active && !m_locked ? SessionStatus::State::InFront : SessionStatus::State::Away);
    }

    // Whether error says that this machine has no logind to ask: no system
    // bus, or none of its names is logind's.
    static bool MeansNoLogind(const GError* error)
    {
        return error
            && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)
                || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)
                || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
                || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER));
    }

    void CannotAsk(const char* what, GError* error)
    {
        // Only the first reason is printed and acted on; what fails afterwards is passed over.
        if (m_gaveUp)
            return;
        m_gaveUp = true;
        g_cancellable_cancel(m_cancellable);
        if (!m_noBus && !MeansNoLogind(error)) {
            std::fprintf(stderr,
                "%s: cannot follow this login session through logind (%s%s%s): no key counts, so that keys "
                "typed in another session or on the lock screen start nothing\n",
                program_invocation_short_name, what, error ? ": " : "", error ? error->message : "");
            m_status->Set(SessionStatus::State::CannotFollow);
            return;
        }
        // Sets the status itself when it succeeds, so the CannotAsk state, in which keys count
        // whichever session is in front, is left for when no console can be watched either.
        bool followsConsole = FollowConsole();
        std::string consequence = followsConsole
            ? "keys count only while this session's console, " + m_console.SessionConsole() + ", is in front"
            : std::string("keys count whichever session is in front");
        std::fprintf(stderr, "%s: cannot ask logind whether this login session is in front (%s%s%s): %s\n",
            program_invocation_short_name, what, error ? ": " : "", error ? error->message : "",
            consequence.c_str());
        if (!followsConsole)
            m_status->Set(SessionStatus::State::CannotAsk);
    }

    // Without logind, the console in front still tells this session from
    // one on another console.
    bool FollowConsole()
    {
        if (!m_console.Open(std::getenv("XDG_VTNR")))
            return false;
        m_consoleSource = g_unix_fd_source_new(m_console.Fd(), GIOCondition(G_IO_PRI | G_IO_ERR));
        g_source_set_callback(
            m_consoleSource, G_SOURCE_FUNC(&LoginSessionWatch::OnConsoleChanged), this, nullptr);
        g_source_attach(m_consoleSource, m_context);
        // The source tells only of changes, so the console in front now has to be looked at once
        // here.
        ApplyConsole();
        return true;
    }

    void ApplyConsole()
    {
        m_status->Set(
            m_console.SessionInFront() ? SessionStatus::State::InFront : SessionStatus::State::Away);
    }

    static gboolean OnConsoleChanged(gint, GIOCondition, gpointer self)
    {
        static_cast<LoginSessionWatch*>(self)->ApplyConsole();
        return G_SOURCE_CONTINUE;
    }

    static gboolean OnDeadline(gpointer self)
    {
        auto* watch = static_cast<LoginSessionWatch*>(self);
        if (watch->m_status->Get() == SessionStatus::State::Asking)
            watch->CannotAsk("logind gave no answer within 10 seconds", nullptr);
        return G_SOURCE_REMOVE;
    }

    static void OnClosed(GDBusConnection*, gboolean, GError* error, gpointer self)
    {
        // The error may be null; CannotAsk then treats the close as a failure, not as a missing
        // logind. After giving up, a close changes nothing, so keys already tied to the console
        // stay so.
        static_cast<LoginSessionWatch*>(self)->CannotAsk("the system bus closed the connection", error);
    }

    SessionStatus* m_status;
    ActiveConsole m_console;
    GSource* m_consoleSource = nullptr;
    GMainContext* m_context;
    GMainLoop* m_loop;
    GCancellable* m_cancellable;
    GDBusConnection* m_connection = nullptr;
    guint m_subscription = 0;
    std::string m_sessionPath;
    bool m_askedById = false;
    bool m_knowActive = false;
    bool m_active = false;
    bool m_locked = false;
    bool m_gaveUp = false;
    bool m_noBus = false;
    std::thread m_thread;
};

namespace {

    LoginSessionWatch* Start(SessionStatus* status)
    {
        return status ? new LoginSessionWatch(status) : nullptr;
    }

    void Stop(LoginSessionWatch* watch)
    {
        // Blocks until the thread has ended; after that the status is no longer written.
        delete watch;
    }

}

}

// The order is that of LogindCalls, start before stop. With extern "C" the name stays as written,
// which the lookup by string in Logind needs.
extern "C" const input::LogindCalls input_logind_calls { &input::Start, &input::Stop };
