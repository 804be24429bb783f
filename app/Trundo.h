#pragma once

// The application object: holds the binding table and the held counter,
// loads the bindings when it is made, opens the configuration window on
// "conf", writes the settings file on "sapp", shows the About box, and scans
// the keyboard at every pulse. Its hooks run in the main thread, the
// application's loop, with the application locked; the configuration window
// replaces bindings from its own thread only while it holds that lock.

#include "BindingTable.h"
#include "SettingsNotice.h"

#include <Application.h>
#include <Keyboard.h>

#include <string>

constexpr const char* kAppSignature = "application/x-vnd.velmora-trundo";
constexpr bigtime_t kPulseRate = 100000; // ten scans a second
// The replies to a further copy's "conf": whether a configuration window is
// open once it has been handled (opened now, or open already).
constexpr uint32 kReplyWindowOpen = FourCharCode("wopn");
constexpr uint32 kReplyNoWindow = FourCharCode("nwin");

class Trundo : public BApplication {
public:
    Trundo();
    ~Trundo() override;

    void MessageReceived(BMessage* message) override;
    void Pulse() override;
    void AboutRequested() override;
    void ReadyToRun() override;

private:
    /// Whether a configuration window is open afterwards.
    bool OpenConfigWindow();
    void SaveSettings();
    /// Says on stderr that the settings file could not be read or written;
    /// the text for the alert that tells the user.
    std::string LogSettingsFailure(SettingsFailure failure, status_t status);
    void ShowWarning(const std::string& text);

    int32 m_heldCounter;
    BindingTable m_bindings;
    key_info m_keyInfo; // reused at every pulse
    std::string m_startWarning; // an alert for the loop's start, when loading failed
    bool m_keysTold = false; // whether the keyboard was told the bound keys
};
