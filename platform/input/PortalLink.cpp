#include "PortalModule.h"
#include "PortalShortcuts.h"
#include "desktop/Detach.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gio/gio.h>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>

// The D-Bus side of the portal backend, built as the module
// libinput-portal.so (PortalModule.h) with PortalShortcuts.cpp.
//
// A thread of its own runs a GLib main loop on a private context. It watches
// the portal's bus name; whenever the name gets an owner it registers our
// application id where the portal has a host registry, creates a session and
// asks which shortcuts the desktop already has for it, and binds them only
// where they are missing, each step answered by a Request's Response signal.
// A refused or failed step is tried again, with a pause that grows to a
// minute, as long as the portal runs. While bound it turns Activated and
// Deactivated of our session into reports to the listener. When the portal goes away or closes the session it
// says so on stderr and reports every key up; when the portal comes back it binds again. At idle the thread
// sleeps in poll with no timer, and GDBus's own worker thread sleeps on the bus socket: no wake-up, no
// traffic.

namespace portal {

namespace {

    constexpr const char* kBusName = "org.freedesktop.portal.Desktop";
    constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
    constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
    constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
    constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
    constexpr const char* kRegistryInterface = "org.freedesktop.host.portal.Registry";
    // The id of our desktop entry, which portals that check ids look for.
    constexpr const char* kApplicationId = "velmora-trundo";
    // A fixed session token gives back the same shortcuts component at every
    // start, with whatever triggers the user set for it; desktops that name
    // the component after it show this name.
    constexpr const char* kSessionToken = "Trundo";
    // Where KDE keeps the component of the token earlier versions used,
    // "trundo". The desktop keeps a component's keys for it even while no
    // program holds them, so that component's keys are let go before the
    // session is made, or the new one would get none of them.
    constexpr const char* kEarlierComponentPath = "/component/trundo";
    constexpr const char* kKdeShortcutsService = "org.kde.kglobalaccel";
    constexpr const char* kKdeComponentInterface = "org.kde.kglobalaccel.Component";
    constexpr int kCallTimeoutMilliseconds = 10000;
    // A desktop may ask the user to confirm the shortcuts before it answers.
    constexpr guint kResponseTimeoutSeconds = 300;
    // The pause before asking again after a refusal doubles from the first
    // to the last.
    constexpr guint kFirstRetrySeconds = 1;
    constexpr guint kLastRetrySeconds = 60;

    // What a Request's answer code means (the portal's Response codes).
    std::string AnswerMeaning(guint32 code)
    {
        switch (code) {
        case 1:
            return "the user cancelled it";
        case 2:
            return "the desktop refused it or failed";
        default:
            return "its answer was " + std::to_string(code) + ", which no portal defines";
        }
    }

    void Say(const std::string& line)
    {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
    }

    template <typename T> struct GObjectDeleter {
        void operator()(T* object) const { g_object_unref(object); }
    };

    GVariant* ShortcutList()
    {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
        for (int index = 0; index < kShortcutCount; ++index) {
            Shortcut shortcut = ShortcutAt(index);
            GVariantBuilder properties;
            g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(
                &properties, "{sv}", "description", g_variant_new_string(DescriptionOf(shortcut).c_str()));
            g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                g_variant_new_string(PreferredTriggerOf(shortcut).c_str()));
            g_variant_builder_add(&list, "(sa{sv})", IdOf(shortcut).c_str(), &properties);
        }
        return g_variant_builder_end(&list);
    }

