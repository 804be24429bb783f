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

    // "[host]:display[.screen]": the screen is part of one display, and
    // "unix" names the local host as an empty host does. Anything else is
    // kept as it stands.
    std::string XDisplayKey(const std::string& name)
    {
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

}

std::string DisplaySessionOf(const char* waylandDisplay, const char* xDisplay)
{
    if (waylandDisplay && waylandDisplay[0])
        return "wayland-" + Escaped(waylandDisplay);
    if (xDisplay && xDisplay[0])
        return XDisplayKey(xDisplay);
    return "none";
}

std::string DisplaySession()
{
    return DisplaySessionOf(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
}

}
