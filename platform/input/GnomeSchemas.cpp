/*
 * Wraps the C calls of GSettings so that their results are held by smart pointers or copied into
 * standard strings. Callers look a schema up and check it for null before they make settings from
 * it.
 */
#include "GnomeSchemas.h"

namespace gnome {

SchemaPointer LookUpSchema(const char* id)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    // TRUE searches the parent sources too, not just the first schema directory.
    return SchemaPointer(g_settings_schema_source_lookup(source, id, TRUE));
}

SettingsPointer NewSettings(GSettingsSchema* schema, const std::string& path)
{
    // A null path leaves a schema its own fixed path; a relocatable schema has none and needs one
    // given.
    return SettingsPointer(g_settings_new_full(schema, nullptr, path.empty() ? nullptr : path.c_str()));
}

bool ValidPath(const std::string& path)
{
    return path.size() >= 2 && path.front() == '/' && path.back() == '/'
        && path.find("//") == std::string::npos;
}

std::string StringOf(GSettings* settings, const char* key)
{
    gchar* value = g_settings_get_string(settings, key);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

std::vector<std::string> StringsOf(GSettings* settings, const char* key)
{
    gchar** values = g_settings_get_strv(settings, key);
    std::vector<std::string> texts;
    for (gchar** value = values; value && *value; ++value)
        texts.emplace_back(*value);
    g_strfreev(values);
    return texts;
}

bool HasUserValue(GSettings* settings, const char* key)
{
    GVariant* value = g_settings_get_user_value(settings, key);
    if (!value)
        return false;
    g_variant_unref(value);
    return true;
}

}
