// The idle pulse of the key scan: one get_key_info with nothing new on the
// keyboard. Shows what it costs (time), what it allocates (counted by the
// malloc family below, which every allocation in the process goes through)
// and what it asks of the X server (the connection's request counter). One
// XQueryKeymap round trip is measured beside it for scale. The same pulse
// of the input devices' backend, on two FIFOs standing in for keyboards,
// also counts its system calls (poll, read and ioctl, counted below).
//
// Needs an X server in $DISPLAY; bench/run starts one of its own. The portal
// backend's idle pulse is measured beside it.

#include "input/EvdevKeyboard.h"
#include "input/KeyboardBackend.h"
#include "input/PortalKeyboard.h"

#include <Keyboard.h>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
int __poll(struct pollfd* fds, nfds_t count, int timeout);
ssize_t __read(int fd, void* buffer, size_t size);
}

namespace {

std::atomic<uint64> g_allocations { 0 };
std::atomic<uint64> g_systemCalls { 0 };

void Count()
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}

}

extern "C" {

void* malloc(size_t size)
{
    Count();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    Count();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size)
{
    Count();
    return __libc_realloc(pointer, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size)
{
    Count();
    *result = __libc_memalign(alignment, size);
    return *result ? 0 : 12; // ENOMEM
}

void free(void* pointer)
{
    __libc_free(pointer);
}

int poll(struct pollfd* fds, nfds_t count, int timeout)
{
    g_systemCalls.fetch_add(1, std::memory_order_relaxed);
    return __poll(fds, count, timeout);
}

ssize_t read(int fd, void* buffer, size_t size)
{
    g_systemCalls.fetch_add(1, std::memory_order_relaxed);
    return __read(fd, buffer, size);
}

int ioctl(int fd, unsigned long request, ...)
{
    g_systemCalls.fetch_add(1, std::memory_order_relaxed);
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return int(syscall(SYS_ioctl, fd, request, argument));
}
}

namespace {

void IdlePulse(benchmark::State& state)
{
    key_info info;
    // The first call connects; a second takes what the connection brought.
    if (get_key_info(&info) != B_OK || get_key_info(&info) != B_OK) {
        state.SkipWithError("get_key_info fails: no X server in DISPLAY");
        return;
    }
    // Zeros below mean something only if both counters count.
    uint64 probeBefore = g_allocations.load();
    void* probe = malloc(32);
    benchmark::DoNotOptimize(probe);
    free(probe);
    if (g_allocations.load() == probeBefore || ActiveKeyboard().RequestsSent() == 0) {
        state.SkipWithError("the allocation or request counter does not count");
        return;
    }
    uint64 requestsBefore = ActiveKeyboard().RequestsSent();
    uint64 allocationsBefore = g_allocations.load();
    uint64 callsBefore = g_systemCalls.load();
    status_t status = B_OK;
    for (auto _ : state) {
        status |= get_key_info(&info);
        benchmark::DoNotOptimize(info);
    }
    uint64 allocations = g_allocations.load() - allocationsBefore;
    uint64 requests = ActiveKeyboard().RequestsSent() - requestsBefore;
    uint64 calls = g_systemCalls.load() - callsBefore;
    if (status != B_OK)
        state.SkipWithError("get_key_info failed during the run");
    state.counters["allocs/call"] = benchmark::Counter(double(allocations) / double(state.iterations()));
    state.counters["requests/call"] = benchmark::Counter(double(requests) / double(state.iterations()));
    // poll, read and ioctl, from any thread of the process.
    state.counters["syscalls/call"] = benchmark::Counter(double(calls) / double(state.iterations()));
}
BENCHMARK(IdlePulse)->Unit(benchmark::kMicrosecond);

// The portal backend's idle pulse: nothing arrived from the portal's thread
// since the last call. Its link is left out, so what is measured is the
// pulse's side alone; bench/portal shows the whole process on a desktop,
// D-Bus traffic included.
void PortalIdlePulse(benchmark::State& state)
{
    PortalKeyboard keyboard(PortalKeyboard::Link::Skip);
    key_info info;
    // A press and its release first, so the idle calls follow real use.
    keyboard.Receive(2, true, "token");
    keyboard.Receive(2, false, nullptr);
    keyboard.Read(&info);
    keyboard.Read(&info);
    uint64 allocationsBefore = g_allocations.load();
    status_t status = B_OK;
    for (auto _ : state) {
        status |= keyboard.Read(&info);
        benchmark::DoNotOptimize(info);
    }
    uint64 allocations = g_allocations.load() - allocationsBefore;
    if (status != B_OK)
        state.SkipWithError("Read failed during the run");
    state.counters["allocs/call"] = benchmark::Counter(double(allocations) / double(state.iterations()));
}
BENCHMARK(PortalIdlePulse)->Unit(benchmark::kMicrosecond);

void QueryKeymapRoundTrip(benchmark::State& state)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X server in DISPLAY");
        return;
    }
    char keys[32];
    for (auto _ : state) {
        XQueryKeymap(display, keys);
        benchmark::DoNotOptimize(keys);
    }
    XCloseDisplay(display);
}
BENCHMARK(QueryKeymapRoundTrip)->Unit(benchmark::kMicrosecond);

bool IsFifo(int fd)
{
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

void EvdevIdlePulse(benchmark::State& state)
{
    char folder[] = "/tmp/trundo-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("cannot make a folder for the FIFO keyboards");
        return;
    }
    for (const char* name : { "/event0", "/event1" })
        mkfifo((std::string(folder) + name).c_str(), 0600);
    {
        EvdevKeyboard keyboard(folder, &IsFifo);
        keyboard.Session().Set(SessionStatus::State::InFront);
        if (keyboard.Open().keyboards != 2) {
            state.SkipWithError("the FIFO keyboards did not open");
            return;
        }
        key_info info;
        uint64 callsBefore = g_systemCalls.load();
        uint64 allocationsBefore = g_allocations.load();
        status_t status = B_OK;
        for (auto _ : state) {
            status |= keyboard.Read(&info);
            benchmark::DoNotOptimize(info);
        }
        uint64 calls = g_systemCalls.load() - callsBefore;
        uint64 allocations = g_allocations.load() - allocationsBefore;
        if (status != B_OK)
            state.SkipWithError("Read failed during the run");
        state.counters["allocs/call"] = benchmark::Counter(double(allocations) / double(state.iterations()));
        state.counters["syscalls/call"] = benchmark::Counter(double(calls) / double(state.iterations()));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(EvdevIdlePulse)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
