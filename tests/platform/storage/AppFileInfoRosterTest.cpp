// A file that claims a signature becomes that signature's application only
// when a binding that names it is committed (record_application), never by
// being read; a program recorded before keeps its place while it exists, and
// a desktop entry that provides the signature is never taken over.

#include "AppFileInfo.h"
#include "Entry.h"
#include "File.h"
#include "Files.h"
#include "Roster.h"
#include "TempHome.h"
#include "Wait.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using testsupport::TempHome;

namespace {

// The signature built into the program at OWN_CARRIER_PATH. Every copy made of it claims the same
// one, which lets several files compete for it.
constexpr char kOwnSignature[] = "application/x-vnd.velmora-trundo-test-carrier";

// Reads the file's signature as a window does with a dropped file.
void ReadSignature(const std::string& path)
{
    BFile file(path.c_str(), B_READ_ONLY);
    ASSERT_EQ(file.InitCheck(), B_OK) << path;
    BAppFileInfo info;
    ASSERT_EQ(info.SetTo(&file), B_OK) << path;
    char signature[B_MIME_TYPE_LENGTH];
    ASSERT_EQ(info.GetSignature(signature), B_OK) << path;
    EXPECT_STREQ(signature, kOwnSignature);
}

// The permissions are set after the copy, because copy_file brings along those of the source. A
// test can thus make a copy that may not be executed. An earlier file of the same name is
// replaced.
std::string CopyCarrier(const TempHome& home, const std::string& name, std::filesystem::perms perms)
{
    std::string path = home.Home() + "/" + name;
    std::filesystem::copy_file(OWN_CARRIER_PATH, path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(path, perms);
    return path;
}

// Asks whether the signature starts this very file. Asking does not record the file.
bool Starts(const std::string& path)
{
    entry_ref ref(path);
    return signature_starts_file(kOwnSignature, &ref);
}

// The commit itself; its status tells whether the file was accepted.
status_t Record(const std::string& path)
{
    entry_ref ref(path);
    return record_application(kOwnSignature, &ref);
}

}

TEST(AppFileInfoRosterTest, ReadingAFileRecordsNothingACommitDoes)
{
    TempHome home;
    std::filesystem::create_directories(home.Home());
    std::string first = CopyCarrier(home, "first", std::filesystem::perms(0755));
    ReadSignature(first);
    // The launch must fail: the one file that claims the signature has been read but not
    // committed.
    EXPECT_NE(be_roster->Launch(kOwnSignature, nullptr, nullptr), B_OK)
        << "reading the file made it the signature's application";

    // A copy that cannot be run is never recorded.
    std::string unrunnable = CopyCarrier(home, "not-executable", std::filesystem::perms(0644));
    EXPECT_FALSE(Starts(unrunnable));
    EXPECT_EQ(Record(unrunnable), B_NOT_ALLOWED);

    // The file already qualifies before it is recorded, because no other program holds the
    // signature.
    EXPECT_TRUE(Starts(first));
    ASSERT_EQ(Record(first), B_OK);
    // Launch has to replace the -1 with the id of the process it started.
    team_id team = -1;
    EXPECT_EQ(be_roster->Launch(kOwnSignature, nullptr, &team), B_OK)
        << "the committed program was not found";
    EXPECT_GT(team, 0);
}

TEST(AppFileInfoRosterTest, ARecordedProgramKeepsItsPlaceWhileItExists)
{
    TempHome home;
    std::filesystem::create_directories(home.Home());
    std::string first = CopyCarrier(home, "first", std::filesystem::perms(0755));
    std::string second = CopyCarrier(home, "second", std::filesystem::perms(0755));
    ASSERT_EQ(Record(first), B_OK);
    // Both copies are equally valid programs; the second is refused because the first was recorded
    // before it and still exists.
    EXPECT_FALSE(Starts(second)) << "the second copy would be shown as what the signature starts";
    EXPECT_EQ(Record(second), B_NOT_ALLOWED);

    // Deleting the recorded program frees its place. The same file that was just refused is now
    // accepted with nothing about it changed.
    std::filesystem::remove(first);
    EXPECT_TRUE(Starts(second));
    EXPECT_EQ(Record(second), B_OK);
    EXPECT_EQ(be_roster->Launch(kOwnSignature, nullptr, nullptr), B_OK);
}

TEST(AppFileInfoRosterTest, ADesktopEntryOfTheSignatureIsNeverTakenOver)
{
    TempHome home;
    std::filesystem::create_directories(home.Home());
    // The entry's command creates this file, so its existence proves that the entry ran and not
    // the carrier, which does nothing.
    std::string marker = home.Root() + "/entry-ran";
    // The entry's name is what follows "application/x-vnd." in the signature; that match is what
    // makes it provide the signature.
    std::string entry = home.DataHome() + "/applications/velmora-trundo-test-carrier.desktop";
    std::filesystem::create_directories(home.DataHome() + "/applications");
    testsupport::WriteFile(
        entry, "[Desktop Entry]\nType=Application\nName=Entry\nExec=/bin/sh -c \"touch " + marker + "\"\n");
    std::string carrier = CopyCarrier(home, "claims-the-entry", std::filesystem::perms(0755));

    EXPECT_FALSE(Starts(carrier)) << "a file claiming the entry's signature would be shown by signature";
    EXPECT_EQ(Record(carrier), B_NOT_ALLOWED);
    // The refusal concerns other files: the entry qualifies for its own signature and can be
    // committed.
    EXPECT_TRUE(Starts(entry)) << "the entry itself does not start by its signature";
    EXPECT_EQ(Record(entry), B_OK);
    ASSERT_EQ(be_roster->Launch(kOwnSignature, nullptr, nullptr), B_OK);
    // Launch can return before the shell has run the command, so the marker is awaited.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(marker); }))
        << "the signature did not start the desktop entry";
}
