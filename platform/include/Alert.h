#pragma once

// A small modal window with a text and up to three buttons. Go shows it and
// blocks the calling thread until a button is pressed (by a click, by Enter
// for the last button, or by a key given with SetShortcut), then the alert
// closes and deletes itself. It is a window: CountWindows counts it while it
// is open.

#include "InterfaceDefs.h"
#include "Window.h"

#include <array>
#include <memory>
#include <string>

class BAlert : public BWindow {
public:
    /// button1 and button2 may be nullptr (fewer buttons); button0 nullptr
    /// gives one "OK" button.
    BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
        const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL, alert_type type = B_INFO_ALERT);
    ~BAlert() override;

    /// Pressing key presses button index (B_ESCAPE: the Escape key).
    void SetShortcut(int32 index, char key);
    char Shortcut(int32 index) const;
    int32 CountButtons() const;
    const char* Text() const;

    /// Shows the alert and waits for a button; its index. The alert is gone
    /// when Go returns. -1 when the alert could not be shown (no display).
    int32 Go();

    void MessageReceived(BMessage* message) override;

private:
    friend struct ViewAccess;

    std::string m_text;
    int32 m_buttonCount = 0;
    std::array<char, 3> m_shortcuts {};
    alert_type m_type;
    struct Result;
    std::shared_ptr<Result> m_result;
};
