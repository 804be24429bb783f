#include "BoundedCall.h"
#include "Detach.h"
#include "GioModule.h"

#include <cstring>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

// Desktop entries and default handlers are launched through GIO, which knows
// the Exec field's codes, Terminal=, D-Bus activation and the mimeapps.list
// rules. GIO starts the program with GLib's spawn: without
// G_SPAWN_DO_NOT_REAP_CHILD, GLib double-forks and reaps the intermediate
// itself, so the program is never our child and no main loop is needed. What
// GLib passes on (our signal mask, signals we ignore, our session, standard
// input) the child setup below puts right. This file, with Detach.cpp,
// makes the module libdesktop-gio.so (GioModule.h).

namespace desktop {

namespace {

    template <typename T> struct GObjectDeleter {
        void operator()(T* object) const { g_object_unref(object); }
    };
    template <typename T> using GObjectPointer = std::unique_ptr<T, GObjectDeleter<T>>;

    struct GErrorDeleter {
        void operator()(GError* error) const { g_error_free(error); }
    };
    struct GFreeDeleter {
        void operator()(void* memory) const { g_free(memory); }
    };

    struct ChildSetupData {
        int highestFd;
        const char* folder; // "" to stay where GLib put the child
    };

    // Runs in GLib's forked child just before exec: async-signal-safe only.
    void DetachChild(gpointer userData)
    {
        auto* data = static_cast<ChildSetupData*>(userData);
        ChildNewSession();
        ChildStdinFromDevNull();
        if (data->folder[0])
            ChildEnterFolder(data->folder);
        // GLib still needs its own error-report pipe until exec, so descriptors
        // are marked close-on-exec rather than closed.
        ChildCloseOnExecFrom(STDERR_FILENO + 1, data->highestFd);
        ChildResetSignals();
    }

    // GLib ends the process when it cannot make a thread it needs: its
    // worker ("gmain", which GIO's desktop entries and files need at once),
    // a pool thread for connecting to the bus and GDBus's reader ("gdbus").
    // So each is made at its first use only after room for it was seen: as
    // many threads of our own as GLib is about to make, started and let go
    // just before. Once made, GLib keeps the worker and, while we keep the
    // bus's connection, the reader; so at the user's process limit a launch
    // fails with its line instead of taking the program down. (A process
    // started elsewhere in the moment between could still take the room.)
    void* WaitToBeLetGo(void* gate)
    {
        std::lock_guard hold(*static_cast<std::mutex*>(gate));
        return nullptr;
    }

    bool RoomForThreads(int count, std::string* reason)
    {
        std::mutex gate;
        gate.lock();
        std::vector<pthread_t> threads;
        int error = 0;
        while (int(threads.size()) < count) {
            pthread_t thread;
            error = pthread_create(&thread, nullptr, WaitToBeLetGo, &gate);
            if (error != 0)
                break;
            threads.push_back(thread);
        }
        gate.unlock();
        for (pthread_t thread : threads)
            pthread_join(thread, nullptr);
        if (error != 0)
            *reason = std::string("no thread could be started for the launch: ") + std::strerror(error);
        return error == 0;
    }

    std::mutex g_glibThreadsLock;
    bool g_workerMade = false;
    GDBusConnection* g_keptBus = nullptr;

    // GLib's worker, made once, where there is room for it.
    bool WorkerReady(std::string* reason)
    {
        std::lock_guard hold(g_glibThreadsLock);
        if (g_workerMade)
            return true;
        if (!RoomForThreads(1, reason))
            return false;
        // GLib gives no call that only makes its worker; the first desktop
        // entry GIO reads makes it, so one is read from memory here.
        constexpr char kEntry[] = "[Desktop Entry]\nType=Application\nName=worker\nExec=true\n";
        std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keyFile(g_key_file_new(), &g_key_file_free);
        if (g_key_file_load_from_data(keyFile.get(), kEntry, sizeof kEntry - 1, G_KEY_FILE_NONE, nullptr)) {
            GObjectPointer<GDesktopAppInfo> entry(g_desktop_app_info_new_from_keyfile(keyFile.get()));
        }
        g_workerMade = true;
        return true;
    }

    // The session bus, as GIO will find it (the connection is a shared
    // one, kept while it has a reference), or a reason why it did not
    // answer within busWaitMs. A bus that is absent or refuses at once
    // is no reason to withdraw: GIO then launches without one.
    struct BusWait {
        GDBusConnection* connection = nullptr;
        bool timedOut = false;
        bool noRoom = false; // *reason says why
    };

