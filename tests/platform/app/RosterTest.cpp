// The roster between real processes: roster_peer (RosterPeer.cpp) is the
// application on the other side.

#include <AppDefs.h>
#include <List.h>
#include <Message.h>
#include <Messenger.h>
#include <Roster.h>

#include "app/RosterFolder.h"
#include "base/Signature.h"
#include "base/UserFolder.h"
#include "storage/ApplicationDirectory.h"

#include "Files.h"
#include "Process.h"
#include "TempHome.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testsupport::Process;
using testsupport::TempHome;

// The peer logs codes as eight hex digits, so this one shows up as "message 636f6e66": 63, 6f, 6e
// and 66 are the letters c, o, n and f.
constexpr uint32 kConf = FourCharCode("conf");
// The usual id of nobody on Linux, used below as user id and as group id.
constexpr uid_t kNobody = 65534;

// A file that cannot be read counts as empty text, so a log can be polled before the peer has
// created it.
std::string Log(const std::string& path)
{
    return testsupport::ReadFile(path).value_or("");
}

// Counts matches that do not overlap, as each search goes on behind the last match. The needle
// must not be empty, or the search would not move forward.
size_t Occurrences(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// A roster_peer process that serves signature and logs what it receives.
class Peer {
public:
    // The arguments follow roster_peer's own order: mode, signature, log. What the process prints
    // goes to the log's name with ".out" added, apart from the lines it logs, and the tests look
    // there for the roster's warnings.
    Peer(const std::string& signature, const std::string& log, const std::string& mode = "serve",
        std::map<std::string, std::string> environment = {})
        : m_log(log)
        , m_process({ ROSTER_PEER, mode, signature, log }, std::move(environment), log + ".out")
    {
    }

    // Waits until the peer has become the application (it then listens).
    bool WaitRunning()
    {
        // Serve writes this line after the application object has been made. When several peers
        // share one log, the line of any of them satisfies the wait.
        return testsupport::WaitUntil([this] { return Log(m_log).find("running ") != std::string::npos; });
    }
    Process& Child() { return m_process; }

private:
    std::string m_log;
    Process m_process;
};

// Takes the path from the roster's own naming, with the signature in canonical form first, so the
// tests do not repeat how a socket's name is made.
std::string SocketPath(const std::string& folder, const std::string& signature)
{
    return roster::FilesFor(folder, base::CanonicalSignature(signature)).socket;
}

// GetAppList stores each team id in the list's pointer slot itself, so an item is converted back
// through intptr_t and must not be dereferenced. The call is more than a query: it removes the
// sockets of dead peers, and a search that finds nothing leaves this process holding the
// signature's start lock.
std::vector<team_id> AppList(const char* signature, status_t* status = nullptr)
{
    BRoster roster;
    BList list(20);
    status_t result = roster.GetAppList(signature, &list);
    if (status)
        *status = result;
    std::vector<team_id> teams;
    for (int32 i = 0; i < list.CountItems(); ++i)
        teams.push_back(static_cast<team_id>(reinterpret_cast<intptr_t>(list.ItemAt(i))));
    return teams;
}

// Connects without BMessenger, so that a test can send bytes no messenger would build. The caller
// owns the descriptor; -1 means the connection failed and nothing is left open. The path has to
// fit sun_path with its closing NUL, as snprintf cuts a longer one.
int RawConnect(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Lowest byte first: 1000000 (0x000f4240) becomes 40 42 0f 00.
std::string U32(uint32 value)
{
    std::string out;
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
    return out;
}

// The frame a messenger sends: the body's length in four bytes, then the flattened message.
std::string Record(const BMessage& message)
{
    std::string body = message.Flatten();
    return U32(static_cast<uint32>(body.size())) + body;
}

// Carries kConf as its code, so the peer logs it as "message 636f6e66" followed by the text in
// brackets.
BMessage Text(const std::string& text)
{
    BMessage message(kConf);
    message.AddString("text", text.c_str());
    return message;
}

// A message of a code of its own, sent after what a case checks: once the
// peer has logged it ("text=[barrier]"), whatever was sent before it on that
// messenger has been handled.
BMessage Barrier()
{
    BMessage message(FourCharCode("barr"));
    message.AddString("text", "barrier");
    return message;
}

// Sends two messages through one messenger and reads the peer's log once the second is there,
// which also proves the order in which they were handled.
TEST(Roster, ARegisteredPeerGetsAMessageSentBySignatureWithItsRefsIntact)
{
    TempHome home;
    // The file manager's signature: a registered one gets the message itself.
    const char* signature = "application/x-vnd.Be-TRAK";
    std::string log = home.Root() + "/peer.log";
    Peer peer(signature, log);
    ASSERT_TRUE(peer.WaitRunning()) << "the peer never registered";

    status_t result = B_ERROR;
    // The peer registered with capitals in the name and is looked up here in lower case, so both
    // spellings must lead to one socket.
    BMessenger messenger("application/x-vnd.be-trak", -1, &result); // signatures ignore case
    ASSERT_EQ(result, B_OK);
    ASSERT_TRUE(messenger.IsValid());
    EXPECT_FALSE(messenger.IsTargetLocal());
    EXPECT_EQ(messenger.Team(), peer.Child().Pid());

    BMessage refs(B_REFS_RECEIVED);
    entry_ref first("/home/user/a folder/with spaces; and 'quotes'");
    entry_ref second("/opt/ünïcode/file.txt");
    refs.AddRef("refs", &first);
    refs.AddRef("refs", &second);
    ASSERT_EQ(messenger.SendMessage(&refs, nullptr, B_INFINITE_TIMEOUT), B_OK);
    // Sent last as an end mark: once its line is in the log, the line for the refs must be there
    // too.
    ASSERT_EQ(messenger.SendMessage(kConf, nullptr), B_OK);

    ASSERT_TRUE(testsupport::WaitUntil([&] { return Log(log).find("636f6e66") != std::string::npos; }))
        << "the peer never logged the command";
    std::string text = Log(log);
    EXPECT_NE(text.find("refs-received message 52524356 ref=[/home/user/a folder/with spaces; and 'quotes'] "
                        "ref=[/opt/ünïcode/file.txt]\n"),
        std::string::npos)
        << text;
    // Also fails when the first text is missing, because npos is larger than any position.
    EXPECT_LT(text.find("refs-received"), text.find("message 636f6e66")) << "messages arrived out of order";
}

// Takes one peer through being found, being killed and being cleaned up. The search itself does
// the cleaning, so the order of the checks after the kill matters.
TEST(Roster, GetAppListFindsARunningPeerAndRemovesTheSocketOfOneThatDied)
{
    TempHome home;
    const char* signature = "application/x-vnd.appkit-peer";
    std::string log = home.Root() + "/peer.log";
    std::string socketPath = SocketPath(home.RuntimeHome() + "/app-roster", signature);
    {
        Peer peer(signature, log);
        ASSERT_TRUE(peer.WaitRunning()) << "the peer never registered";
        status_t status = B_ERROR;
        EXPECT_EQ(AppList(signature, &status), std::vector<team_id> { peer.Child().Pid() });
        EXPECT_EQ(status, B_OK);
        EXPECT_TRUE(AppList("application/x-vnd.appkit-other").empty());
        // Killed: no chance to remove its socket.
        peer.Child().Signal(SIGKILL);
        // Waits for the process to be gone; while it still lived, its socket would still answer.
        ASSERT_TRUE(peer.Child().Wait(5s)) << "the killed peer never ended";
    }
    // Has to come before the next AppList, which removes the socket.
    ASSERT_TRUE(testsupport::Exists(socketPath)) << "the killed peer left no socket behind to test with";
    EXPECT_TRUE(AppList(signature).empty()) << "a dead peer's socket counted as running";
    EXPECT_FALSE(testsupport::Exists(socketPath)) << "the stale socket was not removed";
    EXPECT_FALSE(BMessenger(signature).IsValid());

    status_t status = B_OK;
    // A path is no signature. The status starts as B_OK, so the B_BAD_VALUE below must come from
    // the call.
    EXPECT_TRUE(AppList("/usr/bin/xterm", &status).empty());
    EXPECT_EQ(status, B_BAD_VALUE);
}

TEST(Roster, AMessengerMadeForOneCopyDoesNotDeliverToTheCopyThatTookItsPlace)
{
    TempHome home;
    const char* signature = "application/x-vnd.appkit-peer";
    std::string firstLog = home.Root() + "/first.log", secondLog = home.Root() + "/second.log";
    Peer first(signature, firstLog);
    ASSERT_TRUE(first.WaitRunning()) << "the first peer never registered";
    // Bound to the process found now, not to the signature: the send after the second copy has
    // started must fail instead of finding the new process.
    BMessenger old(signature);
    ASSERT_EQ(old.SendMessage(B_QUIT_REQUESTED), B_OK);
    // The first copy must be gone before the second starts, as both use the same signature and so
    // the same socket path.
    ASSERT_EQ(first.Child().Wait(5s), 0) << "the first peer did not quit";

    Peer second(signature, secondLog);
    ASSERT_TRUE(second.WaitRunning()) << "the second peer never registered";
    // The signature has a running application again, but not the one this messenger was made for.
    EXPECT_EQ(old.SendMessage(kConf), B_BAD_PORT_ID);
    BMessenger current(signature);
    EXPECT_EQ(current.Team(), second.Child().Pid());
    EXPECT_EQ(current.SendMessage(kConf), B_OK);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Occurrences(Log(secondLog), "message 636f6e66") == 1; }))
        << "the new messenger's command never arrived";
    // A later message on the new messenger: by the time it is handled, a copy
    // of the command through the old one would have come too.
    BMessage barrier = Barrier();
    ASSERT_EQ(current.SendMessage(&barrier), B_OK);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        return Log(secondLog).find("text=[barrier]") != std::string::npos;
    })) << "the barrier message never arrived";
    EXPECT_EQ(Occurrences(Log(secondLog), "message 636f6e66"), 1u)
        << "the old messenger's command arrived too";
}

