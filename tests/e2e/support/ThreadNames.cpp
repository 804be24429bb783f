/*
 * Tallies a process's threads by name from /proc, reading afresh on each call, so two calls can
 * differ while threads come and go.
 */
#include "ThreadNames.h"

#include "Files.h"

#include <dirent.h>

namespace testsupport {

std::map<std::string, int> ThreadNames(pid_t pid)
{
    std::map<std::string, int> names;
    std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(folder.c_str());
    if (!tasks)
        return names;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        // A comm file that cannot be read counts under the empty name.
        std::string name = ReadFile(folder + "/" + entry->d_name + "/comm").value_or("");
        // The kernel ends comm with a newline, which would keep CountThreads from matching a plain
        // name.
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        ++names[name];
    }
    closedir(tasks);
    return names;
}

int CountThreads(pid_t pid, const std::string& name)
{
    auto names = ThreadNames(pid);
    auto found = names.find(name);
    return found == names.end() ? 0 : found->second;
}

}