    struct BusCall {
        bool done = false;
        GDBusConnection* connection = nullptr;
    };

    void BusReached(GObject*, GAsyncResult* result, gpointer userData)
    {
        auto* call = static_cast<BusCall*>(userData);
        call->connection = g_bus_get_finish(result, nullptr);
        call->done = true;
    }

    gboolean CancelAtDeadline(gpointer cancellable)
    {
        g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
        return G_SOURCE_REMOVE;
    }

    BusWait ReachSessionBus(int busWaitMs, std::string* reason)
    {
        BusWait wait;
        const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
        if (address && std::strcmp(address, kNoSessionBus) == 0)
            return wait;
        {
            // The connection GIO shares stays while we keep it, and with it
            // GDBus's reader; a later launch needs no new thread for the bus.
            std::lock_guard hold(g_glibThreadsLock);
            if (g_keptBus && !g_dbus_connection_is_closed(g_keptBus)) {
                wait.connection = G_DBUS_CONNECTION(g_object_ref(g_keptBus));
                return wait;
            }
            if (g_keptBus) {
                g_object_unref(g_keptBus);
                g_keptBus = nullptr;
            }
            // Connecting takes a pool thread, and the connection GDBus's reader.
            if (!RoomForThreads(2, reason)) {
                wait.noRoom = true;
                return wait;
            }
        }
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GCancellable* cancellable = g_cancellable_new();
        BusCall call;
        g_bus_get(G_BUS_TYPE_SESSION, cancellable, BusReached, &call);
        GSource* deadline = g_timeout_source_new(static_cast<guint>(busWaitMs > 0 ? busWaitMs : 0));
        g_source_set_callback(deadline, CancelAtDeadline, cancellable, nullptr);
        g_source_attach(deadline, context);
        while (!call.done)
            g_main_context_iteration(context, TRUE);
        wait.timedOut = !call.connection && g_cancellable_is_cancelled(cancellable);
        wait.connection = call.connection;
        if (call.connection) {
            std::lock_guard hold(g_glibThreadsLock);
            if (!g_keptBus) {
                g_keptBus = G_DBUS_CONNECTION(g_object_ref(call.connection));
                // A bus that goes away ends the launches through it, not us.
                g_dbus_connection_set_exit_on_close(g_keptBus, FALSE);
            }
        }
        g_source_destroy(deadline);
        g_source_unref(deadline);
        g_object_unref(cancellable);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        return wait;
    }

    // Runs launch once the bus has answered or is known to be absent.
    template <typename Launch> status_t WithSessionBus(int busWaitMs, std::string* reason, Launch launch)
    {
        BusWait bus = ReachSessionBus(busWaitMs, reason);
        if (bus.noRoom)
            return B_LAUNCH_FAILED;
        if (bus.timedOut) {
            *reason = "no answer within " + std::to_string(kDeadline.count())
                + " seconds from the desktop's session bus; the launch was withdrawn and will not start";
            return B_TIMED_OUT;
        }
        status_t status = launch();
        if (bus.connection)
            g_object_unref(bus.connection);
        return status;
    }

    void RecordPid(GDesktopAppInfo*, GPid pid, gpointer userData)
    {
        *static_cast<GPid*>(userData) = pid;
    }

    status_t Launch(GAppInfo* info, const std::vector<std::string>& uris, const char* activationToken,
        team_id* team, std::string* reason)
    {
        GObjectPointer<GAppLaunchContext> context(g_app_launch_context_new());
        // GIO sets its own values of these for the program it launches.
        for (const char* name : kLaunchVariables)
            g_app_launch_context_unsetenv(context.get(), name);
        const char* bus = g_getenv("DBUS_SESSION_BUS_ADDRESS");
        if (bus && std::strcmp(bus, kNoSessionBus) == 0)
            g_app_launch_context_unsetenv(context.get(), "DBUS_SESSION_BUS_ADDRESS");
        // The desktop's token for this launch lets the program take the focus.
        if (activationToken && *activationToken) {
            g_app_launch_context_setenv(context.get(), "XDG_ACTIVATION_TOKEN", activationToken);
            g_app_launch_context_setenv(context.get(), "DESKTOP_STARTUP_ID", activationToken);
        }

        GList* uriList = nullptr;
        for (const std::string& uri : uris)
            uriList = g_list_append(uriList, const_cast<char*>(uri.c_str()));

        GError* rawError = nullptr;
        gboolean launched;
        GPid pid = 0;
        if (G_IS_DESKTOP_APP_INFO(info)) {
            // The program begins in the user's home, as desktops start it,
            // unless its entry names a folder (Path=), which GLib enters.
            std::unique_ptr<char, GFreeDeleter> entryFolder(
                g_desktop_app_info_get_string(G_DESKTOP_APP_INFO(info), G_KEY_FILE_DESKTOP_KEY_PATH));
            std::string folder = entryFolder && *entryFolder ? "" : LaunchFolder();
            ChildSetupData data { HighestDescriptorBound(), folder.c_str() };
            launched = g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(info), uriList,
                context.get(), G_SPAWN_SEARCH_PATH, DetachChild, &data, RecordPid, &pid, &rawError);
        } else {
            launched = g_app_info_launch_uris(info, uriList, context.get(), &rawError);
        }
        g_list_free(uriList);
        std::unique_ptr<GError, GErrorDeleter> error(rawError);
        if (!launched) {
            *reason = error ? error->message : "the desktop could not start it";
            return B_LAUNCH_FAILED;
        }
        if (team && pid > 0)
            *team = pid;
        return B_OK;
    }

