/*
 * Brings GNOME's custom shortcuts in line with a wanted set. Bind drops the keys that are taken or
 * have an unreadable command and passes the rest to Apply; RemoveAll is Apply with an empty set.
 * Apply writes entries, then the list, resets what is left over, flushes and reads everything
 * back. Unusable has to have found no problem first, as Bind and Apply use the schemas without
 * checking them for null. One store should serve all calls, since m_userSetList carries over from
 * one to the next.
 */
#include "GnomeShortcutStore.h"

#include "GnomeAccelerator.h"
#include "GnomeKeyNames.h"
#include "GnomeSchemas.h"
#include "GnomeTakenKeys.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include <algorithm>
#include <cstring>

namespace gnome {

namespace {

    // WriteEntry pairs these by position with its values: name, command, accelerator. A change of
    // order here needs the same change there.
    constexpr const char* kEntryKeys[] = { "name", "command", "binding" };

    bool WriteList(GSettings* media, const std::vector<std::string>& list, bool keepSetWhenEmpty)
    {
        // Resetting returns the key to unset, while writing an empty list leaves it set to
        // nothing; keepSetWhenEmpty picks the one the user had. A reset reports no result, so
        // Apply's comparison afterwards has to catch a failure.
        if (list.empty() && !keepSetWhenEmpty) {
            g_settings_reset(media, kCustomListKey);
            return true;
        }
        // Holds pointers into list's strings, with a null at the end as g_settings_set_strv
        // requires; list must stay unchanged until the call returns.
        std::vector<const gchar*> texts;
        for (const std::string& path : list)
            texts.push_back(path.c_str());
        texts.push_back(nullptr);
        return g_settings_set_strv(media, kCustomListKey, texts.data());
    }

    // Writes the entry's three keys as one change, only where they differ.
    bool WriteEntry(GSettingsSchema* schema, const WantedShortcut& shortcut)
    {
        SettingsPointer entry = NewSettings(schema, shortcut.path);
        const std::string values[] = { shortcut.name, shortcut.command, shortcut.accelerator };
        // A value that merely equals the schema's default does not count as the same: it must be
        // set by the user's settings, or the entry is written.
        bool same = true;
        for (size_t i = 0; i < 3; ++i)
            same = same && HasUserValue(entry.get(), kEntryKeys[i])
                && StringOf(entry.get(), kEntryKeys[i]) == values[i];
        if (same)
            return true;
        // Holds the three values back until g_settings_apply, so that no reader sees a new name
        // beside an old command.
        g_settings_delay(entry.get());
        // In the loop the call stands before "&& written", so a failed key does not keep the later
        // ones from being set.
        bool written = true;
        for (size_t i = 0; i < 3; ++i)
            written = g_settings_set_string(entry.get(), kEntryKeys[i], values[i].c_str()) && written;
        g_settings_apply(entry.get());
        return written;
    }

    void ResetEntry(GSettingsSchema* schema, const std::string& path)
    {
        SettingsPointer entry = NewSettings(schema, path);
        // Apply calls this for up to 48 paths (4 groups of 12 keys), most of them usually unset;
        // leaving early spares dconf a write for each of those.
        bool any = false;
        for (const char* key : kEntryKeys)
            any = any || HasUserValue(entry.get(), key);
        if (!any)
            return;
        g_settings_delay(entry.get());
        for (const char* key : kEntryKeys)
            g_settings_reset(entry.get(), key);
        g_settings_apply(entry.get());
    }

    // Makes a new settings object and compares all three values, so an entry that was only partly
    // kept counts as not held.
    bool EntryHolds(GSettingsSchema* schema, const WantedShortcut& shortcut)
    {
        SettingsPointer entry = NewSettings(schema, shortcut.path);
        return StringOf(entry.get(), "name") == shortcut.name
            && StringOf(entry.get(), "command") == shortcut.command
            && StringOf(entry.get(), "binding") == shortcut.accelerator;
    }

