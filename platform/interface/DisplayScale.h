#pragma once

// How many device pixels the kit draws for one point, the unit of every
// frame, font size and row height the program gives (one pixel at 96 dpi).
// It is read once, when the display opens: TRUNDO_SCALE when set, else the
// screen's Xft.dpi (from its X resources) over 96, never below 1 (the frames
// are the smallest the windows come in), and 1 when neither says otherwise.
// A window that would not fit the screen's work area at that scale lowers
// it, for every window, once, with a line on stderr: a button beyond the
// screen's edge cannot be pressed.
// Everything the kit draws is placed in whole pixels: a point coordinate
// becomes the nearest pixel, so neighbouring views still meet exactly.

#include <optional>
#include <string>

typedef struct _XDisplay Display;

namespace display_scale {

constexpr double kSmallest = 1;
constexpr double kLargest = 4;

/// Reads the scale for the display just opened; display thread, once. A
/// TRUNDO_SCALE that is not a number from 1 to 4 is reported on stderr and
/// left aside.
void Read(Display* display);

/// The scale read; 1 before the display opens.
double Factor();

/// The largest scale, at most factor and in steps of a quarter (never below
/// kSmallest), at which a frame whose far edges lie at right × bottom
/// points from the screen's origin ends inside an area whose far edges lie
/// at areaRight × areaBottom pixels.
double FittingFactor(double factor, double right, double bottom, int areaRight, int areaBottom);

/// Lowers the scale so that a window of frame (in points) fits the work
/// area whose far edges are areaRight × areaBottom pixels, saying so on
/// stderr; never raises it. Call before the window is made, under the
/// kit's lock.
void FitWindow(double left, double top, double right, double bottom, int areaRight, int areaBottom);

/// The number TRUNDO_SCALE holds, or nullopt when it is not one from
/// kSmallest to kLargest.
std::optional<double> FromSetting(const std::string& text);
/// The scale Xft.dpi gives in the text of the X resources (96 dpi is 1,
/// clamped to kSmallest..kLargest), or nullopt when it does not say.
std::optional<double> FromResources(const std::string& resources);

}
