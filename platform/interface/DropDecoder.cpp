#include "DropDecoder.h"

#include "Entry.h"

#include <glib.h>

#include <string>

int32 AddDroppedRefs(const char* uriList, size_t length, BMessage* message)
{
    if (!uriList || !message)
        return 0;
    // GLib wants a NUL-terminated list; the drop's bytes need not be one.
    std::string text(uriList, length);
    gchar** uris = g_uri_list_extract_uris(text.c_str());
    int32 added = 0;
    for (gchar** uri = uris; uri && *uri; ++uri) {
        // Decodes %-escapes to the file name's own bytes, whatever their
        // encoding. A file on another host is not one we can open.
        gchar* host = nullptr;
        gchar* path = g_filename_from_uri(*uri, &host, nullptr);
        bool local = !host || !*host || g_ascii_strcasecmp(host, "localhost") == 0
            || g_ascii_strcasecmp(host, g_get_host_name()) == 0;
        g_free(host);
        if (path && !local) {
            g_free(path);
            path = nullptr;
        }
        if (!path)
            continue;
        entry_ref ref { std::string(path) };
        g_free(path);
        if (message->AddRef("refs", &ref) == B_OK)
            ++added;
    }
    g_strfreev(uris);
    return added;
}
