#include "EvdevDeviceSet.h"

#include "KeyCodes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>
#include <utility>

namespace {

// A key that cannot launch anything alone, so it passes even while presses
// are refused.
bool IsModifierOrLock(int key)
{
    uint8 code = KeyCodeForEvdevKey(key);
    return ModifierBitsForKeyCode(code) != 0 || IsLockKeyCode(code);
}

// At most a quarter of what the process may open goes to devices.
size_t DeviceCapacity()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return EvdevDeviceSet::kMostDevices;
    return std::min(EvdevDeviceSet::kMostDevices, size_t(limit.rlim_cur / 4));
}

// The same device on a descriptor at FD_SETSIZE or above, where the limit
// allows one; fd itself otherwise.
int AboveSelectRange(int fd)
{
    if (fd >= FD_SETSIZE)
        return fd;
    int high = fcntl(fd, F_DUPFD_CLOEXEC, FD_SETSIZE);
    if (high < 0)
        return fd;
    close(fd);
    return high;
}

}

EvdevDeviceSet::EvdevDeviceSet(KeyState& state)
    : m_state(state)
    , m_capacity(DeviceCapacity())
{
    m_state.ClearKeyCodes();
    for (int key = 0; key < kEvdevKeyCount; ++key)
        m_state.SetKeyCode(key, KeyCodeForEvdevKey(key));
    RebuildPolls();
}

void EvdevDeviceSet::SetWatchedFd(int fd)
{
    m_watchedFd = fd;
    RebuildPolls();
}

bool EvdevDeviceSet::Add(int fd, std::string path)
{
    if (m_devices.size() >= m_capacity) {
        close(fd);
        if (!m_fullSaid)
            std::fprintf(stderr,
                "%s: not reading the keyboard %s, nor any further one: %zu are read at most\n",
                program_invocation_short_name, path.c_str(), m_capacity);
        m_fullSaid = true;
        return false;
    }
    m_devices.emplace_back(AboveSelectRange(fd), std::move(path));
    RebuildPolls();
    m_receivedAt = KeyState::Clock::now();
    m_devices.back().LoadState(*this);
    return true;
}

void EvdevDeviceSet::Remove(const std::string& path)
{
    for (size_t index = 0; index < m_devices.size(); ++index) {
        if (m_devices[index].Path() == path) {
            std::fprintf(stderr, "%s: stopped reading the keyboard %s: it was removed\n",
                program_invocation_short_name, path.c_str());
            RemoveAt(index);
            return;
        }
    }
}

bool EvdevDeviceSet::Contains(const std::string& path) const
{
    for (const EvdevDevice& device : m_devices) {
        if (device.Path() == path)
            return true;
    }
    return false;
}

bool EvdevDeviceSet::Poll(KeyState::Clock::time_point now)
{
    int ready;
    do
        ready = poll(m_polls.data(), m_polls.size(), 0);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;
    bool watchedReady = m_polls.back().revents != 0;
    // Read at every pulse, so received now; the order among them is the
    // devices' own.
    m_receivedAt = now;
    for (size_t index = 0; index < m_devices.size(); ++index) {
        if (m_polls[index].revents != 0 && m_devices[index].Fill() == EvdevDevice::Status::Gone)
            m_gone[index] = true;
    }
    HandOnInOrder();
    // Backwards, so that dropping one leaves the others' indexes as they were.
    for (size_t index = m_devices.size(); index-- > 0;) {
        if (!m_gone[index])
            continue;
        std::fprintf(stderr, "%s: stopped reading the keyboard %s: %s\n", program_invocation_short_name,
            m_devices[index].Path().c_str(), m_devices[index].Reason());
        RemoveAt(index);
    }
    return watchedReady;
}

void EvdevDeviceSet::HandOnInOrder()
{
    auto earlier = [](const timeval& a, const timeval& b) {
        return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_usec < b.tv_usec);
    };
    for (;;) {
        EvdevDevice* next = nullptr;
        size_t nextIndex = 0;
        for (size_t index = 0; index < m_devices.size(); ++index) {
            EvdevDevice& device = m_devices[index];
            if (device.HasRecord() && (!next || earlier(device.NextTime(), next->NextTime()))) {
                next = &device;
                nextIndex = index;
            }
        }
        if (!next)
            return;
        next->HandleNext(*this);
        // A device that filled a whole batch may have more waiting.
        if (!next->HasRecord() && !m_gone[nextIndex] && next->Fill() == EvdevDevice::Status::Gone)
            m_gone[nextIndex] = true;
    }
}

void EvdevDeviceSet::RemoveAt(size_t index)
{
    EvdevDevice device = std::move(m_devices[index]);
    m_devices.erase(m_devices.begin() + std::ptrdiff_t(index));
    // Not rebuilt: the other entries keep what the last poll found.
    m_polls.erase(m_polls.begin() + std::ptrdiff_t(index));
    m_gone.erase(m_gone.begin() + std::ptrdiff_t(index));
    // Its keys go up with it, as far as no other keyboard holds them.
    for (int key = 0; key < kEvdevKeyCount; ++key) {
        if (device.DownKeys().test(key))
            KeyChanged(key, false);
    }
    LocksChanged();
}

void EvdevDeviceSet::RebuildPolls()
{
    m_polls.clear();
    for (const EvdevDevice& device : m_devices)
        m_polls.push_back({ device.Fd(), POLLIN, 0 });
    m_gone.assign(m_devices.size(), false);
    // A negative descriptor is skipped by poll.
    m_polls.push_back({ m_watchedFd, POLLIN, 0 });
}

void EvdevDeviceSet::KeyChanged(int key, bool down)
{
    if (down) {
        if (m_holders[key]++ > 0)
            return;
        if (m_presses == Presses::Refused && !IsModifierOrLock(key))
            m_ignored.set(key);
        else
            m_state.Press(key, m_receivedAt);
        return;
    }
    if (m_holders[key] == 0 || --m_holders[key] > 0)
        return;
    if (m_ignored.test(key))
        m_ignored.reset(key);
    else
        m_state.Release(key);
}

void EvdevDeviceSet::LocksChanged()
{
    uint32 locks = 0;
    for (const EvdevDevice& device : m_devices)
        locks |= device.Locks();
    m_state.SetLocks(locks);
}
