#include <MimeType.h>

#include <StorageDefs.h>

#include <cstring>
#include <string_view>
#include <strings.h>

namespace {

// RFC 2045: any US-ASCII character except space, controls and tspecials.
bool IsTokenCharacter(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7f)
        return false;
    return std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

// Whether text, split at '/' and '-', has an empty, "." or ".." component:
// a subtype's '-' may stand for a folder of desktop entries, so such a
// component would walk out of the folder a lookup by signature searches.
bool HasWalkingComponent(std::string_view text)
{
    size_t start = 0;
    for (;;) {
        size_t end = text.find_first_of("/-", start);
        std::string_view component = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (component.empty() || component == "." || component == "..")
            return true;
        if (end == std::string_view::npos)
            return false;
        start = end + 1;
    }
}

// The signature of the desktop entry ID.desktop is application/x-vnd.ID.
constexpr std::string_view kDesktopEntryPrefix = "application/x-vnd.";

}

bool is_valid_mime_type(const char* text)
{
    if (!text)
        return false;
    size_t length = std::strlen(text);
    if (length >= static_cast<size_t>(B_MIME_TYPE_LENGTH))
        return false;
    const char* slash = std::strchr(text, '/');
    if (!slash || slash == text || slash[1] == '\0')
        return false;
    for (const char* c = text; *c; ++c) {
        if (c != slash && !IsTokenCharacter(static_cast<unsigned char>(*c)))
            return false;
    }
    std::string_view whole(text, length);
    if (HasWalkingComponent(whole))
        return false;
    // The entry's id is looked up on its own, so its components count too.
    if (whole.size() > kDesktopEntryPrefix.size()
        && strncasecmp(text, kDesktopEntryPrefix.data(), kDesktopEntryPrefix.size()) == 0)
        return !HasWalkingComponent(whole.substr(kDesktopEntryPrefix.size()));
    return true;
}
