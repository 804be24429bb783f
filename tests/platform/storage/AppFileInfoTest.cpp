// BAppFileInfo on real files: the resources that built executables carry,
// files that carry none, damaged and hostile executables, and the
// signatures of desktop entries.

#include "AppFileInfo.h"
#include "AppDefs.h"
#include "File.h"
#include "Files.h"
#include "Icons.h"
#include "Message.h"
#include "TempHome.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::TempHome;
using testsupport::WriteFile;

namespace {

// The identity expected of the files from IdentityCarriers. The second signature belongs to a
// separate small program, so reading one can't be mistaken for reading the other.
constexpr char kTrundoSignature[] = "application/x-vnd.velmora-trundo";
constexpr char kOwnSignature[] = "application/x-vnd.velmora-trundo-test-carrier";

// Executables that carry Trundo's identity: a small program built with it,
// and Trundo itself where the build has it.
std::vector<std::string> IdentityCarriers()
{
    std::vector<std::string> paths { CARRIER_PATH };
#ifdef TRUNDO_PATH
    // The build defines this path when it has the program; otherwise the identity tests run on the
    // small carrier alone.
    paths.push_back(TRUNDO_PATH);
#endif
    return paths;
}

// Writes the low byte first whatever the byte order of the machine: 5 becomes 05 00 00 00.
std::string Le32(uint32 value)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(char((value >> shift) & 0xff));
    return bytes;
}

// Fills a fixed-size text field with NULs. "Trundo !" in a field of 64 is 8 characters and 56
// NULs; a text longer than the field would be cut.
std::string Padded(const std::string& text, size_t size)
{
    std::string bytes = text;
    bytes.resize(size, '\0');
    return bytes;
}

std::string Bytes(const std::vector<uint8_t>& pixels)
{
    return std::string(pixels.begin(), pixels.end());
}

// What SetTo and GetSignature say about the file at path.
struct Reading {
    // Kept apart from the signature's status, because a readable file without a signature succeeds
    // here and fails there.
    status_t setTo;
    status_t getSignature;
    // Stays empty unless GetSignature succeeded.
    std::string signature;
};

// Opens the file anew on every call, so a test can rewrite the same path and read it again.
Reading Read(const std::string& path)
{
    BFile file(path.c_str(), B_READ_ONLY);
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(file.InitCheck(), B_OK) << path;
    BAppFileInfo info;
    Reading reading { info.SetTo(&file), B_ERROR, {} };
    char buffer[B_MIME_TYPE_LENGTH];
    // The buffer starts without a single NUL, so a terminator found in it afterwards was written
    // by GetSignature.
    std::memset(buffer, 'x', sizeof buffer);
    reading.getSignature = info.GetSignature(buffer);
    if (reading.getSignature == B_OK) {
        EXPECT_NE(std::memchr(buffer, '\0', sizeof buffer), nullptr)
            << "signature not terminated in " << path;
        reading.signature = buffer;
    }
    return reading;
}

// Each test runs once for every path from IdentityCarriers. Members are destroyed in reverse
// order, so the info object goes before the file it was set to.
class IdentityTest : public ::testing::TestWithParam<std::string> {
protected:
    // Reading an application's signature records it with the roster.
    TempHome m_home;

    // A fatal failure here keeps the test body from running, so the tests can rely on an open file
    // and a successful SetTo.
    void SetUp() override
    {
        m_file.SetTo(GetParam().c_str(), B_READ_ONLY);
        ASSERT_EQ(m_file.InitCheck(), B_OK) << GetParam();
        ASSERT_EQ(m_info.SetTo(&m_file), B_OK);
    }

    BFile m_file;
    BAppFileInfo m_info;
};

}

TEST_P(IdentityTest, CarriesEveryRecordOfTheIdentityTable)
{
    // A version is five 32-bit numbers, a text of 64 bytes and one of 256, 340 bytes in all. The
    // numbers are major, middle, minor, variety and internal, as the typed getters below read
    // them.
    std::string appVersion = Le32(1) + Le32(3) + Le32(0) + Le32(5) + Le32(1) + Padded("Trundo !", 64)
        + Padded("Trundo 1.3", 256);
    // The system's version is all zeros but still takes its full 340 bytes, so the whole record is
    // 680 bytes long.
    std::string systemVersion
        = Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Padded("", 64) + Padded("", 256);
    struct Row {
        type_code type;
        int32 id;
        const char* name;
        std::string data;
    };
    // The texts include their closing NUL: sizeof counts it for the signature, and the 34 is 33
    // characters and the NUL. The rows stand in the order in which the file must hold them.
    const Row rows[] = {
        { FourCharCode("MIMS"), 1, "BEOS:APP_SIG", std::string(kTrundoSignature, sizeof kTrundoSignature) },
        { FourCharCode("APPF"), 1, "BEOS:APP_FLAGS", Le32(5) },
        { FourCharCode("APPV"), 1, "BEOS:APP_VERSION", appVersion + systemVersion },
        { FourCharCode("MSGG"), 1, "BEOS:FILE_TYPES", BMessage().Flatten() },
        { FourCharCode("MIMS"), 2, "BEOS:TYPE", std::string("application/x-vnd.Be-peexecutable", 34) },
        { FourCharCode("ICON"), 101, "BEOS:L:STD_ICON",
            Bytes(resources::IconPixels(resources::IconKind::Large)) },
        { FourCharCode("MICN"), 101, "BEOS:M:STD_ICON",
            Bytes(resources::IconPixels(resources::IconKind::Small)) },
    };

    // Has to be fatal: the loop uses the row's index on the file's records too, and would run past
    // their end if there were fewer.
    ASSERT_EQ(m_info.Resources().size(), std::size(rows)) << "the file holds other records than the table";
    for (size_t index = 0; index < std::size(rows); ++index) {
        const Row& row = rows[index];
        SCOPED_TRACE(row.name);
        std::string data, name;
        // A record is found by type and id together, since two rows share the type MIMS and differ
        // in their id alone.
        ASSERT_EQ(m_info.GetResource(row.type, row.id, &data, &name), B_OK);
        EXPECT_EQ(name, row.name);
        EXPECT_EQ(data, row.data);
        EXPECT_EQ(m_info.Resources()[index].type, row.type) << "records are not in the table's order";
    }
}

