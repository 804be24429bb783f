// The input devices' backend as get_key_info uses it, on a folder of FIFOs
// standing in for the device nodes: what a pulse reports while the session
// is in front and while it is away, and what the user is told when no
// keyboard may be read.

#include "input/EvdevKeyboard.h"

#include <Files.h>
#include <InputRecords.h>
#include <TempHome.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <linux/input.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Passed to the EvdevKeyboard constructor so that the test's FIFO can count as a keyboard; Open
// then reports 1 for it. When fstat fails the answer is no, and status, which is unset then, is
// not read.
bool IsFifo(int fd)
{
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

// The whole frame goes out in one write, so a reader never finds half of it. ASSERT_EQ returns
// from this helper only: after a failed write the calling test still runs on.
void WriteKey(int fd, int key, int value)
{
    std::string frame = testsupport::KeyFrameRecords(uint16(key), value);
    ASSERT_EQ(write(fd, frame.data(), frame.size()), ssize_t(frame.size()));
}

// F3 has code 0x04, and codes count from the top bit of each byte: 4 / 8 gives byte 0, and 0x80 >>
// 4 gives the bit 0x08.
bool F3IsDown(const key_info& info)
{
    return info.key_states[0] & (0x80 >> 4);
}

TEST(EvdevKeyboardTest, KeysCountOnlyWhileTheSessionIsInFront)
{
    testsupport::TempHome home;
    std::string fifo = home.Root() + "/event0";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EvdevKeyboard keyboard(home.Root(), &IsFifo);
    // Open has to come before the writer's open below: opening a FIFO with O_WRONLY blocks until
    // some reader has it open.
    ASSERT_EQ(keyboard.Open().keyboards, 1);
    int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    key_info info {};

    EXPECT_EQ(keyboard.Read(&info), B_NOT_ALLOWED) << "keys counted before logind had answered";
    keyboard.Session().Set(SessionStatus::State::Away);
    // Press and release are both written, so F3 is up again by the next Read. Only a tap kept from
    // the time away could make it show as down later.
    WriteKey(writer, KEY_F3, 1);
    WriteKey(writer, KEY_F3, 0);
    EXPECT_EQ(keyboard.Read(&info), B_NOT_ALLOWED);

    keyboard.Session().Set(SessionStatus::State::InFront);
    ASSERT_EQ(keyboard.Read(&info), B_OK);
    EXPECT_FALSE(F3IsDown(info)) << "a tap while the session was away was kept for later";
    // The same tap as before, now in front: F3 is already up when Read runs, and it still has to
    // be reported once.
    WriteKey(writer, KEY_F3, 1);
    WriteKey(writer, KEY_F3, 0);
    ASSERT_EQ(keyboard.Read(&info), B_OK);
    EXPECT_TRUE(F3IsDown(info));

    keyboard.Session().Set(SessionStatus::State::CannotAsk);
    WriteKey(writer, KEY_F3, 1);
    ASSERT_EQ(keyboard.Read(&info), B_OK) << "without logind, keys must still count";
    EXPECT_TRUE(F3IsDown(info));
    close(writer);
}

// What EvdevKeyboard::Start tells a user who may not open the device nodes:
// run in a child that is not root, since root opens every node.
std::string RefusedMessage(const std::string& folder)
{
    int output[2];
    if (pipe(output) != 0)
        return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        // Each side closes the pipe end it does not use.
        close(output[0]);
        // The group is changed before the user, since a process that has given up root may no
        // longer change its group. A run that is not root to begin with keeps its own user.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        // Set after the fork, so the variable changes in the child alone and the parent's
        // environment stays as it was.
        setenv(EvdevKeyboard::kTestFolderVariable, folder.c_str(), 1);
        std::vector<std::string> messages;
        bool started = EvdevKeyboard::Start(&messages) != nullptr;
        // The word "started" marks a keyboard that was opened; the calling test looks for it to
        // tell that apart from a refusal.
        std::string text = started ? "started" : "";
        // Each message ends in a newline, so the caller can count messages by counting newlines.
        for (const std::string& line : messages)
            text += line + "\n";
        ssize_t written = write(output[1], text.data(), text.size());
        // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
        // otherwise run or be printed twice.
        _exit(written == ssize_t(text.size()) ? 0 : 4);
    }
    // Without this close the parent would itself hold a write end open, and the read loop below
    // would never see the end of the output.
    close(output[1]);
    std::string text;
    char buffer[512];
    // The pipe is drained before waitpid: a child with more text than the pipe holds would block
    // in write while the parent waited for it.
    for (ssize_t count; (count = read(output[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(count));
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return text;
}

TEST(EvdevKeyboardTest, AKeyboardThatMayNotBeReadNamesTheGroupThatMayAndWhatItAllows)
{
    if (getuid() != 0)
        GTEST_SKIP() << "giving the node to root and a group takes root";
    // The nodes belong to root and a group the child is not in, as
    // /dev/input's belong to root and "input".
    const group* input = getgrnam("input");
    // Any existing group will do, as the message is compared with the name found here.
    if (!input)
        input = getgrnam("disk");
    ASSERT_NE(input, nullptr) << "no group to give the nodes to";
    // The number and name are copied out because getgrnam returns a record that a later call may
    // overwrite.
    gid_t gid = input->gr_gid;
    std::string groupName = input->gr_name;
    // Fills the absent field of the row that has nothing to forbid.
    const std::string kNothing = "!none";
    // Mode and group together choose the advice: 0640 with a group of its own names that group,
    // while 0600, or 0660 with group 0, must not suggest adduser.
    struct Row {
        const char* what;
        mode_t mode;
        gid_t group;
        std::vector<std::string> parts;
        // A text the line must not hold.
        std::string absent;
    } rows[] = {
        { "the group may read", 0640, gid,
            { "the group " + groupName, "can read every key typed on this machine, passwords included",
                "sudo adduser $USER " + groupName + ") and log in again" },
            kNothing },
        { "only root may read", 0600, gid, { "only root may read them", "passwords included" }, "adduser" },
        { "only root and its group may read", 0660, 0, { "only root may read them" }, "adduser" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // mkdtemp writes the final name over the X's, so this has to be a writable array, made
        // anew for each row.
        char folderTemplate[] = "/tmp/trundo-input-XXXXXX";
        ASSERT_NE(mkdtemp(folderTemplate), nullptr);
        std::string folder = folderTemplate;
        // mkdtemp creates the folder with mode 0700, which would keep the child from even looking
        // inside; the refusal has to come from the node.
        chmod(folder.c_str(), 0755);
        std::string node = folder + "/event4";
        ASSERT_EQ(mkfifo(node.c_str(), row.mode), 0);
        // mkfifo's mode is cut by the umask, for example 0660 to 0640 under 022; chmod sets the
        // row's mode exactly.
        ASSERT_EQ(chmod(node.c_str(), row.mode), 0);
        ASSERT_EQ(chown(node.c_str(), 0, row.group), 0);

        std::string message = RefusedMessage(folder);
        unlink(node.c_str());
        rmdir(folder.c_str());

        EXPECT_EQ(message.find("started"), std::string::npos)
            << "a node it may not open counted as a keyboard";
        EXPECT_NE(message.find(node + ": permission denied"), std::string::npos) << message;
        for (const std::string& part : row.parts)
            EXPECT_NE(message.find(part), std::string::npos) << "missing \"" << part << "\" in: " << message;
        EXPECT_EQ(message.find(row.absent), std::string::npos) << "\"" << row.absent << "\" in: " << message;
        // One newline means one message: the path, the reason and the advice all stand on a single
        // line.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
}

TEST(EvdevKeyboardTest, AFolderWithoutKeyboardsSaysSo)
{
    testsupport::TempHome home;
    // The file has a device node's name, so the name alone must not make it a keyboard.
    testsupport::WriteFile(home.Root() + "/event0", "a regular file is no keyboard");
    setenv(EvdevKeyboard::kTestFolderVariable, home.Root().c_str(), 1);
    std::vector<std::string> messages;
    EXPECT_EQ(EvdevKeyboard::Start(&messages), nullptr);
    // The variable belongs to the whole process and would steer later tests to this folder if it
    // stayed set.
    unsetenv(EvdevKeyboard::kTestFolderVariable);
    // An assertion that stops the test, since messages[0] is read next.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "found no keyboard to read in " + home.Root());
}

}