// The test process itself plays the copy that searched and stalled. The peer runs in "once" mode,
// so it searches first and meets the held lock before it can serve.
TEST(Roster, ACopyThatSearchedAndNeverBecameTheApplicationHoldsOthersBackOnlyBriefly)
{
    TempHome home;
    const char* signature = "application/x-vnd.appkit-held";
    // This process searches, finds nothing, keeps the start lock and never
    // makes an application of that signature.
    ASSERT_TRUE(AppList(signature).empty());
    std::string log = home.Root() + "/peer.log";
    Peer peer(signature, log, "once");
    // The wait is 15 seconds because the peer first has to wait for the lock and then go on
    // without it.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Log(log).find("running ") != std::string::npos; }, 15s))
        << "a held start lock kept a later copy from starting";
    // The peer's own output must say that it gave up on the lock; without this line the peer could
    // have started without meeting the lock at all.
    EXPECT_NE(Log(log + ".out").find("stayed taken"), std::string::npos) << Log(log + ".out");
}

// Alternates broken raw connections with real messages, so each real one shows that the listener
// outlived the broken one before it. The final count then shows that none of the broken bytes
// became a message.
TEST(Roster, GarbageOversizedAndHalfSentRecordsAreDroppedAndTheNextRealOneArrives)
{
    TempHome home;
    const char* signature = "application/x-vnd.appkit-peer";
    std::string log = home.Root() + "/peer.log";
    Peer peer(signature, log);
    ASSERT_TRUE(peer.WaitRunning()) << "the peer never registered";
    std::string socketPath = SocketPath(home.RuntimeHome() + "/app-roster", signature);

    std::string lying = BMessage(kConf).Flatten();
    // Offset 8 of a flattened message is its field count. The frame length sent below still
    // matches the body, so only the message inside is false.
    lying.replace(8, 4, U32(1000000)); // claims a million fields
    struct Case {
        const char* what;
        std::string bytes;
        // An open connection leaves the listener waiting for the rest of the record; a closed one
        // tells it that no more will come.
        bool keepOpen;
    };
    // A cut at 12 bytes keeps the length prefix and the first 8 bytes of the body, so the framing
    // looks sound and only the rest is missing. The names go into the real messages and must not
    // contain "message ", which is counted in the log below.
    const Case cases[] = {
        { "text that is no record", "hello, this is not a record at all\n", false },
        { "a length over the limit", U32(roster::kMaxRecordBytes + 1) + std::string(1000, 'x'), false },
        { "a length of zero", U32(0) + "abc", false },
        { "a record cut off and closed", Record(Text("half")).substr(0, 12), false },
        { "a record cut off and left open", Record(Text("silent")).substr(0, 12), true },
        { "a body that lies about its fields", U32(static_cast<uint32>(lying.size())) + lying, false },
    };
    BMessenger messenger(signature);
    ASSERT_TRUE(messenger.IsValid());
    std::vector<int> open;
    for (const Case& row : cases) {
        int fd = RawConnect(socketPath);
        ASSERT_GE(fd, 0) << row.what << ": cannot connect";
        // With MSG_NOSIGNAL, a listener that has already closed the connection causes a failed
        // send and not a SIGPIPE that ends the test program.
        ASSERT_EQ(send(fd, row.bytes.data(), row.bytes.size(), MSG_NOSIGNAL), ssize_t(row.bytes.size()));
        if (row.keepOpen)
            open.push_back(fd);
        else
            close(fd);
        // While a silent connection stays open, real messages still go through.
        BMessage real = Text(std::string("after ") + row.what);
        // The limit is in microseconds, here 3 seconds, so a listener stuck on a silent connection
        // fails this row instead of blocking the test.
        EXPECT_EQ(messenger.SendMessage(&real, nullptr, 3000000), B_OK) << row.what;
    }
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        return Occurrences(Log(log), "text=[after ") == std::size(cases);
    })) << "not every real message arrived: "
        << Log(log);
    std::string text = Log(log);
    for (const Case& row : cases)
        EXPECT_NE(text.find(std::string("text=[after ") + row.what + "]"), std::string::npos) << row.what;
    // The peer writes "message " once for each message it handles, so the count must equal the
    // number of real ones.
    EXPECT_EQ(Occurrences(text, "message "), std::size(cases)) << "a broken record was delivered: " << text;

    // The silent peer is cut off by the read deadline, not kept forever.
    for (int fd : open) {
        // Bounds the recv below to 5 seconds.
        timeval wait { 5, 0 };
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte;
        // A result of 0 means the listener closed the connection; -1 would be the timeout or an
        // error, and 1 an unexpected answer.
        EXPECT_EQ(recv(fd, &byte, 1, 0), 0)
            << "the listener never closed a connection that stopped mid-record";
        close(fd);
    }
}

