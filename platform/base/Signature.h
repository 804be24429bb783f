#pragma once

// Signatures are MIME types, and MIME types are case-insensitive: the roster
// and the record of known applications file a signature under one spelling.
// The test of a valid one is public (MimeType.h).

#include <MimeType.h>

#include <string>

namespace base {

/// The signature in lower case, the form under which it is filed.
std::string CanonicalSignature(const std::string& signature);

}
