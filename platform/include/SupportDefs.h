#pragma once

// Basic types and status codes of the platform. Every platform call reports
// through a status_t; B_OK is success and every error is negative.

#include <cstdint>

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;

using status_t = int32;
using bigtime_t = int64; // microseconds
using team_id = int32; // a running program: its process id
using thread_id = int32;
using type_code = uint32;

constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;

constexpr status_t B_OK = 0;
constexpr status_t B_ERROR = -1;

// General errors.
constexpr status_t B_NO_MEMORY = static_cast<status_t>(0x80000000);
constexpr status_t B_IO_ERROR = static_cast<status_t>(0x80000001);
constexpr status_t B_PERMISSION_DENIED = static_cast<status_t>(0x80000002);
constexpr status_t B_BAD_INDEX = static_cast<status_t>(0x80000003);
constexpr status_t B_BAD_TYPE = static_cast<status_t>(0x80000004);
constexpr status_t B_BAD_VALUE = static_cast<status_t>(0x80000005);
constexpr status_t B_NAME_NOT_FOUND = static_cast<status_t>(0x80000007);
constexpr status_t B_NAME_IN_USE = static_cast<status_t>(0x80000008);
constexpr status_t B_TIMED_OUT = static_cast<status_t>(0x80000009);
constexpr status_t B_NO_INIT = static_cast<status_t>(0x8000000c);
constexpr status_t B_BUSY = static_cast<status_t>(0x8000000d);
constexpr status_t B_NOT_ALLOWED = static_cast<status_t>(0x8000000e);

// Storage errors.
constexpr status_t B_ENTRY_NOT_FOUND = static_cast<status_t>(0x80006000);
constexpr status_t B_FILE_EXISTS = static_cast<status_t>(0x80006001);
constexpr status_t B_IS_A_DIRECTORY = static_cast<status_t>(0x80006002);
constexpr status_t B_NOT_A_DIRECTORY = static_cast<status_t>(0x80006003);
constexpr status_t B_DEVICE_FULL = static_cast<status_t>(0x80006004);
constexpr status_t B_FILE_ERROR = static_cast<status_t>(0x80006005); // the file may not grow
constexpr status_t B_LINK_LIMIT = static_cast<status_t>(0x80006006); // too many links, or a loop
constexpr status_t B_READ_ONLY_DEVICE = static_cast<status_t>(0x80006007);

// Application errors.
constexpr status_t B_BAD_REPLY = static_cast<status_t>(0x80007000);
constexpr status_t B_BAD_HANDLER = static_cast<status_t>(0x80007001);
constexpr status_t B_LAUNCH_FAILED = static_cast<status_t>(0x80007002);
constexpr status_t B_BAD_PORT_ID = static_cast<status_t>(0x80007003);

/// The reason a status stands for, as the system words it ("Permission
/// denied", "No such file or directory", ...), for messages to the user.
/// Never null; the text is static.
const char* StatusText(status_t status);

// A four-character code as the 32-bit value whose most significant byte is
// the first character: FourCharCode("vach") == 0x76616368.
constexpr uint32 FourCharCode(const char (&code)[5])
{
    return (uint32(uint8(code[0])) << 24) | (uint32(uint8(code[1])) << 16) | (uint32(uint8(code[2])) << 8)
        | uint32(uint8(code[3]));
}