TEST_P(IdentityTest, TypedGettersReadTheIdentity)
{
    char signature[B_MIME_TYPE_LENGTH];
    ASSERT_EQ(m_info.GetSignature(signature), B_OK);
    EXPECT_STREQ(signature, kTrundoSignature);

    uint32 flags = 0;
    ASSERT_EQ(m_info.GetAppFlags(&flags), B_OK);
    // The same record that the table test compares as the number 5.
    EXPECT_EQ(flags, B_MULTIPLE_LAUNCH | B_BACKGROUND_APP);

    version_info app;
    ASSERT_EQ(m_info.GetVersionInfo(&app, B_APP_VERSION_KIND), B_OK);
    EXPECT_EQ(app.major, 1u);
    EXPECT_EQ(app.middle, 3u);
    EXPECT_EQ(app.minor, 0u);
    EXPECT_EQ(app.variety, B_FINAL_VERSION);
    EXPECT_EQ(app.internal, 1u);
    EXPECT_STREQ(app.short_info, "Trundo !");
    EXPECT_STREQ(app.long_info, "Trundo 1.3");

    version_info system;
    // Filled with a pattern first, so zeros and empty texts found afterwards must have come from
    // the getter.
    std::memset(&system, 0x55, sizeof system);
    ASSERT_EQ(m_info.GetVersionInfo(&system, B_SYSTEM_VERSION_KIND), B_OK);
    // The fields are unsigned, so a single one left at its pattern would keep the sum from being
    // 0.
    EXPECT_EQ(system.major + system.middle + system.minor + system.variety + system.internal, 0u);
    EXPECT_STREQ(system.short_info, "");
    EXPECT_STREQ(system.long_info, "");

    // The file types are a message without fields.
    std::string fileTypes;
    ASSERT_EQ(m_info.GetResource(FourCharCode("MSGG"), 1, &fileTypes), B_OK);
    // The message starts with another code and an old field. Unflatten has to throw the field
    // away, or the message would not be empty.
    BMessage types(FourCharCode("junk"));
    types.AddInt32("stale", 1);
    ASSERT_EQ(types.Unflatten(fileTypes.data(), fileTypes.size()), B_OK);
    EXPECT_TRUE(types.IsEmpty());

    // Icons have one byte per pixel, 1024 bytes for the large one and 256 for the small.
    uint8 large[32 * 32], small[16 * 16];
    ASSERT_EQ(m_info.GetIcon(large, B_LARGE_ICON), B_OK);
    ASSERT_EQ(m_info.GetIcon(small, B_MINI_ICON), B_OK);
    EXPECT_EQ(
        std::string(large, large + sizeof large), Bytes(resources::IconPixels(resources::IconKind::Large)));
    EXPECT_EQ(
        std::string(small, small + sizeof small), Bytes(resources::IconPixels(resources::IconKind::Small)));
}

// Names the runs Trundo and Carrier, because GoogleTest wants unique names without the slashes and
// dots of a path. A further carrier in the list would need a name of its own here.
INSTANTIATE_TEST_SUITE_P(
    Executables, IdentityTest, ::testing::ValuesIn(IdentityCarriers()), [](const auto& paramInfo) {
        return std::filesystem::path(paramInfo.param).filename().string() == "trundo"
            ? std::string("Trundo")
            : std::string("Carrier");
    });

TEST(AppFileInfoTest, TheIconsAreDrawnNotBlank)
{
    for (auto kind : { resources::IconKind::Large, resources::IconKind::Small }) {
        std::string error;
        std::vector<uint8_t> pixels = resources::IconPixels(kind, &error);
        int side = resources::IconSide(kind);
        // The picture is square with one byte per pixel. If drawing failed, the error text says
        // why.
        ASSERT_EQ(pixels.size(), size_t(side * side)) << error;
        // The value 255 marks a transparent pixel. Some are needed around the shape, but fewer
        // than half: under 512 of the large icon's 1024.
        size_t transparent = size_t(std::count(pixels.begin(), pixels.end(), uint8_t(255)));
        EXPECT_GT(transparent, 0u) << "the icon has no transparent background";
        EXPECT_LT(transparent, pixels.size() / 2) << "the icon is mostly empty";
    }
}

