/*
 * Turns the kernel's input records from one device into key and lock changes for a sink, passing
 * on a key only when its state differs from m_down. Fill reads a batch into m_records when none is
 * waiting, and HandleNext hands on one record per call, so a caller fills, then handles while
 * HasRecord holds. LoadState takes the starting state from the device itself; the same key query
 * brings m_down up to date after the kernel has dropped records.
 */
#include "EvdevDevice.h"

#include "KeyCodes.h"

#include <Keyboard.h>

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kPress = 1;
constexpr int kRelease = 0;

uint32 LockBitForLed(int led)
{
    switch (led) {
    case LED_CAPSL:
        return B_CAPS_LOCK;
    case LED_NUML:
        return B_NUM_LOCK;
    case LED_SCROLLL:
        return B_SCROLL_LOCK;
    default:
        return 0;
    }
}

// Bit 0 is the lowest bit of byte 0: bit 58, for instance, is bit 2 of byte 7.
bool BitIsSet(const unsigned char* bits, int bit)
{
    return (bits[bit / 8] >> (bit % 8)) & 1;
}

}

EvdevDevice::EvdevDevice(int fd, std::string path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

EvdevDevice::~EvdevDevice()
{
    Close();
}

EvdevDevice::EvdevDevice(EvdevDevice&& other) noexcept
{
    *this = std::move(other);
}

// Leaves other with descriptor -1 and nothing waiting or down, so its destructor closes nothing.
// The move constructor comes through here too, where Close finds this object's own initial -1.
EvdevDevice& EvdevDevice::operator=(EvdevDevice&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        std::memcpy(m_records, other.m_records, sizeof m_records);
        m_count = std::exchange(other.m_count, 0);
        m_next = std::exchange(other.m_next, 0);
        m_reason = other.m_reason;
        std::memcpy(m_partial, other.m_partial, sizeof m_partial);
        m_partialSize = std::exchange(other.m_partialSize, 0);
        m_down = std::exchange(other.m_down, {});
        m_locks = std::exchange(other.m_locks, 0);
        m_skippingFrame = std::exchange(other.m_skippingFrame, false);
    }
    return *this;
}

bool EvdevDevice::KeyIsFollowed(int key)
{
    uint8 code = KeyCodeForEvdevKey(key);
    return (code >= keycode::kF1 && code < keycode::kF1 + 12) || ModifierBitsForKeyCode(code) != 0
        || IsLockKeyCode(code);
}

void EvdevDevice::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void EvdevDevice::LoadState(Sink& sink)
{
    AskForKeys(sink);
    unsigned char leds[(LED_CNT + 7) / 8] = {};
    if (ioctl(m_fd, EVIOCGLED(sizeof leds), leds) >= 0) {
        uint32 locks = 0;
        for (int led : { LED_CAPSL, LED_NUML, LED_SCROLLL }) {
            if (BitIsSet(leds, led))
                locks |= LockBitForLed(led);
        }
        m_locks = locks;
        // Told without comparing with the old value, so the sink hears of the locks even when none
        // is lit.
        sink.LocksChanged();
    }
}

void EvdevDevice::AskForKeys(Sink& sink)
{
    unsigned char keys[(KEY_CNT + 7) / 8] = {};
    if (ioctl(m_fd, EVIOCGKEY(sizeof keys), keys) < 0)
        return; // not a device that can say: what we know stands
    // SetKey passes on just the differences from m_down, so a key whose release was lost is
    // released here, and one still held is not pressed twice.
    for (int key = 0; key < kEvdevKeyCount; ++key)
        SetKey(key, BitIsSet(keys, key), sink);
    explicit_bzero(keys, sizeof keys);
}

EvdevDevice::Status EvdevDevice::Fill()
{
    if (HasRecord())
        return Status::Open;
    m_count = m_next = 0;
    constexpr size_t kRecordSize = sizeof(input_event);
    alignas(input_event) unsigned char buffer[kBatch * kRecordSize];
    // The start of a record left by the last read goes first, so that the new bytes complete it.
    // It is shorter than one record, so there is always room to read, and a count of 0 means the
    // end.
    std::memcpy(buffer, m_partial, m_partialSize);
    ssize_t count;
    do
        count = ::read(m_fd, buffer + m_partialSize, sizeof buffer - m_partialSize);
    while (count < 0 && errno == EINTR);
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return Status::Open;
    if (count <= 0) {
        m_reason = count == 0 ? "the device has closed" : std::strerror(errno);
        return Status::Gone;
    }
    size_t available = m_partialSize + size_t(count);
    // Where a record takes 24 bytes, 10 kept and 50 read make 60: two whole records, and 12 bytes
    // kept for next time.
    m_count = available / kRecordSize;
    std::memcpy(m_records, buffer, m_count * kRecordSize);
    m_partialSize = available - m_count * kRecordSize;
    std::memcpy(m_partial, buffer + m_count * kRecordSize, m_partialSize);
    explicit_bzero(buffer, available);
    return Status::Open;
}

void EvdevDevice::HandleNext(Sink& sink)
{
    HandleRecord(m_records[m_next], sink);
    explicit_bzero(&m_records[m_next], sizeof m_records[m_next]);
    ++m_next;
}

void EvdevDevice::HandleRecord(const input_event& record, Sink& sink)
{
    if (record.type == EV_SYN && record.code == SYN_DROPPED) {
        // Records up to and including the next SYN_REPORT are then ignored, even when it arrives
        // in a later batch.
        m_skippingFrame = true;
        return;
    }
    if (m_skippingFrame) {
        // The frame the kernel cut short ends at its report; what is down
        // after it is asked for, not pieced together.
        if (record.type == EV_SYN && record.code == SYN_REPORT) {
            m_skippingFrame = false;
            AskForKeys(sink);
        }
        return;
    }
    if (record.type == EV_KEY && record.code < kEvdevKeyCount) {
        if (record.value == kPress)
            SetKey(record.code, true, sink);
        else if (record.value == kRelease)
            SetKey(record.code, false, sink);
        // A repeat (value 2) says only that a key already down is still
        // down: it is no new press.
        return;
    }
    if (record.type == EV_LED) {
        uint32 bit = LockBitForLed(record.code);
        if (bit == 0)
            return;
        uint32 locks = record.value ? m_locks | bit : m_locks & ~bit;
        if (locks != m_locks) {
            m_locks = locks;
            sink.LocksChanged();
        }
    }
}

void EvdevDevice::SetKey(int key, bool down, Sink& sink)
{
    // What else is typed (letters, digits, passwords) is seen by the read
    // that took it and kept nowhere.
    if (!KeyIsFollowed(key))
        return;
    if (m_down.test(key) == down)
        return;
    // Set before the sink is told, so DownKeys already agrees with the change it hears of.
    m_down.set(key, down);
    sink.KeyChanged(key, down);
}
