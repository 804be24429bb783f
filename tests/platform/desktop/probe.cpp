// A program for launch tests: it records how it was started and ends. The
// report goes to the file named by $TRUNDO_PROBE_REPORT, or, when that is
// unset, by the first argument. It is written under a temporary name and
// renamed, so a reader never sees half of it.
//
// One line per fact, texts escaped (backslash, newline) so that any argument
// or variable fits on one line:
//   pid N / ppid N / sid N / pgid N
//   arg TEXT            each of argv, argv[0] first
//   blocked N...        signals in the mask
//   nondefault N...     signals whose disposition is not the default
//   fd N TARGET         each open descriptor and what it names
//   env NAME=VALUE      each environment variable

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace {

std::string Escape(const char* text)
{
    std::string escaped;
    for (const char* c = text; *c; ++c) {
        if (*c == '\\')
            escaped += "\\\\";
        else if (*c == '\n')
            escaped += "\\n";
        else
            escaped += *c;
    }
    return escaped;
}

std::string Descriptors()
{
    std::string lines;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return lines;
    int own = dirfd(folder);
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        int fd = atoi(entry->d_name);
        if (fd == own)
            continue;
        char target[4096];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        target[length > 0 ? length : 0] = '\0';
        lines += "fd " + std::to_string(fd) + " " + Escape(target) + "\n";
    }
    closedir(folder);
    return lines;
}

std::string Signals()
{
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    std::string blocked = "blocked", nondefault = "nondefault";
    for (int number = 1; number < NSIG; ++number) {
        if (sigismember(&mask, number) == 1)
            blocked += " " + std::to_string(number);
        struct sigaction action;
        if (sigaction(number, nullptr, &action) == 0 && action.sa_handler != SIG_DFL)
            nondefault += " " + std::to_string(number);
    }
    return blocked + "\n" + nondefault + "\n";
}

}

int main(int argc, char** argv)
{
    const char* reportPath = getenv("TRUNDO_PROBE_REPORT");
    if (!reportPath || !*reportPath) {
        if (argc < 2)
            return 2;
        reportPath = argv[1];
    }

    // Gathered before the report file is opened, so that it is not listed.
    std::string report;
    report += "pid " + std::to_string(getpid()) + "\n";
    report += "ppid " + std::to_string(getppid()) + "\n";
    report += "sid " + std::to_string(getsid(0)) + "\n";
    report += "pgid " + std::to_string(getpgid(0)) + "\n";
    for (int index = 0; index < argc; ++index)
        report += "arg " + Escape(argv[index]) + "\n";
    report += Signals();
    report += Descriptors();
    for (char** entry = environ; *entry; ++entry)
        report += "env " + Escape(*entry) + "\n";

    std::string temporary = std::string(reportPath) + ".part" + std::to_string(getpid());
    FILE* out = fopen(temporary.c_str(), "w");
    if (!out)
        return 3;
    fwrite(report.data(), 1, report.size(), out);
    if (fclose(out) != 0 || rename(temporary.c_str(), reportPath) != 0)
        return 3;
    return 0;
}