    // A connection of our own, not GLib's shared one: that one ends the
    // process when the bus closes, and a new connection after the portal
    // returns gets a new unique name, so that the new portal's session does
    // not clash with one that its backend may still hold for the old.
    void OpenPrivateBus(GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data)
    {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable, &error);
        // The address trundo names where it found no bus is its own, not one
        // to show.
        if (address && std::strcmp(address, desktop::kNoSessionBus) == 0) {
            g_free(address);
            address = nullptr;
            error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "none was found for this session");
        }
        if (!address) {
            GTask* task = g_task_new(nullptr, cancellable, ready, data);
            g_task_return_error(task, error);
            g_object_unref(task);
            return;
        }
        g_dbus_connection_new_for_address(address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable, ready, data);
        g_free(address);
    }

    GDBusConnection* FinishPrivateBus(GAsyncResult* result, GError** error)
    {
        // Only the task of a missing address has no source object.
        GObject* source = g_async_result_get_source_object(result);
        if (!source)
            return static_cast<GDBusConnection*>(g_task_propagate_pointer(G_TASK(result), error));
        g_object_unref(source);
        return g_dbus_connection_new_for_address_finish(result, error);
    }

    void CloseBus(GDBusConnection* bus)
    {
        g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
        g_object_unref(bus);
    }

    // Where the portal will emit the Response of the request with this token.
    std::string RequestPath(GDBusConnection* bus, const std::string& token)
    {
        std::string sender = g_dbus_connection_get_unique_name(bus);
        if (!sender.empty() && sender[0] == ':')
            sender.erase(0, 1);
        for (char& c : sender) {
            if (c == '.')
                c = '_';
        }
        return std::string(kObjectPath) + "/request/" + sender + "/" + token;
    }

}

struct Link {
    enum class Step { WaitingForPortal, Registering, CreatingSession, Listing, Binding, Bound, Refused };

    const Listener* listener = nullptr;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GCancellable* cancellable = nullptr;
    std::thread thread;

    GDBusConnection* bus = nullptr;
    guint nameWatch = 0;
    std::string portalOwner;
    Step step = Step::WaitingForPortal;
    bool everBound = false;
    bool lossReported = false;
    unsigned requestNumber = 0;
    // The refusal last said, while the link asks again; empty once bound.
    std::string failureSaid;
    guint retrySeconds = kFirstRetrySeconds;
    GSource* retry = nullptr;

    std::string sessionHandle;
    guint responseSubscription = 0;
    guint closedSubscription = 0;
    guint activatedSubscription = 0;
    guint deactivatedSubscription = 0;
    GSource* responseTimeout = nullptr;

    void Run();
    void Connected(GDBusConnection* connection);
    void PortalAppeared(const char* owner);
    void PortalVanished();
    void Reconnect();
    void Register();
    void ForgetEarlierComponent();
    void CreateSession();
    void ListShortcuts();
    void BindShortcuts();
    void Bound();
    void Failed(const std::string& reason);
    void StopRetry();
    void Responded(guint32 code, GVariant* results);
    void ResponseTimedOut();
    void SessionClosed();
    void ShortcutSignalled(GVariant* parameters, bool activated);
    void ExpectResponse(const std::string& token);
    void StopWaitingForResponse();
    void Unbind();
    void Unsubscribe(guint& subscription);
    guint SubscribeShortcutSignal(const char* member);
    std::string NextToken();
};

namespace {

    void OnBusReady(GObject*, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GDBusConnection* bus = FinishPrivateBus(result, &error);
        auto* link = static_cast<Link*>(data);
        if (!bus) {
            if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                Say(std::string("the keys cannot be read: no session bus: ") + error->message);
            g_error_free(error);
            return;
        }
        link->Connected(bus);
    }