// Runs body in a child process as the user nobody; its exit status.
template <typename Body> int AsNobody(Body body)
{
    // The switch of user is left to body, which can thus open what it needs as root first.
    pid_t child = fork();
    if (child == 0) {
        int status = body();
        // _exit skips destructors and exit handlers, so the child does not clean up its copies of
        // the test's home folder and peer.
        _exit(status);
    }
    int status = 0;
    // Polls with WNOHANG so that a child that hangs can be killed after 15 seconds; the second
    // waitpid then reaps it.
    if (!testsupport::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 15s)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    // A death by signal gives 128 plus its number, 139 for SIGSEGV (11), which stays apart from
    // the codes that body returns and from -1 for a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The child opens the socket's path as root, becomes nobody and connects through that descriptor.
// Neither file mode can stop it then, so a refusal has to come from the listener looking at who is
// connecting.
TEST(Roster, AClientOfAnotherUserIsRefusedEvenWhenItReachesTheSocket)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TempHome home;
    const char* signature = "application/x-vnd.appkit-peer";
    std::string log = home.Root() + "/peer.log";
    Peer peer(signature, log);
    ASSERT_TRUE(peer.WaitRunning()) << "the peer never registered";
    std::string socketPath = SocketPath(home.RuntimeHome() + "/app-roster", signature);
    // Past the folder's mode (through a descriptor opened as root) and the
    // socket's own mode: only the listener's check of the peer stands.
    ASSERT_EQ(chmod(socketPath.c_str(), 0666), 0);
    std::string record = Record(Text("from nobody"));

    int status = AsNobody([&] {
        int path = open(socketPath.c_str(), O_PATH | O_CLOEXEC);
        // The group goes first: after setuid the process no longer has the right to change its
        // group.
        if (path < 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            return 10;
        // Changing the user id clears the dumpable flag, which makes /proc/self belong to root.
        // Without setting it again, nobody could not follow /proc/self/fd below.
        prctl(PR_SET_DUMPABLE, 1);
        int fd = RawConnect("/proc/self/fd/" + std::to_string(path));
        if (fd < 0)
            return 11;
        // The result is not checked, as the listener may already have closed the connection; the
        // answer read below decides.
        send(fd, record.data(), record.size(), MSG_NOSIGNAL);
        timeval wait { 5, 0 };
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char answer = 0;
        ssize_t count = recv(fd, &answer, 1, 0);
        // Only the accepting byte counts as a failure. A closed connection, a timeout or a
        // different answer all give 0.
        return count == 1 && answer == roster::kAccepted ? 12 : 0;
    });
    ASSERT_EQ(status, 0) << "10: setup, 11: could not reach the socket, 12: the message was accepted";

    // Sent after the refused record, so when this text is in the log, the search for the other one
    // has something to go by. It also shows that the refusal did not stop the listener.
    BMessenger messenger(signature);
    BMessage real = Text("from the owner");
    ASSERT_EQ(messenger.SendMessage(&real, nullptr, 3000000), B_OK);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Log(log).find("from the owner") != std::string::npos; }))
        << "the owner's message never arrived";
    EXPECT_EQ(Log(log).find("from nobody"), std::string::npos) << "a message of another user was delivered";
}

