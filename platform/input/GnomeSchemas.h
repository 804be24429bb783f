#pragma once

// The GSettings schemas the GNOME module reads and writes, and the few
// helpers around them. GSettings ends the process when asked for a schema
// that is not installed or for a malformed path, so every schema is looked
// up first and every path checked. Internal to the module; its thread only.

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

namespace gnome {

constexpr const char* kMediaKeysSchema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kCustomListKey = "custom-keybindings";
constexpr const char* kCustomSchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kKeyboardSchema = "org.gnome.desktop.peripherals.keyboard";

struct SchemaUnref {
    void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
using SchemaPointer = std::unique_ptr<GSettingsSchema, SchemaUnref>;
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using SettingsPointer = std::unique_ptr<GSettings, ObjectUnref>;

/// The installed schema of that id, or null.
SchemaPointer LookUpSchema(const char* id);
/// Settings of schema, at path for a relocatable one.
SettingsPointer NewSettings(GSettingsSchema* schema, const std::string& path = {});
/// Whether GSettings takes path: it starts and ends with '/' and has no "//".
bool ValidPath(const std::string& path);

std::string StringOf(GSettings* settings, const char* key);
std::vector<std::string> StringsOf(GSettings* settings, const char* key);
/// Whether the user has a value of key, rather than the schema's default.
bool HasUserValue(GSettings* settings, const char* key);

}