    void OnNameAppeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data)
    {
        static_cast<Link*>(data)->PortalAppeared(owner);
    }

    void OnNameVanished(GDBusConnection*, const gchar*, gpointer data)
    {
        static_cast<Link*>(data)->PortalVanished();
    }

    void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
        GVariant* parameters, gpointer data)
    {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
            return;
        guint32 code = 0;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &code, &results);
        static_cast<Link*>(data)->Responded(code, results);
        g_variant_unref(results);
    }

    gboolean OnResponseTimeout(gpointer data)
    {
        static_cast<Link*>(data)->ResponseTimedOut();
        return G_SOURCE_REMOVE;
    }

    void OnSessionClosed(
        GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data)
    {
        static_cast<Link*>(data)->SessionClosed();
    }

    void OnActivated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
        GVariant* parameters, gpointer data)
    {
        static_cast<Link*>(data)->ShortcutSignalled(parameters, true);
    }

    void OnDeactivated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
        GVariant* parameters, gpointer data)
    {
        static_cast<Link*>(data)->ShortcutSignalled(parameters, false);
    }

    // A reply that only says whether the call was taken: its Response
    // follows, or the error ends this attempt.
    void OnRequestCallDone(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) {
            g_variant_unref(reply);
            return;
        }
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            auto* link = static_cast<Link*>(data);
            // A portal that has no ListShortcuts still binds.
            if (link->step == Link::Step::Listing)
                link->BindShortcuts();
            else
                link->Failed(std::string("the GlobalShortcuts portal refused the call: ") + error->message);
        }
        g_error_free(error);
    }

    void OnRegistered(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply)
            g_variant_unref(reply);
        if (error) {
            bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            // Portals before the host registry have no such method; that is
            // no fault, and the session goes on without it.
            bool noRegistry = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)
                || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE)
                || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
            if (!cancelled && !noRegistry)
                Say(std::string("the portal did not register the application id ") + kApplicationId + ": "
                    + error->message);
            g_error_free(error);
            if (cancelled)
                return;
        }
        auto* link = static_cast<Link*>(data);
        if (link->step == Link::Step::Registering)
            link->ForgetEarlierComponent();
    }

    void OnEarlierComponentForgotten(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply)
            g_variant_unref(reply);
        // Any error means there is nothing to let go: another desktop, or a
        // component already gone.
        bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_clear_error(&error);
        auto* link = static_cast<Link*>(data);
        if (!cancelled && link->step == Link::Step::Registering)
            link->CreateSession();
    }

    gboolean OnRetry(gpointer data)
    {
        auto* link = static_cast<Link*>(data);
        g_source_unref(link->retry);
        link->retry = nullptr;
        // A new connection: the portal ends whatever the old one had begun,
        // and a session token may be used again.
        link->Reconnect();
        return G_SOURCE_REMOVE;
    }

    gboolean OnReconnect(gpointer data)
    {
        static_cast<Link*>(data)->Reconnect();
        return G_SOURCE_REMOVE;
    }

    gboolean QuitLoop(gpointer data)
    {
        g_main_loop_quit(static_cast<Link*>(data)->loop);
        return G_SOURCE_REMOVE;
    }

}

void Link::Run()
{
    g_main_context_push_thread_default(context);
    OpenPrivateBus(cancellable, OnBusReady, this);
    g_main_loop_run(loop);

    // Left on this thread, whose context the subscriptions belong to.
    g_cancellable_cancel(cancellable);
    StopRetry();
    StopWaitingForResponse();
    Unbind();
    if (nameWatch)
        g_bus_unwatch_name(nameWatch);
    // Let cancelled calls finish their callbacks before the link goes.
    while (g_main_context_iteration(context, FALSE)) { }
    if (bus)
        CloseBus(bus);
    g_main_context_pop_thread_default(context);
}

void Link::Connected(GDBusConnection* connection)
{
    bus = connection;
    // A portal that is not running yet is started by the bus where it can
    // be; the watch then sees it appear.
    nameWatch = g_bus_watch_name_on_connection(
        bus, kBusName, G_BUS_NAME_WATCHER_FLAGS_AUTO_START, OnNameAppeared, OnNameVanished, this, nullptr);
}

void Link::PortalAppeared(const char* owner)
{
    portalOwner = owner;
    step = Step::Registering;
    Register();
}

void Link::PortalVanished()
{
    bool wasActive = step != Step::WaitingForPortal;
    // Asked again when it is back, not before.
    StopRetry();
    StopWaitingForResponse();
    Unbind();
    step = Step::WaitingForPortal;
    portalOwner.clear();
    if (wasActive || !lossReported) {
        Say(everBound ? "the GlobalShortcuts portal has gone away; the keys do nothing until it is back"
                      : "the GlobalShortcuts portal is not running; the keys do nothing until it starts");
        lossReported = true;
    }
    listener->allReleased(listener->context);
    if (wasActive) {
        // Left to the loop: the watch that called us is ended there.
        GSource* reconnect = g_idle_source_new();
        g_source_set_callback(reconnect, OnReconnect, this, nullptr);
        g_source_attach(reconnect, context);
        g_source_unref(reconnect);
    }
}