// The reverse of the test above: here the child listens as nobody on the path where the roster
// looks for the signature. The client side must neither use that socket nor treat it as a stale
// one to clean up.
TEST(Roster, AListenerOfAnotherUserIsNeitherFoundNorSentToNorRemoved)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TempHome home;
    const char* signature = "application/x-vnd.appkit-foreign";
    // Uses a signature of its own, so that the search does not touch the one under test. The
    // folder must exist before the child can bind in it.
    AppList("application/x-vnd.appkit-make-folder"); // creates the roster's folder
    std::string socketPath = SocketPath(home.RuntimeHome() + "/app-roster", signature);
    // Carries one byte from the child once it is listening, so the parent does not search too
    // early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        // Binding happens while the child is still root, because nobody may not create files in
        // the roster's folder.
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            _exit(10);
        // The credentials a client sees are those of the process that listens.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0 || listen(fd, 8) != 0)
            _exit(11);
        (void)!write(ready[1], "r", 1);
        // Accepts and drops clients until it is killed, so a connection succeeds and only the
        // owner of the listener can give it away.
        for (;;) {
            int client = accept(fd, nullptr, nullptr);
            if (client >= 0)
                close(client);
        }
    }
    // Kills and reaps the child on each way out of the test, including a failed assertion.
    struct Reap {
        pid_t pid;
        ~Reap()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reap { child };
    // Leaves the child with the only write end. If it dies before it is ready, the read below sees
    // the end of the pipe and returns 0, so started is false without waiting the full 5 seconds.
    close(ready[1]);
    pollfd wait { ready[0], POLLIN, 0 };
    char byte = 0;
    bool started = poll(&wait, 1, 5000) == 1 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    ASSERT_TRUE(started) << "the foreign listener never started";

    EXPECT_TRUE(AppList(signature).empty()) << "a listener of another user was listed";
    EXPECT_FALSE(BMessenger(signature).IsValid()) << "a messenger trusted a listener of another user";
    EXPECT_TRUE(testsupport::Exists(socketPath)) << "another user's socket was removed";
}

