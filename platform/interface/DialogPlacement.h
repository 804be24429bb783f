#pragma once

// How a dialog (an alert) is shown: over the window it belongs to, and
// marked for the window manager as that window's modal dialog, so that it
// never falls behind the window whose loop it holds.
//
// Display thread, with the toolkit's lock held.

#include <functional>

class Fl_Window;

namespace dialog {

/// The window a dialog about to be shown belongs to: the shown window of
/// the program that was active last and that isOrdinary accepts (not a
/// dialog, not a pop-up); nullptr when there is none.
Fl_Window* Parent(const Fl_Window* dialog, const std::function<bool(Fl_Window*)>& isOrdinary);

/// Moves the dialog, not yet shown, so that it stands centred over parent
/// and inside the screen's work area. Without a parent the dialog keeps the
/// place it was made with.
void Centre(Fl_Window* dialog, const Fl_Window* parent);

/// Tells the window manager that the dialog, just shown, is a dialog
/// (_NET_WM_WINDOW_TYPE_DIALOG), transient for parent (when there is one)
/// and modal (_NET_WM_STATE_MODAL). It does not take the input of other
/// windows: the program's other loops go on answering.
void MarkAsDialog(Fl_Window* dialog, Fl_Window* parent);

}
