/*
 * Reads and writes whole files in binary, and looks at paths and folders through the file system's
 * own calls. The readers report failure in what they return (nullopt, false, an empty set or
 * mode_t(-1)), while writing reports it as a gtest failure.
 */
#include "Files.h"

#include <dirent.h>
#include <filesystem>

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace testsupport {

std::optional<std::string> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes, int mode)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // A failed ASSERT returns from this function only: chmod is skipped, and the caller runs
        // on in a test marked as failed.
        ASSERT_TRUE(out) << "cannot write " << path;
        out << bytes;
    }
    // Set once the stream has closed; unlike a mode given at creation, this one is not cut by the
    // umask.
    chmod(path.c_str(), mode);
}

void WriteExecutable(const std::string& path, const std::string& text)
{
    WriteFile(path, text, 0755);
}

bool Exists(const std::string& path)
{
    struct stat info;
    // lstat does not follow links, so a dangling link exists here, though ModeOf gives mode_t(-1)
    // for it.
    return lstat(path.c_str(), &info) == 0;
}

bool SocketUnder(const std::string& folder)
{
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_socket(error))
            return true;
    }
    return false;
}

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    DIR* handle = opendir(folder.c_str());
    if (!handle)
        return names;
    while (dirent* entry = readdir(handle)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.insert(name);
    }
    closedir(handle);
    return names;
}

mode_t ModeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : mode_t(-1);
}

}
