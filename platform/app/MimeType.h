#pragma once

// Application signatures are MIME types; the roster, the messenger and the
// launcher share one test of what a valid one is, and one spelling of it for
// comparisons (MIME types are case-insensitive).

#include <string>

namespace roster {

/// Whether text is "type/subtype", both parts made of RFC 2045 token
/// characters, and shorter than B_MIME_TYPE_LENGTH. A path is never one.
bool IsValidMimeType(const char* text);

/// The signature in lower case, the form under which the roster files it.
std::string CanonicalSignature(const std::string& signature);

}
