#include "SharedBuild.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace testsupport {

namespace {

    namespace fs = std::filesystem;

    constexpr auto kEveryoneMayRead = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
        | fs::perms::others_read | fs::perms::others_exec;

    std::string g_copy;

    void RemoveCopy()
    {
        if (g_copy.empty())
            return;
        std::error_code error;
        fs::remove_all(fs::path(g_copy).parent_path().parent_path(), error);
    }

    // Copies the program to <root>/app/trundo and its modules to
    // <root>/lib/trundo, as in the build tree, so that $ORIGIN/../lib/trundo
    // finds them; every folder and file readable by everyone.
    void Copy(const fs::path& root)
    {
        fs::path program(TRUNDO_BINARY);
        fs::path modules = program.parent_path() / ".." / "lib" / "trundo";
        fs::create_directories(root / "app");
        fs::create_directories(root / "lib" / "trundo");
        fs::copy_file(program, root / "app" / "trundo");
        for (const fs::directory_entry& module : fs::directory_iterator(modules))
            fs::copy_file(module.path(), root / "lib" / "trundo" / module.path().filename());
        fs::permissions(root, kEveryoneMayRead);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
            fs::permissions(entry.path(), kEveryoneMayRead);
    }

    std::string MakeCopy(std::string& reason)
    {
        // Short: a test that limits the size of every file trundo writes still
        // lets it record this path as its executable.
        std::string pattern = "/tmp/trundo-any-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            reason = std::strerror(errno);
            return {};
        }
        try {
            Copy(pattern);
        } catch (const fs::filesystem_error& error) {
            reason = error.what();
            std::error_code ignored;
            fs::remove_all(pattern, ignored);
            return {};
        }
        return pattern + "/app/trundo";
    }

}

const std::string& TrundoForAnyUser()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::string reason;
        g_copy = MakeCopy(reason);
        if (g_copy.empty())
            std::fprintf(stderr, "cannot copy the build's trundo for other users: %s\n", reason.c_str());
        else
            std::atexit(RemoveCopy);
    });
    return g_copy;
}

bool IsTrundoProgram(const std::string& path)
{
    return path == TRUNDO_BINARY || (!g_copy.empty() && path == g_copy);
}

}