    status_t LaunchEntryFile(const char* path, HiddenEntry hidden, const char* activationToken, int busWaitMs,
        team_id* team, std::string* reason)
    {
        if (!WorkerReady(reason))
            return B_LAUNCH_FAILED;
        GObjectPointer<GDesktopAppInfo> entry(g_desktop_app_info_new_from_filename(path));
        if (!entry) {
            *reason = std::string(path) + " is not a valid desktop entry, or its program is not installed";
            return B_BAD_TYPE;
        }
        // Hidden=true means the entry was deleted; it also hides entries of
        // the same id further down the search path.
        if (hidden == HiddenEntry::IsDeleted && g_desktop_app_info_get_is_hidden(entry.get())) {
            *reason = std::string("the desktop entry ") + path + " is marked as deleted (Hidden)";
            return B_NAME_NOT_FOUND;
        }
        return WithSessionBus(busWaitMs, reason,
            [&] { return Launch(G_APP_INFO(entry.get()), {}, activationToken, team, reason); });
    }

    status_t OpenWithDefaultHandler(
        const char* path, const char* activationToken, int busWaitMs, std::string* reason)
    {
        if (!WorkerReady(reason))
            return B_LAUNCH_FAILED;
        GObjectPointer<GFile> file(g_file_new_for_path(path));
        GError* rawError = nullptr;
        GObjectPointer<GFileInfo> info(g_file_query_info(
            file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, &rawError));
        std::unique_ptr<GError, GErrorDeleter> error(rawError);
        if (!info) {
            *reason = error ? error->message : std::string("cannot read ") + path;
            return B_ENTRY_NOT_FOUND;
        }
        const char* contentType = g_file_info_get_content_type(info.get());
        if (!contentType) {
            *reason = std::string("the desktop cannot tell what kind of file ") + path + " is";
            return B_NAME_NOT_FOUND;
        }
        GObjectPointer<GAppInfo> handler(g_app_info_get_default_for_type(contentType, FALSE));
        if (!handler) {
            *reason = std::string("no application is set to open files of type ") + contentType;
            return B_NAME_NOT_FOUND;
        }
        std::unique_ptr<char, GFreeDeleter> uri(g_file_get_uri(file.get()));
        return WithSessionBus(busWaitMs, reason,
            [&] { return Launch(handler.get(), { uri.get() }, activationToken, nullptr, reason); });
    }

    bool IsLaunchableEntry(const char* content, size_t size)
    {
        std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keyFile(g_key_file_new(), &g_key_file_free);
        if (!g_key_file_load_from_data(keyFile.get(), content, size, G_KEY_FILE_NONE, nullptr))
            return false;
        constexpr const char* group = G_KEY_FILE_DESKTOP_GROUP;
        std::unique_ptr<char, GFreeDeleter> type(
            g_key_file_get_string(keyFile.get(), group, G_KEY_FILE_DESKTOP_KEY_TYPE, nullptr));
        if (!type || std::strcmp(type.get(), G_KEY_FILE_DESKTOP_TYPE_APPLICATION) != 0)
            return false;
        return !g_key_file_get_boolean(keyFile.get(), group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr);
    }

}

}

extern "C" const desktop::GioCalls desktop_gio_calls = {
    desktop::LaunchEntryFile,
    desktop::OpenWithDefaultHandler,
    desktop::IsLaunchableEntry,
};
