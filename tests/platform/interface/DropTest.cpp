// Files dropped onto a window through XDND arrive as B_SIMPLE_DATA with one
// "refs" entry per file, decoded byte for byte; drops that name no file
// send nothing, and a text field under the drop never takes the text.

#include "KitHarness.h"
#include "XdndSource.h"

using namespace kittest;
using testsupport::FileUri;
using testsupport::WaitUntil;
using testsupport::XdndDrop;

namespace {

struct FileDrop {
    const char* what;
    std::vector<std::string> paths;
    BPoint where; // window coordinates of the drop
};

}

TEST_F(KitTest, DroppedFilesArriveAsRefsWithTheirExactPaths)
{
    Open();
    InWindow([&] { window->text->SetText("kept"); });
    const FileDrop drops[] = {
        { "one file on the list", { "/tmp/plain.txt" }, BPoint(40, 40) },
        { "a name with spaces and a percent sign", { "/tmp/a folder/100% sure.txt" }, BPoint(250, 100) },
        { "a name that is not UTF-8", { std::string("/tmp/caf\xe9.txt") }, BPoint(250, 100) },
        { "two files on the text field", { "/tmp/first", "/tmp/second file" },
            BPoint(kTextFrame.left + 20, 140) },
    };
    int expectedDrops = 0;
    for (const FileDrop& drop : drops) {
        std::string list;
        for (const std::string& path : drop.paths)
            list += FileUri(path) + "\r\n";
        auto outcome = XdndDrop(xvfb.DisplayName(), std::stoul(windowId), originX + int(drop.where.x),
            originY + int(drop.where.y), "text/uri-list", list);
        EXPECT_TRUE(outcome.error.empty()) << drop.what << ": " << outcome.error;
        EXPECT_TRUE(outcome.delivered) << drop.what << ": the window never asked for the data";
        ++expectedDrops;
        ASSERT_TRUE(WaitUntil([&] { return recorder.Count("DATA") == expectedDrops; }))
            << drop.what << ": the drop never reached the window as B_SIMPLE_DATA";
        EXPECT_EQ(drop.paths, recorder.LastPaths()) << drop.what;
    }
    ExpectInWindowThread("DATA");
    EXPECT_STREQ("kept", window->text->Text()) << "the text field took the dropped text";
}

TEST_F(KitTest, DropsThatNameNoFileSendNothing)
{
    Open();
    InWindow([&] { window->text->SetText("kept"); });
    struct {
        const char* what;
        const char* type;
        std::string data;
    } const drops[] = {
        { "plain text", "text/plain", "just some words" },
        { "plain text that looks like a path", "text/plain", "/etc/passwd" },
        { "a web address", "text/uri-list", "http://example.com/file.txt\r\n" },
        { "a comment only", "text/uri-list", "# nothing here\r\n" },
    };
    for (const auto& drop : drops) {
        auto outcome = XdndDrop(xvfb.DisplayName(), std::stoul(windowId), originX + int(kTextFrame.left) + 20,
            originY + 140, drop.type, drop.data);
        EXPECT_TRUE(outcome.finished) << drop.what << ": " << outcome.error;
        // The window had the data before it finished; anything it posted
        // is handled before the marker.
        Drain();
        EXPECT_EQ(0, recorder.Count("DATA")) << drop.what << " was taken for a file";
    }
    EXPECT_STREQ("kept", window->text->Text()) << "the text field took the dropped text";
}
