#pragma once

// GNOME's custom shortcuts are GSettings (dconf, over D-Bus), so the calls
// that read and write them live in a module of their own
// (GnomeSettingsLink.cpp, built as libinput-gnome.so) that is loaded only
// when the desktop runs Trundo's keys on GNOME: trundo itself never links
// GIO. Every call runs on the module's own thread and returns by its
// deadline, whether or not dconf has answered; a call that missed it still
// takes effect later, in order with the calls after it. Internal to
// platform/input.

#include <string>
#include <vector>

namespace gnome {

/// One custom shortcut of Trundo's as GNOME keeps it.
struct WantedShortcut {
    std::string key; // as Trundo names keys: "Shift+F3"
    std::string path; // GnomeKeyNames.h
    std::string name;
    std::string accelerator;
    std::string command;
};

/// GNOME's key repeat (org.gnome.desktop.peripherals.keyboard).
struct KeyRepeat {
    bool repeats = true;
    unsigned delayMilliseconds = 500;
    unsigned intervalMilliseconds = 30;
};

struct Settings;

struct GnomeCalls {
    /// Starts the module's thread and checks that GSettings keeps what is
    /// written (its backend is dconf) and that GNOME's media-keys schema is
    /// installed; nullptr with *why (a line for the user) otherwise.
    Settings* (*open)(int deadlineMilliseconds, std::string* why);
    /// Makes wanted Trundo's whole set of custom shortcuts, leaving out each
    /// one whose accelerator GNOME already uses, with a line in *refused
    /// that says what uses it; the user's entries keep their values and
    /// their order. false with *why when the change was not made (dconf
    /// refused it or did not answer by the deadline).
    bool (*bind)(Settings* settings, const std::vector<WantedShortcut>* wanted, int deadlineMilliseconds,
        std::vector<std::string>* refused, std::string* why);
    /// Removes every entry of Trundo's; as bind for the rest.
    bool (*removeAll)(Settings* settings, int deadlineMilliseconds, std::string* why);
    /// Reads the key repeat into *repeat; false when it was not read by the
    /// deadline (*repeat is then left as it was).
    bool (*keyRepeat)(Settings* settings, int deadlineMilliseconds, KeyRepeat* repeat);
    /// Ends the module's thread, waiting for it at most deadlineMilliseconds
    /// (a thread still stuck in a call is left to end on its own).
    void (*close)(Settings* settings, int deadlineMilliseconds);
};

/// The module's calls, loading it on first use; nullptr when it cannot be
/// loaded (stderr says why).
const GnomeCalls* Gnome();

}

/// The module's entry point, looked up by this name.
extern "C" const gnome::GnomeCalls input_gnome_calls;
