#pragma once

// The identity that Trundo's executable carries as resources: its signature,
// launch flags, version, declared file types, file type and icons, in the
// records BAppFileInfo reads.

#include <AppFileInfo.h>

#include <string>
#include <vector>

namespace resources {

constexpr char kTrundoSignature[] = "application/x-vnd.velmora-trundo";

/// The records of the identity, in the order they are stored, carrying the
/// given signature (test programs carry one of their own). Empty when the
/// signature is not a valid MIME type or the icon art is malformed; error
/// then says why.
std::vector<AppResource> IdentityRecords(const std::string& signature, std::string* error);

}
