// Any bytes as a file dropped on the configuration window, which asks it for
// its signature: reading its resources never crashes and never fails for a
// readable file; what the getters hand out fits the caller's buffers and is
// NUL-terminated; a signature is a valid one; and the records read, stored
// again, read back the same.
//
// The file lives in a temporary folder made once per run, which is also the
// home and session folder of the run.

#include "FuzzCheck.h"

#include <AppFileInfo.h>
#include <File.h>
#include <MimeType.h>
#include <StorageDefs.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string g_folder;
std::string g_path;

void RemoveFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

void WriteWhole(const uint8_t* data, size_t size)
{
    // Executable, as a dropped program is, so that its signature is learnt.
    int fd = open(g_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    fuzz::Require(fd >= 0, "the file to read cannot be written");
    while (size > 0) {
        ssize_t count = write(fd, data, size);
        if (count < 0 && errno == EINTR)
            continue;
        fuzz::Require(count > 0, "writing the file to read failed");
        data += count;
        size -= size_t(count);
    }
    close(fd);
}

// A buffer of exactly size bytes on the heap, so that the sanitizer sees any
// write past it, filled with a byte no getter writes.
std::unique_ptr<char[]> Buffer(size_t size)
{
    auto buffer = std::make_unique<char[]>(size);
    std::memset(buffer.get(), 0x5a, size);
    return buffer;
}

bool Terminated(const char* text, size_t size)
{
    return std::memchr(text, '\0', size) != nullptr;
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* temporary = getenv("TMPDIR");
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/trundo-fuzz-XXXXXX";
    fuzz::Require(mkdtemp(pattern.data()) != nullptr, "no temporary folder could be made");
    g_folder = pattern;
    g_path = g_folder + "/dropped";
    // Reading an executable's signature may teach the roster where it lives:
    // that must never reach the real home or session.
    for (const char* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR" })
        setenv(variable, g_folder.c_str(), 1);
    atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteWhole(data, size);
    BFile file(g_path.c_str(), B_READ_ONLY);
    fuzz::Require(file.InitCheck() == B_OK, "the file to read cannot be opened");
    BAppFileInfo info(&file);
    fuzz::Require(info.InitCheck() == B_OK, "a readable regular file was refused");

    auto signature = Buffer(B_MIME_TYPE_LENGTH);
    if (info.GetSignature(signature.get()) == B_OK) {
        fuzz::Require(Terminated(signature.get(), B_MIME_TYPE_LENGTH), "the signature is not NUL-terminated");
        fuzz::Require(is_valid_mime_type(signature.get()), "the signature handed out is no valid MIME type");
    }

    uint32 flags = 0;
    info.GetAppFlags(&flags);

    for (version_kind kind : { B_APP_VERSION_KIND, B_SYSTEM_VERSION_KIND }) {
        auto version = std::make_unique<version_info>();
        if (info.GetVersionInfo(version.get(), kind) == B_OK) {
            fuzz::Require(Terminated(version->short_info, sizeof version->short_info),
                "a version's short text is not NUL-terminated");
            fuzz::Require(Terminated(version->long_info, sizeof version->long_info),
                "a version's long text is not NUL-terminated");
        }
    }

    for (icon_size which : { B_LARGE_ICON, B_MINI_ICON }) {
        auto bits = Buffer(size_t(which) * size_t(which));
        info.GetIcon(reinterpret_cast<uint8*>(bits.get()), which);
    }

    std::vector<AppResource> again;
    fuzz::Require(app_resources::Decode(app_resources::Encode(info.Resources()), &again) == B_OK,
        "the records read, stored again, are refused");
    fuzz::Require(again == info.Resources(), "the records read, stored again, read back as others");
    return 0;
}
