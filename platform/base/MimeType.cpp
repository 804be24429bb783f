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
    return true;
}
