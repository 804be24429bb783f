#include "WindowDriver.h"

#include "ScreenPixels.h"
#include "Wait.h"
#include "WindowProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <optional>
#include <thread>

namespace editing {

using namespace std::chrono_literals;

namespace {

    // A connection of the test's own that asks for the clipboard's content.
    class ClipboardReader {
    public:
        explicit ClipboardReader(const std::string& displayName)
            : m_display(XOpenDisplay(displayName.c_str()))
        {
            if (!m_display)
                return;
            m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
            m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
            m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
            m_property = XInternAtom(m_display, "TRUNDO_TEST_CLIPBOARD", False);
        }
        ~ClipboardReader()
        {
            if (!m_display)
                return;
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
        ClipboardReader(const ClipboardReader&) = delete;
        ClipboardReader& operator=(const ClipboardReader&) = delete;

        bool IsOpen() const { return m_display != nullptr; }

        // Takes the clipboard, so that a later owner is known to be fresh.
        void Claim()
        {
            XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
            XSync(m_display, False);
        }

        bool SomeoneElseOwnsIt()
        {
            Window owner = XGetSelectionOwner(m_display, m_clipboard);
            return owner != None && owner != m_window;
        }

        std::optional<std::string> Read(std::chrono::milliseconds timeout)
        {
            XConvertSelection(m_display, m_clipboard, m_utf8, m_property, m_window, CurrentTime);
            XFlush(m_display);
            auto deadline = std::chrono::steady_clock::now() + timeout;
            while (std::chrono::steady_clock::now() < deadline) {
                if (!XPending(m_display)) {
                    pollfd fd { ConnectionNumber(m_display), POLLIN, 0 };
                    poll(&fd, 1, 20);
                    continue;
                }
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == SelectionRequest) {
                    // Still ours from Claim: refuse, as an owner with nothing to give.
                    XEvent reply {};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.requestor = event.xselectionrequest.requestor;
                    reply.xselection.selection = event.xselectionrequest.selection;
                    reply.xselection.target = event.xselectionrequest.target;
                    reply.xselection.time = event.xselectionrequest.time;
                    reply.xselection.property = None;
                    XSendEvent(m_display, reply.xselection.requestor, False, NoEventMask, &reply);
                    XFlush(m_display);
                    continue;
                }
                if (event.type != SelectionNotify)
                    continue;
                if (event.xselection.property == None)
                    return std::nullopt;
                return TakeProperty();
            }
            return std::nullopt;
        }

    private:
        std::optional<std::string> TakeProperty()
        {
            std::string text;
            long offset = 0;
            for (;;) {
                Atom type;
                int format;
                unsigned long count, remaining;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(m_display, m_window, m_property, offset, 65536, False, AnyPropertyType,
                        &type, &format, &count, &remaining, &data)
                    != Success)
                    return std::nullopt;
                if (format != 8) {
                    // INCR or something else than bytes: not what a short field gives.
                    if (data)
                        XFree(data);
                    return std::nullopt;
                }
                text.append(reinterpret_cast<char*>(data), count);
                XFree(data);
                offset += long(count / 4);
                if (remaining == 0)
                    break;
            }
            XDeleteProperty(m_display, m_window, m_property);
            return text;
        }

        Display* m_display = nullptr;
        Window m_window = 0;
        Atom m_clipboard = 0;
        Atom m_utf8 = 0;
        Atom m_property = 0;
    };

    // xdotool's own click waits 100 ms between press and release; a person's
    // quick click is as good.
    std::vector<std::string> ClickAt(Point point)
    {
        return { "mousemove", std::to_string(point.x), std::to_string(point.y), "mousedown", "1", "mouseup",
            "1" };
    }

}

std::string Label(int group, int key)
{
    static const char* const prefixes[] = { "", "Shift+", "Ctrl+" };
    return prefixes[group] + std::string("F") + std::to_string(key + 1);
}

bool WindowDriver::Open()
{
    if (m_session.RunFurtherCopy() != 0 || !m_session.WaitForConfigWindow()
        || !testsupport::WaitUntilWindowDrawn())
        return false;
    SetMarks(0, 0);
    return true;
}

bool WindowDriver::WaitForClose(std::chrono::milliseconds timeout)
{
    return testsupport::WaitUntil([&] { return m_session.ConfigWindows().empty(); }, timeout);
}

unsigned long WindowDriver::WindowId() const
{
    auto windows = m_session.ConfigWindows();
    return windows.empty() ? 0 : std::stoul(windows[0]);
}

// A click on a button or a row, and a key for the lists, is handled by the
// window's own thread, and what it changes (a list's rows, a selection) shows
// only in the window's pixels; Trundo offers nothing else to wait on. So
// these two pause for it, a settle the caller may shorten; a caller whose
// click has an effect it can name (the field's text, the window closing)
// waits for that instead, through the Click that takes it.
void WindowDriver::Click(Point point, std::chrono::milliseconds settle)
{
    m_session.X().Xdotool(ClickAt(point));
    std::this_thread::sleep_for(settle); // a settle: the click's effect shows only in pixels
}

bool WindowDriver::Click(Point point, const std::function<bool()>& effect, std::chrono::milliseconds timeout)
{
    m_session.X().Xdotool(ClickAt(point));
    return testsupport::WaitUntil(effect, timeout);
}

void WindowDriver::Key(const std::string& keys, std::chrono::milliseconds settle)
{
    m_session.X().Xdotool({ "key", keys });
    std::this_thread::sleep_for(settle); // a settle: the key's effect shows only in pixels
}

void WindowDriver::TypeIntoField(const std::string& text)
{
    // One xdotool run: the keys follow the click in the server's order.
    std::vector<std::string> args = ClickAt(kField);
    args.insert(args.end(), { "key", "ctrl+a", "BackSpace" });
    if (!text.empty())
        args.insert(args.end(), { "type", "--delay", "1", text });
    m_session.X().Xdotool(args);
    // The typed text is there once the field gives it back. An empty field
    // gives nothing to copy, which shows only as a copy that never comes:
    // that case is left to what the caller does next.
    if (!text.empty())
        testsupport::WaitUntil([&] { return FieldText() == text; });
}

std::string WindowDriver::FieldText()
{
    ClipboardReader reader(m_session.X().DisplayName());
    if (!reader.IsOpen())
        return "<no display>";
    reader.Claim();
    std::vector<std::string> args = ClickAt(kField);
    args.insert(args.end(), { "key", "ctrl+a", "ctrl+c" });
    m_session.X().Xdotool(args);
    if (!testsupport::WaitUntil([&] { return reader.SomeoneElseOwnsIt(); }, 2s))
        return "<nothing copied>";
    return reader.Read(2s).value_or("<unreadable>");
}

void WindowDriver::Choose(Point bar, int from, int to)
{
    // The click opens the pop-up on its marked item, and the keys walk from
    // there once it is on the screen; the choice is made when it has gone.
    m_session.X().Xdotool(ClickAt(bar));
    testsupport::WaitUntil([] { return !testsupport::MappedPopUps().empty(); });
    std::vector<std::string> args { "key", "--delay", "5" };
    for (int step = from; step < to; ++step)
        args.push_back("Down");
    for (int step = from; step > to; --step)
        args.push_back("Up");
    args.push_back("Return");
    m_session.X().Xdotool(args);
    testsupport::WaitUntil([] { return testsupport::MappedPopUps().empty(); });
}

void WindowDriver::PickPair(int group, int key)
{
    Choose(kModifierBar, m_group, group);
    m_group = group;
    Choose(kKeyBar, m_key, key);
    m_key = key;
}

}
