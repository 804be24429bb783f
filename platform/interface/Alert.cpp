#include "Alert.h"

#include "AppDefs.h"
#include "Box.h"
#include "Button.h"
#include "Display.h"
#include "Draw.h"
#include "StringView.h"
#include "ViewAccess.h"
#include "ViewPeer.h"
#include "WindowIdentity.h"
#include "WindowPeer.h"

#include <FL/Fl.H>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

constexpr uint32 kPressed = FourCharCode("_ALP");
constexpr float kStripe = 30;
constexpr float kMargin = 10;
constexpr float kLineHeight = 16;
constexpr float kButtonHeight = 20;
constexpr float kButtonGap = 8;
constexpr float kUsualButtonWidth = 75;

std::vector<std::string> Lines(const char* text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text ? text : "");
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

struct Layout {
    std::vector<std::string> lines;
    std::vector<std::string> labels;
    std::vector<float> buttonWidths;
    float width = 0;
    float height = 0;
    float textWidth = 0;
};

Layout Measure(const char* text, const char* b0, const char* b1, const char* b2, button_width widthMode)
{
    Layout layout;
    layout.lines = Lines(text);
    const char* labels[] = { b0 ? b0 : "OK", b1, b2 };
    for (const char* label : labels) {
        if (!label)
            break;
        layout.labels.emplace_back(label);
    }
    BFont font;
    for (const std::string& line : layout.lines)
        layout.textWidth = std::max(layout.textWidth, std::ceil(font.StringWidth(line.c_str())));
    float widest = 0;
    for (const std::string& label : layout.labels)
        widest = std::max(widest, std::ceil(font.StringWidth(label.c_str())) + 20);
    float buttonsWidth = 0;
    for (const std::string& label : layout.labels) {
        float own = std::ceil(font.StringWidth(label.c_str())) + 20;
        float width = widthMode == B_WIDTH_FROM_WIDEST ? widest
            : widthMode == B_WIDTH_FROM_LABEL          ? own
                                                       : std::max(kUsualButtonWidth, own);
        layout.buttonWidths.push_back(width);
        buttonsWidth += width + kButtonGap;
    }
    float content = std::max({ layout.textWidth, buttonsWidth - kButtonGap, 200.0f });
    layout.width = kStripe + kMargin + content + kMargin;
    layout.height = kMargin + float(layout.lines.size()) * kLineHeight + kMargin + kButtonHeight + kMargin;
    return layout;
}

// Over the screen; shown while a window of the program is open, the alert
// moves to stand centred over that window instead.
BRect Centred(const Layout& layout)
{
    float screenWidth = 1024;
    float screenHeight = 768;
    if (display::Start()) {
        UiLock lock;
        screenWidth = draw::Points(Fl::w());
        screenHeight = draw::Points(Fl::h());
    }
    float left = std::floor((screenWidth - layout.width) / 2);
    float top = std::floor((screenHeight - layout.height) / 2);
    return BRect(left, top, left + layout.width - 1, top + layout.height - 1);
}

}

