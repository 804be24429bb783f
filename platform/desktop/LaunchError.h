#pragma once

// The launch error of the calling thread behind LaunchReport.h, and the line
// a launch that ended in the background prints. Internal to platform/.

#include <string>

namespace desktop {

/// Records reason as the calling thread's last launch error.
void SetLaunchError(std::string reason);
/// Records that the calling thread's last launch call worked.
void ClearLaunchError();
/// Records that the calling thread's last start of an executable, path,
/// failed for a reason that passes (its file busy, no process, descriptor
/// or memory to spare); "" forgets it. Such a program is no document: the
/// default handler must not be asked to open it.
void MarkPassingFailure(const std::string& path);
/// Whether path is the one MarkPassingFailure last recorded on this thread.
bool IsPassingFailure(const std::string& path);
/// The label set_launch_label gave the calling thread ("" when none).
std::string LaunchLabel();
/// Prints "<program>: <label>: <reason>" (the label left out when empty) as
/// one line on stderr.
void PrintLaunchFailure(const std::string& label, const std::string& reason);

}
