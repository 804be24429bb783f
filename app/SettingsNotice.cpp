#include "SettingsNotice.h"

namespace {

// What follows from each failure, in the alert and in the log line.
const char* Consequence(SettingsFailure failure)
{
    return failure == SettingsFailure::Read
        ? "The keys are unbound for now. \"Save\" in the configuration window will replace the file."
        : "The keys use the new bindings until Trundo ends.";
}

}

SettingsNotice MakeSettingsNotice(SettingsFailure failure, const std::string& path, status_t status)
{
    const bool read = failure == SettingsFailure::Read;
    const std::string reason = StatusText(status);
    SettingsNotice notice;
    notice.alertText
        = std::string(read ? "Trundo could not read its settings file" : "Trundo could not save its settings")
        + "\n" + path + "\n" + reason + ".\n\n" + Consequence(failure);
    notice.logLine = std::string("trundo: ")
        + (read ? "could not read the settings file " : "could not write the settings file ") + path + ": "
        + reason + ". " + Consequence(failure);
    return notice;
}
