// The application kit's costs: a message through a looper, a flattened
// message's round trip, and a hand-off to another process by signature
// (connect, send, wait until the peer has queued it).

#include <AppDefs.h>
#include <Application.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kPeerSignature = "application/x-vnd.appkit-bench-peer";

class CountingLooper : public BLooper {
public:
    std::atomic<int64> handled = 0;
    // Runs on the looper's thread; the release pairs with the acquire load in PostThroughLooper.
    void MessageReceived(BMessage*) override { handled.fetch_add(1, std::memory_order_release); }
};

void PostThroughLooper(benchmark::State& state)
{
    auto* looper = new CountingLooper;
    looper->Run();
    BMessage message(FourCharCode("work"));
    message.AddInt32("value", 7);
    int64 posted = 0;
    for (auto _ : state) {
        looper->PostMessage(&message);
        ++posted;
    }
    // Timing stopped with the loop, so the figure is for posting while the looper handles
    // alongside; this drains what is still queued.
    while (looper->handled.load(std::memory_order_acquire) < posted) { }
    // Quit needs the lock and deletes the looper, hence no delete here.
    looper->Lock();
    looper->Quit();
    state.SetItemsProcessed(posted);
}
BENCHMARK(PostThroughLooper);

void FlattenAndUnflatten(benchmark::State& state)
{
    BMessage message(B_REFS_RECEIVED);
    entry_ref ref("/home/user/Documents/some rather long file name.txt");
    message.AddRef("refs", &ref);
    message.AddString("text", "application/x-vnd.velmora-trundo");
    for (auto _ : state) {
        // A fresh string and BMessage each round, so their building and teardown are in the time.
        std::string bytes = message.Flatten();
        BMessage copy;
        benchmark::DoNotOptimize(copy.Unflatten(bytes.data(), bytes.size()));
    }
}
BENCHMARK(FlattenAndUnflatten);

// The library may call this several times to settle its iteration count; each call forks its own
// peer and finds it afresh.
void HandOffBySignature(benchmark::State& state)
{
    pid_t peer = fork();
    if (peer == 0) {
        BApplication app(kPeerSignature);
        app.Run();
        // _exit skips the exit handlers and stdio flush that the child copied from the benchmark.
        _exit(0);
    }
    BMessenger messenger;
    // Up to 500 tries 10 ms apart, about five seconds, for the child to register; the
    // default-built messenger starts invalid.
    for (int attempt = 0; attempt < 500 && !messenger.IsValid(); ++attempt) {
        usleep(10000);
        messenger = BMessenger(kPeerSignature);
    }
    if (!messenger.IsValid()) {
        state.SkipWithError("the peer never registered");
    } else {
        for (auto _ : state) {
            if (messenger.SendMessage(FourCharCode("conf")) != B_OK) {
                state.SkipWithError("a hand-off failed");
                break;
            }
        }
    }
    kill(peer, SIGKILL);
    waitpid(peer, nullptr, 0);
}
BENCHMARK(HandOffBySignature)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    // A roster folder of the benchmark's own, never the user's.
    char folder[] = "/tmp/appkit-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    // Set before any benchmark runs, so the forked peer inherits the same folder and both sides
    // meet there.
    setenv("XDG_RUNTIME_DIR", folder, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
