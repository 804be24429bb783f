// Which display a copy serves, as the roster tells copies apart: one name
// for each way of writing the same display, different names for different
// displays, and nothing that could step out of the roster's folder.

#include "app/DisplaySession.h"

#include <gtest/gtest.h>

#include <set>

using roster::DisplaySessionOf;

// The rows fix the rules by example. A screen number is dropped, so ":0.1" becomes "x11-:0", but
// ":0.x" keeps its ending because x is no number. A "unix" host counts as no host, leading zeros
// go, and a Wayland display wins over an X one when both are set.
TEST(DisplaySession, TheSameDisplayWrittenAnyWayIsOneSessionAndOthersAreApart)
{
    struct Case {
        const char* wayland;
        const char* x;
        const char* session;
    };
    const Case cases[] = {
        { nullptr, ":0", "x11-:0" },
        { nullptr, ":0.0", "x11-:0" },
        { nullptr, ":0.1", "x11-:0" },
        { nullptr, "unix:0", "x11-:0" },
        { nullptr, "unix/:0", "x11-:0" },
        { nullptr, "unix/:0.1", "x11-:0" },
        { nullptr, "unix/host:0", "x11-host:0" },
        { nullptr, ":00", "x11-:0" },
        { "", ":0", "x11-:0" }, // an empty WAYLAND_DISPLAY is none
        { nullptr, ":1", "x11-:1" },
        { nullptr, "host:0", "x11-host:0" },
        { nullptr, "host:0.0", "x11-host:0" },
        { nullptr, "localhost:10.0", "x11-localhost:10" },
        { "wayland-0", ":0", "wayland-wayland-0" },
        { "wayland-1", ":0", "wayland-wayland-1" },
        { "/run/user/1000/wayland-0", nullptr, "wayland-%2Frun%2Fuser%2F1000%2Fwayland-0" },
        { nullptr, "../../etc:0", "x11-..%2F..%2Fetc:0" },
        { nullptr, "odd name", "x11-odd%20name" },
        { nullptr, ":0.x", "x11-:0.x" },
        { nullptr, nullptr, "none" },
        { nullptr, "", "none" },
    };
    for (const Case& row : cases) {
        // A null pointer stands for an unset variable and is replaced here, because a std::string
        // cannot be built from null.
        std::string shown = std::string("WAYLAND_DISPLAY=") + (row.wayland ? row.wayland : "(unset)")
            + " DISPLAY=" + (row.x ? row.x : "(unset)");
        std::string session = DisplaySessionOf(row.wayland, row.x);
        EXPECT_EQ(session, row.session) << shown;
        // The name must stay a single path component, so a slash comes out as %2F: "../../etc:0"
        // becomes "x11-..%2F..%2Fetc:0".
        EXPECT_EQ(session.find('/'), std::string::npos) << shown;
    }
}

// A path is shortened to the bare socket name only when the socket lies directly in the runtime
// folder. Doubled slashes, "." parts and a trailing slash on the folder make no difference.
TEST(DisplaySession, AWaylandSocketInTheRuntimeFolderIsOneSessionByNameOrByPath)
{
    struct Case {
        const char* wayland;
        // Null means that no runtime folder is known; a path then keeps its full form.
        const char* runtimeDir;
        const char* session;
    };
    const Case cases[] = {
        { "wayland-0", "/run/user/1000", "wayland-wayland-0" },
        { "/run/user/1000/wayland-0", "/run/user/1000", "wayland-wayland-0" },
        { "/run/user/1000/wayland-0", "/run/user/1000/", "wayland-wayland-0" },
        { "/run//user/1000/./wayland-0", "/run/user/1000", "wayland-wayland-0" },
        { "/run/user/1000/wayland-1", "/run/user/1000", "wayland-wayland-1" },
        // Elsewhere, or deeper: the whole path, apart from the name.
        { "/run/user/1000/sub/wayland-0", "/run/user/1000",
            "wayland-%2Frun%2Fuser%2F1000%2Fsub%2Fwayland-0" },
        { "/tmp/wayland-0", "/run/user/1000", "wayland-%2Ftmp%2Fwayland-0" },
        { "/run/user/1000/wayland-0", nullptr, "wayland-%2Frun%2Fuser%2F1000%2Fwayland-0" },
    };
    for (const Case& row : cases) {
        // An X display is passed for each row as well, and must not show up in the result.
        std::string session = DisplaySessionOf(row.wayland, ":0", row.runtimeDir);
        EXPECT_EQ(session, row.session)
            << row.wayland << " in " << (row.runtimeDir ? row.runtimeDir : "(unset)");
    }
}