// Puts something unfit where the roster's folder belongs, then starts a peer and searches from
// this process as well. Programs must still run, but nothing may be registered or found.
TEST(Roster, AFolderWithTheWrongModeOwnerOrKindIsRefusedAndSaidSoOnce)
{
    struct Case {
        const char* what;
        bool needsRoot;
        // A plain function pointer, so the lambdas below cannot capture anything and get both
        // paths as arguments.
        void (*make)(const std::string& folder, const std::string& root);
    };
    const Case cases[] = {
        { "mode 0755", false,
            [](const std::string& folder, const std::string&) {
                mkdir(folder.c_str(), 0700);
                // Set with chmod because mkdir's mode is reduced by the umask, which could turn
                // 0755 into a mode the roster accepts.
                chmod(folder.c_str(), 0755);
            } },
        { "owned by another user", true,
            [](const std::string& folder, const std::string&) {
                mkdir(folder.c_str(), 0700);
                (void)!chown(folder.c_str(), kNobody, kNobody);
            } },
        { "a symbolic link to a sound folder", false,
            [](const std::string& folder, const std::string& root) {
                // The target has the right mode and owner, so the link itself is the only reason
                // to refuse.
                mkdir((root + "/elsewhere").c_str(), 0700);
                (void)!symlink((root + "/elsewhere").c_str(), folder.c_str());
            } },
        { "a file", false,
            [](const std::string& folder, const std::string&) { testsupport::WriteFile(folder, "", 0700); } },
    };
    for (const Case& row : cases) {
        if (row.needsRoot && geteuid() != 0)
            continue;
        // A new home for each row, so that the folder made for one does not meet the next.
        TempHome home;
        std::string folder = home.RuntimeHome() + "/app-roster";
        row.make(folder, home.Root());
        const char* signature = "application/x-vnd.appkit-peer";
        std::string log = home.Root() + "/peer.log";
        {
            // GetAppList and then the application's registration: both refuse.
            Peer peer(signature, log, "once");
            // The peer gets as far as its "running " line without a usable folder: a refused
            // registration does not stop an application from starting.
            ASSERT_TRUE(peer.WaitRunning()) << row.what << ": the peer never started";
            status_t status = B_OK;
            EXPECT_TRUE(AppList(signature, &status).empty()) << row.what;
            EXPECT_NE(status, B_OK) << row.what;
            EXPECT_FALSE(BMessenger(signature).IsValid()) << row.what;
            std::string output = Log(log + ".out");
            // The peer refuses the folder twice, in its search and in its registration, but may
            // print the line once.
            EXPECT_EQ(Occurrences(output, "roster: refusing folder " + folder), 1u)
                << row.what << ": " << output;
        }
        // Looks in the link's target for the name the socket would have had. Only the row with the
        // link creates that folder; for the others this holds anyway.
        EXPECT_FALSE(testsupport::Exists(home.Root() + "/elsewhere/"
            + std::filesystem::path(SocketPath(folder, signature)).filename().string()))
            << row.what << ": a socket was made through the link";
    }
}

TEST(Roster, WithoutARuntimeFolderAPrivateFolderInTheUsersOwnCacheIsUsed)
{
    TempHome home(testsupport::RuntimeDir::Unset);
    // One byte less is passed than the zeroed buffer holds, so the name is terminated even if
    // gethostname cuts it.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    struct Case {
        const char* what;
        bool cacheSet;
        std::string folder;
    };
    // The order matters: the second row unsets XDG_CACHE_HOME and nothing sets it again inside the
    // loop.
    const Case cases[] = {
        { "XDG_CACHE_HOME set", true, home.CacheHome() + "/app-roster-" + host },
        { "XDG_CACHE_HOME unset", false, home.Home() + "/.cache/app-roster-" + host },
    };
    for (const Case& row : cases) {
        if (!row.cacheSet)
            unsetenv("XDG_CACHE_HOME");
        const char* signature = "application/x-vnd.appkit-peer";
        // The bool becomes 1 or 0, giving peer-1.log and peer-0.log, so the second row cannot be
        // satisfied by lines of the first.
        std::string log = home.Root() + "/peer-" + std::to_string(row.cacheSet) + ".log";
        Peer peer(signature, log);
        ASSERT_TRUE(peer.WaitRunning()) << row.what << ": the peer never registered";

        struct stat info;
        // lstat does not follow links, so a symbolic link to a folder would fail the S_ISDIR
        // check.
        ASSERT_EQ(lstat(row.folder.c_str(), &info), 0) << row.what << ": no fallback folder " << row.folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << row.what;
        // The mask keeps the setuid, setgid and sticky bits, so the mode must be exactly 0700 with
        // none of them set.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << row.what;
        EXPECT_TRUE(testsupport::Exists(SocketPath(row.folder, signature))) << row.what;
        EXPECT_FALSE(testsupport::Exists(home.Root() + "/app-roster-" + std::to_string(geteuid())))
            << row.what << ": the shared temporary folder was used";

        BMessage message = Text("through the fallback");
        ASSERT_EQ(BMessenger(signature).SendMessage(&message), B_OK) << row.what;
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            return Log(log).find("through the fallback") != std::string::npos;
        })) << row.what
            << ": the message never arrived";
    }
}

// Joins two limits: a folder whose path is too long for a socket address, and two signatures of
// full length that differ in their last character only. A name that was cut short anywhere would
// make them share a socket.
TEST(Roster, TheLongestSignaturesInADeepRuntimeFolderAreRegisteredApart)
{
    TempHome home;
    // Deeper than a socket address can name directly.
    std::string runtime = home.RuntimeHome() + "/" + std::string(90, 'd');
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    // Set before the peer is started, so that the peer and this process look in the same folder.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The prefix has 18 characters, so the stem has B_MIME_TYPE_LENGTH - 2 and the digit added
    // below brings it to B_MIME_TYPE_LENGTH - 1, the longest that still leaves room for the
    // closing NUL.
    std::string stem = "application/x-vnd." + std::string(B_MIME_TYPE_LENGTH - 20, 'L');
    std::string first = stem + "1", second = stem + "2"; // 239 characters, alike up to the last
    ASSERT_EQ(first.size(), size_t(B_MIME_TYPE_LENGTH - 1));

    std::string log = home.Root() + "/peer.log";
    Peer peer(first, log);
    ASSERT_TRUE(peer.WaitRunning()) << "the peer never started";
    EXPECT_EQ(AppList(first.c_str()), std::vector<team_id> { peer.Child().Pid() });
    EXPECT_TRUE(AppList(second.c_str()).empty()) << "two signatures share one registration";
    BMessage message = Text("long way");
    ASSERT_EQ(BMessenger(first.c_str()).SendMessage(&message, nullptr, 3000000), B_OK);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Log(log).find("text=[long way]") != std::string::npos; }))
        << "the message never arrived";
}

