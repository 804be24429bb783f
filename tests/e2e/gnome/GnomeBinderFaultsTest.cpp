// The GNOME binder where GNOME's settings cannot be reached or kept: it says
// why in one line, and no call waits past its deadline. No desktop runs;
// GSettings reads its environment once per process, and ctest runs every
// case in a process of its own.

#include "Files.h"
#include "TempHome.h"
#include "Wait.h"
#include "input/GnomeBinder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kMediaKeysSchemaFile
    = "/usr/share/glib-2.0/schemas/org.gnome.settings-daemon.plugins.media-keys.gschema.xml";
constexpr const char* kDconfBackend = "/usr/lib/x86_64-linux-gnu/gio/modules/libdconfsettings.so";
// The binder's deadline for a change is 5 s; a call past twice that hangs.
constexpr auto kHung = std::chrono::seconds(10);

// Runs call on a thread of its own; false when it had not returned by
// timeout (the call is then left to itself, and the test fails).
template <typename Call> bool ReturnsWithin(Call call, std::chrono::seconds timeout)
{
    auto returned = std::make_shared<std::atomic<bool>>(false);
    std::thread([call, returned] {
        call();
        returned->store(true);
    }).detach();
    return WaitUntil([&returned] { return returned->load(); }, timeout);
}

class GnomeBinderFaults : public testing::Test {
protected:
    void SetUp() override
    {
        if (access(kMediaKeysSchemaFile, R_OK) != 0 || access(kDconfBackend, R_OK) != 0)
            GTEST_SKIP() << "GNOME's media-keys settings or dconf's GSettings backend are not installed "
                            "(tools/install-deps installs gnome-settings-daemon)";
    }

    // Makes the binder from the environment the case set and binds F3 on a
    // thread of its own; Bind must return within kHung (or the case fails
    // saying neverReturned) and refuse with one line. The binder stays for
    // the case's further calls.
    void BindF3(const char* neverReturned)
    {
        std::string why;
        m_binder = MakeGnomeBinder(&why);
        ASSERT_TRUE(m_binder) << why;
        ASSERT_TRUE(ReturnsWithin(
            [this] {
                m_refused = m_binder->Bind({ { "F3", "true" } });
            },
            kHung))
            << neverReturned;
        ASSERT_EQ(m_refused.size(), 1u) << testing::PrintToString(m_refused);
    }

    TempHome m_home;
    std::unique_ptr<DesktopBinder> m_binder;
    Lines m_refused;
};

// Settings that keep nothing for GNOME, each row in a process of its own
// (ctest runs each case alone), as GSettings takes its backend and schemas
// once per process.
struct Unreachable {
    const char* name;
    const char* variable;
    const char* value; // under the test's folder when it starts with "/"
    const char* said;
};

void PrintTo(const Unreachable& row, std::ostream* out)
{
    *out << row.variable << "=" << row.value;
}

class GnomeBinderUnreachable : public GnomeBinderFaults, public testing::WithParamInterface<Unreachable> { };

TEST_P(GnomeBinderUnreachable, IsSaidInOneLineWhenTheBinderIsMade)
{
    const Unreachable& row = GetParam();
    std::string value = row.value[0] == '/' ? m_home.Root() + row.value : row.value;
    setenv(row.variable, value.c_str(), 1);
    std::string why;
    auto binder = MakeGnomeBinder(&why);
    EXPECT_FALSE(binder);
    EXPECT_NE(why.find(row.said), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Settings, GnomeBinderUnreachable,
    testing::Values(Unreachable { "MemoryBackend", "GSETTINGS_BACKEND", "memory", "not to dconf" },
        Unreachable { "NoSchemas", "XDG_DATA_DIRS", "/no-data", "cannot be set" }),
    [](const testing::TestParamInfo<Unreachable>& row) { return std::string(row.param.name); });

TEST_F(GnomeBinderFaults, WithoutASessionBusTheBindSaysTheShortcutsWereNotSet)
{
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + m_home.Root() + "/no-bus").c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(BindF3("Bind never returned without a session bus"));
    EXPECT_EQ(m_refused[0].rfind("GNOME's custom shortcuts were not set: ", 0), 0u) << m_refused[0];
}

TEST_F(GnomeBinderFaults, ASessionBusThatNeverAnswersHoldsNoCallPastItsDeadline)
{
    // A socket that takes connections into its backlog and never reads.
    std::string path = m_home.Root() + "/silent-bus";
    int silent = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 16), 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);

    ASSERT_NO_FATAL_FAILURE(BindF3("Bind waited past its deadline for a bus that never answers"));
    EXPECT_NE(m_refused[0].find("did not answer within 5 seconds"), std::string::npos) << m_refused[0];

    testing::internal::CaptureStderr();
    bool removed = ReturnsWithin([this] { m_binder->RemoveAll(); }, kHung);
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(removed) << "RemoveAll waited past its deadline";
    EXPECT_NE(said.find("were not removed: GNOME's settings (dconf) did not answer"), std::string::npos)
        << said;
    ASSERT_TRUE(ReturnsWithin([this] { m_binder.reset(); }, kHung)) << "the binder's end waited for the bus";
    close(silent);
}

}