void Link::Reconnect()
{
    if (nameWatch)
        g_bus_unwatch_name(nameWatch);
    nameWatch = 0;
    if (bus)
        CloseBus(bus);
    bus = nullptr;
    OpenPrivateBus(cancellable, OnBusReady, this);
}

void Link::Register()
{
    g_dbus_connection_call(bus, portalOwner.c_str(), kObjectPath, kRegistryInterface, "Register",
        g_variant_new("(sa{sv})", kApplicationId, nullptr), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kCallTimeoutMilliseconds, cancellable, OnRegistered, this);
}

void Link::ForgetEarlierComponent()
{
    // cleanUp drops the shortcuts of a component that no program holds.
    g_dbus_connection_call(bus, kKdeShortcutsService, kEarlierComponentPath, kKdeComponentInterface,
        "cleanUp", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMilliseconds, cancellable,
        OnEarlierComponentForgotten, this);
}

void Link::CreateSession()
{
    step = Step::CreatingSession;
    std::string token = NextToken();
    ExpectResponse(token);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(kSessionToken));
    // Some desktops register only the shortcuts named here, not those passed
    // to BindShortcuts; the others ignore the option.
    g_variant_builder_add(&options, "{sv}", "shortcuts", ShortcutList());
    g_dbus_connection_call(bus, portalOwner.c_str(), kObjectPath, kShortcutsInterface, "CreateSession",
        g_variant_new("(a{sv})", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kCallTimeoutMilliseconds, cancellable, OnRequestCallDone, this);
}

void Link::ListShortcuts()
{
    step = Step::Listing;
    std::string token = NextToken();
    ExpectResponse(token);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_dbus_connection_call(bus, portalOwner.c_str(), kObjectPath, kShortcutsInterface, "ListShortcuts",
        g_variant_new("(oa{sv})", sessionHandle.c_str(), &options), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMilliseconds, cancellable, OnRequestCallDone, this);
}

void Link::BindShortcuts()
{
    step = Step::Binding;
    std::string token = NextToken();
    ExpectResponse(token);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_dbus_connection_call(bus, portalOwner.c_str(), kObjectPath, kShortcutsInterface, "BindShortcuts",
        g_variant_new("(o@a(sa{sv})sa{sv})", sessionHandle.c_str(), ShortcutList(), "", &options),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMilliseconds, cancellable,
        OnRequestCallDone, this);
}

void Link::Responded(guint32 code, GVariant* results)
{
    StopWaitingForResponse();
    if (step == Step::CreatingSession) {
        // The handle is a string by the portal's documentation; some send an
        // object path.
        const char* handle = nullptr;
        if (code == 0 && !g_variant_lookup(results, "session_handle", "&s", &handle))
            g_variant_lookup(results, "session_handle", "&o", &handle);
        if (code != 0) {
            Failed("the desktop gave no GlobalShortcuts session: " + AnswerMeaning(code));
            return;
        }
        if (!handle || !g_variant_is_object_path(handle)) {
            Failed("the desktop's answer to the GlobalShortcuts session held no session handle");
            return;
        }
        sessionHandle = handle;
        closedSubscription
            = g_dbus_connection_signal_subscribe(bus, portalOwner.c_str(), kSessionInterface, "Closed",
                sessionHandle.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnSessionClosed, this, nullptr);
        activatedSubscription = SubscribeShortcutSignal("Activated");
        deactivatedSubscription = SubscribeShortcutSignal("Deactivated");
        ListShortcuts();
        return;
    }
    if (step == Step::Listing) {
        // Some desktops bind what CreateSession named and open their settings
        // at every BindShortcuts: asked only for what is missing.
        GVariant* listed
            = code == 0 ? g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")) : nullptr;
        std::array<bool, kShortcutCount> found {};
        int foundCount = 0;
        if (listed) {
            for (gsize i = 0; i < g_variant_n_children(listed); ++i) {
                const char* id = nullptr;
                g_variant_get_child(listed, i, "(&s@a{sv})", &id, nullptr);
                std::optional<Shortcut> shortcut = ShortcutById(id);
                if (shortcut && !found[shortcut->index]) {
                    found[shortcut->index] = true;
                    ++foundCount;
                }
            }
            g_variant_unref(listed);
        }
        if (foundCount == kShortcutCount)
            Bound();
        else
            BindShortcuts();
        return;
    }
    if (step == Step::Binding) {
        if (code != 0) {
            Failed(code == 1 ? "the shortcuts were declined in the desktop's dialog"
                             : "the desktop did not bind the shortcuts: " + AnswerMeaning(code));
            return;
        }
        Bound();
    }
}

