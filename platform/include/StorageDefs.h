#pragma once

// Open modes and limits of the storage kit, and the home layout: absolute
// paths under "/boot/home/config/settings" live in $XDG_CONFIG_HOME (default
// ~/.config) and the rest of "/boot/home" in $HOME; every other path is used
// as it stands. The settings folder is created (mode 0700) when a path in it
// is used and it is missing, as the platform always has one.

#include "SupportDefs.h"

constexpr uint32 B_READ_ONLY = 0x0000;
constexpr uint32 B_WRITE_ONLY = 0x0001;
constexpr uint32 B_READ_WRITE = 0x0002;
constexpr uint32 B_FAIL_IF_EXISTS = 0x0100;
constexpr uint32 B_CREATE_FILE = 0x0200;
constexpr uint32 B_ERASE_FILE = 0x0400;
constexpr uint32 B_OPEN_AT_END = 0x0800;

constexpr int32 B_MIME_TYPE_LENGTH = 240;
constexpr int32 B_FILE_NAME_LENGTH = 256;
constexpr int32 B_PATH_NAME_LENGTH = 4096;
