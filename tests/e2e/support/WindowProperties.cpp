/*
 * Asks the X server about windows over private connections and turns the raw replies into strings,
 * numbers and rectangles. Texts, Numbers and Atoms all go through Read, which copies the property
 * out of Xlib's memory, and each then accepts only the item format it can interpret. A missing
 * display, window or property ends in an empty result, not an error, which is why the error
 * handler is replaced before windows are queried.
 */
#include "WindowProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

// The display is null when none could be opened; Read, Area and the destructor each check for
// that.
struct WindowProperties::Connection {
    Display* display = XOpenDisplay(nullptr);
};

namespace {

    struct Raw {
        Atom type = None;
        int format = 0;
        std::vector<unsigned char> bytes;
        unsigned long count = 0;
    };

    Raw Read(Display* display, Window window, const char* property)
    {
        Raw raw;
        if (!display)
            return raw;
        Atom name = XInternAtom(display, property, False);
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The length is in 32-bit units, so up to 4 MiB are read. On failure the data is not
        // copied and raw.bytes stays empty.
        if (XGetWindowProperty(display, window, name, 0, 1 << 20, False, AnyPropertyType, &raw.type,
                &raw.format, &raw.count, &after, &data)
                != Success
            || !data)
            return raw;
        // Xlib hands 32-bit items over as longs.
        size_t itemSize = raw.format == 32 ? sizeof(long) : size_t(raw.format / 8);
        // Where long has 8 bytes, three 32-bit items fill 24 bytes here, not 12. This is what lets
        // Numbers and Atoms index the bytes as longs.
        raw.bytes.assign(data, data + raw.count * itemSize);
        XFree(data);
        return raw;
    }

    // Xlib's default handler ends the process on an error such as BadWindow, which a window
    // closing at the wrong moment would cause. The handler applies to the whole process, not to
    // one connection.
    int IgnoreErrors(Display*, XErrorEvent*)
    {
        return 0;
    }

}

WindowProperties::WindowProperties(const std::string& window)
    : m_connection(new Connection)
    , m_window(std::strtoul(window.c_str(), nullptr, 10))
{
    XSetErrorHandler(IgnoreErrors);
}

WindowProperties::~WindowProperties()
{
    if (m_connection->display)
        XCloseDisplay(m_connection->display);
    delete m_connection;
}

std::vector<std::string> WindowProperties::Texts(const char* property) const
{
    Raw raw = Read(m_connection->display, m_window, property);
    std::vector<std::string> texts;
    if (raw.format != 8)
        return texts;
    std::string all(raw.bytes.begin(), raw.bytes.end());
    size_t start = 0;
    while (start < all.size()) {
        // "a", NUL, "b", NUL gives two texts, as the closing NUL adds no empty one; an empty text
        // between two NULs is kept.
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        texts.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return texts;
}

std::vector<unsigned long> WindowProperties::Numbers(const char* property) const
{
    Raw raw = Read(m_connection->display, m_window, property);
    std::vector<unsigned long> numbers;
    if (raw.format != 32)
        return numbers;
    const auto* items = reinterpret_cast<const unsigned long*>(raw.bytes.data());
    // A 32-bit item can arrive sign-extended in a 64-bit long; the mask brings 0xFFFFFFFF back to
    // 4294967295.
    for (unsigned long i = 0; i < raw.count; ++i)
        numbers.push_back(items[i] & 0xFFFFFFFFul);
    return numbers;
}

std::vector<std::string> WindowProperties::Atoms(const char* property) const
{
    std::vector<std::string> names;
    Raw raw = Read(m_connection->display, m_window, property);
    if (raw.format != 32 || raw.type != XA_ATOM)
        return names;
    const auto* atoms = reinterpret_cast<const Atom*>(raw.bytes.data());
    for (unsigned long i = 0; i < raw.count; ++i) {
        char* name = XGetAtomName(m_connection->display, atoms[i]);
        // An atom without a name still adds an empty string, so positions match those in the
        // property.
        names.emplace_back(name ? name : "");
        if (name)
            XFree(name);
    }
    return names;
}

std::optional<ScreenRect> WindowProperties::Area() const
{
    Display* display = m_connection->display;
    XWindowAttributes attributes;
    if (!display || !XGetWindowAttributes(display, m_window, &attributes))
        return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    // The attributes give x and y relative to the parent, which may be a window manager's frame,
    // so the window's own origin is translated to the root instead.
    XTranslateCoordinates(display, m_window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return ScreenRect { x, y, attributes.width, attributes.height };
}

std::string RootWindowId()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    std::string id = std::to_string(DefaultRootWindow(display));
    XCloseDisplay(display);
    return id;
}

std::vector<std::string> MappedPopUps()
{
    std::vector<std::string> ids;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return ids;
    // A pop-up listed by XQueryTree can be gone before its attributes are asked for.
    XSetErrorHandler(IgnoreErrors);
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.override_redirect
                && attributes.map_state == IsViewable)
                ids.push_back(std::to_string(children[i]));
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(display);
    return ids;
}

}