TEST(AppFileInfoTest, AProgramCarriesTheSignatureItWasBuiltWith)
{
    TempHome home;
    Reading reading = Read(OWN_CARRIER_PATH);
    EXPECT_EQ(reading.setTo, B_OK);
    ASSERT_EQ(reading.getSignature, B_OK);
    EXPECT_EQ(reading.signature, kOwnSignature);
}

TEST(AppFileInfoTest, AStrippedExecutableKeepsItsResources)
{
    // Installed and packaged executables are stripped.
    TempHome home;
    std::string copy = home.Root() + "/stripped";
    // strip rewrites the file in place, so it works on a copy and leaves the carrier whole for the
    // other tests.
    std::filesystem::copy_file(CARRIER_PATH, copy);
    ASSERT_EQ(std::system(("strip --strip-all '" + copy + "'").c_str()), 0);
    // If strip had removed nothing, the checks below would pass without proving anything.
    ASSERT_LT(std::filesystem::file_size(copy), std::filesystem::file_size(CARRIER_PATH))
        << "strip did nothing";
    Reading reading = Read(copy);
    // The resource section is no symbol or debugging data, so it has to survive with its contents
    // intact.
    ASSERT_EQ(reading.getSignature, B_OK);
    EXPECT_EQ(reading.signature, kTrundoSignature);
}

