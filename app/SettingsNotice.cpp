#include "SettingsNotice.h"

#include "LogText.h"
#include "PrefsFile.h"

namespace {

constexpr const char* kUnbound = "The keys are unbound for now.";

// Why the file could not be read or written, as the user can act on it.
std::string Reason(SettingsFailure failure, status_t status, const std::string& ownershipProblem)
{
    if (status == B_NOT_ALLOWED && !ownershipProblem.empty())
        return ownershipProblem;
    if (failure == SettingsFailure::Read && status == B_FILE_ERROR)
        return "it is larger than 1 MiB, far more than any bindings take";
    if (failure == SettingsFailure::Write && status == B_FILE_ERROR)
        return std::string(StatusText(status))
            + " (the bindings take more than 1 MiB, or the file may not grow)";
    return StatusText(status);
}

// What follows from each failure, in the alert and in the log line. After a
// failed read, what "Save" will do depends on what stands at the path.
std::string Consequence(SettingsFailure failure, status_t status, const std::string& saveObstacle)
{
    if (failure == SettingsFailure::Write)
        return "The keys use the new bindings until Trundo ends.";
    if (status == B_NOT_ALLOWED)
        return std::string(kUnbound) + " \"Save\" is refused until that is put right.";
    if (saveObstacle.empty())
        return std::string(kUnbound) + " \"Save\" in the configuration window will replace the file.";
    return std::string(kUnbound) + " \"Save\" cannot replace it: " + saveObstacle + ".";
}

}

SettingsNotice MakeSettingsNotice(SettingsFailure failure, const std::string& path, status_t status)
{
    std::string ownershipProblem = PrefsFile::OwnershipProblem();
    std::string saveObstacle = failure == SettingsFailure::Read ? PrefsFile::SaveObstacle() : std::string();
    return MakeSettingsNotice(failure, path, status, ownershipProblem, saveObstacle);
}

SettingsNotice MakeSettingsNotice(SettingsFailure failure, const std::string& path, status_t status,
    const std::string& ownershipProblem, const std::string& saveObstacle)
{
    const bool read = failure == SettingsFailure::Read;
    const std::string reason = Reason(failure, status, ownershipProblem);
    const std::string consequence = Consequence(failure, status, saveObstacle);
    SettingsNotice notice;
    notice.alertText
        = std::string(read ? "Trundo could not read its settings file" : "Trundo could not save its settings")
        + "\n" + path + "\n" + reason + ".\n\n" + consequence;
    // The path comes from the environment and the reason may quote paths.
    notice.logLine = std::string("trundo: ")
        + (read ? "could not read the settings file " : "could not write the settings file ")
        + EscapedForLog(path) + ": " + EscapedForLog(reason) + ". " + EscapedForLog(consequence);
    return notice;
}
