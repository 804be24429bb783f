#include <MimeType.h>

#include <StorageDefs.h>

#include <cstring>

namespace {

// RFC 2045: any US-ASCII character except space, controls and tspecials.
bool IsTokenCharacter(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7f)
        return false;
    return std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

// The characters that split a signature into the parts a lookup turns into
// file names: a subtype's '-' may stand for a folder of desktop entries, and
// its '.' ends the "x-vnd." prefix of an entry's id.
bool IsComponentSeparator(char c)
{
    return c == '/' || c == '-' || c == '.';
}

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
        // An empty component (two separators in a row, or one at either
        // end) is where "." and ".." would walk out of a folder.
        if (IsComponentSeparator(*c) && (c == text || IsComponentSeparator(c[1]) || c[1] == '\0'))
            return false;
    }
    return true;
}
