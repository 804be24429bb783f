// Stands in for GNOME's binder until GnomeBinder.cpp comes with it: then
// this file and its line in CMakeLists.txt go, and DesktopKeyboard.cpp
// includes GnomeBinder.h for the declaration.

#include "DesktopBinder.h"

#include <memory>
#include <string>

std::unique_ptr<DesktopBinder> MakeGnomeBinder(std::string* why)
{
    *why = "this build of Trundo cannot set them";
    return nullptr;
}
