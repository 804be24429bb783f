#include "FifoKeyboard.h"

#include "InputRecords.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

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
