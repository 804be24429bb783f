// An application whose file has been read (its signature asked for, as when
// the file is dropped onto a window) can be launched by that signature
// before it has ever run; the roster keeps an executable it knew while that
// still exists, and learns nothing from a file that cannot be run.

#include "AppFileInfo.h"
#include "File.h"
#include "Roster.h"
#include "TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using testsupport::TempHome;

namespace {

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

std::string CopyCarrier(const TempHome& home, const std::string& name, std::filesystem::perms perms)
{
    std::string path = home.Home() + "/" + name;
    std::filesystem::copy_file(OWN_CARRIER_PATH, path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(path, perms);
    return path;
}

}

TEST(AppFileInfoRosterTest, AnApplicationWhoseSignatureWasReadLaunchesBySignatureBeforeItEverRan)
{
    TempHome home;
    std::filesystem::create_directories(home.Home());
    EXPECT_NE(be_roster->Launch(kOwnSignature, nullptr, nullptr), B_OK)
        << "the roster knew the program already";

    // A copy that cannot be run teaches the roster nothing.
    std::string unrunnable = CopyCarrier(home, "not-executable", std::filesystem::perms(0644));
    ReadSignature(unrunnable);
    EXPECT_NE(be_roster->Launch(kOwnSignature, nullptr, nullptr), B_OK);

    std::string first = CopyCarrier(home, "first", std::filesystem::perms(0755));
    ReadSignature(first);
    team_id team = -1;
    EXPECT_EQ(be_roster->Launch(kOwnSignature, nullptr, &team), B_OK) << "the read program was not found";
    EXPECT_GT(team, 0);
}

TEST(AppFileInfoRosterTest, AKnownExecutableKeepsItsPlaceWhileItExists)
{
    TempHome home;
    std::filesystem::create_directories(home.Home());
    std::string first = CopyCarrier(home, "first", std::filesystem::perms(0755));
    std::string second = CopyCarrier(home, "second", std::filesystem::perms(0755));
    ReadSignature(first);
    ReadSignature(second);

    // Still the first: once it is gone, the signature launches nothing...
    std::filesystem::remove(first);
    EXPECT_NE(be_roster->Launch(kOwnSignature, nullptr, nullptr), B_OK)
        << "reading the second copy replaced the first, which still existed";
    // ...until a copy that exists is read again.
    ReadSignature(second);
    EXPECT_EQ(be_roster->Launch(kOwnSignature, nullptr, nullptr), B_OK);
}