TEST(AppFileInfoTest, FilesWithoutResourcesHaveNoSignature)
{
    TempHome home;
    // The picture is the build's own icon file, a large binary file with no ELF header.
    auto icon = ReadFile(ICON_PNG_PATH);
    ASSERT_TRUE(icon) << "the build wrote no icon at " << ICON_PNG_PATH;
    struct Case {
        const char* name;
        std::optional<std::string> bytes; // nullopt: the plain executable as built
    };
    const Case cases[] = {
        { "an executable built without resources", std::nullopt },
        { "an empty file", "" },
        { "a text file", "Notes for Thursday\n" },
        { "a shell script", "#!/bin/sh\nexec true\n" },
        { "a picture", *icon },
        { "the ELF magic and then text",
            "\x7f"
            "ELF and then nothing that an ELF file holds" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Used as it is for the case without bytes; the other cases write their content to a file
        // in the temporary home.
        std::string path = PLAIN_PATH;
        if (c.bytes) {
            path = home.Root() + "/file";
            // Written as executable, so the missing signature is due to the content and not to the
            // permissions.
            WriteFile(path, *c.bytes, 0755);
        }
        Reading reading = Read(path);
        EXPECT_EQ(reading.setTo, B_OK) << "a readable file is not an error";
        // The absence of a signature has a status of its own, distinct from the errors for a file
        // that could not be read.
        EXPECT_EQ(reading.getSignature, B_NAME_NOT_FOUND);

        BFile file(path.c_str(), B_READ_ONLY);
        BAppFileInfo info(&file);
        // An arbitrary value that the failing getter must leave as it is.
        uint32 flags = 77;
        EXPECT_EQ(info.GetAppFlags(&flags), B_NAME_NOT_FOUND);
        EXPECT_EQ(flags, 77u);
        EXPECT_TRUE(info.Resources().empty());
    }
}

TEST(AppFileInfoTest, SetToRefusesWhatIsNoOpenFile)
{
    TempHome home;
    BAppFileInfo unset;
    char signature[B_MIME_TYPE_LENGTH] = "untouched";
    EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
    EXPECT_EQ(unset.GetSignature(signature), B_NO_INIT);
    // A getter that fails must not write to the caller's buffer, not even a terminator.
    EXPECT_STREQ(signature, "untouched");

    BAppFileInfo info;
    // No file at all and a file that was never opened give different errors, and the second also
    // becomes the state that InitCheck reports.
    EXPECT_EQ(info.SetTo(nullptr), B_BAD_VALUE);
    BFile unopened;
    EXPECT_EQ(info.SetTo(&unopened), B_NO_INIT);
    EXPECT_EQ(info.InitCheck(), B_NO_INIT);

    // A failed SetTo forgets the file read before.
    BFile carrier(CARRIER_PATH, B_READ_ONLY);
    ASSERT_EQ(info.SetTo(&carrier), B_OK);
    ASSERT_EQ(info.GetSignature(signature), B_OK);
    // Asked while the info holds a signature, so the null buffer is the one thing wrong; on an
    // unset info the answer could be B_NO_INIT.
    EXPECT_EQ(info.GetSignature(nullptr), B_BAD_VALUE);
    EXPECT_EQ(info.SetTo(&unopened), B_NO_INIT);
    // The signature read a moment ago must not be handed out again once SetTo has failed.
    EXPECT_EQ(info.GetSignature(signature), B_NO_INIT);
    EXPECT_TRUE(info.Resources().empty());
}

TEST(AppFileInfoTest, SetToLeavesTheReadPositionAlone)
{
    TempHome home;
    BFile file(CARRIER_PATH, B_READ_ONLY);
    char start[4];
    // Two bytes are read before SetTo and two after it. Together they spell the ELF magic only if
    // SetTo, which reads all over the file, left the position at 2.
    ASSERT_EQ(file.Read(start, 2), 2);
    BAppFileInfo info;
    ASSERT_EQ(info.SetTo(&file), B_OK);
    ASSERT_EQ(file.Read(start + 2, 2), 2);
    EXPECT_EQ(std::string(start, 4),
        "\x7f"
        "ELF");
}

namespace {

// Where the parts of a 64-bit ELF file that the reader relies on lie.
struct ElfLayout {
    // Copies of the headers as they were in the undamaged file. The offsets beside them tell a
    // damage case where to write its change.
    Elf64_Ehdr header;
    uint64 sectionTable; // file offset of the section header table
    uint64 resourcesEntry; // file offset of the resource section's header
    Elf64_Shdr resources;
    uint64 namesEntry; // file offset of the name table's section header
    Elf64_Shdr names;
};

// Copies the bytes out because a structure in a file need not be aligned for its type. The caller
// makes sure that the offset and the whole value lie within the bytes.
template <typename T> T At(const std::string& bytes, uint64 offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Overwrites in place and does not lengthen the bytes. Callers name T explicitly, since it sets
// how many bytes are written and must match the width of the field.
template <typename T> void Put(std::string& bytes, uint64 offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Finds the resource section in an intact file. Just the header's length and the class are
// checked; the offsets are then followed as they stand, so the function has to be given bytes from
// before any damage.
std::optional<ElfLayout> Layout(const std::string& bytes)
{
    if (bytes.size() < sizeof(Elf64_Ehdr) || bytes[EI_CLASS] != ELFCLASS64)
        return std::nullopt;
    ElfLayout layout {};
    layout.header = At<Elf64_Ehdr>(bytes, 0);
    layout.sectionTable = layout.header.e_shoff;
    // A section's header lies at table + index * entry size. With the table at 1000, index 3 and
    // entries of 64 bytes, that is 1192.
    layout.namesEntry = layout.sectionTable + uint64(layout.header.e_shstrndx) * layout.header.e_shentsize;
    layout.names = At<Elf64_Shdr>(bytes, layout.namesEntry);
    for (uint64 index = 0; index < layout.header.e_shnum; ++index) {
        uint64 entry = layout.sectionTable + index * layout.header.e_shentsize;
        auto section = At<Elf64_Shdr>(bytes, entry);
        // A section's name is an offset into the name table, where the text ends with a NUL.
        if (std::strcmp(bytes.data() + layout.names.sh_offset + section.sh_name, ".app_resources") == 0) {
            layout.resourcesEntry = entry;
            layout.resources = section;
            return layout;
        }
    }
    return std::nullopt;
}

using Damage = std::function<void(std::string& bytes, const ElfLayout& layout)>;

// A change to a fresh copy of the carrier, with the layout taken before the change.
struct DamageCase {
    const char* name;
    Damage damage;
};

// The byte offset, within the file, of the signature record's text.
uint64 SignatureText(const std::string& bytes, const ElfLayout& layout)
{
    // The search starts at the resource section, so the same text occurring earlier in the program
    // is passed over. It returns 0 when the text is missing.
    auto found = bytes.find(kTrundoSignature, layout.resources.sh_offset);
    return found == std::string::npos ? 0 : found;
}

}

TEST(AppFileInfoTest, DamagedExecutablesGiveNoSignatureAndNoCrash)
{
    auto original = ReadFile(CARRIER_PATH);
    ASSERT_TRUE(original);
    auto layout = Layout(*original);
    ASSERT_TRUE(layout) << "the carrier is no 64-bit ELF file with resources";
    uint64 size = original->size();
    // The resources start with a magic, followed by the format number at 4 and the record count at
    // 8. The first record therefore starts at 12, with the length of its name at 8 and of its data
    // at 12 within it.
    uint64 payload = layout->resources.sh_offset;
    uint64 firstRecord = payload + 12;

    const DamageCase cases[] = {
        { "cut inside the ELF header", [](std::string& b, const ElfLayout&) { b.resize(40); } },
        { "cut inside the section table",
            [](std::string& b, const ElfLayout& l) {
                // Keeps two whole entries and 7 bytes of the third, so the cut falls within an
                // entry.
                b.resize(l.sectionTable + l.header.e_shentsize * 2 + 7);
            } },
        { "section table past the end",
            [size](std::string& b, const ElfLayout&) {
                // An offset equal to the file's size is the first one with no byte behind it.
                Put<uint64_t>(b, offsetof(Elf64_Ehdr, e_shoff), size);
            } },
        { "section table offset that overflows",
            [](std::string& b, const ElfLayout&) {
                // Adding one 64-byte entry to this offset wraps round to a small number, so a
                // bounds check that adds before it compares would let it through.
                Put<uint64_t>(b, offsetof(Elf64_Ehdr, e_shoff), UINT64_MAX - 8);
            } },
        { "more sections than the file holds",
            [](std::string& b, const ElfLayout&) {
                // 65520 entries of 64 bytes would take about 4 MB.
                Put<uint16_t>(b, offsetof(Elf64_Ehdr, e_shnum), 0xfff0);
            } },
        { "section entries too small to be one",
            [](std::string& b, const ElfLayout&) {
                Put<uint16_t>(b, offsetof(Elf64_Ehdr, e_shentsize), 8);
            } },
        { "name table index out of range",
            [](std::string& b, const ElfLayout& l) {
                // Valid indexes end at the section count minus one, so the count itself is the
                // first invalid one.
                Put<uint16_t>(b, offsetof(Elf64_Ehdr, e_shstrndx), l.header.e_shnum);
            } },
        { "a huge section count kept in section 0",
            [](std::string& b, const ElfLayout& l) {
                // A count of 0 in the header means that the real one is in section 0's size field.
                // The number put there, 2 to the power of 40, must be checked against the file
                // before it is used to allocate or to loop.
                Put<uint16_t>(b, offsetof(Elf64_Ehdr, e_shnum), 0);
                Put<uint64_t>(b, l.sectionTable + offsetof(Elf64_Shdr, sh_size), uint64_t(1) << 40);
            } },
        { "name table index kept in section 0, out of range",
            [](std::string& b, const ElfLayout& l) {
                // SHN_XINDEX sends the reader to section 0's link field for the index, which is
                // out of range here.
                Put<uint16_t>(b, offsetof(Elf64_Ehdr, e_shstrndx), SHN_XINDEX);
                Put<uint32_t>(b, l.sectionTable + offsetof(Elf64_Shdr, sh_link), 0xfffffff0);
            } },
        { "name table past the end",
            [size](std::string& b, const ElfLayout& l) {
                Put<uint64_t>(b, l.namesEntry + offsetof(Elf64_Shdr, sh_offset), size);
            } },
        { "name table larger than the file",
            [](std::string& b, const ElfLayout& l) {
                // Offset plus size overflows and comes out just below the offset, so the sum would
                // look as if it fitted.
                Put<uint64_t>(b, l.namesEntry + offsetof(Elf64_Shdr, sh_size), UINT64_MAX);
            } },
        { "resource section's name past the name table",
            [](std::string& b, const ElfLayout& l) {
                // The name would start 3 bytes beyond the table, where the file may well go on
                // with other data.
                Put<uint32_t>(
                    b, l.resourcesEntry + offsetof(Elf64_Shdr, sh_name), uint32_t(l.names.sh_size + 3));
            } },
        { "resource section's name cut off by the table's end",
            [](std::string& b, const ElfLayout& l) {
                // One byte of the name is left inside the table, so comparing the full name would
                // read on beyond its end.
                Put<uint32_t>(
                    b, l.resourcesEntry + offsetof(Elf64_Shdr, sh_name), uint32_t(l.names.sh_size - 1));
            } },
        { "resource section renamed",
            [](std::string& b, const ElfLayout& l) {
                // Index 13 is the last letter of ".app_resources". The name differs at its very
                // end, so comparing a prefix is not enough.
                b[l.names.sh_offset + l.resources.sh_name + 13] = 'z';
            } },
        { "resource section past the end",
            [size](std::string& b, const ElfLayout& l) {
                // Four bytes remain from there to the end of the file, too few for the section's
                // own 12-byte start.
                Put<uint64_t>(b, l.resourcesEntry + offsetof(Elf64_Shdr, sh_offset), size - 4);
            } },
        { "resource section larger than the file",
            [size](std::string& b, const ElfLayout& l) {
                // The size alone would fit the file, but not counted from the section's offset,
                // which is greater than 0.
                Put<uint64_t>(b, l.resourcesEntry + offsetof(Elf64_Shdr, sh_size), size);
            } },
        { "resource section that holds no bytes",
            [](std::string& b, const ElfLayout& l) {
                // A section of this type takes no space in the file, so the bytes at its offset do
                // not belong to it.
                Put<uint32_t>(b, l.resourcesEntry + offsetof(Elf64_Shdr, sh_type), SHT_NOBITS);
            } },
        { "foreign byte order", [](std::string& b, const ElfLayout&) { b[EI_DATA] = ELFDATA2MSB; } },
        { "unknown ELF class", [](std::string& b, const ElfLayout&) { b[EI_CLASS] = 7; } },
        { "resources with a wrong magic", [payload](std::string& b, const ElfLayout&) { b[payload] = 'X'; } },
        { "resources of an unknown format",
            [payload](std::string& b, const ElfLayout&) { Put<uint32_t>(b, payload + 4, 2); } },
        { "a record count beyond the section",
            [payload](std::string& b, const ElfLayout&) { Put<uint32_t>(b, payload + 8, 0xffffffff); } },
        { "one record more than the section holds",
            [payload](std::string& b, const ElfLayout&) {
                // Every real record is still valid; the reader runs out of bytes when it looks for
                // the extra one and must then reject the whole, not keep what it has read.
                Put<uint32_t>(b, payload + 8, At<uint32_t>(b, payload + 8) + 1);
            } },
        { "a record name running past the section",
            [firstRecord](
                std::string& b, const ElfLayout&) { Put<uint32_t>(b, firstRecord + 8, 0xfffffff0); } },
        { "a record's data running past the section",
            [firstRecord](
                std::string& b, const ElfLayout&) { Put<uint32_t>(b, firstRecord + 12, 0xfffffff0); } },
        { "a signature without its NUL",
            [](std::string& b, const ElfLayout& l) {
                // Replaces the NUL right after the text, so the record's data has no end mark
                // within its length.
                b[SignatureText(b, l) + std::strlen(kTrundoSignature)] = 'x';
            } },
        { "a signature that is no MIME type",
            [](std::string& b, const ElfLayout& l) { b[SignatureText(b, l) + 11] = ' '; } },
        { "an empty signature", [](std::string& b, const ElfLayout& l) { b[SignatureText(b, l)] = '\0'; } },
    };

    TempHome home;
    std::string path = home.Root() + "/damaged";
    WriteFile(path, *original, 0755);
    // The control: without it, a carrier or a path that never gave a signature would make every
    // case below pass.
    ASSERT_EQ(Read(path).signature, kTrundoSignature) << "the undamaged copy must have its signature";
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the original, so damage does not add up from one to the next.
        std::string bytes = *original;
        c.damage(bytes, *layout);
        ASSERT_NE(bytes, *original) << "the case damages nothing";
        WriteFile(path, bytes, 0755);
        Reading reading = Read(path);
        EXPECT_EQ(reading.setTo, B_OK) << "a readable file is not an error";
        // Any error will do here. Which one depends on where the reader gives up.
        EXPECT_NE(reading.getSignature, B_OK) << "read \"" << reading.signature << "\"";
    }
}

namespace {

// A minimal ELF file of the given class holding a name table and a resource
// section with payload. With extended numbering, the section count and the
// name table's index sit in section 0, as in files with very many sections.
template <typename Header, typename SectionHeader>
std::string SyntheticElf(unsigned char elfClass, uint16_t machine, const std::string& payload, bool extended)
{
    // The length is given because the text contains NULs and would otherwise end at the first. It
    // is 1 + 9 + 1 + 14 + 1 = 26, with the closing NUL of the last name.
    const std::string names("\0.shstrtab\0.app_resources\0", 26);
    const uint64 namesOffset = sizeof(Header);
    const uint64 payloadOffset = namesOffset + names.size();
    // Rounds up to a multiple of 8, the alignment of a 64-bit section header: 101 becomes 104, and
    // 104 stays 104.
    const uint64 tableOffset = (payloadOffset + payload.size() + 7) / 8 * 8;

    Header header {};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = elfClass;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_machine = machine;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Header);
    header.e_shentsize = sizeof(SectionHeader);
    header.e_shoff = tableOffset;
    // Three sections: the empty one that ELF reserves at index 0, the name table and the
    // resources. In extended numbering the header says 0 and SHN_XINDEX, and section 0 holds the
    // real values.
    header.e_shnum = extended ? 0 : 3;
    header.e_shstrndx = extended ? SHN_XINDEX : 1;

    SectionHeader sections[3] {};
    if (extended) {
        sections[0].sh_size = 3;
        sections[0].sh_link = 1;
    }
    // Offset 1 in the names is ".shstrtab", just after the leading NUL. The resource section's 11
    // below is 1 + 9 + 1, the start of ".app_resources".
    sections[1].sh_name = 1;
    sections[1].sh_type = SHT_STRTAB;
    sections[1].sh_offset = namesOffset;
    sections[1].sh_size = names.size();
    sections[2].sh_name = 11;
    sections[2].sh_type = SHT_PROGBITS;
    sections[2].sh_offset = payloadOffset;
    sections[2].sh_size = payload.size();

    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    // The parts have to follow in the order used for the offsets above: header, names, payload,
    // padding, section table.
    bytes += names + payload;
    // Fills the gap up to the aligned offset; without it the table would lie before the place that
    // the header names.
    bytes.resize(tableOffset, '\0');
    bytes.append(reinterpret_cast<const char*>(sections), sizeof sections);
    return bytes;
}

}

TEST(AppFileInfoTest, BothElfClassesAndExtendedSectionNumberingAreRead)
{
    constexpr char signature[] = "application/x-vnd.example-synthetic";
    // One record is enough. sizeof keeps the signature's closing NUL, without which it would be
    // refused.
    std::string payload = app_resources::Encode(
        { { FourCharCode("MIMS"), 1, "BEOS:APP_SIG", std::string(signature, sizeof signature) } });
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        { "64-bit", SyntheticElf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, EM_X86_64, payload, false) },
        { "64-bit, extended numbering",
            SyntheticElf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, EM_X86_64, payload, true) },
        { "32-bit", SyntheticElf<Elf32_Ehdr, Elf32_Shdr>(ELFCLASS32, EM_386, payload, false) },
        { "32-bit, extended numbering",
            SyntheticElf<Elf32_Ehdr, Elf32_Shdr>(ELFCLASS32, EM_386, payload, true) },
    };
    TempHome home;
    std::string path = home.Root() + "/synthetic";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.bytes, 0755);
        Reading reading = Read(path);
        ASSERT_EQ(reading.getSignature, B_OK);
        EXPECT_EQ(reading.signature, signature);
        // The same file without its resource section's name has none.
        std::string unnamed = c.bytes;
        // The first match is in the name table, which lies before the payload. One changed letter
        // leaves all offsets and sizes valid, so the missing section name alone explains the
        // result.
        unnamed[c.bytes.find(".app_resources")] = '_';
        WriteFile(path, unnamed, 0755);
        EXPECT_EQ(Read(path).getSignature, B_NAME_NOT_FOUND);
    }
}