struct BAlert::Result {
    std::mutex mutex;
    std::condition_variable pressed;
    bool done = false;
    int32 index = -1;
};

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
    const char* button2, button_width width, alert_type type)
    : BWindow(Centred(Measure(text, button0, button1, button2, width)),
        title && *title ? title : window_identity::ApplicationName().c_str(), B_MODAL_WINDOW,
        B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE)
    , m_text(text ? text : "")
    , m_type(type)
    , m_result(std::make_shared<Result>())
{
    Layout layout = Measure(text, button0, button1, button2, width);
    BRect bounds = Bounds();
    auto* background = new BBox(bounds, "background", B_FOLLOW_NONE, B_WILL_DRAW, B_NO_BORDER);
    auto* stripe = new BBox(
        BRect(0, 0, kStripe - 1, bounds.bottom), "stripe", B_FOLLOW_NONE, B_WILL_DRAW, B_NO_BORDER);
    stripe->SetViewColor(rgb_color { 184, 184, 184, 255 });
    background->AddChild(stripe);
    if (type != B_EMPTY_ALERT) {
        const char* glyph = type == B_WARNING_ALERT || type == B_STOP_ALERT ? "!" : "i";
        auto* icon = new BStringView(
            BRect(2, kMargin, kStripe - 3, kMargin + 24), "icon", glyph, B_FOLLOW_NONE, B_WILL_DRAW);
        BFont big;
        big.SetSize(20);
        icon->SetFont(&big);
        icon->SetAlignment(B_ALIGN_CENTER);
        icon->SetViewColor(stripe->ViewColor());
        background->AddChild(icon);
    }
    float textLeft = kStripe + kMargin;
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        float top = kMargin + float(i) * kLineHeight;
        background->AddChild(
            new BStringView(BRect(textLeft, top, bounds.right - kMargin, top + kLineHeight - 1), "text",
                layout.lines[i].c_str(), B_FOLLOW_NONE, B_WILL_DRAW));
    }
    m_buttonCount = int32(layout.labels.size());
    // Buttons stand at the bottom right; the last one is the default.
    float right = bounds.right - kMargin;
    std::vector<BButton*> buttons(layout.labels.size());
    for (size_t i = layout.labels.size(); i-- > 0;) {
        float left = right - layout.buttonWidths[i] + 1;
        auto* press = new BMessage(kPressed);
        press->AddInt32("index", int32(i));
        buttons[i] = new BButton(
            BRect(left, bounds.bottom - kMargin - kButtonHeight, right, bounds.bottom - kMargin), "button",
            layout.labels[i].c_str(), press, B_FOLLOW_NONE, B_WILL_DRAW | B_NAVIGABLE);
        right = left - kButtonGap - 1;
    }
    for (BButton* button : buttons)
        background->AddChild(button);
    AddChild(background);
    if (!buttons.empty())
        buttons.back()->MakeDefault(true);
}

BAlert::~BAlert()
{
    // Closed without a press (by B_QUIT_REQUESTED from elsewhere): Go ends.
    {
        std::lock_guard lock(m_result->mutex);
        m_result->done = true;
    }
    m_result->pressed.notify_all();
}

void BAlert::SetShortcut(int32 index, char key)
{
    if (index < 0 || index >= m_buttonCount)
        return;
    m_shortcuts[size_t(index)] = key;
    UiLock lock;
    BView* background = ChildAt(0);
    BView* button = nullptr;
    int32 seen = 0;
    for (int32 i = 0; background && (button = background->ChildAt(i)); ++i)
        if (dynamic_cast<BButton*>(button) && seen++ == index)
            break;
    WindowPeer* peer = ViewAccess::Peer(this);
    ViewPeer* buttonPeer = button ? ViewAccess::Peer(button) : nullptr;
    if (peer && buttonPeer)
        peer->SetShortcut(index, key, buttonPeer->Widget());
}

char BAlert::Shortcut(int32 index) const
{
    if (index < 0 || index >= m_buttonCount)
        return 0;
    return m_shortcuts[size_t(index)];
}

int32 BAlert::CountButtons() const
{
    return m_buttonCount;
}

const char* BAlert::Text() const
{
    return m_text.c_str();
}

int32 BAlert::Go()
{
    // The result outlives the alert, which deletes itself in its own thread.
    std::shared_ptr<Result> result = m_result;
    if (!ViewAccess::Peer(this) || !display::IsAvailable()) {
        Run();
        PostMessage(B_QUIT_REQUESTED);
        return -1;
    }
    std::weak_ptr<BHandler*> alive = WeakReference();
    Show();
    std::unique_lock lock(result->mutex);
    while (!result->done) {
        if (result->pressed.wait_for(lock, std::chrono::milliseconds(200), [&] { return result->done; }))
            break;
        if (!display::IsAvailable()) {
            // Nobody can press a button any more.
            result->done = true;
            lock.unlock();
            if (!alive.expired())
                PostMessage(B_QUIT_REQUESTED);
            return -1;
        }
    }
    int32 index = result->index;
    lock.unlock();
    // The press is told before the alert has quit in its own thread; wait,
    // briefly, until it is gone, so that the application no longer counts
    // it among its windows (a "conf" handled next must open its window).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!alive.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return index;
}

void BAlert::MessageReceived(BMessage* message)
{
    if (message->what != kPressed) {
        BWindow::MessageReceived(message);
        return;
    }
    int32 index = -1;
    message->FindInt32("index", &index);
    {
        std::lock_guard lock(m_result->mutex);
        if (m_result->done)
            return;
        m_result->index = index;
        m_result->done = true;
    }
    m_result->pressed.notify_all();
    Quit();
}