void Link::Bound()
{
    step = Step::Bound;
    if (!failureSaid.empty())
        Say("the GlobalShortcuts portal has bound the keys now");
    else if (everBound)
        Say("the GlobalShortcuts portal is back; the keys are bound again");
    everBound = true;
    lossReported = false;
    failureSaid.clear();
    retrySeconds = kFirstRetrySeconds;
}

void Link::Failed(const std::string& reason)
{
    StopWaitingForResponse();
    Unbind();
    step = Step::Refused;
    // Said once, and again only when the reason changes, so that asking
    // every minute does not fill the log.
    if (reason != failureSaid)
        Say("the keys are not bound: " + reason + "; asking again while the portal runs");
    failureSaid = reason;
    StopRetry();
    retry = g_timeout_source_new_seconds(retrySeconds);
    g_source_set_callback(retry, OnRetry, this, nullptr);
    g_source_attach(retry, context);
    retrySeconds = std::min(retrySeconds * 2, kLastRetrySeconds);
}

void Link::StopRetry()
{
    if (retry) {
        g_source_destroy(retry);
        g_source_unref(retry);
        retry = nullptr;
    }
}

void Link::ResponseTimedOut()
{
    responseTimeout = nullptr;
    StopWaitingForResponse();
    Failed("the GlobalShortcuts portal did not answer within " + std::to_string(kResponseTimeoutSeconds)
        + " seconds");
}

void Link::SessionClosed()
{
    Unbind();
    step = Step::Refused;
    Say("the desktop closed the GlobalShortcuts session; the keys do nothing until the portal starts again");
    listener->allReleased(listener->context);
}

void Link::ShortcutSignalled(GVariant* parameters, bool activated)
{
    if (step != Step::Bound && step != Step::Binding && step != Step::Listing)
        return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})")))
        return;
    const char* session = nullptr;
    const char* id = nullptr;
    guint64 timestamp = 0;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, &options);
    // Some portals send every session's signals to every client.
    std::optional<Shortcut> shortcut = sessionHandle == session ? ShortcutById(id) : std::nullopt;
    if (shortcut) {
        const char* token = nullptr;
        if (!activated || !g_variant_lookup(options, "activation_token", "&s", &token))
            token = nullptr;
        ShortcutSignal signal { shortcut->index, activated, token };
        listener->shortcut(listener->context, &signal);
    }
    g_variant_unref(options);
}

void Link::ExpectResponse(const std::string& token)
{
    StopWaitingForResponse();
    // Subscribed before the call, so that a quick answer is not missed.
    responseSubscription
        = g_dbus_connection_signal_subscribe(bus, portalOwner.c_str(), kRequestInterface, "Response",
            RequestPath(bus, token).c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, this, nullptr);
    responseTimeout = g_timeout_source_new_seconds(kResponseTimeoutSeconds);
    g_source_set_callback(responseTimeout, OnResponseTimeout, this, nullptr);
    g_source_attach(responseTimeout, context);
}

