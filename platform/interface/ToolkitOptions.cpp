#include "ToolkitOptions.h"

#include <FL/Fl.H>

#include <cstdlib>
#include <string>

namespace display {

namespace {

    // Under /proc nothing can be made, whoever runs the program.
    constexpr const char* kHomeThatCannotBeMade = "/proc/no-home-for-toolkit-preferences";

}

void ReadToolkitOptions()
{
    const char* home = std::getenv("HOME");
    if (!home) {
        Fl::option(Fl::OPTION_VISIBLE_FOCUS);
        return;
    }
    std::string saved = home;
    // Replacing a variable that exists swaps one pointer of the environment
    // in place, so another thread that reads it meanwhile sees one value or
    // the other, never a torn list.
    setenv("HOME", kHomeThatCannotBeMade, 1);
    Fl::option(Fl::OPTION_VISIBLE_FOCUS);
    setenv("HOME", saved.c_str(), 1);
}

}
