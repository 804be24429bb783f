/*
 * Checks the form of a MIME type and folds signatures to lower case, so that two spellings of one
 * compare equal.
 */
#include "MimeType.h"

#include <StorageDefs.h>

#include <cstring>

namespace roster {

namespace {

    // RFC 2045: any US-ASCII character except space, controls and tspecials.
    bool IsTokenCharacter(unsigned char c)
    {
        if (c <= 0x20 || c >= 0x7f)
            return false;
        return std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
    }

}

bool IsValidMimeType(const char* text)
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
        // The pointer comparison exempts the first slash alone; a second one is a tspecial, so
        // a/b/c fails.
        if (c != slash && !IsTokenCharacter(static_cast<unsigned char>(*c)))
            return false;
    }
    return true;
}

std::string CanonicalSignature(const std::string& signature)
{
    std::string canonical = signature;
    for (char& c : canonical) {
        // A plain ASCII range leaves other bytes alone and does not depend on the locale.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return canonical;
}

}
