// Any text given as a signature: the validity test never crashes, and a text
// it accepts is one the roster can file and a launch can name: one '/',
// something on both sides, no spaces or control characters, shorter than
// B_MIME_TYPE_LENGTH. Its lower-case form is accepted too.

#include "FuzzCheck.h"

#include "base/Signature.h"

#include <StorageDefs.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The signature arrives as a C string, so it ends at the first NUL.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::min(text.size(), text.find('\0')));

    if (!is_valid_mime_type(text.c_str()))
        return 0;

    fuzz::Require(
        text.size() < size_t(B_MIME_TYPE_LENGTH), "an accepted type is B_MIME_TYPE_LENGTH long or longer");
    fuzz::Require(
        std::count(text.begin(), text.end(), '/') == 1, "an accepted type has no '/' or more than one");
    size_t slash = text.find('/');
    fuzz::Require(slash > 0, "an accepted type has nothing before its '/'");
    fuzz::Require(slash + 1 < text.size(), "an accepted type has nothing after its '/'");
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        fuzz::Require(byte > 0x20 && byte != 0x7f, "an accepted type holds a space or a control character");
    }

    std::string canonical = base::CanonicalSignature(text);
    fuzz::Require(canonical.size() == text.size(), "the lower-case signature has another length");
    fuzz::Require(
        is_valid_mime_type(canonical.c_str()), "the lower-case form of an accepted type is refused");
    return 0;
}
