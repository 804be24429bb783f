#pragma once

// The build's trundo where another user may run it. A build tree often lies
// in a folder only its owner may enter (a clone in a folder that mktemp -d
// made), so a test that runs trundo as another user runs a copy: the
// program and its module folder, in the same layout (the program finds its
// modules through $ORIGIN), in a folder of /tmp that everyone may read. The
// copy is made once a test process and removed when that process exits.

#include <string>

namespace testsupport {

/// The copy's program path; empty when it could not be made, with the
/// reason on stderr.
const std::string& TrundoForAnyUser();

/// Whether path is the build's trundo or its copy for other users.
bool IsTrundoProgram(const std::string& path);

}
