/* A stand-in for the desktop portal's GlobalShortcuts, for tests of what the
 * real one seldom does: refusing a session or the shortcuts, closing a
 * session, activating with a token, and sending every session's signals to
 * every client as xdg-desktop-portal 1.16 does.
 *   fake-portal [--refuse-session | --refuse-bind | --refuse-session-once | --refuse-bind-once]
 *               [--bind-at-create]
 * A refusal "once" answers the first call with a refusal and the others as
 * usual. --bind-at-create binds the shortcuts that CreateSession's option
 * "shortcuts" names, as KDE does, and ListShortcuts lists them.
 * It owns org.freedesktop.portal.Desktop on the session bus and answers
 * GlobalShortcuts version 1 on /org/freedesktop/portal/desktop. A test
 * drives it through org.trundo.test.FakePortal on the same object:
 *   Activate(s id, s token)   Activated for the bound session (token "" for none)
 *   Deactivate(s id)
 *   ActivateElsewhere(s id)   Activated for a session that is not the client's
 *   CloseSession()            the bound session's Closed
 *   BoundShortcuts() -> u     how many shortcuts the bound session has (0: none yet)
 *   Calls(s method) -> u      how many times a client called CreateSession,
 *                             ListShortcuts or BindShortcuts
 */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

/* GDBus checks incoming calls against this description before OnCall runs, so OnCall unpacks
   arguments without testing their types. A method added to OnCall must be described here too, or
   GDBus turns its calls away. The Request and Session interfaces are not described, because the
   program only emits their signals and takes no calls on them. */
static const char* g_introspection
    = "<node>"
      "<interface name='org.freedesktop.portal.GlobalShortcuts'>"
      "<method name='CreateSession'><arg type='a{sv}' direction='in'/><arg type='o' "
      "direction='out'/></method>"
      "<method name='BindShortcuts'><arg type='o' direction='in'/><arg type='a(sa{sv})' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='a{sv}' direction='in'/><arg type='o' "
      "direction='out'/></method>"
      "<method name='ListShortcuts'><arg type='o' direction='in'/><arg type='a{sv}' direction='in'/>"
      "<arg type='o' direction='out'/></method>"
      "<property name='version' type='u' access='read'/>"
      "</interface>"
      "<interface name='org.trundo.test.FakePortal'>"
      "<method name='Activate'><arg type='s' direction='in'/><arg type='s' direction='in'/></method>"
      "<method name='Deactivate'><arg type='s' direction='in'/></method>"
      "<method name='ActivateElsewhere'><arg type='s' direction='in'/></method>"
      "<method name='CloseSession'/>"
      "<method name='BoundShortcuts'><arg type='u' direction='out'/></method>"
      "<method name='Calls'><arg type='s' direction='in'/><arg type='u' direction='out'/></method>"
      "</interface>"
      "</node>";

static const char* kPath = "/org/freedesktop/portal/desktop";
/* Set by main from the arguments before the main loop starts and only read after that. */
static gboolean g_refuseSession, g_refuseBind, g_refuseSessionOnce, g_refuseBindOnce, g_bindAtCreate;
/* Refused calls count too. The "once" refusals depend on it: they apply while the counter still
   reads 0. */
static guint g_createCalls, g_listCalls, g_bindCalls;
/* Holds a reference of its own, and is NULL until shortcuts are bound. */
static GVariant* g_bound; /* the bound session's shortcuts, a(sa{sv}) */
/* The unique bus name of the client whose session was accepted last. CloseSession addresses its
   signal to it. */
static char g_client[256];
/* The handle of the session accepted last. There is one slot, so a second accepted CreateSession
   replaces the first session for every test method. */
static char g_session[512];
static guint g_boundShortcuts;

static const char* Token(GVariant* options, const char* name)
{
    const char* token = NULL;
    /* "&s" lends a pointer into options instead of copying, so the caller must keep options alive
       for as long as it uses the token. A missing or non-string entry gives "none". */
    if (!g_variant_lookup(options, name, "&s", &token))
        token = "none";
    return token;
}

/* The request path of a call, by the portal's rule. */
static void RequestPath(char* path, size_t size, const char* sender, const char* token)
{
    char name[256];
    /* Sender ":1.42" with token "t1" gives /org/freedesktop/portal/desktop/request/1_42/t1: the
       colon goes and the dot becomes an underscore. A client can work this out before it calls,
       and so subscribe to the Response in time. */
    g_strlcpy(name, sender[0] == ':' ? sender + 1 : sender, sizeof name);
    for (char* c = name; *c; ++c) {
        if (*c == '.')
            *c = '_';
    }
    snprintf(path, size, "%s/request/%s/%s", kPath, name, token);
}

static void Respond(
    GDBusConnection* bus, const char* sender, const char* request, guint32 code, GVariant* results)
{
    /* Sent to the caller alone, unlike the signals of Emit. Code 0 means success, and this program
       refuses with 2. The "@" hands over the floating reference of results, so callers must not
       release it. */
    g_dbus_connection_emit_signal(bus, sender, request, "org.freedesktop.portal.Request", "Response",
        g_variant_new("(u@a{sv})", code, results), NULL);
}

