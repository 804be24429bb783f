// With no file manager registered, B_REFS_RECEIVED sent to its signature
// opens each entry as a double-click would. Its own executable: GIO reads
// the applications folders once per process, so this home must come first.

#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>

#include "Files.h"
#include "TempHome.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(FileManagerFallback, RefsSentToTheFileManagersSignatureOpenInTheDefaultHandler)
{
    testsupport::TempHome home;
    std::string mark = home.Root() + "/opened";
    std::string script = home.Root() + "/open-folder";
    testsupport::WriteExecutable(script, "#!/bin/sh\nfor f; do echo \"$f\" >> '" + mark + "'; done\n");
    std::filesystem::create_directories(home.DataHome() + "/applications");
    testsupport::WriteFile(home.DataHome() + "/applications/appkit-files.desktop",
        "[Desktop Entry]\nType=Application\nName=Files\nMimeType=inode/directory;\nExec=" + script + " %F\n");
    testsupport::WriteFile(home.ConfigHome() + "/mimeapps.list",
        "[Default Applications]\ninode/directory=appkit-files.desktop\n");
    std::string first = home.Root() + "/first folder";
    std::string second = home.Root() + "/second; folder";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);

    status_t result = B_ERROR;
    BMessenger tracker("application/x-vnd.Be-TRAK", -1, &result);
    ASSERT_EQ(result, B_OK);
    ASSERT_TRUE(tracker.IsValid()) << "the file manager's messenger is invalid with none registered";
    BMessage message(B_REFS_RECEIVED);
    entry_ref firstRef(first), secondRef(second);
    message.AddRef("refs", &firstRef);
    message.AddRef("refs", &secondRef);
    ASSERT_EQ(tracker.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT), B_OK);
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        std::string opened = testsupport::ReadFile(mark).value_or("");
        return opened.find(first + "\n") != std::string::npos
            && opened.find(second + "\n") != std::string::npos;
    })) << "the folders were not opened: "
        << testsupport::ReadFile(mark).value_or("(nothing)");

    // Another signature with nothing registered is no one to send to.
    EXPECT_FALSE(BMessenger("application/x-vnd.appkit-nobody").IsValid());
}

}
