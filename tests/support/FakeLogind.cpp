// A stand-in for logind, for tests: on the bus it is given, it owns
// org.freedesktop.login1 and answers for one session, as logind's session
// interface does: the manager finds the session (by process or by id), and
// the session has the properties Active, LockedHint and User. Tests change
// Active and LockedHint with the standard Properties.Set (logind's own are
// read-only), and each change goes out as PropertiesChanged, as logind
// sends it.
//
// fake-logind ADDRESS ACTIVE LOCKED UID FIND
//   ACTIVE, LOCKED: 0 or 1; UID: the session's user;
//   FIND: "pid" (any process is in the session) or "id" (only
//   GetSession("c7") finds it) or "silent" (it takes every question and
//   never answers).
// Prints "ready" once it owns the name.

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kSessionPath = "/org/freedesktop/login1/session/c7";
constexpr const char* kSessionId = "c7";

constexpr const char* kInterfaces = R"xml(
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.login1.Session">
    <property name="Active" type="b" access="readwrite"/>
    <property name="LockedHint" type="b" access="readwrite"/>
    <property name="User" type="(uo)" access="read"/>
  </interface>
</node>)xml";

struct Session {
    gboolean active;
    gboolean locked;
    guint32 uid;
    bool foundByPid;
    bool silent;
};

Session g_session;

void OnManagerCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer)
{
    if (g_session.silent) {
        // Never answered (and so never freed): the caller's own deadline must
        // end the wait.
        return;
    }
    bool found = false;
    if (g_str_equal(method, "GetSessionByPID")) {
        found = g_session.foundByPid;
    } else {
        const char* id = nullptr;
        g_variant_get(parameters, "(&s)", &id);
        found = g_str_equal(id, kSessionId);
    }
    if (found)
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kSessionPath));
    else
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.login1.NoSessionForPID", "no session found");
}

GVariant* OnGetProperty(
    GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**, gpointer)
{
    if (g_str_equal(name, "Active"))
        return g_variant_new_boolean(g_session.active);
    if (g_str_equal(name, "LockedHint"))
        return g_variant_new_boolean(g_session.locked);
    return g_variant_new("(uo)", g_session.uid, "/org/freedesktop/login1/user/self");
}

gboolean OnSetProperty(GDBusConnection* connection, const gchar*, const gchar* path, const gchar* interface,
    const gchar* name, GVariant* value, GError**, gpointer)
{
    gboolean on = g_variant_get_boolean(value);
    if (g_str_equal(name, "Active"))
        g_session.active = on;
    else
        g_session.locked = on;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", name, g_variant_new_boolean(on));
    g_dbus_connection_emit_signal(connection, nullptr, path, "org.freedesktop.DBus.Properties",
        "PropertiesChanged", g_variant_new("(sa{sv}as)", interface, &changed, nullptr), nullptr);
    return TRUE;
}

void OnNameAcquired(GDBusConnection*, const gchar*, gpointer)
{
    std::printf("ready\n");
    std::fflush(stdout);
}

void OnNameLost(GDBusConnection*, const gchar* name, gpointer)
{
    std::fprintf(stderr, "fake-logind: could not own %s\n", name);
    std::exit(2);
}

}

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: fake-logind ADDRESS ACTIVE LOCKED UID pid|id\n");
        return 2;
    }
    g_session
        = { std::atoi(argv[2]) != 0, std::atoi(argv[3]) != 0, guint32(std::strtoul(argv[4], nullptr, 10)),
              std::strcmp(argv[5], "pid") == 0, std::strcmp(argv[5], "silent") == 0 };

    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(argv[1],
        GDBusConnectionFlags(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
        std::fprintf(stderr, "fake-logind: %s\n", error->message);
        return 2;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
    static const GDBusInterfaceVTable manager { OnManagerCall, nullptr, nullptr, {} };
    static const GDBusInterfaceVTable session { nullptr, OnGetProperty, OnSetProperty, {} };
    g_dbus_connection_register_object(
        connection, "/org/freedesktop/login1", node->interfaces[0], &manager, nullptr, nullptr, nullptr);
    g_dbus_connection_register_object(
        connection, kSessionPath, node->interfaces[1], &session, nullptr, nullptr, nullptr);
    g_bus_own_name_on_connection(connection, "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE,
        OnNameAcquired, OnNameLost, nullptr, nullptr);
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