TEST(AppFileInfoTest, AnExecutableCutAnywhereHasNoSignature)
{
    auto original = ReadFile(CARRIER_PATH);
    ASSERT_TRUE(original);
    TempHome home;
    std::string path = home.Root() + "/cut";
    // The section table lies at the end of the file, so every cut loses it.
    for (size_t length = 0; length < original->size(); length += 97) {
        WriteFile(path, original->substr(0, length), 0755);
        Reading reading = Read(path);
        ASSERT_EQ(reading.setTo, B_OK) << "cut at " << length;
        // Fatal, so that the first bad length is reported and not every one after it.
        ASSERT_NE(reading.getSignature, B_OK) << "cut at " << length;
    }
}

TEST(AppFileInfoTest, RandomDamageNeverYieldsAnInvalidSignature)
{
    auto original = ReadFile(CARRIER_PATH);
    ASSERT_TRUE(original);
    auto layout = Layout(*original);
    ASSERT_TRUE(layout);
    // Damage where the reader looks: the ELF header, the section table, the
    // name table and the resources.
    struct Region {
        uint64 offset, size;
    };
    // Within the resources the damage stays in the first 400 bytes, or the whole section if it is
    // shorter, so it is not mostly spent on later data.
    const Region regions[] = {
        { 0, sizeof(Elf64_Ehdr) },
        { layout->sectionTable, uint64(layout->header.e_shnum) * layout->header.e_shentsize },
        { layout->names.sh_offset, layout->names.sh_size },
        { layout->resources.sh_offset, std::min<uint64>(layout->resources.sh_size, 400) },
    };
    TempHome home;
    std::string path = home.Root() + "/random";
    // A fixed seed gives the same damage on every run, so the number of a failing round is enough
    // to repeat it.
    std::mt19937 random(20261222);
    for (int round = 0; round < 400; ++round) {
        std::string bytes = *original;
        // The regions take turns and the number of changes goes from 1 to 5. Round 7 makes 3
        // changes in region 3, the resources. As 4 and 5 share no factor, each pairing comes up
        // once in 20 rounds.
        const Region& region = regions[round % std::size(regions)];
        for (int flip = 0; flip < 1 + round % 5; ++flip) {
            uint64 offset = region.offset + random() % region.size;
            // The new byte can happen to equal the old one, so a round may change nothing.
            bytes[offset] = char(random() & 0xff);
        }
        WriteFile(path, bytes, 0755);
        Reading reading = Read(path);
        ASSERT_EQ(reading.setTo, B_OK) << "round " << round;
        // A signature may well survive, as the damage can miss what it depends on. What is
        // returned must still fit the buffer and look like a MIME type.
        if (reading.getSignature == B_OK) {
            EXPECT_LT(reading.signature.size(), size_t(B_MIME_TYPE_LENGTH));
            EXPECT_NE(reading.signature.find('/'), std::string::npos) << "round " << round;
            EXPECT_EQ(reading.signature.find(' '), std::string::npos) << "round " << round;
        }
    }
}

