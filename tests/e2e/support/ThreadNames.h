#pragma once

// The names of a process's threads, as /proc/PID/task/*/comm (and top -H)
// show them. Trundo names each of its threads, so a test can tell what runs
// in it: the keyboard's reader, a window's looper, the display thread.

#include <map>
#include <string>
#include <sys/types.h>

namespace testsupport {

/// How many threads of pid have each name (empty when pid is gone).
std::map<std::string, int> ThreadNames(pid_t pid);

/// How many threads of pid are named name.
int CountThreads(pid_t pid, const std::string& name);

}
