#pragma once

// What Trundo tells its user when the settings file cannot be read or
// written: which file, why, and what happens next. The same words go into
// one line on stderr and into an alert.

#include <SupportDefs.h>

#include <string>

enum class SettingsFailure {
    Read, // the file exists but could not be read: the keys start unbound
    Write, // a save did not get through: the keys keep the new bindings
};

struct SettingsNotice {
    std::string alertText; // several lines, for the alert
    std::string logLine; // one line, without its newline, for stderr
};

/// The notice for a failure on the file at path, for the reason status, as
/// things stand at the settings path now: who owns what stands there and
/// whether "Save" could replace it.
SettingsNotice MakeSettingsNotice(SettingsFailure failure, const std::string& path, status_t status);

/// The same with what the settings path was found to hold: ownershipProblem
/// and saveObstacle as PrefsFile gives them ("" for none).
SettingsNotice MakeSettingsNotice(SettingsFailure failure, const std::string& path, status_t status,
    const std::string& ownershipProblem, const std::string& saveObstacle);