void Link::StopWaitingForResponse()
{
    Unsubscribe(responseSubscription);
    if (responseTimeout) {
        g_source_destroy(responseTimeout);
        g_source_unref(responseTimeout);
        responseTimeout = nullptr;
    }
}

void Link::Unbind()
{
    Unsubscribe(closedSubscription);
    Unsubscribe(activatedSubscription);
    Unsubscribe(deactivatedSubscription);
    sessionHandle.clear();
}

void Link::Unsubscribe(guint& subscription)
{
    if (subscription && bus)
        g_dbus_connection_signal_unsubscribe(bus, subscription);
    subscription = 0;
}

guint Link::SubscribeShortcutSignal(const char* member)
{
    return g_dbus_connection_signal_subscribe(bus, portalOwner.c_str(), kShortcutsInterface, member,
        kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        std::string(member) == "Activated" ? OnActivated : OnDeactivated, this, nullptr);
}

std::string Link::NextToken()
{
    return "trundo" + std::to_string(++requestNumber);
}

namespace {

    struct ProbeState {
        GDBusConnection* bus = nullptr;
        bool busDone = false;
        bool offered = false;
        bool callDone = false;
    };

    void OnProbeBus(GObject*, GAsyncResult* result, gpointer data)
    {
        auto* state = static_cast<ProbeState*>(data);
        state->bus = FinishPrivateBus(result, nullptr);
        state->busDone = true;
    }

    void OnProbeReply(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto* state = static_cast<ProbeState*>(data);
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        state->offered = reply != nullptr;
        if (reply)
            g_variant_unref(reply);
        state->callDone = true;
    }

    gboolean OnProbeDeadline(gpointer data)
    {
        g_cancellable_cancel(static_cast<GCancellable*>(data));
        return G_SOURCE_REMOVE;
    }

    bool IsOffered(int timeoutMilliseconds)
    {
        // Asked on a private context with a deadline, so that a bus or portal
        // that hangs cannot hold up the start.
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GCancellable* cancellable = g_cancellable_new();
        GSource* deadline = g_timeout_source_new(guint(timeoutMilliseconds));
        g_source_set_callback(deadline, OnProbeDeadline, cancellable, nullptr);
        g_source_attach(deadline, context);

        ProbeState state;
        OpenPrivateBus(cancellable, OnProbeBus, &state);
        while (!state.busDone)
            g_main_context_iteration(context, TRUE);
        if (state.bus) {
            // Every portal interface has a version property; asking for it
            // starts the portal where the bus can.
            g_dbus_connection_call(state.bus, kBusName, kObjectPath, "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"),
                G_DBUS_CALL_FLAGS_NONE, timeoutMilliseconds, cancellable, OnProbeReply, &state);
            while (!state.callDone)
                g_main_context_iteration(context, TRUE);
            CloseBus(state.bus);
        }
        g_source_destroy(deadline);
        g_source_unref(deadline);
        g_object_unref(cancellable);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        return state.offered;
    }

    Link* Start(const Listener* listener)
    {
        auto* link = new Link;
        link->listener = listener;
        link->context = g_main_context_new();
        link->loop = g_main_loop_new(link->context, FALSE);
        link->cancellable = g_cancellable_new();
        try {
            link->thread = std::thread([link] {
                pthread_setname_np(pthread_self(), "portal-link");
                link->Run();
            });
        } catch (...) {
            g_object_unref(link->cancellable);
            g_main_loop_unref(link->loop);
            g_main_context_unref(link->context);
            delete link;
            return nullptr;
        }
        return link;
    }

    void Stop(Link* link)
    {
        if (!link)
            return;
        GSource* quit = g_idle_source_new();
        g_source_set_callback(quit, QuitLoop, link, nullptr);
        g_source_attach(quit, link->context);
        g_source_unref(quit);
        link->thread.join();
        g_object_unref(link->cancellable);
        g_main_loop_unref(link->loop);
        g_main_context_unref(link->context);
        delete link;
    }

}

}

extern "C" const portal::PortalCalls input_portal_calls = {
    portal::IsOffered,
    portal::Start,
    portal::Stop,
};
