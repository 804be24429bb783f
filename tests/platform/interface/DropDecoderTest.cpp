// The bytes of a text/uri-list drop become the paths of local files, byte
// for byte; everything else is left out.

#include "interface/DropDecoder.h"

#include "Message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Passes the bytes with their own length, so a NUL inside the list reaches the decoder, then reads
// the refs back by index until FindRef fails. The paths therefore come out in the order the
// message holds them.
std::vector<std::string> Decode(const std::string& list)
{
    BMessage message(FourCharCode("DATA"));
    int32 added = AddDroppedRefs(list.data(), list.size(), &message);
    std::vector<std::string> paths;
    entry_ref ref;
    for (int32 i = 0; message.FindRef("refs", i, &ref) == B_OK; ++i)
        paths.push_back(ref.path);
    // The returned count must match the refs actually found, so each case in the table also tests
    // the return value.
    EXPECT_EQ(int32(paths.size()), added) << list;
    return paths;
}

}

TEST(DropDecoderTest, LocalFileUrisBecomePathsAndNothingElseDoes)
{
    // The NUL case gives its length because a plain literal would stop at the first NUL: 11 bytes,
    // the NUL, 11 more bytes and the literal's closing NUL make 24.
    struct {
        const char* what;
        std::string list;
        std::vector<std::string> paths;
    } const cases[] = {
        { "one file", "file:///tmp/a.txt\r\n", { "/tmp/a.txt" } },
        { "no line end", "file:///tmp/a.txt", { "/tmp/a.txt" } },
        { "newlines only", "file:///a\nfile:///b\n", { "/a", "/b" } },
        { "escaped space and percent", "file:///tmp/a%20b/100%25.txt\r\n", { "/tmp/a b/100%.txt" } },
        { "a byte that is not UTF-8", "file:///tmp/caf%E9\r\n", { std::string("/tmp/caf\xe9") } },
        { "localhost", "file://localhost/etc/hosts\r\n", { "/etc/hosts" } },
        { "another host", "file://elsewhere/etc/hosts\r\n", {} },
        { "a web address among files", "file:///a\r\nhttp://example.com/b\r\nfile:///c\r\n", { "/a", "/c" } },
        { "comments", "# dragged from somewhere\r\nfile:///a\r\n", { "/a" } },
        { "plain words", "just some words", {} },
        { "a bare path", "/etc/passwd", {} },
        { "empty", "", {} },
        { "a NUL byte ends the list", std::string("file:///a\r\n\0file:///b\r\n", 24), { "/a" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.paths, Decode(c.list)) << c.what;
}

// A null list with a nonzero length, and a null message with a good list, must both yield 0; the
// message from the first call stays empty.
TEST(DropDecoderTest, NullInputAddsNothing)
{
    BMessage message;
    EXPECT_EQ(0, AddDroppedRefs(nullptr, 10, &message));
    EXPECT_EQ(0, AddDroppedRefs("file:///a", 9, nullptr));
    EXPECT_TRUE(message.IsEmpty());
}
