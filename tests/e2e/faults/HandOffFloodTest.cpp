// The hand-off socket under load from the user's own processes: hundreds of
// connections that say nothing do not keep a real further copy out, and a
// flood of records while the About box blocks the application neither
// grows its memory without bound nor leaves a pile of requests behind.

#include "Barrier.h"
#include "Files.h"
#include "ThreadNames.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowPoints.h"

#include <Message.h>

#include <gtest/gtest.h>

#include <cstring>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// AddressSanitizer (gcc and clang name it differently) holds freed blocks in
// its quarantine.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreedMemoryStaysResident = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kFreedMemoryStaysResident = true;
#else
constexpr bool kFreedMemoryStaysResident = false;
#endif
#else
constexpr bool kFreedMemoryStaysResident = false;
#endif

constexpr uint32 kConfigure = 0x636f6e66; // "conf"

int Connect(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string Record(const BMessage& message)
{
    std::string body = message.Flatten();
    std::string header;
    for (int shift = 0; shift < 32; shift += 8)
        header.push_back(static_cast<char>((body.size() >> shift) & 0xff));
    return header + body;
}

// Sends one record on a connection of its own; the answer byte, or 0 for none
// within a few seconds.
char SendRecord(const std::string& path, const std::string& record)
{
    int fd = Connect(path);
    if (fd < 0)
        return 0;
    size_t sent = 0;
    while (sent < record.size()) {
        ssize_t count = send(fd, record.data() + sent, record.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            break;
        sent += size_t(count);
    }
    pollfd wait { fd, POLLIN, 0 };
    char answer = 0;
    if (poll(&wait, 1, 5000) != 1 || recv(fd, &answer, 1, 0) != 1)
        answer = 0;
    close(fd);
    return answer;
}

// The process's resident memory in kilobytes.
long ResidentKilobytes(pid_t pid)
{
    std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status").value_or("");
    size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

std::set<std::string> MappedWindows(TrundoSession& session)
{
    auto ids = session.X().FindWindows(".*");
    return std::set<std::string>(ids.begin(), ids.end());
}

struct OpenConnections {
    std::vector<int> fds;
    ~OpenConnections()
    {
        for (int fd : fds)
            close(fd);
    }
};

}

TEST(HandOffFlood, HundredsOfSilentConnectionsDoNotKeepAFurtherCopyOut)
{
    TrundoSession session;
    session.WriteSettings({});
    session.Start();
    ASSERT_TRUE(session.WaitForRosterSocket()) << "the copy never made its socket";

    // Held open all through, silent or with half a header, and renewed
    // while the further copy starts, as a misbehaving program of the user's would.
    OpenConnections silent;
    for (int i = 0; i < 400; ++i) {
        int fd = Connect(session.RosterSocket());
        ASSERT_GE(fd, 0) << "connection " << i << " was not accepted";
        if (i % 2)
            send(fd, "\x10\x00", 2, MSG_NOSIGNAL);
        silent.fds.push_back(fd);
    }
    std::atomic<bool> renewing = true;
    std::thread renewer([&] {
        OpenConnections more;
        while (renewing && more.fds.size() < 400) {
            int fd = Connect(session.RosterSocket());
            if (fd >= 0)
                more.fds.push_back(fd);
            // The pace of the flood of connections.
            std::this_thread::sleep_for(2ms);
        }
        while (renewing)
            // Holds the connections open until the test is done with them.
            std::this_thread::sleep_for(10ms);
    });
    struct Stop {
        std::atomic<bool>& flag;
        std::thread& thread;
        ~Stop()
        {
            flag = false;
            thread.join();
        }
    } stop { renewing, renewer };

    TrundoSession::Ended further = session.RunCopy();
    EXPECT_EQ(further.status, 0) << further.output;
    EXPECT_TRUE(session.WaitForConfigWindow()) << "the further copy's \"conf\" never arrived";
    EXPECT_EQ(session.CountRunningCopies(), 1);
}

TEST(HandOffFlood, RecordsSentWhileTheAboutBoxBlocksAreAnsweredAndStayBounded)
{
    TrundoSession session;
    Barrier barrier(session);
    barrier.WriteAsTheOnlyBinding();
    Process& running = session.Start();
    ASSERT_TRUE(session.WaitForRosterSocket()) << "the copy never made its socket";
    ASSERT_EQ(session.RunFurtherCopy(), 0);
    ASSERT_TRUE(session.WaitForConfigWindow());
    // "About" blocks the application in its alert.
    std::set<std::string> before = MappedWindows(session);
    session.X().Xdotool({ "mousemove", std::to_string(kAbout.x), std::to_string(kAbout.y), "click", "1" });
    std::string alert;
    ASSERT_TRUE(WaitUntil([&] {
        for (const std::string& id : MappedWindows(session)) {
            if (!before.count(id))
                alert = id;
        }
        return !alert.empty();
    })) << "the About box never opened";
    long residentBefore = ResidentKilobytes(running.Pid());

    // The application is blocked in the About box: a thousand "conf" are
    // taken as one request, and big distinct records are queued only up to
    // a bound; the others are refused at once.
    int accepted = 0;
    std::string conf = Record(BMessage(kConfigure));
    for (int i = 0; i < 1000; ++i)
        accepted += SendRecord(session.RosterSocket(), conf) == 'A' ? 1 : 0;
    EXPECT_EQ(accepted, 1000) << "a \"conf\" was not taken while one waits already";
    int bigAccepted = 0;
    int bigRefused = 0;
    for (int i = 0; i < 300; ++i) {
        BMessage big(FourCharCode("blob"));
        big.AddString("bulk", (std::to_string(i) + std::string(200 * 1024, 'x')).c_str());
        char answer = SendRecord(session.RosterSocket(), Record(big));
        bigAccepted += answer == 'A' ? 1 : 0;
        bigRefused += answer == 'N' ? 1 : 0;
    }
    long after = ResidentKilobytes(running.Pid());
    std::printf(
        "while blocked: %d of 300 big records queued, %d refused; resident %ld kB before, %ld kB after\n",
        bigAccepted, bigRefused, residentBefore, after);
    EXPECT_EQ(bigAccepted + bigRefused, 300) << "some records got no answer";
    EXPECT_LE(bigAccepted, 32) << "the queue for the blocked application has no bound";
    // 300 queued records would hold 60 MB. AddressSanitizer keeps freed
    // blocks in its quarantine, so there the refused records' buffers stay
    // resident and only the queue's bound above tells.
    if (!kFreedMemoryStaysResident) {
        EXPECT_LT(after - residentBefore, 30 * 1024) << "memory grew with the flood";
    }

    // Dismissed, the box lets the queue through, and the copy still serves
    // the next start; the window was open all the while, so it stays one.
    session.X().Xdotool({ "windowfocus", "--sync", alert });
    session.X().Xdotool({ "key", "Escape" });
    ASSERT_TRUE(WaitUntil([&] { return !MappedWindows(session).count(alert); }))
        << "Escape did not close the About box";
    EXPECT_EQ(session.RunFurtherCopy(), 0);
    // The queued records and the hand-off reach the application before the
    // sentinel's key: a second window would have its looper by then.
    EXPECT_TRUE(barrier.Pass()) << "the sentinel key launched nothing";
    EXPECT_EQ(CountThreads(running.Pid(), "looper"), 1);
    EXPECT_EQ(session.ConfigWindows().size(), 1u);
    EXPECT_TRUE(running.IsRunning());
}
