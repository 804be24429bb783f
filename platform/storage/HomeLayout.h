#pragma once

// The platform's home layout on Linux. Programs name their files by the
// platform's paths ("/boot/home/config/settings/...", "/boot/home/...");
// these calls turn any path given to the storage kit into the Linux path
// that the kit opens. Internal to platform/; other kits reach it as
// "storage/HomeLayout.h".
//
// The environment is read at every call, so a change of HOME or
// XDG_CONFIG_HOME is seen by the next one. Safe to call from any thread
// while nothing changes the environment.

#include <string>

namespace storage {

/// The platform path of the settings folder and of the home folder.
constexpr const char* kPlatformSettingsFolder = "/boot/home/config/settings";
constexpr const char* kPlatformHomeFolder = "/boot/home";

/// The Linux path for path: made absolute against the working folder, with
/// empty and "." components and trailing slashes dropped ("..", being
/// ambiguous after a link, is kept), and the home layout applied: the
/// settings folder and what lies below it go to SettingsFolder(), the rest of
/// the platform's home to HomeFolder(); every other path stays as it is.
/// Mapping into the settings folder creates that folder when it is missing.
/// "" for a null or empty path, or a relative one when the working folder
/// is unknown.
std::string LinuxPath(const char* path);

/// The same cleaning without the home layout, for paths that are Linux paths
/// already (those held by an entry_ref).
std::string CleanPath(const std::string& path);

/// $HOME when it is set and not empty, else the password database's home
/// folder of this user, else "/".
std::string HomeFolder();

/// $XDG_CONFIG_HOME when it is an absolute path, else HomeFolder()/.config
/// (a relative or empty value is ignored, as the XDG rules say).
std::string SettingsFolder();

/// Creates folder and its missing parents, each new one with mode 0700.
/// Folders that exist are left as they are. false when the folder is not
/// there afterwards.
bool MakeFolders(const std::string& folder);

}
