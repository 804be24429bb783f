/*
 * Finds the keyboards in a device folder, keeps them open and turns what they send into key
 * reports. Start builds the object, opens the devices and only then follows the login session.
 * After that each Read runs one fixed sequence: tell the device set whether presses count, poll
 * it, take folder changes if the watch fired, add presses handed in by other threads, and report.
 * The device set and the handed presses both feed the one key state that the report is made from.
 */
#include "EvdevKeyboard.h"

#include "LoginSessionModule.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/input.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Bit 87 (KEY_F11) with 64-bit words is bit 23 of word 1. The array's length is not checked, so
// the caller must size it for the highest bit asked.
bool BitIsSet(const unsigned long* bits, int bit)
{
    constexpr int kBitsPerWord = 8 * sizeof(unsigned long);
    return (bits[bit / kBitsPerWord] >> (bit % kBitsPerWord)) & 1;
}

// The test folder's stand-ins for devices.
bool IsTestDevice(int fd)
{
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

// Explains the failure from the first refused node alone, taking it to stand for the others. With
// none refused, the folder simply held no keyboard that could be opened.
std::string NoKeyboardMessage(const std::string& folder, const EvdevKeyboard::Opening& opening)
{
    if (opening.refused == 0)
        return "found no keyboard to read in " + folder;
    std::string refused
        = "may not read the keyboards in " + folder + " (" + opening.refusedNode + ": permission denied): ";
    struct stat status;
    // Looking up a node's owner and mode needs no right to read it, so this can work where open
    // was refused; it fails if the node has gone since.
    if (stat(opening.refusedNode.c_str(), &status) != 0)
        return refused + "whoever may read them can read every key typed on this machine, passwords included";
    // Joining a group helps only where that group may read the node, and
    // never is the root group the advice.
    const group* entry = getgrgid(status.st_gid);
    if ((status.st_mode & S_IRGRP) && status.st_gid != 0 && entry) {
        std::string groupName = entry->gr_name;
        return refused + "the group " + groupName
            + " may, and whoever is in it can read every key typed on this machine, passwords included; to "
              "let "
              "Trundo read them, join it (sudo adduser $USER "
            + groupName + ") and log in again";
    }
    // Reached when the group cannot help, as with mode 0600, or 0640 with the root group.
    if (status.st_uid == 0) {
        return refused
            + "only root may read them, and a program run as root to read them would read every key typed on "
              "this machine, passwords included; the system's administrator can give a group the right to "
              "read "
              "them";
    }
    const passwd* owner = getpwuid(status.st_uid);
    return refused + "only their owner" + (owner ? " " + std::string(owner->pw_name) : std::string())
        + " may read them";
}

}

bool EvdevKeyboard::IsKeyboardDevice(int fd)
{
    constexpr int kBitsPerWord = 8 * sizeof(unsigned long);
    // The + 1 rounds up so that a partial last word has room. The zeros matter too: the kernel may
    // fill fewer bytes than asked, and the rest must read as unset.
    unsigned long types[EV_CNT / kBitsPerWord + 1] = {};
    if (ioctl(fd, EVIOCGBIT(0, sizeof types), types) < 0 || !BitIsSet(types, EV_KEY))
        return false;
    unsigned long keys[KEY_CNT / kBitsPerWord + 1] = {};
    if (ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0)
        return false;
    // Power buttons, mice and remote controls report keys too; a device that
    // can send a function key is a source of hotkeys.
    for (int key : { KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11,
             KEY_F12 }) {
        if (BitIsSet(keys, key))
            return true;
    }
    return false;
}

// The device set's constructor writes key codes into m_state, so m_state must stay declared before
// m_devices.
EvdevKeyboard::EvdevKeyboard(std::string folder, KeyboardTest isKeyboard)
    : m_folder(std::move(folder))
    , m_isKeyboard(isKeyboard)
{
}

EvdevKeyboard::~EvdevKeyboard()
{
    // The watch was given m_session, so it is stopped here, while the members still exist.
    if (m_watch)
        m_logind->stop(m_watch);
}