namespace {

// Points the desktop entry search at folders inside the temporary home, so that entries installed
// on the machine play no part.
class DesktopEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        // The environment belongs to the whole process, so the old value is kept, and an unset
        // variable is remembered as different from an empty one.
        m_savedDataDirs = dirs ? std::optional<std::string>(dirs) : std::nullopt;
        setenv("XDG_DATA_DIRS", (SystemData(1) + ":" + SystemData(2)).c_str(), 1);
    }
    void TearDown() override
    {
        if (m_savedDataDirs)
            setenv("XDG_DATA_DIRS", m_savedDataDirs->c_str(), 1);
        else
            unsetenv("XDG_DATA_DIRS");
    }

    // Gives the path alone; the folder is created when a test places something in it.
    std::string SystemData(int number) const { return m_home.Root() + "/system" + std::to_string(number); }

    // path with "DATA", "SYSTEM1", "SYSTEM2" and "HOME" at its start
    // replaced by the folders of this test.
    std::string Expand(const std::string& path) const
    {
        // The prefix has to be followed by a slash, which stays in the result:
        // "DATA/applications/x" becomes the data folder followed by "/applications/x". A path with
        // no known prefix comes back unchanged.
        for (auto [prefix, folder] : { std::pair<std::string, std::string> { "DATA", m_home.DataHome() },
                 { "SYSTEM1", SystemData(1) }, { "SYSTEM2", SystemData(2) }, { "HOME", m_home.Home() } }) {
            if (path.rfind(prefix + "/", 0) == 0)
                return folder + path.substr(prefix.size());
        }
        return path;
    }

    // Writes an entry together with the folders above it and returns the real path for reading.
    std::string Place(const std::string& where, const std::string& content) const
    {
        std::string path = Expand(where);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFile(path, content);
        return path;
    }

    TempHome m_home;
    std::optional<std::string> m_savedDataDirs;
};

