#include "FifoKeyboard.h"

#include "InputRecords.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string MakeInputFolder(const std::string& root)
{
    std::string folder = root + "/input";
    std::filesystem::create_directory(folder);
    return folder;
}

FifoKeyboard::FifoKeyboard(const std::string& folder, const std::string& name)
    : m_path(folder + "/" + name)
{
    EXPECT_EQ(mkfifo(m_path.c_str(), 0600), 0) << m_path << ": " << std::strerror(errno);
}

FifoKeyboard::~FifoKeyboard()
{
    Unplug();
}

bool FifoKeyboard::Connect()
{
    // Opening for writing without waiting fails until a reader has it open.
    return testsupport::WaitUntil(
        [&] {
            m_fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return m_fd >= 0;
        },
        std::chrono::seconds(10));
}

void FifoKeyboard::Key(int key, int value)
{
    timeval now;
    gettimeofday(&now, nullptr);
    std::string frame = testsupport::KeyFrameRecords(uint16_t(key), value, now);
    ASSERT_EQ(write(m_fd, frame.data(), frame.size()), ssize_t(frame.size())) << m_path;
}

bool FifoKeyboard::TapUntil(
    int key, const std::function<bool()>& effect, int modifier, std::chrono::milliseconds wait, int taps)
{
    for (int tap = 0; tap < taps; ++tap) {
        if (modifier)
            Press(modifier);
        Tap(key);
        if (modifier)
            Release(modifier);
        if (testsupport::WaitUntil(effect, wait))
            return true;
    }
    return false;
}

// What is written into a FIFO and not yet read stays in it, as FIONREAD
// says on either end.
bool FifoKeyboard::WaitUntilRead(std::chrono::milliseconds timeout)
{
    return testsupport::WaitUntil(
        [&] {
            int unread = 0;
            return ioctl(m_fd, FIONREAD, &unread) == 0 && unread == 0;
        },
        timeout);
}

bool FifoKeyboard::WaitForPulse(std::chrono::milliseconds timeout)
{
    if (!WaitUntilRead(timeout))
        return false;
    // A pulse reads until the device has nothing more, so a record written
    // once the earlier ones are gone is read at a later pulse; twice, in
    // case the first came in before that pulse's last read. The release of
    // a key that is not down changes nothing.
    for (int later = 0; later < 2; ++later) {
        Release(KEY_A);
        if (!WaitUntilRead(timeout))
            return false;
    }
    return true;
}

bool FifoKeyboard::WaitUntilRefused(int key, int modifier, const std::function<size_t()>& launches, int taps)
{
    for (int tap = 0; tap < taps; ++tap) {
        size_t before = launches();
        if (modifier)
            Press(modifier);
        Tap(key);
        if (modifier)
            Release(modifier);
        if (!WaitForPulse())
            return false;
        if (launches() == before)
            return true;
    }
    return false;
}

void FifoKeyboard::Unplug()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

void FifoKeyboard::Remove()
{
    unlink(m_path.c_str());
}
