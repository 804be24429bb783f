#pragma once

// A window: a looper with its own thread (started by the first Show) that
// owns a tree of views shown in one top-level window of the display. It
// registers with be_app when it is made, so CountWindows counts it, and
// unregisters when it is destroyed.
//
// Input from the display (clicks, keys, drops) reaches the window as messages
// in its own thread; hooks of its views run there with the window locked.
// Enter anywhere in the window presses the default button. Neither Escape nor
// the window manager's close request closes a window with B_NOT_CLOSABLE; on
// other windows the close request posts B_QUIT_REQUESTED to the window. Files
// dropped anywhere on the window arrive as B_SIMPLE_DATA with one "refs"
// entry per file.
//
// Lock order: a window's lock, then the application's lock, then the
// display's lock.

#include "InterfaceDefs.h"
#include "Looper.h"
#include "Rect.h"
#include "SupportDefs.h"

#include <string>
#include <vector>

class BButton;
class BView;
class WindowPeer;
struct ViewAccess;

class BWindow : public BLooper {
public:
    /// frame is in screen coordinates (the content area, without the window
    /// manager's decorations). Opens the display when it is not open yet.
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
        uint32 workspace = B_CURRENT_WORKSPACE);
    /// Deletes every view of the window and unregisters it.
    ~BWindow() override;

    /// Shows the window; the first call starts the window's thread.
    virtual void Show();
    virtual void Hide();
    bool IsHidden() const;
    /// Hides the window, then ends its loop (see BLooper::Quit).
    void Quit() override;

    /// (0, 0, width, height) of the content area.
    BRect Bounds() const;
    /// The content area in screen coordinates.
    BRect Frame() const;
    const char* Title() const;
    void SetTitle(const char* title);
    uint32 Flags() const;
    window_type Type() const;

    /// Appends child to the window's top-level views.
    void AddChild(BView* child);
    bool RemoveChild(BView* child);
    BView* ChildAt(int32 index) const;
    int32 CountChildren() const;
    /// The first view of the window named name, or nullptr.
    BView* FindView(const char* name) const;
    /// The view with the keyboard focus, or nullptr.
    BView* CurrentFocus() const;

    /// The button that Enter presses, or nullptr.
    BButton* DefaultButton() const;
    void SetDefaultButton(BButton* button);

    /// The default hands unknown messages on (and drops them at the end).
    void MessageReceived(BMessage* message) override;
    /// Routes the kit's own input messages to their views before the
    /// ordinary dispatch.
    void DispatchMessage(BMessage* message, BHandler* handler) override;
    /// Asked before B_QUIT_REQUESTED closes the window; the default agrees.
    bool QuitRequested() override;

private:
    friend class BView;
    friend struct ViewAccess;

    std::string m_title;
    window_type m_type;
    uint32 m_flags;
    BRect m_frame;
    std::vector<BView*> m_children;
    BButton* m_defaultButton = nullptr;
    bool m_shown = false;
    bool m_running = false;
    WindowPeer* m_peer = nullptr;
};