static void Emit(
    GDBusConnection* bus, const char* member, const char* session, const char* id, const char* token)
{
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    /* A NULL or empty token leaves the option out altogether, which is how a portal without
       activation tokens looks to the client. */
    if (token && *token)
        g_variant_builder_add(&options, "{sv}", "activation_token", g_variant_new_string(token));
    /* Timestamps are 0, as KDE sends them; no destination, as 1.16 sends them. */
    g_dbus_connection_emit_signal(bus, NULL, kPath, "org.freedesktop.portal.GlobalShortcuts", member,
        g_variant_new("(ost@a{sv})", session, id, (guint64)0, g_variant_builder_end(&options)), NULL);
}

/* Serves both interfaces by method name alone, which works because they share no name. Calls
   arrive one at a time from the main loop, so the globals need no lock. The three portal methods
   follow one pattern: return the request path first, then emit the Response on that path with the
   real outcome. */
static void OnCall(GDBusConnection* bus, const char* sender, const char* path, const char* interface,
    const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    (void)path;
    (void)interface;
    (void)data;
    char request[600];
    if (strcmp(method, "CreateSession") == 0) {
        GVariant* options = g_variant_get_child_value(parameters, 0);
        RequestPath(request, sizeof request, sender, Token(options, "handle_token"));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request));
        /* Has to be read before the counter goes up: the first call sees 0 and is refused, the
           second sees 1 and passes. */
        gboolean refuse = g_refuseSession || (g_refuseSessionOnce && g_createCalls == 0);
        ++g_createCalls;
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        /* A refusal leaves an earlier session and its shortcuts as they were. */
        if (!refuse) {
            char session[600];
            RequestPath(session, sizeof session, sender, Token(options, "session_handle_token"));
            /* .../request/... becomes .../session/... */
            char* part = strstr(session, "/request/");
            memcpy(part, "/session/", 9);
            g_strlcpy(g_session, session, sizeof g_session);
            g_strlcpy(g_client, sender, sizeof g_client);
            g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session));
            /* A new session starts with nothing bound, whatever the previous one had. */
            g_boundShortcuts = 0;
            g_clear_pointer(&g_bound, g_variant_unref);
            /* NULL when the option is missing or has another type. Otherwise it is a reference of
               its own, released below, which is why g_bound takes a second one. */
            GVariant* named = g_variant_lookup_value(options, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
            if (g_bindAtCreate && named) {
                g_bound = g_variant_ref(named);
                g_boundShortcuts = (guint)g_variant_n_children(named);
            }
            if (named)
                g_variant_unref(named);
        }
        Respond(bus, sender, request, refuse ? 2 : 0, g_variant_builder_end(&results));
        g_variant_unref(options);
    } else if (strcmp(method, "BindShortcuts") == 0) {
        /* The session handle in child 0 is not read: the shortcuts go to the session accepted
           last. */
        GVariant* shortcuts = g_variant_get_child_value(parameters, 1);
        GVariant* options = g_variant_get_child_value(parameters, 3);
        RequestPath(request, sizeof request, sender, Token(options, "handle_token"));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request));
        gboolean refuse = g_refuseBind || (g_refuseBindOnce && g_bindCalls == 0);
        ++g_bindCalls;
        /* With --bind-at-create the call still answers success, but the list from CreateSession
           stays, so what is asked for here changes nothing. */
        if (!refuse && !g_bindAtCreate) {
            g_boundShortcuts = (guint)g_variant_n_children(shortcuts);
            g_clear_pointer(&g_bound, g_variant_unref);
            /* Keeps the list alive after the local reference is released at the end of this
               branch. */
            g_bound = g_variant_ref(shortcuts);
        }
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        Respond(bus, sender, request, refuse ? 2 : 0, g_variant_builder_end(&results));
        g_variant_unref(options);
        g_variant_unref(shortcuts);
    } else if (strcmp(method, "ListShortcuts") == 0) {
        GVariant* options = g_variant_get_child_value(parameters, 1);
        RequestPath(request, sizeof request, sender, Token(options, "handle_token"));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request));
        ++g_listCalls;
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        /* Before anything is bound the client gets an empty list, not a missing key. The element
           type must be spelled out, because an array without children has nothing to infer it
           from. */
        g_variant_builder_add(&results, "{sv}", "shortcuts",
            g_bound ? g_variant_ref(g_bound) : g_variant_new_array(G_VARIANT_TYPE("(sa{sv})"), NULL, 0));
        Respond(bus, sender, request, 0, g_variant_builder_end(&results));
        g_variant_unref(options);
    } else if (strcmp(method, "Calls") == 0) {
        /* Borrowed from parameters, as are the strings in the branches below, so nothing is freed. */
        const char* name;
        g_variant_get(parameters, "(&s)", &name);
        /* A name that is not counted gives 0, the same as a method that was not called yet. */
        guint count = strcmp(name, "CreateSession") == 0 ? g_createCalls
            : strcmp(name, "ListShortcuts") == 0         ? g_listCalls
            : strcmp(name, "BindShortcuts") == 0         ? g_bindCalls
                                                         : 0;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", count));
    } else if (strcmp(method, "Activate") == 0) {
        const char* id;
        const char* token;
        g_variant_get(parameters, "(&s&s)", &id, &token);
        /* Needs an accepted CreateSession first, which is where g_session gets its object path.
           The signal is sent before the reply, so once the test's call returns the bus already has
           it. */
        Emit(bus, "Activated", g_session, id, token);
        g_dbus_method_invocation_return_value(invocation, NULL);
    } else if (strcmp(method, "Deactivate") == 0) {
        const char* id;
        g_variant_get(parameters, "(&s)", &id);
        Emit(bus, "Deactivated", g_session, id, NULL);
        g_dbus_method_invocation_return_value(invocation, NULL);
    } else if (strcmp(method, "ActivateElsewhere") == 0) {
        const char* id;
        g_variant_get(parameters, "(&s)", &id);
        /* A whole press and release under a foreign handle: a client that fails to compare handles
           would take it for its own shortcut. */
        Emit(bus, "Activated", "/org/freedesktop/portal/desktop/session/1_999/other", id, NULL);
        Emit(bus, "Deactivated", "/org/freedesktop/portal/desktop/session/1_999/other", id, NULL);
        g_dbus_method_invocation_return_value(invocation, NULL);
    } else if (strcmp(method, "CloseSession") == 0) {
        /* Goes only to the session's owner, on the session's own path rather than kPath. The NULL
           stands for an empty a{sv}. */
        g_dbus_connection_emit_signal(bus, g_client, g_session, "org.freedesktop.portal.Session", "Closed",
            g_variant_new("(a{sv})", NULL), NULL);
        /* From here BoundShortcuts answers 0 until a client binds again. */
        g_boundShortcuts = 0;
        g_dbus_method_invocation_return_value(invocation, NULL);
    } else if (strcmp(method, "BoundShortcuts") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", g_boundShortcuts));
    } else {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
}

