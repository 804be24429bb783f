#pragma once

// The launch error of the calling thread behind LaunchReport.h, and the line
// a launch that ended in the background prints. Internal to platform/.

#include <string>

namespace desktop {

/// Records reason as the calling thread's last launch error.
void SetLaunchError(std::string reason);
/// Records that the calling thread's last launch call worked.
void ClearLaunchError();
/// The label set_launch_label gave the calling thread ("" when none).
std::string LaunchLabel();
/// Prints "<program>: <label>: <reason>" (the label left out when empty) as
/// one line on stderr.
void PrintLaunchFailure(const std::string& label, const std::string& reason);

}
