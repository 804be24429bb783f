// The settings load's cost by the file's size: time, and the peak memory of
// a process that does nothing but the load (a fresh child per load, so one
// load's peak is not hidden under another's). A file above the 1 MiB limit
// is refused after reading just past it, so its peak stays that of a 1 MiB
// file, whatever size it claims (the largest here is sparse: 1 GiB).

#include "PrefsFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string g_folder;

void WriteSettings(off_t size)
{
    std::string path = g_folder + "/trundo.prefs";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::string start = "/bin/true";
    start.push_back('\0');
    if (fd < 0 || write(fd, start.data(), start.size()) != ssize_t(start.size()) || ftruncate(fd, size) != 0)
        std::abort();
    close(fd);
}

// The peak resident size, in KiB, of a child that loads the file once.
long LoadInChild()
{
    int channel[2];
    if (pipe(channel) != 0)
        std::abort();
    pid_t child = fork();
    if (child == 0) {
        BindingTable table;
        PrefsFile prefs;
        prefs.Load(table);
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        long peak = usage.ru_maxrss;
        ssize_t written = write(channel[1], &peak, sizeof peak);
        _exit(written == sizeof peak ? 0 : 1);
    }
    close(channel[1]);
    long peak = 0;
    if (read(channel[0], &peak, sizeof peak) != sizeof peak)
        peak = -1;
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return peak;
}

void LoadSettings(benchmark::State& state)
{
    WriteSettings(off_t(state.range(0)));
    long peak = 0;
    for (auto _ : state)
        peak = LoadInChild();
    state.counters["peak_kib"] = double(peak);
}

}

BENCHMARK(LoadSettings)->Arg(64 << 10)->Arg(1 << 20)->Arg(2 << 20)->Arg(int64_t(1) << 30)->Iterations(5);

int main(int argc, char** argv)
{
    char folder[] = "/tmp/trundo-settings-bench.XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    g_folder = folder;
    setenv("XDG_CONFIG_HOME", folder, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    unlink((g_folder + "/trundo.prefs").c_str());
    rmdir(folder);
    return 0;
}