static GVariant* OnGetProperty(GDBusConnection* bus, const char* sender, const char* path,
    const char* interface, const char* property, GError** error, gpointer data)
{
    (void)bus;
    (void)sender;
    (void)path;
    (void)interface;
    (void)error;
    (void)data;
    return strcmp(property, "version") == 0 ? g_variant_new_uint32(1) : NULL;
}

/* No setter, as the one property described is read-only. */
static const GDBusInterfaceVTable g_vtable = { OnCall, OnGetProperty, NULL, { 0 } };

/* GDBus calls this once it is connected but before it asks for the name. The objects must be
   registered here, so that a client that sees the name appear can call them at once. */
static void OnBus(GDBusConnection* bus, const char* name, gpointer data)
{
    (void)name;
    GDBusNodeInfo* node = data;
    /* The interfaces array ends with NULL. Both interfaces go on the same path and share one
       vtable. */
    for (int i = 0; node->interfaces[i]; ++i)
        g_dbus_connection_register_object(bus, kPath, node->interfaces[i], &g_vtable, NULL, NULL, NULL);
}

/* Also called when the name was never obtained, for instance because another portal owns it and
   does not give it up. Exiting with 1 lets a test notice instead of waiting for a portal that
   cannot answer. */
static void OnNameLost(GDBusConnection* bus, const char* name, gpointer data)
{
    (void)bus;
    (void)name;
    (void)data;
    fprintf(stderr, "fake-portal: lost or never got org.freedesktop.portal.Desktop\n");
    exit(1);
}

int main(int argc, char** argv)
{
    /* The options can be combined, and a repeated one has no further effect. */
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--refuse-session") == 0)
            g_refuseSession = TRUE;
        else if (strcmp(argv[i], "--refuse-bind") == 0)
            g_refuseBind = TRUE;
        else if (strcmp(argv[i], "--refuse-session-once") == 0)
            g_refuseSessionOnce = TRUE;
        else if (strcmp(argv[i], "--refuse-bind-once") == 0)
            g_refuseBindOnce = TRUE;
        else if (strcmp(argv[i], "--bind-at-create") == 0)
            g_bindAtCreate = TRUE;
        else {
            fprintf(stderr, "fake-portal: unknown argument %s\n", argv[i]);
            return 1;
        }
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(g_introspection, NULL);
    /* Only starts the work: OnBus and OnNameLost are called from the main loop below. The node
       passes to both as data and must live as long as the process. */
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE, OnBus,
        NULL, OnNameLost, node, NULL);
    /* Nothing here quits the loop, so the process runs until it is killed or OnNameLost exits. */
    g_main_loop_run(g_main_loop_new(NULL, FALSE));
    return 0;
}
