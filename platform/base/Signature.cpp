/*
 * Lowers only ASCII A to Z, whatever the locale: "X-Vnd" becomes "x-vnd", other bytes stay.
 */
#include "Signature.h"

namespace base {

std::string CanonicalSignature(const std::string& signature)
{
    std::string canonical = signature;
    for (char& c : canonical) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return canonical;
}

}
