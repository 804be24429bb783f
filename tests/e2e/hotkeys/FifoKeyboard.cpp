#include "FifoKeyboard.h"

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
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    input_event records[2] {};
    for (input_event& record : records) {
        record.time.tv_sec = now.tv_sec;
        record.time.tv_usec = now.tv_nsec / 1000;
    }
    records[0].type = EV_KEY;
    records[0].code = uint16_t(key);
    records[0].value = value;
    records[1].type = EV_SYN;
    records[1].code = SYN_REPORT;
    ASSERT_EQ(write(m_fd, records, sizeof records), ssize_t(sizeof records)) << m_path;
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
