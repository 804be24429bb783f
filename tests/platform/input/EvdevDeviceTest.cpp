// What one input device keeps of what is typed on it: records written into
// a socketpair that stands in for the device node.

#include "input/EvdevDevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct Changes final : EvdevDevice::Sink {
    void KeyChanged(int key, bool down) override { keys.push_back(down ? key : -key); }
    void LocksChanged() override { }
    std::vector<int> keys;
};

void Write(int fd, int type, int code, int value)
{
    input_event record {};
    record.type = uint16_t(type);
    record.code = uint16_t(code);
    record.value = value;
    ASSERT_EQ(write(fd, &record, sizeof record), ssize_t(sizeof record));
}

}

TEST(EvdevDeviceTest, OnlyTheFunctionKeysModifiersAndLocksAreFollowed)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    EvdevDevice device(ends[0], "event0");
    Changes changes;
    // A password's letters and digits, typed under Shift, among a hotkey.
    for (int key : { KEY_LEFTSHIFT, KEY_P, KEY_1, KEY_F3, KEY_CAPSLOCK, KEY_ENTER })
        Write(ends[1], EV_KEY, key, 1);
    Write(ends[1], EV_SYN, SYN_REPORT, 0);
    ASSERT_EQ(device.Fill(), EvdevDevice::Status::Open);
    while (device.HasRecord())
        device.HandleNext(changes);

    EXPECT_EQ(changes.keys, (std::vector<int> { KEY_LEFTSHIFT, KEY_F3, KEY_CAPSLOCK }));
    EXPECT_TRUE(device.DownKeys().test(KEY_F3));
    EXPECT_FALSE(device.DownKeys().test(KEY_P)) << "a letter typed was kept";
    EXPECT_FALSE(device.DownKeys().test(KEY_1)) << "a digit typed was kept";
    EXPECT_FALSE(device.DownKeys().test(KEY_ENTER));
    close(ends[1]);
}