// A complete entry that earns a signature in the right place, so where it is refused the location
// or the file name is the reason.
constexpr char kApplication[] = "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %F\n";

}

TEST_F(DesktopEntryTest, AnApplicationsDesktopEntryHasTheSignatureOfItsId)
{
    struct Case {
        const char* where;
        std::string content;
        const char* signature; // nullptr: none
    };
    // The id is the path below the applications folder without ".desktop" and with slashes turned
    // into hyphens: vendor/tools/editor.desktop gives vendor-tools-editor. The entries without a
    // signature lie elsewhere, are no visible application, or have a name that gives no valid id,
    // such as one with a space or nothing before ".desktop".
    const Case cases[] = {
        { "DATA/applications/org.example.Editor.desktop", kApplication,
            "application/x-vnd.org.example.Editor" },
        { "SYSTEM1/applications/editor.desktop", kApplication, "application/x-vnd.editor" },
        { "SYSTEM2/applications/editor.desktop", kApplication, "application/x-vnd.editor" },
        { "DATA/applications/vendor/tools/editor.desktop", kApplication,
            "application/x-vnd.vendor-tools-editor" },
        { "DATA/applications/with-comments.desktop",
            "# made by hand\n\n[Desktop Entry]\nName=Editor\nType=Application\nExec=editor\n",
            "application/x-vnd.with-comments" },
        { "HOME/Desktop/editor.desktop", kApplication, nullptr },
        { "DATA/elsewhere/editor.desktop", kApplication, nullptr },
        { "DATA/applications/link.desktop",
            "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org/\n", nullptr },
        { "DATA/applications/gone.desktop", std::string(kApplication) + "Hidden=true\n", nullptr },
        { "DATA/applications/untyped.desktop", "[Desktop Entry]\nName=Editor\nExec=editor\n", nullptr },
        { "DATA/applications/garbage.desktop", "\x01\x02 not a key file at all [[[\n", nullptr },
        { "DATA/applications/other-group.desktop", "[Something Else]\nType=Application\n", nullptr },
        { "DATA/applications/my editor.desktop", kApplication, nullptr },
        { "DATA/applications/editor.txt", kApplication, nullptr },
        { "DATA/applications/.desktop", kApplication, nullptr },
        { "DATA/applications/vendor/.desktop", kApplication, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Placed files stay for the later cases. The entry in the second system folder thus gets
        // its signature although the first folder already holds one with the same id.
        std::string path = Place(c.where, c.content);
        Reading reading = Read(path);
        EXPECT_EQ(reading.setTo, B_OK);
        if (c.signature) {
            EXPECT_EQ(reading.getSignature, B_OK);
            EXPECT_EQ(reading.signature, c.signature);
        } else {
            EXPECT_EQ(reading.getSignature, B_NAME_NOT_FOUND) << "read \"" << reading.signature << "\"";
        }
    }
}

TEST_F(DesktopEntryTest, ALinkedApplicationsFolderCounts)
{
    // Many systems reach their data folders through links.
    std::filesystem::create_directories(m_home.Root() + "/real/applications");
    // The link takes the place of the first system folder, which must not exist yet. The entry is
    // then written and read through it, so its path as given differs from its resolved one.
    std::filesystem::create_directory_symlink(m_home.Root() + "/real", SystemData(1));
    std::string path = Place("SYSTEM1/applications/editor.desktop", kApplication);
    Reading reading = Read(path);
    ASSERT_EQ(reading.getSignature, B_OK);
    EXPECT_EQ(reading.signature, "application/x-vnd.editor");
}

TEST_F(DesktopEntryTest, DefaultFoldersApplyWhenTheVariablesAreUnset)
{
    // Without the variables the search falls back on .local/share below the home folder, where the
    // entry is placed.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    std::string path = Place("HOME/.local/share/applications/editor.desktop", kApplication);
    Reading reading = Read(path);
    ASSERT_EQ(reading.getSignature, B_OK);
    EXPECT_EQ(reading.signature, "application/x-vnd.editor");
}

TEST_F(DesktopEntryTest, AnIdTooLongForASignatureGivesNone)
{
    // The id alone fills the signature buffer, so with "application/x-vnd." before it there is no
    // room. The answer must be no signature and not a shortened one, which would name another
    // application.
    std::string longId(B_MIME_TYPE_LENGTH, 'a');
    std::string path = Place("DATA/applications/" + longId + ".desktop", kApplication);
    EXPECT_EQ(Read(path).getSignature, B_NAME_NOT_FOUND);
}