// All copies share one log, so the whole race can be read from its lines: "at-gate" before the
// search, "running" from the copy that became the application and "sent" from those that handed
// over.
TEST(Roster, TenCopiesStartedAtOnceEndWithExactlyOneRunningThatTookEveryOthersCommand)
{
    TempHome home;
    const char* signature = "application/x-vnd.appkit-once";
    std::string log = home.Root() + "/copies.log";
    constexpr size_t kCopies = 10;
    // Every copy waits at the gate, so that all of them search at once.
    std::string gate = home.Root() + "/gate";
    std::vector<std::unique_ptr<Peer>> copies;
    for (size_t i = 0; i < kCopies; ++i)
        copies.push_back(std::make_unique<Peer>(
            signature, log, "once", std::map<std::string, std::string> { { "ROSTER_PEER_GATE", gate } }));
    // The gate opens only when all ten have logged that they are waiting; a copy still starting up
    // would otherwise search late and miss the race.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Occurrences(Log(log), "at-gate ") == kCopies; }, 30s))
        << "not every copy reached the gate: " << Log(log);
    // The copies test only whether the file exists, so its content does not matter.
    testsupport::WriteFile(gate, "");

    // Asks each process afresh on every call, so it serves both the wait and the later check.
    auto ended = [&] {
        size_t count = 0;
        for (auto& copy : copies)
            count += copy->Child().IsRunning() ? 0 : 1;
        return count;
    };
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ended() == kCopies - 1; }, 30s))
        << ended() << " of the copies ended, not " << kCopies - 1 << ": " << Log(log);
    // The one left still serves a message sent after the others ended.
    BMessage barrier = Barrier();
    ASSERT_EQ(BMessenger(signature).SendMessage(&barrier, nullptr, 3000000), B_OK);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Log(log).find("text=[barrier]") != std::string::npos; }))
        << "the copy left never took the barrier message: " << Log(log);
    // Checked again after the barrier, in case the last copy ended just after the wait above saw
    // nine gone.
    EXPECT_EQ(ended(), kCopies - 1) << "more than one copy ended";

    Process* running = nullptr;
    for (auto& copy : copies) {
        if (copy->Child().IsRunning())
            running = &copy->Child();
        else
            EXPECT_EQ(copy->Child().Wait(0ms), 0) << "a copy that handed over did not end with 0";
    }
    ASSERT_NE(running, nullptr);
    std::string text = Log(log);
    EXPECT_EQ(Occurrences(text, "running "), 1u) << text;
    // Ties the one "running" line to the process that is still alive.
    EXPECT_NE(text.find("running " + std::to_string(running->Pid())), std::string::npos) << text;
    EXPECT_EQ(Occurrences(text, "sent "), kCopies - 1) << text;
    // Every copy's "conf" was taken; one that came while another still
    // waited in the queue was served by that one.
    EXPECT_EQ(Occurrences(text, " 0\n"), kCopies - 1) << "a copy's send failed: " << text;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Occurrences(Log(log), "message 636f6e66") >= 1; }))
        << "the running copy got no command: " << Log(log);
    // Between one and nine commands may show up, since one that is still queued can serve several
    // senders.
    EXPECT_LE(Occurrences(Log(log), "message 636f6e66"), kCopies - 1) << Log(log);
    EXPECT_EQ(AppList(signature), std::vector<team_id> { running->Pid() });
}

