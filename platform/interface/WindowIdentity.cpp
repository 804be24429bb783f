#include "WindowIdentity.h"

#include "AppFileInfo.h"
#include "File.h"
#include "SystemColors.h"

#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace window_identity {
namespace {

    std::string ExecutablePath()
    {
        char path[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        if (length <= 0)
            return {};
        std::string result(path, size_t(length));
        // An executable replaced while it runs (an upgrade) reads as
        // "<path> (deleted)"; its name is still the program's.
        constexpr std::string_view kDeleted = " (deleted)";
        if (result.size() > kDeleted.size() && result.ends_with(kDeleted))
            result.resize(result.size() - kDeleted.size());
        return result;
    }

    std::string ExecutableName()
    {
        std::string path = ExecutablePath();
        std::string name = path.substr(path.find_last_of('/') + 1);
        if (name.empty())
            name = program_invocation_short_name;
        return name;
    }

    // The toolkit keeps the class's text and the icons' pixels for as long as
    // windows are made; the display thread never ends before the process.
    struct Identity {
        std::string instance = ExecutableName();
        std::string name;
        std::vector<std::vector<uchar>> pixels;
        std::vector<Fl_RGB_Image*> icons;
    };

    Identity& TheIdentity()
    {
        static auto* identity = [] {
            auto* made = new Identity;
            made->name = made->instance;
            if (!made->name.empty())
                made->name[0] = char(std::toupper(static_cast<unsigned char>(made->name[0])));
            return made;
        }();
        return *identity;
    }

    // The icon's colour-map indices as RGBA pixels; empty when the
    // executable has no icon of that size.
    std::vector<uchar> IconPixels(const BAppFileInfo& info, icon_size size)
    {
        std::vector<uint8> indices(size_t(size) * size_t(size));
        if (info.GetIcon(indices.data(), size) != B_OK)
            return {};
        std::vector<uchar> rgba;
        rgba.reserve(indices.size() * 4);
        for (uint8 index : indices) {
            const rgb_color& colour = system_colors()[index];
            rgba.insert(rgba.end(), { colour.red, colour.green, colour.blue, colour.alpha });
        }
        return rgba;
    }

    void LoadIcons(Identity& identity)
    {
        std::string path = ExecutablePath();
        BFile file(path.c_str(), B_READ_ONLY);
        BAppFileInfo info(&file);
        if (info.InitCheck() != B_OK)
            return;
        for (icon_size size : { B_LARGE_ICON, B_MINI_ICON }) {
            std::vector<uchar> pixels = IconPixels(info, size);
            if (pixels.empty())
                continue;
            identity.pixels.push_back(std::move(pixels));
            identity.icons.push_back(
                new Fl_RGB_Image(identity.pixels.back().data(), int(size), int(size), 4));
        }
    }

}

void Apply()
{
    Identity& identity = TheIdentity();
    // The toolkit writes the class as this text and its copy with a capital
    // first letter.
    Fl_Window::default_xclass(identity.instance.c_str());
    LoadIcons(identity);
    if (identity.icons.empty())
        return;
    std::vector<const Fl_RGB_Image*> icons(identity.icons.begin(), identity.icons.end());
    Fl_Window::default_icons(icons.data(), int(icons.size()));
}

const std::string& ApplicationName()
{
    return TheIdentity().name;
}

}
