// The hand-off socket under abuse: another user's well-formed record is
// refused, garbage, oversized, empty and half-sent records are dropped, and
// afterwards a further copy of the program still opens the window.

#include "Barrier.h"
#include "Files.h"
#include "ThreadNames.h"
#include "TrundoSession.h"
#include "Wait.h"

#include <Message.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr uint32 kConfigure = 0x636f6e66; // "conf"
constexpr uid_t kNobody = 65534;
constexpr size_t kMaxRecordBytes = 256 * 1024;

std::string SocketPath(TrundoSession& session)
{
    return session.RosterSocket();
}

std::string Header(uint32_t length)
{
    std::string header;
    for (int shift = 0; shift < 32; shift += 8)
        header.push_back(static_cast<char>((length >> shift) & 0xff));
    return header;
}

// A well-formed record of "conf", as a further copy sends it.
std::string ConfigureRecord()
{
    std::string body = BMessage(kConfigure).Flatten();
    return Header(uint32_t(body.size())) + body;
}

// How a client fared.
enum Outcome { Accepted = 0, Refused = 1, NoAnswer = 2, ConnectDenied = 3, ConnectFailed = 4 };

const char* Describe(int outcome)
{
    switch (outcome) {
    case Accepted:
        return "accepted";
    case Refused:
        return "refused";
    case NoAnswer:
        return "closed without an answer";
    case ConnectDenied:
        return "connect denied";
    default:
        return "connect failed";
    }
}

// Connects to path, sends bytes, and waits a second for the one-byte answer.
// Only system calls: it also runs in a forked child.
int SendAndListen(const char* path, const std::string& bytes)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        close(fd);
        return error == EACCES || error == EPERM ? ConnectDenied : ConnectFailed;
    }
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    pollfd wait { fd, POLLIN, 0 };
    char answer = 0;
    int outcome = NoAnswer;
    if (poll(&wait, 1, 1000) == 1 && recv(fd, &answer, 1, 0) == 1)
        outcome = answer == 'A' ? Accepted : Refused;
    close(fd);
    return outcome;
}

// The same as another user, in a child that gives up root first.
int SendAndListenAs(uid_t uid, const std::string& path, const std::string& bytes)
{
    pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)
            _exit(100);
        _exit(SendAndListen(path.c_str(), bytes));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class HostileHandOff : public testing::Test {
protected:
    void SetUp() override
    {
        std::vector<std::string> texts;
        m_barrier.Bind(texts);
        m_session.WriteSettings(texts);
        m_session.Start();
        ASSERT_TRUE(WaitUntil([&] { return Exists(SocketPath(m_session)); }))
            << "the running copy never made its socket";
        ASSERT_TRUE(m_session.WaitUntilListening()) << "the running copy never listened on its socket";
    }

    // No window came of the records sent so far: a record that was taken
    // reaches the application before the sentinel's key, and a window made
    // for it has its looper thread by then.
    bool NoWindowAfterBarrier()
    {
        EXPECT_TRUE(m_barrier.Pass()) << "the sentinel key launched nothing";
        return m_session.ConfigWindows().empty() && CountThreads(m_session.Running().Pid(), "looper") == 0;
    }

    TrundoSession m_session;
    Barrier m_barrier { m_session, 26 + 10, "ctrl+F11" };
};

}

TEST_F(HostileHandOff, ARecordFromAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can run a client as another user";
    std::string socket = SocketPath(m_session);
    // The roster's folder keeps other users out before the socket is reached.
    int throughFolder = SendAndListenAs(kNobody, socket, ConfigureRecord());
    EXPECT_EQ(throughFolder, ConnectDenied) << Describe(throughFolder);

    // With every door opened on purpose, the peer's uid still decides.
    for (const std::string& folder : { m_session.Home().Root(), m_session.Home().RuntimeHome(),
             m_session.Home().RuntimeHome() + "/app-roster" })
        ASSERT_EQ(chmod(folder.c_str(), 0711), 0);
    ASSERT_EQ(chmod(socket.c_str(), 0666), 0);
    int openedUp = SendAndListenAs(kNobody, socket, ConfigureRecord());
    for (const std::string& folder : { m_session.Home().Root(), m_session.Home().RuntimeHome(),
             m_session.Home().RuntimeHome() + "/app-roster" })
        chmod(folder.c_str(), 0700);
    chmod(socket.c_str(), 0600);
    bool noWindow = NoWindowAfterBarrier();
    std::printf(
        "another user's record: through the folder %s, with the folder opened %s; windows opened: %zu\n",
        Describe(throughFolder), Describe(openedUp), m_session.ConfigWindows().size());
    EXPECT_NE(openedUp, Accepted);
    EXPECT_TRUE(noWindow) << "another user's record opened the window";

    // The same record from this user is taken: the refusal was for the uid.
    EXPECT_EQ(SendAndListen(socket.c_str(), ConfigureRecord()), Accepted);
    EXPECT_TRUE(m_session.WaitForConfigWindow()) << "this user's well-formed record did not open the window";
}

TEST_F(HostileHandOff, BadRecordsAreDroppedAndTheNextFurtherCopyStillOpensTheWindow)
{
    std::string socket = SocketPath(m_session);
    std::string record = ConfigureRecord();
    std::string garbage(3000, '\0');
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>(i * 7919 % 251);
    struct BadRecord {
        const char* name;
        std::string bytes;
    };
    const BadRecord records[] = {
        { "garbage", garbage },
        { "a body that is not a message", Header(64) + std::string(64, 'x') },
        { "an empty record", Header(0) },
        { "an oversized record", Header(uint32_t(kMaxRecordBytes + 1)) + std::string(64 * 1024, 'x') },
        { "a length of 4 GB", Header(0xffffffffu) + record },
        { "half a record", record.substr(0, record.size() / 2) },
        { "half a header", record.substr(0, 2) },
    };
    int dropped = 0;
    for (const BadRecord& bad : records) {
        int outcome = SendAndListen(socket.c_str(), bad.bytes);
        EXPECT_NE(outcome, Accepted) << bad.name << " was taken";
        dropped += outcome != Accepted ? 1 : 0;
    }

    // A client that sends half a record and stays: the next copy is not kept waiting.
    int stalled = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    send(stalled, record.data(), record.size() - 1, MSG_NOSIGNAL);

    bool noWindow = NoWindowAfterBarrier();
    EXPECT_TRUE(noWindow) << "a bad record opened the window";
    EXPECT_TRUE(m_session.Running().IsRunning()) << "bad records ended the program";
    int furtherCopy = m_session.RunFurtherCopy();
    bool opened = m_session.WaitForConfigWindow();
    std::printf(
        "bad records sent: %zu, dropped: %d, window after them: %s; further copy: status %d, window %s\n",
        std::size(records), dropped, noWindow ? "none" : "OPENED", furtherCopy,
        opened ? "opened" : "NOT opened");
    close(stalled);
    EXPECT_EQ(furtherCopy, 0);
    EXPECT_TRUE(opened) << "the further copy after the bad records did not open the window";
    // A second window would have its looper by the time the sentinel passes.
    EXPECT_TRUE(m_barrier.Pass()) << "the sentinel key launched nothing";
    EXPECT_EQ(m_session.ConfigWindows().size(), 1u);
    EXPECT_EQ(CountThreads(m_session.Running().Pid(), "looper"), 1);
}
