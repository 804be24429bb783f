#include "GnomeBinder.h"

#include "GnomeKeyNames.h"
#include "GnomeModule.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

// dconf answers within milliseconds; a session bus or a dconf that hangs
// must not hold the keys, the window or the quit for longer than this.
constexpr int kSettingsDeadlineMilliseconds = 5000;
// Read at each stream of presses: a short wait, and the last known pace
// when it is missed.
constexpr int kRepeatDeadlineMilliseconds = 1000;
constexpr int kCloseDeadlineMilliseconds = 1000;

// The binder's calls come from the keyboard's owner; Pace may come from the
// thread that reads presses, so the last known repeat has a lock.
class GnomeBinder final : public DesktopBinder {
public:
    GnomeBinder(const gnome::GnomeCalls* calls, gnome::Settings* settings)
        : m_calls(calls)
        , m_settings(settings)
    {
    }
    ~GnomeBinder() override { m_calls->close(m_settings, kCloseDeadlineMilliseconds); }

    std::vector<std::string> Bind(const std::vector<DesktopShortcut>& shortcuts) override
    {
        std::vector<std::string> lines;
        std::vector<gnome::WantedShortcut> wanted;
        for (const DesktopShortcut& shortcut : shortcuts) {
            auto entry = gnome::EntryForKey(shortcut.key);
            if (!entry) {
                lines.push_back(shortcut.key
                    + " is not bound: GNOME's shortcuts take F1 to F12 alone, with "
                      "Shift, with Ctrl or with both");
                continue;
            }
            wanted.push_back(
                { shortcut.key, entry->path, entry->name, entry->accelerator, shortcut.command });
        }
        std::vector<std::string> refused;
        std::string why;
        bool done = m_calls->bind(m_settings, &wanted, kSettingsDeadlineMilliseconds, &refused, &why);
        lines.insert(lines.end(), refused.begin(), refused.end());
        if (!done)
            lines.push_back("GNOME's custom shortcuts were not set: " + why);
        return lines;
    }

    void RemoveAll() override
    {
        std::string why;
        if (!m_calls->removeAll(m_settings, kSettingsDeadlineMilliseconds, &why))
            std::fprintf(stderr, "%s: GNOME's custom shortcuts of Trundo's were not removed: %s\n",
                program_invocation_short_name, why.c_str());
    }

    std::optional<RepeatPace> Pace() const override
    {
        std::lock_guard lock(m_repeatMutex);
        m_calls->keyRepeat(m_settings, kRepeatDeadlineMilliseconds, &m_repeat);
        if (!m_repeat.repeats)
            return std::nullopt;
        return RepeatPace { std::chrono::milliseconds(m_repeat.delayMilliseconds),
            std::chrono::milliseconds(m_repeat.intervalMilliseconds) };
    }

private:
    const gnome::GnomeCalls* m_calls;
    gnome::Settings* m_settings;
    mutable std::mutex m_repeatMutex;
    // GNOME's defaults until the first read.
    mutable gnome::KeyRepeat m_repeat;
};

}

std::unique_ptr<DesktopBinder> MakeGnomeBinder(std::string* why)
{
    const gnome::GnomeCalls* calls = gnome::Gnome();
    if (!calls) {
        *why = "GNOME's custom shortcuts cannot be used: the module libinput-gnome.so cannot be loaded";
        return nullptr;
    }
    gnome::Settings* settings = calls->open(kSettingsDeadlineMilliseconds, why);
    if (!settings)
        return nullptr;
    return std::make_unique<GnomeBinder>(calls, settings);
}
