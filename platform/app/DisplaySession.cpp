#include "DisplaySession.h"

#include <cstdio>
#include <cstdlib>

namespace roster {

namespace {

    // Keeps letters, digits and ".-_:" and writes every other byte as %XX,
    // so that no name can reach outside the roster's folder or take another
    // name's place.
    std::string Escaped(const std::string& text)
    {
        std::string out;
        for (unsigned char c : text) {
            bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '.' || c == '-' || c == '_' || c == ':';
            if (plain) {
                out += static_cast<char>(c);
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            }
        }
        return out;
    }

    bool AllDigits(const std::string& text)
    {
        if (text.empty())
            return false;
        for (char c : text) {
            if (c < '0' || c > '9')
                return false;
        }
        return true;
    }

    // "[protocol/][host]:display[.screen]": the screen is part of one
    // display, and "unix" names the local host as an empty host does, as a
    // protocol ("unix/:0") or as a host ("unix:0"). Anything else is kept as
    // it stands.
    std::string XDisplayKey(std::string name)
    {
        if (name.rfind("unix/", 0) == 0)
            name.erase(0, 5);
        size_t colon = name.rfind(':');
        if (colon != std::string::npos) {
            std::string host = name.substr(0, colon);
            std::string rest = name.substr(colon + 1);
            std::string number = rest.substr(0, rest.find('.'));
            bool screenSound
                = rest.find('.') == std::string::npos || AllDigits(rest.substr(rest.find('.') + 1));
            if (AllDigits(number) && screenSound) {
                if (host == "unix")
                    host.clear();
                return "x11-" + Escaped(host) + ":"
                    + std::to_string(std::strtoul(number.c_str(), nullptr, 10));
            }
        }
        return "x11-" + Escaped(name);
    }

    // The path without empty and "." components, so that one file has one
    // spelling here ("/run//user/./1000/w" is "/run/user/1000/w").
    std::string WithoutDotComponents(const std::string& path)
    {
        std::string out;
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string::npos)
                end = path.size();
            std::string component = path.substr(start, end - start);
            if (!component.empty() && component != ".")
                out += "/" + component;
            start = end + 1;
        }
        return out.empty() ? "/" : out;
    }

    // libwayland takes a relative name in $XDG_RUNTIME_DIR and an absolute
    // one as it stands: a socket directly in the runtime folder is named
    // by its file name either way, any other by its whole path.
    std::string WaylandDisplayKey(const std::string& name, const char* runtimeDir)
    {
        if (name[0] != '/' || !runtimeDir || runtimeDir[0] != '/')
            return "wayland-" + Escaped(name);
        std::string path = WithoutDotComponents(name);
        std::string folder = WithoutDotComponents(runtimeDir);
        if (path.size() > folder.size() + 1 && path.compare(0, folder.size() + 1, folder + "/") == 0
            && path.find('/', folder.size() + 1) == std::string::npos)
            return "wayland-" + Escaped(path.substr(folder.size() + 1));
        return "wayland-" + Escaped(path);
    }

}

std::string DisplaySessionOf(const char* waylandDisplay, const char* xDisplay, const char* runtimeDir)
{
    if (waylandDisplay && waylandDisplay[0])
        return WaylandDisplayKey(waylandDisplay, runtimeDir);
    if (xDisplay && xDisplay[0])
        return XDisplayKey(xDisplay);
    return "none";
}

std::string DisplaySession()
{
    return DisplaySessionOf(
        std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"), std::getenv("XDG_RUNTIME_DIR"));
}

}