// Checks Launch and BMessenger against the same table, so both must draw the line between a
// malformed text and a well-formed signature in the same place. For a valid one without an
// application, Launch must fail with some error other than B_BAD_VALUE.
TEST(Roster, LaunchTellsTextsThatAreNoSignatureFromSignaturesWithoutAnApplication)
{
    TempHome home;
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        { "application/x-vnd.appkit-nothing-here", true },
        { "text/plain", true },
        { "a/b", true },
        { "application/x-vnd.all!#$%&'*+-.^_`{|}~chars", true },
        { "application/" + std::string(B_MIME_TYPE_LENGTH - 13, 'x'), true }, // 239 characters
        { "application/" + std::string(B_MIME_TYPE_LENGTH - 12, 'x'), false }, // 240 characters
        { "", false },
        { "/usr/bin/xterm", false },
        { "xterm", false },
        { "application/", false },
        { "/plain", false },
        { "text/plain/more", false },
        { "text /plain", false },
        { "text/pla in", false },
        { "text/plain;charset=utf-8", false },
        { "text/plain\n", false },
        { "tëxt/plain", false },
        { "text/(plain)", false },
        { "text/a@b", false },
        { "text/a?b", false },
        { "text/[b]", false },
        { "te\"xt/b", false },
        { "text\\/b", false },
        { "te,xt/b", false },
    };
    for (const Case& row : cases) {
        status_t launched = be_roster->Launch(row.text.c_str(), nullptr, nullptr);
        status_t messenger = B_OK;
        // The temporary exists only for the status it writes.
        BMessenger(row.text.c_str(), -1, &messenger);
        if (row.valid) {
            EXPECT_NE(launched, B_BAD_VALUE) << "\"" << row.text << "\"";
            EXPECT_NE(launched, B_OK) << "\"" << row.text << "\" launched something";
            EXPECT_NE(messenger, B_BAD_VALUE) << "\"" << row.text << "\"";
        } else {
            EXPECT_EQ(launched, B_BAD_VALUE) << "\"" << row.text << "\"";
            EXPECT_EQ(messenger, B_BAD_VALUE) << "\"" << row.text << "\"";
        }
    }
    // The cast picks the overload for a signature; a bare nullptr would fit the one for an
    // entry_ref as well.
    EXPECT_EQ(be_roster->Launch(static_cast<const char*>(nullptr)), B_BAD_VALUE);
}

// The first run leaves a record of the peer's executable behind. Launch then starts that file
// without arguments, which makes roster_peer write "launched" and its pid to the file named by
// ROSTER_PEER_MARK and end.
TEST(Roster, LaunchStartsTheExecutableOfAnApplicationThatRanBefore)
{
    TempHome home;
    const char* signature = "application/x-vnd.appkit-ran-before";
    std::string log = home.Root() + "/peer.log";
    {
        Peer peer(signature, log);
        ASSERT_TRUE(peer.WaitRunning()) << "the peer never registered";
        ASSERT_EQ(BMessenger(signature).SendMessage(B_QUIT_REQUESTED), B_OK);
        ASSERT_EQ(peer.Child().Wait(5s), 0) << "the peer did not quit cleanly";
    }
    // Launch is meant to start something here, so the first peer must no longer be found.
    ASSERT_TRUE(AppList(signature).empty()) << "the peer still counts as running";

    std::string mark = home.Root() + "/launched";
    // Set in this process for the launched one to inherit, and removed right after the call so
    // that later tests do not see it.
    setenv("ROSTER_PEER_MARK", mark.c_str(), 1);
    team_id team = -1;
    status_t status = be_roster->Launch(signature, nullptr, &team);
    unsetenv("ROSTER_PEER_MARK");
    ASSERT_EQ(status, B_OK);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Log(mark).find("launched ") != std::string::npos; }))
        << "the recorded executable never started";
    // Comparing the whole file proves both that the returned team is the pid of the started
    // process and that it was started once.
    EXPECT_EQ(Log(mark), "launched " + std::to_string(team) + "\n");
}

TEST(Roster, LaunchFallsBackOnTheDesktopEntryWhenTheRecordedExecutableIsGone)
{
    TempHome home;
    const char* signature = "application/x-vnd.appkit-moved";
    std::string program = home.Root() + "/old-program";
    testsupport::WriteExecutable(program, "#!/bin/sh\nexit 0\n");
    std::string log = home.Root() + "/peer.log";
    {
        Peer peer(signature, log);
        ASSERT_TRUE(peer.WaitRunning()) << "the peer never registered";
        ASSERT_EQ(BMessenger(signature).SendMessage(B_QUIT_REQUESTED), B_OK);
        ASSERT_TRUE(peer.Child().Wait(5s)) << "the peer did not quit";
    }
    // An empty result means the roster's folder could not be used, so there would be no record to
    // change.
    std::optional<std::string> recordPath = storage::ApplicationRecordPath(signature);
    ASSERT_TRUE(recordPath) << "the user folder was refused";
    std::string record = *recordPath;
    // The record is reached through the folder's descriptor; it lies where
    // that folder is.
    EXPECT_EQ(base::ShownPath(record).rfind(home.RuntimeHome() + "/", 0), 0u)
        << base::ShownPath(record) << " lies outside the session's folder";
    ASSERT_TRUE(testsupport::Exists(record)) << "no executable was recorded";
    // Points the record at a file that does not exist. Launch has to notice this and go on to the
    // desktop entry instead of failing.
    testsupport::WriteFile(record, home.Root() + "/no-such-program", 0600);

    std::string mark = home.Root() + "/entry-ran";
    std::string script = home.Root() + "/entry.sh";
    // Appends, so a second start would leave two lines and not match "ran\n".
    testsupport::WriteExecutable(script, "#!/bin/sh\necho ran >> '" + mark + "'\n");
    std::filesystem::create_directories(home.DataHome() + "/applications");
    // The entry's file name is the signature without "application/x-vnd.", which is how Launch
    // finds it.
    testsupport::WriteFile(home.DataHome() + "/applications/appkit-moved.desktop",
        "[Desktop Entry]\nType=Application\nName=Moved\nExec=" + script + "\n");
    ASSERT_EQ(be_roster->Launch(signature), B_OK);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Log(mark) == "ran\n"; }))
        << "the desktop entry never ran";
}

