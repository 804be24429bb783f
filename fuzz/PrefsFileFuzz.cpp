// Any bytes as the settings file: loading never crashes and gives each of
// the 39 slots a text; saving that table writes the input cut after its 39th
// NUL (or completed with NULs when it has fewer), and loading what was
// written gives the same table.
//
// The settings live in a temporary home made once per run; set TMPDIR to a
// memory-backed folder to keep the saves' flushes cheap.

#include "FuzzCheck.h"

#include "BindingTable.h"
#include "PrefsFile.h"
#include "storage/HomeLayout.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string g_root;
std::string g_settingsPath;

void RemoveHome()
{
    // Only what this target made: the settings file and the folders above it.
    unlink(g_settingsPath.c_str());
    rmdir((g_root + "/config").c_str());
    rmdir((g_root + "/home").c_str());
    rmdir(g_root.c_str());
}

void WriteWhole(const std::string& path, const uint8_t* data, size_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    fuzz::Require(fd >= 0, "the settings file of the temporary home cannot be written");
    while (size > 0) {
        ssize_t count = write(fd, data, size);
        if (count < 0 && errno == EINTR)
            continue;
        fuzz::Require(count > 0, "writing the settings file of the temporary home failed");
        data += count;
        size -= size_t(count);
    }
    close(fd);
}

std::string ReadWhole(const std::string& path)
{
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    fuzz::Require(fd >= 0, "the saved settings file cannot be opened");
    char buffer[4096];
    for (;;) {
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        fuzz::Require(count >= 0, "reading the saved settings file failed");
        if (count == 0)
            break;
        bytes.append(buffer, size_t(count));
    }
    close(fd);
    return bytes;
}

// The file a save of the loaded table must write, from the format alone.
std::string ExpectedSave(const uint8_t* data, size_t size)
{
    std::string expected;
    int32 texts = 0;
    for (size_t i = 0; i < size && texts < kSlotCount; ++i) {
        expected.push_back(char(data[i]));
        if (data[i] == 0)
            ++texts;
    }
    if (texts < kSlotCount && !expected.empty() && expected.back() != '\0') {
        expected.push_back('\0');
        ++texts;
    }
    expected.append(size_t(kSlotCount - texts), '\0');
    return expected;
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* temporary = getenv("TMPDIR");
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/trundo-fuzz-XXXXXX";
    fuzz::Require(mkdtemp(pattern.data()) != nullptr, "no temporary home could be made");
    g_root = pattern;
    fuzz::Require(mkdir((g_root + "/home").c_str(), 0700) == 0, "the temporary home folder cannot be made");
    setenv("HOME", (g_root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
    g_settingsPath = storage::LinuxPath(PrefsFile::kPath);
    fuzz::Require(g_settingsPath.rfind(g_root, 0) == 0, "the settings file is not in the temporary home");
    atexit(RemoveHome);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteWhole(g_settingsPath, data, size);

    BindingTable loaded;
    {
        PrefsFile prefs;
        fuzz::Require(prefs.Existed(), "the settings file was not seen");
        prefs.Load(loaded);
    }
    for (int32 slot = 0; slot < kSlotCount; ++slot)
        fuzz::Require(loaded.Slots()[slot] != nullptr, "a slot holds no text after a load");

    {
        PrefsFile prefs;
        fuzz::Require(prefs.Save(loaded) == B_OK, "saving the loaded table failed");
    }
    std::string saved = ReadWhole(g_settingsPath);
    fuzz::Require(saved == ExpectedSave(data, size), "the saved file is not the input's 39 texts");
    fuzz::Require(PrefsFile::TotalSize(loaded.Slots()) == int32(saved.size()),
        "TotalSize differs from the size of the saved file");

    BindingTable reloaded;
    {
        PrefsFile prefs;
        prefs.Load(reloaded);
    }
    for (int32 slot = 0; slot < kSlotCount; ++slot)
        fuzz::Require(std::strcmp(loaded.Text(slot), reloaded.Text(slot)) == 0,
            "loading the saved file gives another table");
    return 0;
}