void EvdevKeyboard::FollowLoginSession()
{
    // Does nothing while a watch exists; after a failed start m_watch is still null, so a later
    // call tries again.
    if (!m_watch)
        m_watch = input::FollowLoginSession(m_session, &m_logind);
}

std::unique_ptr<EvdevKeyboard> EvdevKeyboard::Start(std::vector<std::string>* messages)
{
    const char* testFolder = std::getenv(kTestFolderVariable);
    auto keyboard = testFolder ? std::make_unique<EvdevKeyboard>(testFolder, &IsTestDevice)
                               : std::make_unique<EvdevKeyboard>(kDeviceFolder, &IsKeyboardDevice);
    Opening opening = keyboard->Open();
    if (opening.keyboards == 0) {
        messages->push_back(NoKeyboardMessage(keyboard->m_folder.Path(), opening));
        return nullptr;
    }
    keyboard->FollowLoginSession();
    return keyboard;
}

EvdevKeyboard::Opening EvdevKeyboard::Open()
{
    Opening opening;
    // Watching begins before the listing, so a keyboard plugged in between the two is not missed.
    // One seen by both is skipped later by the Contains check in TakeFolderChanges.
    bool watched = m_folder.Watch();
    // Saved at once, because opening the devices below can overwrite errno.
    int watchError = errno;
    if (watched)
        m_devices.SetWatchedFd(m_folder.Fd());
    for (const std::string& path : m_folder.EventNodes())
        TryOpen(path, &opening);
    opening.keyboards = int(m_devices.Count());
    // Said only where the devices are read: elsewhere (no /dev/input at all,
    // say) it is noise beside the line that tells how the keys are read.
    if (!watched && opening.keyboards > 0) {
        std::fprintf(stderr, "%s: keyboards plugged in later will not be read: cannot watch %s: %s\n",
            program_invocation_short_name, m_folder.Path().c_str(), std::strerror(watchError));
    }
    return opening;
}

bool EvdevKeyboard::TryOpen(const std::string& path, Opening* opening)
{
    // Without O_NONBLOCK, opening a test FIFO would wait for a writer; O_CLOEXEC keeps the
    // descriptor from programs this process executes.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (opening && (errno == EACCES || errno == EPERM)) {
            if (opening->refused++ == 0)
                opening->refusedNode = path;
        }
        return false;
    }
    if (!m_isKeyboard(fd)) {
        close(fd);
        return false;
    }
    // Add owns fd from here and closes it itself when the set is full, so it must not be closed
    // again on false.
    return m_devices.Add(fd, path);
}

void EvdevKeyboard::TakeFolderChanges()
{
    for (const InputDeviceFolder::NodeChange& change : m_folder.TakeChanges()) {
        if (change.change == InputDeviceFolder::Change::Removed)
            m_devices.Remove(change.path);
        else if (!m_devices.Contains(change.path) && TryOpen(change.path, nullptr))
            std::fprintf(
                stderr, "%s: reading the keyboard %s\n", program_invocation_short_name, change.path.c_str());
    }
}

bool EvdevKeyboard::TakePress(const HandedPress& press)
{
    return m_handed.Take(press);
}

status_t EvdevKeyboard::Read(key_info* info)
{
    // Presses are judged by the session's state when they are read, at most
    // one pulse after they happened.
    bool keysCount = m_session.KeysCount();
    // Set before Poll, which passes key changes on as it reads them.
    m_devices.SetPresses(keysCount ? EvdevDeviceSet::Presses::Count : EvdevDeviceSet::Presses::Refused);
    KeyState::Clock::time_point now = KeyState::Clock::now();
    if (m_devices.Poll(now))
        TakeFolderChanges();
    // After Poll but before either report, so handed presses meet the same session rule as the
    // devices' keys.
    m_handed.Apply(m_state, now);
    if (!keysCount) {
        // Reporting into a throwaway uses up what arrived, so it does not surface once the session
        // is back; the caller's info stays untouched.
        key_info discarded;
        m_state.Report(&discarded, now);
        return B_NOT_ALLOWED;
    }
    m_state.Report(info, now);
    return B_OK;
}