    // GNOME runs the command through a desktop entry's Exec rules
    // (g_shell_parse_argv); a command it cannot split never runs.
    std::optional<std::string> CommandProblem(const std::string& command)
    {
        // An unclosed quote or an empty command makes the split fail and sets error; argv is
        // filled, and has to be freed, only on success.
        gint count = 0;
        gchar** argv = nullptr;
        GError* error = nullptr;
        if (g_shell_parse_argv(command.c_str(), &count, &argv, &error)) {
            g_strfreev(argv);
            return std::nullopt;
        }
        std::string problem = error ? error->message : "it cannot be split into words";
        g_clear_error(&error);
        return problem;
    }

    // dconf talks to the session bus through GLib's shared connection,
    // which by default ends the process (SIGTERM) when the bus closes; a
    // Trundo whose bus went away should say so at its next change instead.
    // Made before dconf's first use of it in each job, as a bus that closed
    // is opened anew.
    void KeepProcessWhenBusCloses()
    {
        // This returns the process's one shared session connection, so the flag set below also
        // holds for dconf's use of it. The reference taken here is dropped again.
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!bus)
            return;
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_object_unref(bus);
    }

    constexpr const char* kNotKept
        = "GNOME's settings did not keep the change (dconf refused it, or the session bus has no dconf)";

}

// GSettings ends the process on a missing schema or key, so each one that Bind and Apply use is
// checked here, once, before either runs.
std::optional<std::string> GnomeShortcutStore::Unusable()
{
    if (!g_settings_schema_source_get_default())
        return std::string("no GSettings schemas are installed, so GNOME's custom shortcuts cannot be set");
    SchemaPointer media = LookUpSchema(kMediaKeysSchema);
    SchemaPointer custom = LookUpSchema(kCustomSchema);
    if (!media || !custom || !g_settings_schema_has_key(media.get(), kCustomListKey))
        return std::string("GNOME's media-keys settings (") + kMediaKeysSchema
            + ") are not installed, so GNOME's custom shortcuts cannot be set (gnome-settings-daemon-common "
              "installs them)";
    for (const char* key : kEntryKeys) {
        if (!g_settings_schema_has_key(custom.get(), key))
            return std::string("GNOME's custom shortcuts (") + kCustomSchema + ") have no key " + key
                + ", so they cannot be set";
    }
    // Any other backend keeps what is written for this process alone, where
    // gsd-media-keys never sees it.
    GSettingsBackend* backend = g_settings_backend_get_default();
    // The name is copied before the backend's reference is dropped. The type is compared by name
    // because dconf's backend comes from a GIO module loaded at run time.
    std::string kind = G_OBJECT_TYPE_NAME(backend);
    g_object_unref(backend);
    if (kind != "DConfSettingsBackend")
        return "GSettings writes to " + kind
            + " here, not to dconf, so GNOME would never see the custom shortcuts (dconf-gsettings-backend "
              "provides dconf)";
    return std::nullopt;
}

// Sorts the wanted keys into accepted and refused, then lets Apply do all the writing. A refused
// key does not fail the call; it only adds a line to the result.
StoreResult GnomeShortcutStore::Bind(const std::vector<WantedShortcut>& wanted)
{
    KeepProcessWhenBusCloses();
    SchemaPointer mediaSchema = LookUpSchema(kMediaKeysSchema);
    SettingsPointer media = NewSettings(mediaSchema.get());
    // The list may hold Trundo's own paths, which Read passes over; otherwise a key bound earlier
    // would be refused as taken by itself.
    GnomeTakenKeys taken = GnomeTakenKeys::Read(StringsOf(media.get(), kCustomListKey));
    std::vector<WantedShortcut> accepted;
    std::vector<std::string> refused;
    for (const WantedShortcut& shortcut : wanted) {
        auto accelerator = ParseAccelerator(shortcut.accelerator);
        // An accelerator that cannot be parsed has nothing to be compared with, so it counts as
        // having no known use.
        std::optional<std::string> use = accelerator ? taken.UseOf(*accelerator) : std::nullopt;
        if (use) {
            refused.push_back(shortcut.key + " is not bound: GNOME already gives it to " + *use);
            continue;
        }
        if (auto problem = CommandProblem(shortcut.command)) {
            refused.push_back(
                shortcut.key + " is not bound: GNOME cannot read its command (" + *problem + ")");
            continue;
        }
        accepted.push_back(shortcut);
    }
    // A refused key is absent from accepted, so Apply also takes away an entry it had from an
    // earlier call.
    return Apply(accepted, std::move(refused));
}

