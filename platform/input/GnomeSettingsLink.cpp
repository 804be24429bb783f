#include "GnomeModule.h"
#include "GnomeSettingsThread.h"
#include "GnomeShortcutStore.h"

#include <memory>
#include <mutex>

// The GNOME module's entry (GnomeModule.h), built as libinput-gnome.so with
// the files of the store. Each call hands its work to the module's thread
// and waits for it until its deadline; the work owns what it needs (the
// store, a copy of the caller's data, the place for its result), so a call
// that missed its deadline still ends safely later.

namespace gnome {

struct Settings {
    GnomeSettingsThread thread;
    std::shared_ptr<GnomeShortcutStore> store = std::make_shared<GnomeShortcutStore>();
};

namespace {

    std::string Late(int deadlineMilliseconds)
    {
        return "GNOME's settings (dconf) did not answer within " + std::to_string(deadlineMilliseconds / 1000)
            + " seconds; the change may still be made later";
    }

    // Runs work on the thread; its result once it has ended by the deadline.
    template <typename Result, typename Work>
    std::optional<Result> RunBy(Settings* settings, int deadlineMilliseconds, Work work)
    {
        auto result = std::make_shared<Result>();
        auto mutex = std::make_shared<std::mutex>();
        bool ended = settings->thread.Run(
            [result, mutex, work = std::move(work)] {
                Result value = work();
                std::lock_guard lock(*mutex);
                *result = std::move(value);
            },
            std::chrono::milliseconds(deadlineMilliseconds));
        if (!ended)
            return std::nullopt;
        std::lock_guard lock(*mutex);
        return *result;
    }

    Settings* Open(int deadlineMilliseconds, std::string* why)
    {
        auto settings = std::make_unique<Settings>();
        if (!settings->thread.Started()) {
            *why = "no thread could be started for GNOME's settings";
            return nullptr;
        }
        auto problem = RunBy<std::optional<std::string>>(
            settings.get(), deadlineMilliseconds, [] { return GnomeShortcutStore::Unusable(); });
        if (!problem) {
            *why = Late(deadlineMilliseconds);
            return nullptr;
        }
        if (*problem) {
            *why = **problem;
            return nullptr;
        }
        return settings.release();
    }

    bool Finish(const std::optional<StoreResult>& result, int deadlineMilliseconds,
        std::vector<std::string>* refused, std::string* why)
    {
        if (!result) {
            *why = Late(deadlineMilliseconds);
            return false;
        }
        if (refused)
            *refused = result->refused;
        if (!result->done)
            *why = result->why;
        return result->done;
    }

    bool Bind(Settings* settings, const std::vector<WantedShortcut>* wanted, int deadlineMilliseconds,
        std::vector<std::string>* refused, std::string* why)
    {
        auto result = RunBy<StoreResult>(settings, deadlineMilliseconds,
            [store = settings->store, wanted = *wanted] { return store->Bind(wanted); });
        return Finish(result, deadlineMilliseconds, refused, why);
    }

    bool RemoveAll(Settings* settings, int deadlineMilliseconds, std::string* why)
    {
        auto result = RunBy<StoreResult>(
            settings, deadlineMilliseconds, [store = settings->store] { return store->RemoveAll(); });
        return Finish(result, deadlineMilliseconds, nullptr, why);
    }

    bool ReadKeyRepeat(Settings* settings, int deadlineMilliseconds, KeyRepeat* repeat)
    {
        auto result = RunBy<KeyRepeat>(
            settings, deadlineMilliseconds, [] { return GnomeShortcutStore::ReadKeyRepeat(); });
        if (result)
            *repeat = *result;
        return result.has_value();
    }

    void Close(Settings* settings, int deadlineMilliseconds)
    {
        settings->thread.Stop(std::chrono::milliseconds(deadlineMilliseconds));
        delete settings;
    }

}

}

extern "C" const gnome::GnomeCalls input_gnome_calls = {
    gnome::Open,
    gnome::Bind,
    gnome::RemoveAll,
    gnome::ReadKeyRepeat,
    gnome::Close,
};