// Nothing with this signature has run in this home, so there is no recorded executable and the
// desktop entry is the only way to start it.
TEST(Roster, LaunchFallsBackOnTheDesktopEntryOfTheSignaturesId)
{
    TempHome home;
    std::string mark = home.Root() + "/entry-ran";
    std::string script = home.Root() + "/entry.sh";
    testsupport::WriteExecutable(script, "#!/bin/sh\necho ran >> '" + mark + "'\n");
    std::filesystem::create_directories(home.DataHome() + "/applications");
    testsupport::WriteFile(home.DataHome() + "/applications/appkit-entry-test.desktop",
        "[Desktop Entry]\nType=Application\nName=Entry test\nExec=" + script + "\n");

    ASSERT_EQ(be_roster->Launch("application/x-vnd.appkit-entry-test"), B_OK);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Log(mark) == "ran\n"; }))
        << "the desktop entry's program never ran";

    // A well-formed signature without a record or an entry: the launch fails, but not with the
    // error kept for malformed texts.
    status_t missing = be_roster->Launch("application/x-vnd.appkit-no-entry");
    EXPECT_NE(missing, B_OK);
    EXPECT_NE(missing, B_BAD_VALUE);
}

TEST(Roster, LaunchOfAnEntryStartsAnExecutableFileAndRefusesAFolder)
{
    TempHome home;
    std::string mark = home.Root() + "/file-ran";
    std::string script = home.Root() + "/program";
    testsupport::WriteExecutable(script, "#!/bin/sh\necho ran >> '" + mark + "'\n");
    entry_ref program(script);
    ASSERT_EQ(be_roster->Launch(&program), B_OK);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Log(mark) == "ran\n"; })) << "the program never ran";

    // A folder usually has execute bits too, so checking the permission bits alone would not be
    // enough to refuse it.
    entry_ref folder(home.Root());
    EXPECT_NE(be_roster->Launch(&folder), B_OK);
    entry_ref missing(home.Root() + "/missing");
    EXPECT_NE(be_roster->Launch(&missing), B_OK);
}

}

// The peer handles one message at a time and logs each before it replies. The first half reads the
// reply a waiting sender gets; the second blocks the peer's loop, lets one sender run out of
// patience and checks that its message is skipped.
TEST(Roster, ASenderThatWaitsLearnsHowItsMessageWasHandledAndOneThatGaveUpHasItDroppedUnhandled)
{
    TempHome home;
    const char* signature = "application/x-vnd.appkit-reply";
    std::string log = home.Root() + "/peer.log";
    Peer peer(signature, log);
    ASSERT_TRUE(peer.WaitRunning()) << Log(log);
    BMessenger messenger(signature, -1);
    ASSERT_TRUE(messenger.IsValid());

    struct Case {
        const char* name;
        // Left empty, the message has no "reply" field and the peer's handler returns without
        // answering.
        std::optional<int32> reply;
        uint32 expected;
    };
    const Case cases[] = {
        { "a handler that replies", int32(FourCharCode("wopn")), FourCharCode("wopn") },
        { "a handler that gives no reply", std::nullopt, B_NO_REPLY },
    };
    for (const Case& row : cases) {
        BMessage message = Text(row.name);
        if (row.reply)
            message.AddInt32("reply", *row.reply);
        BMessage reply;
        // The two limits, for sending and for the reply, are in microseconds, here 2 seconds each.
        EXPECT_EQ(messenger.SendMessage(&message, &reply, 2000000, 2000000), B_OK) << row.name;
        EXPECT_EQ(reply.what, row.expected) << row.name;
        // Needs no polling: the peer logs before it replies, so the line is there once SendMessage
        // has returned with the outcome.
        EXPECT_NE(Log(log).find(row.name), std::string::npos) << row.name << " was not handled first";
    }

    // The loop held for a while: a sender that waits only briefly gives up,
    // and its message must not be handled once the loop runs again.
    BMessage hold = Text("holding");
    // Milliseconds, unlike the limits of SendMessage: the peer sleeps for 1.5 seconds before it
    // logs this message.
    hold.AddInt32("hold", 1500);
    // No reply is asked for, so this returns while the peer is still holding and the next send
    // meets a busy loop.
    EXPECT_EQ(messenger.SendMessage(&hold, nullptr, 2000000), B_OK);
    BMessage late = Text("late");
    BMessage reply;
    // Waits 0.2 seconds for a reply, well within the 1.5 seconds of the hold, so it gives up while
    // its message is still queued.
    EXPECT_EQ(messenger.SendMessage(&late, &reply, 2000000, 200000), B_TIMED_OUT);
    // Handled after both: once it is in the log, so would the late one be.
    BMessage after = Text("after");
    // Its reply limit of 5 seconds outlasts the rest of the hold, so the call returns after the
    // peer has worked through the queue and the log can be read at once.
    EXPECT_EQ(messenger.SendMessage(&after, &reply, 2000000, 5000000), B_OK);
    std::string text = Log(log);
    EXPECT_NE(text.find("text=[holding]"), std::string::npos) << text;
    EXPECT_NE(text.find("text=[after]"), std::string::npos) << text;
    EXPECT_EQ(text.find("text=[late]"), std::string::npos)
        << "a message whose sender gave up was handled later";
}