StoreResult GnomeShortcutStore::RemoveAll()
{
    KeepProcessWhenBusCloses();
    return Apply({}, {});
}

StoreResult GnomeShortcutStore::Apply(
    const std::vector<WantedShortcut>& accepted, std::vector<std::string> refused)
{
    SchemaPointer mediaSchema = LookUpSchema(kMediaKeysSchema);
    SchemaPointer customSchema = LookUpSchema(kCustomSchema);
    SettingsPointer media = NewSettings(mediaSchema.get());
    std::vector<std::string> listed = StringsOf(media.get(), kCustomListKey);
    // Once the list holds a path of Trundo's, the key is set in any case and says nothing about
    // the user. The state is therefore noted only while there is none; if the first list read
    // already holds some, it stays unknown and an emptied list is reset.
    bool holdsTrundos = std::any_of(listed.begin(), listed.end(), IsTrundoEntry);
    if (!holdsTrundos)
        m_userSetList = HasUserValue(media.get(), kCustomListKey);

    auto isAccepted = [&](const std::string& path) {
        return std::any_of(accepted.begin(), accepted.end(),
            [&](const WantedShortcut& shortcut) { return shortcut.path == path; });
    };
    // Trundo's entries that stay keep their place, so that binding the same
    // set again writes nothing; new ones go last.
    std::vector<std::string> list;
    // With custom0, trundo-f3 and trundo-f4 listed and F4 and F5 accepted, this keeps custom0 and
    // trundo-f4; the loop below appends trundo-f5, and the entry of F3 is reset further down.
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(list),
        [&](const std::string& path) { return !IsTrundoEntry(path) || isAccepted(path); });
    bool written = true;
    for (const WantedShortcut& shortcut : accepted) {
        written = WriteEntry(customSchema.get(), shortcut) && written;
        // Also keeps a path from being listed twice when accepted names the same key twice.
        if (std::find(list.begin(), list.end(), shortcut.path) == list.end())
            list.push_back(shortcut.path);
    }
    // The comparison includes the order, so equal lists cause no write and no change notice.
    if (list != listed)
        written = WriteList(media.get(), list, m_userSetList.value_or(false)) && written;
    // Goes through every possible path, not only the listed ones, so that values left by a run
    // that ended between unlisting and resetting are cleared too.
    for (const std::string& path : EveryTrundoEntry()) {
        if (!isAccepted(path))
            ResetEntry(customSchema.get(), path);
    }
    // Waits for dconf's answer to every write; the caller bounds the wait.
    g_settings_sync();

    StoreResult result;
    result.refused = std::move(refused);
    // Both are needed: written tells of a set call that was turned down, the comparison of a list
    // that differs after the flush.
    bool kept = written && StringsOf(media.get(), kCustomListKey) == list;
    for (const WantedShortcut& shortcut : accepted)
        kept = kept && EntryHolds(customSchema.get(), shortcut);
    result.done = kept;
    if (!kept)
        result.why = kNotKept;
    return result;
}

KeyRepeat GnomeShortcutStore::ReadKeyRepeat()
{
    KeepProcessWhenBusCloses();
    KeyRepeat repeat;
    // Without the schema or one of its keys the defaults of KeyRepeat are returned (500 ms delay,
    // 30 ms interval), which the caller cannot tell from values that were read.
    SchemaPointer schema = LookUpSchema(kKeyboardSchema);
    if (!schema || !g_settings_schema_has_key(schema.get(), "repeat")
        || !g_settings_schema_has_key(schema.get(), "delay")
        || !g_settings_schema_has_key(schema.get(), "repeat-interval"))
        return repeat;
    SettingsPointer keyboard = NewSettings(schema.get());
    repeat.repeats = g_settings_get_boolean(keyboard.get(), "repeat");
    repeat.delayMilliseconds = g_settings_get_uint(keyboard.get(), "delay");
    repeat.intervalMilliseconds = g_settings_get_uint(keyboard.get(), "repeat-interval");
    return repeat;
}

}
