/*
 * Collects the accelerators GNOME already uses, each with a phrase saying what uses it. Read goes
 * through the fixed schemas first and the user's custom shortcuts after them, and both feed Add,
 * which keeps what ParseAccelerator can read. UseOf then searches the pairs in that order, so a
 * key used twice is reported by its first use. The result is a snapshot: later changes in GNOME
 * need a new Read.
 */
#include "GnomeTakenKeys.h"

#include "GnomeKeyNames.h"
#include "GnomeSchemas.h"

#include <gio/gio.h>

namespace gnome {

namespace {

    // Every schema of GNOME 43 that holds keybindings, and who reads it.
    struct KeybindingSchema {
        const char* id;
        const char* owner;
    };
    constexpr KeybindingSchema kKeybindingSchemas[] = {
        { "org.gnome.desktop.wm.keybindings", "the window manager's" },
        { "org.gnome.mutter.keybindings", "mutter's" },
        { "org.gnome.mutter.wayland.keybindings", "mutter's" },
        { "org.gnome.shell.keybindings", "the shell's" },
        { kMediaKeysSchema, "the media keys'" },
    };

    std::string OwnerOf(const char* schemaId)
    {
        for (const KeybindingSchema& schema : kKeybindingSchemas) {
            if (std::string(schema.id) == schemaId)
                return schema.owner;
        }
        return "GNOME's";
    }

}

GnomeTakenKeys GnomeTakenKeys::Read(const std::vector<std::string>& customPaths)
{
    GnomeTakenKeys taken;
    for (const KeybindingSchema& schema : kKeybindingSchemas)
        taken.AddSchema(schema.id);
    for (const std::string& path : customPaths) {
        if (!IsTrundoEntry(path))
            taken.AddCustomShortcut(path);
    }
    return taken;
}

std::optional<std::string> GnomeTakenKeys::UseOf(const Accelerator& accelerator) const
{
    for (const auto& [taken, use] : m_taken) {
        if (taken == accelerator)
            return use;
    }
    return std::nullopt;
}

void GnomeTakenKeys::Add(const std::string& binding, const std::string& use)
{
    // One binding may be added under several uses; duplicates do no harm, as UseOf stops at the
    // first.
    if (auto accelerator = ParseAccelerator(binding))
        m_taken.emplace_back(*accelerator, use);
}

void GnomeTakenKeys::AddSchema(const char* schemaId)
{
    SchemaPointer schema = LookUpSchema(schemaId);
    // A schema that is not installed adds nothing, and making settings from it would end the
    // process.
    if (!schema)
        return;
    SettingsPointer settings = NewSettings(schema.get());
    gchar** keys = g_settings_schema_list_keys(schema.get());
    for (gchar** key = keys; *key; ++key) {
        // Paths of custom shortcuts, read through the shortcuts themselves.
        if (std::string(*key) == kCustomListKey)
            continue;
        GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema.get(), *key);
        // The summary may be null, and then the key's own name stands in. It belongs to schemaKey,
        // so it is copied into use before the unref. The phrase reads like: the window manager's
        // "Close window" (org.gnome.desktop.wm.keybindings close).
        const gchar* summary = g_settings_schema_key_get_summary(schemaKey);
        std::string use
            = OwnerOf(schemaId) + " \"" + (summary ? summary : *key) + "\" (" + schemaId + " " + *key + ")";
        g_settings_schema_key_unref(schemaKey);
        GVariant* value = g_settings_get_value(settings.get(), *key);
        // A key holds either one binding or a list of them; values of other types, such as
        // switches, are passed over.
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            Add(g_variant_get_string(value, nullptr), use);
        } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
            gsize count = 0;
            // Only the array is allocated here; its strings belong to value, so the array alone is
            // freed and value is released last.
            const gchar** bindings = g_variant_get_strv(value, &count);
            for (gsize i = 0; i < count; ++i)
                Add(bindings[i], use);
            g_free(bindings);
        }
        g_variant_unref(value);
    }
    g_strfreev(keys);
}

void GnomeTakenKeys::AddCustomShortcut(const std::string& path)
{
    SchemaPointer schema = LookUpSchema(kCustomSchema);
    // The path comes from the user's list and can hold anything, so it is checked before GSettings
    // sees it; a malformed one is skipped.
    if (!schema || !ValidPath(path))
        return;
    SettingsPointer settings = NewSettings(schema.get(), path);
    std::string name = StringOf(settings.get(), "name");
    Add(StringOf(settings.get(), "binding"), "the custom shortcut \"" + name + "\"");
}

}
