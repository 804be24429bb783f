#pragma once

// Records as a Linux input device sends them, for the tests that feed keys
// to the device reader through a pipe or a socket standing in for a device.

#include <cstdint>
#include <linux/input.h>
#include <string>
#include <sys/time.h>

namespace testsupport {

/// One input_event's bytes, stamped at time.
inline std::string InputRecord(uint16_t type, uint16_t code, int32_t value, timeval time = {})
{
    input_event record {};
    record.time = time;
    record.type = type;
    record.code = code;
    record.value = value;
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

/// One key change as a device sends it: the change, then the end of its
/// frame, both stamped at time. value: 1 down, 0 up, 2 repeat.
inline std::string KeyFrameRecords(uint16_t key, int32_t value, timeval time = {})
{
    return InputRecord(EV_KEY, key, value, time) + InputRecord(EV_SYN, SYN_REPORT, 0, time);
}

}
