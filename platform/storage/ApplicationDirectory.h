#pragma once

// Where each application known by its signature lies on disk, so that a
// launch by signature finds it: an application that runs, or ran before,
// records its own executable when it registers; an application whose file
// has been read (its signature asked for, as when the file is dropped onto a
// window) is learnt from that file, unless a known executable of that
// signature still exists. The records live in the per-user folder
// (base/UserFolder.h) as NAME.exe, each the executable's absolute path.
// Internal to platform/: the roster asks it when it resolves a signature.
// Any thread; a failure leaves the records as they were.

#include <optional>
#include <string>

namespace storage {

/// Records this process's executable as where signature's application lies.
void RecordRunningApplication(const std::string& signature);

/// Records executable (an absolute path) for signature; the caller has
/// checked that the user chose it.
void RecordApplication(const std::string& signature, const std::string& executable);

/// The executable recorded for signature; nullopt when none is recorded or
/// the folder is refused. The file is not looked at: it may be gone.
std::optional<std::string> FindApplication(const std::string& signature);

/// The path of signature's record; nullopt when the folder is refused.
std::optional<std::string> ApplicationRecordPath(const std::string& signature);

}
