#pragma once

// The application object: holds the binding table and the held counter,
// loads the bindings when it is made, opens the configuration window on
// "conf", writes the settings file on "sapp", shows the About box, and scans
// the keyboard at every pulse. Its hooks run in the main thread, the
// application's loop, with the application locked; the configuration window
// replaces bindings from its own thread only while it holds that lock.

#include "BindingTable.h"

#include <Application.h>
#include <Keyboard.h>

constexpr const char* kAppSignature = "application/x-vnd.velmora-trundo";
constexpr bigtime_t kPulseRate = 100000; // ten scans a second

class Trundo : public BApplication {
public:
    Trundo();
    ~Trundo() override;

    void MessageReceived(BMessage* message) override;
    void Pulse() override;
    void AboutRequested() override;

private:
    void OpenConfigWindow();
    void SaveSettings();

    int32 m_heldCounter;
    BindingTable m_bindings;
    key_info m_keyInfo; // reused at every pulse
};
