#pragma once

// One input device (an event node such as /dev/input/event3), read without
// waiting. Its records become key changes and lock states, handed to a sink;
// the device keeps which of its own keys are down, so that whoever drops it
// can release them.
//
// A real device hands out whole records, but a read may still end inside
// one on other descriptors, so the unread part is kept for the next read.
// Records are read in batches and handed on one at a time, so that a set of
// devices can hand on the records of all of them in the order they happened.
// Records this code does not know, key numbers out of range and values other
// than press, release and repeat are skipped. When the kernel says it dropped
// records (its buffer was full), the rest of that frame is skipped and the
// keys are asked for again.
//
// Only F1 to F12, the modifiers and the lock keys are followed: any other
// key typed is seen by the read that took it and kept nowhere, and every
// buffer a read used is cleared once handled.
//
// Used from one thread only; no lock. Reading allocates nothing.

#include "EvdevKeyCodes.h"

#include <SupportDefs.h>

#include <bitset>
#include <linux/input.h>
#include <string>

class EvdevDevice {
public:
    using KeyBits = std::bitset<kEvdevKeyCount>;

    /// Where the device's changes go.
    class Sink {
    public:
        virtual void KeyChanged(int key, bool down) = 0;
        virtual void LocksChanged() = 0;

    protected:
        ~Sink() = default;
    };

    enum class Status { Open, Gone };

    /// Takes over fd (open, non-blocking) for the device at path.
    EvdevDevice(int fd, std::string path);
    ~EvdevDevice();
    EvdevDevice(EvdevDevice&& other) noexcept;
    EvdevDevice& operator=(EvdevDevice&& other) noexcept;
    EvdevDevice(const EvdevDevice&) = delete;
    EvdevDevice& operator=(const EvdevDevice&) = delete;

    int Fd() const { return m_fd; }
    const std::string& Path() const { return m_path; }

    /// Asks the device which keys are down and which lock lights are on,
    /// and reports the keys down to sink. A descriptor that is no device
    /// answers nothing, and nothing is down on it.
    void LoadState(Sink& sink);

    /// When no record is waiting to be handed on, reads what has arrived
    /// (one read). Gone when the device has vanished or its descriptor has
    /// ended; Reason() then says why.
    Status Fill();
    bool HasRecord() const { return m_next < m_count; }
    /// The time the device gave the next record; only while HasRecord.
    const timeval& NextTime() const { return m_records[m_next].time; }
    /// Hands on the next record; only while HasRecord.
    void HandleNext(Sink& sink);
    const char* Reason() const { return m_reason; }

    const KeyBits& DownKeys() const { return m_down; }
    /// B_CAPS_LOCK, B_NUM_LOCK and B_SCROLL_LOCK as the device's lights show.
    uint32 Locks() const { return m_locks; }

private:
    static bool KeyIsFollowed(int key);
    void HandleRecord(const input_event& record, Sink& sink);
    void SetKey(int key, bool down, Sink& sink);
    void AskForKeys(Sink& sink);
    void Close();

    int m_fd = -1;
    std::string m_path;
    static constexpr size_t kBatch = 64;

    input_event m_records[kBatch] {};
    size_t m_count = 0;
    size_t m_next = 0;
    unsigned char m_partial[sizeof(input_event)] {};
    size_t m_partialSize = 0;
    const char* m_reason = "";
    KeyBits m_down;
    uint32 m_locks = 0;
    bool m_skippingFrame = false;
};
