// Input reaches the window's thread: rows, buttons, Enter, Escape, the close
// box, pop-up menus, the scroll bar and keyboard navigation, each worked
// through the X server as a user would.

#include "KitHarness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sstream>

using namespace kittest;
using testsupport::WaitUntil;

namespace {

// The list's row height in pixels, as these tests expect it. Click positions and the scroll bar's
// expected range are both worked out from it, so a change of row height in the list has to be
// matched here.
constexpr float kRowHeight = 16;

// Gives a y in window coordinates. The half row puts the click in the middle of the row, away from
// its neighbours: row 1 gives the list's top + 16 + 8, which is 24 below the top. It holds while
// the list is not scrolled.
float RowCentre(int row)
{
    return kListFrame.top + row * kRowHeight + kRowHeight / 2;
}

// The WM_DELETE_WINDOW request a window manager sends for its close box.
void SendCloseRequest(const std::string& displayName, const std::string& windowId)
{
    // The request travels on a connection of its own, as it would from a separate window manager
    // process.
    Display* display = XOpenDisplay(displayName.c_str());
    // A failed ASSERT leaves this function but not the test that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_NE(nullptr, display);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(std::stoul(windowId));
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib take the payload from data.l, whose elements are longs even where a
    // long has 64 bits.
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server hands the event to the client that created the window,
    // whatever events that client has selected.
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    // XSendEvent leaves the request in this connection's output buffer; the flush passes it on to
    // the server.
    XFlush(display);
    XCloseDisplay(display);
}

}

TEST_F(KitTest, ClickOnRowCallsSelectionChangedOnceInWindowThread)
{
    Open();
    SaveScreenshot("kit-window");
    Click(kListFrame.left + 20, RowCentre(1));
    // The wait is content with one call or more. The exact count is taken after Drain, so that a
    // surplus call has had its chance to arrive.
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count("selection") >= 1; }))
        << "a click on row 1 never called SelectionChanged";
    Drain();
    std::vector<Event> events = recorder.Events();
    ASSERT_EQ(1, recorder.Count("selection"));
    for (const Event& event : events) {
        if (event.what == "selection") {
            EXPECT_EQ(1, int(event.value));
            EXPECT_EQ(window->Thread(), event.thread);
        }
    }
    EXPECT_EQ(1, window->list->CurrentSelection(0));

    // Clicking the selected row again changes nothing and says nothing.
    Click(kListFrame.left + 20, RowCentre(1));
    // This click also marks the end of the one before it: had the repeated click on row 1 been
    // reported, the count below would be 3 and not 2.
    Click(kListFrame.left + 20, RowCentre(2));
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count("selection") >= 2; }))
        << "a click on row 2 never called SelectionChanged";
    Drain();
    EXPECT_EQ(2, recorder.Count("selection"));
    EXPECT_EQ(2, window->list->CurrentSelection(0));
}

TEST_F(KitTest, DeselectAllCallsSelectionChangedWithNoSelection)
{
    Open();
    // The count is read straight after InWindow with no wait, so SelectionChanged has to be called
    // from within Select, and the same goes for DeselectAll below.
    InWindow([&] { window->list->Select(0); });
    ASSERT_EQ(1, recorder.Count("selection"));
    InWindow([&] { window->list->DeselectAll(); });
    std::vector<Event> events = recorder.Events();
    ASSERT_EQ(2, recorder.Count("selection"));
    // A "selection" event carries the selected row as its value, and a negative value means that
    // no row is selected.
    EXPECT_LT(events.back().value, 0) << "SelectionChanged saw a selection after DeselectAll";
    EXPECT_EQ(window->Thread(), events.back().thread);
    // With nothing selected, DeselectAll changes nothing.
    InWindow([&] { window->list->DeselectAll(); });
    EXPECT_EQ(2, recorder.Count("selection"));
}

TEST_F(KitTest, ButtonClickDeliversMessageInWindowThread)
{
    Open();
    Click(kOkayFrame.left + 25, kOkayFrame.top + 10);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count("okay") == 1; }))
        << "a click on the button never delivered its message to the window";
    ExpectInWindowThread("okay");
    // The other button's message must not come along with this one.
    EXPECT_EQ(0, recorder.Count("addd"));
}

TEST_F(KitTest, EnterPressesTheDefaultButtonWithOrWithoutFocus)
{
    Open();
    ASSERT_EQ(window->add, window->DefaultButton());
    EXPECT_TRUE(window->add->IsDefault());
    EXPECT_FALSE(window->okay->IsDefault());
    // Nothing has been clicked yet, so no view has the focus and the key has to find the default
    // button through the window.
    Press("Return");
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count("addd") == 1; }))
        << "Enter with no focused view never pressed the default button";

    // In the text field, Enter still goes to the default button, and the
    // field keeps what was typed.
    Click(kTextFrame.left + 20, kTextFrame.top + 10);
    // The click before this gave the field the focus; without it the letters would not reach the
    // field.
    ASSERT_EQ(0, xvfb.Xdotool({ "type", "abc" }));
    Press("Return");
    // Counts run on through the whole test, so the second press is awaited as 2.
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count("addd") == 2; }))
        << "Enter in the text field never pressed the default button";
    // Enter was typed after the letters, so once its message is here the field has them too. The
    // exact comparison also shows that Enter left no line break in the text.
    EXPECT_STREQ("abc", window->text->Text());
    EXPECT_EQ(0, recorder.Count("okay"));
}

TEST_F(KitTest, EscapeAndCloseRequestDoNotCloseAWindowThatIsNotClosable)
{
    Open();
    Press("Escape");
    ASSERT_NO_FATAL_FAILURE(SendCloseRequest(xvfb.DisplayName(), windowId));
    // Enter comes after both in the display's queue: once its press has
    // arrived, Escape and the close request have been dealt with.
    Press("Return");
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count("addd") == 1; })) << "Enter after Escape never arrived";
    Drain();
    EXPECT_EQ(0, recorder.Count("_QRQ")) << "the window was asked to quit";
    // The window object and the X server are asked separately: a window could still count as shown
    // while its X window is gone.
    EXPECT_FALSE(window->IsHidden());
    EXPECT_FALSE(xvfb.FindWindows("^Kit test window$").empty()) << "the window was closed";
}

TEST_F(KitTest, HintsOfferNoCloseBoxNoResizingNoZoomNoMinimising)
{
    Open();
    Display* display = XOpenDisplay(xvfb.DisplayName().c_str());
    ASSERT_NE(nullptr, display);
    Window xid = Window(std::stoul(windowId));
    Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    Atom type;
    int format;
    unsigned long count = 0, remaining;
    unsigned char* data = nullptr;
    // Xlib returns Success for a missing property as well and then reports no items, which is why
    // the count is checked next. The length of 5 is in 32-bit units, the whole of the hints.
    ASSERT_EQ(Success,
        XGetWindowProperty(
            display, xid, motif, 0, 5, False, AnyPropertyType, &type, &format, &count, &remaining, &data));
    ASSERT_EQ(5u, count) << "the window carries no _MOTIF_WM_HINTS";
    // Xlib delivers format 32 properties as an array of longs, so the data must not be read as
    // 32-bit integers where a long is wider.
    const long* hints = reinterpret_cast<const long*>(data);
    // Bits of the functions field, which is the second long. Together they make 58; moving is bit
    // 4 and is checked on its own below, because it must stay allowed.
    constexpr long kResize = 2, kMinimize = 8, kMaximize = 16, kClose = 32;
    EXPECT_EQ(0, hints[1] & (kResize | kMinimize | kMaximize | kClose)) << "functions " << hints[1];
    EXPECT_NE(0, hints[1] & 4) << "the window cannot even be moved";
    XFree(data);
    XSizeHints size {};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, xid, &size, &supplied));
    // X has no flag for a fixed size. A window manager learns of it from a minimum and a maximum
    // that are both given and equal.
    EXPECT_TRUE((size.flags & PMinSize) && (size.flags & PMaxSize));
    EXPECT_EQ(size.min_width, size.max_width);
    EXPECT_EQ(size.min_height, size.max_height);
    EXPECT_EQ(300, size.min_width);
    EXPECT_EQ(200, size.min_height);
    XCloseDisplay(display);
}

TEST_F(KitTest, CloseRequestQuitsAClosableWindow)
{
    // These flags take the place of the harness's default ones, under which the window ignores a
    // close request, as the earlier test shows.
    Open(B_NOT_RESIZABLE);
    ASSERT_NO_FATAL_FAILURE(SendCloseRequest(xvfb.DisplayName(), windowId));
    // Success is judged by the X server's list of windows, because the window object may be
    // deleted at any moment once the request has arrived.
    EXPECT_TRUE(WaitUntil([&] { return xvfb.FindWindows("^Kit test window$").empty(); }))
        << "the close box of a closable window never closed it";
    window = nullptr; // it deleted itself
}

TEST_F(KitTest, PopUpChoiceMarksTheItemAndSendsItsMessage)
{
    Open();
    BRect bar = window->menuBar->Frame();
    Click(bar.left + 10, bar.top + 10);
    // The pop-up opens with the marked item under the pointer; the next
    // item is one row below.
    Press("Down");
    // Down has moved from item 0, which is marked at first, to item 1, and Return chooses it.
    Press("Return");
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count("pick") == 1; }))
        << "choosing a pop-up item never sent its message";
    // The mark has to move: item 1 gains it and item 0 loses it, so that the menu shows one
    // choice.
    EXPECT_EQ(window->popUp->ItemAt(1), window->popUp->FindMarked());
    EXPECT_FALSE(window->popUp->ItemAt(0)->IsMarked());
    ExpectInWindowThread("pick");
    SaveScreenshot("kit-window-after-pick");
}

TEST_F(KitTest, PopUpChoiceByMouseMarksTheItemUnderThePointer)
{
    Open();
    BRect bar = window->menuBar->Frame();
    Click(bar.left + 10, bar.top + 10);
    // The pop-up is a window of its own; its rows share its height.
    std::string menu;
    // The pop-up is found by elimination. The search is limited to visible windows directly below
    // the root, and an id that differs from the test window's is taken for the menu. The ids are
    // compared as text, so both must be written in the same form.
    ASSERT_TRUE(WaitUntil([&] {
        std::string tree
            = xvfb.XdotoolOutput({ "search", "--onlyvisible", "--maxdepth", "1", "--name", ".*" });
        std::istringstream ids(tree);
        for (std::string id; std::getline(ids, id);)
            if (id != windowId)
                menu = id;
        return !menu.empty();
    })) << "the pop-up never opened";
    // With --shell the answer comes as KEY=value lines, and the loop below picks out three of
    // them. The position is on the screen, so the click needs no window origin added.
    std::string geometry = xvfb.XdotoolOutput({ "getwindowgeometry", "--shell", menu });
    int top = 0, height = 0, left = 0;
    std::istringstream lines(geometry);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 tests whether the line starts with the key; it does not search
        // further along.
        if (line.rfind("Y=", 0) == 0)
            top = std::stoi(line.substr(2));
        if (line.rfind("X=", 0) == 0)
            left = std::stoi(line.substr(2));
        if (line.rfind("HEIGHT=", 0) == 0)
            height = std::stoi(line.substr(7));
    }
    // The height stays 0 if the answer had no HEIGHT line, and the row worked out from it would
    // then be meaningless.
    ASSERT_GT(height, 0);
    // With a height of 60 the rows are 20 high and this gives 50 below the top, halfway through
    // the row from 40 to 60. Multiplying before dividing keeps the integer division from losing
    // the fraction.
    int row = top + height * 5 / 6; // the middle of the third of three rows
    ASSERT_EQ(0, xvfb.Xdotool({ "mousemove", std::to_string(left + 10), std::to_string(row), "click", "1" }));
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count("pick") == 1; }))
        << "clicking a pop-up item never sent its message";
    EXPECT_EQ(window->popUp->ItemAt(2), window->popUp->FindMarked());
    EXPECT_EQ(1, recorder.Count("pick"));
}

TEST_F(KitTest, MenuBarFitsItsPopUpsWidestLabelOnAttach)
{
    // The final argument asks the bar to size itself to its content. The frame is 30 wide, too
    // narrow for the long label, so the fitting is bound to show.
    auto* bar = new BMenuBar(BRect(10, 10, 40, 30), "fit", B_FOLLOW_NONE, B_ITEMS_IN_COLUMN, true);
    auto* popUp = new BPopUpMenu("p");
    popUp->AddItem(new BMenuItem("A", new BMessage(kPick)));
    popUp->AddItem(new BMenuItem("A much longer label", new BMessage(kPick)));
    // The short label is the marked one. A bar that measured just the label it displays would stay
    // narrow and fail the check.
    popUp->ItemAt(0)->SetMarked(true);
    bar->AddItem(popUp);
    EXPECT_EQ(BRect(0, 0, 30, 20), bar->Bounds()) << "the bar changed before it was attached";
    Open();
    // The window's thread is already running, so the child is added and its bounds are read under
    // one hold of the lock.
    ASSERT_TRUE(window->Lock());
    window->AddChild(bar);
    BRect fitted = bar->Bounds();
    window->Unlock();
    // The label is measured in the default font, so the limits below hold as long as the bar draws
    // its label in a font of the same width.
    BFont font;
    float widest = font.StringWidth("A much longer label");
    EXPECT_GT(fitted.Width(), widest) << "the bar is narrower than its widest label";
    EXPECT_LT(fitted.Width(), widest + 40) << "the bar is much wider than its widest label";
    // Fitting may change the width alone; the height and the top left corner stay as they were
    // given.
    EXPECT_EQ(20, fitted.Height());
    EXPECT_EQ(BPoint(10, 10), bar->Frame().LeftTop());
}

TEST_F(KitTest, ScrollBarCoversTheListSoTheLastRowCanBeReached)
{
    Open();
    InWindow([&] {
        // The window opens with rows 0 to 2, so adding 3 to 32 brings the list to 33 rows.
        for (int i = 3; i < 33; ++i)
            window->list->AddItem(window->Row("row " + std::to_string(i)));
    });
    // Neither value is a valid answer here, so a GetRange that left them unset would be noticed.
    float min = -1, max = -1;
    window->bar->GetRange(&min, &max);
    // BRect edges are inclusive: Height() is bottom minus top, one less than the number of pixel
    // rows shown.
    float visible = kListFrame.Height() + 1;
    EXPECT_EQ(0, min);
    // 33 rows of 16 make 528 pixels. The largest value is what remains after one screenful, so
    // that scrolling ends with the last row at the bottom.
    EXPECT_EQ(33 * kRowHeight - visible, max) << "the range does not cover the list's scrollable height";

    // Drag the knob to the bottom of the bar, as a hand would, in steps.
    std::string x = std::to_string(originX + int(kBarFrame.left) + 7);
    // xdotool works in screen coordinates, so the window's origin is added. The drag starts 20
    // pixels below the bar's top, where the knob must be while the value is 0.
    int y = originY + int(kBarFrame.top) + 20;
    ASSERT_EQ(0, xvfb.Xdotool({ "mousemove", x, std::to_string(y), "mousedown", "1" }));
    // Twelve steps of 10 take the pointer 120 pixels down, with the button held throughout.
    for (int step = 0; step < 12; ++step) {
        y += 10;
        ASSERT_EQ(0, xvfb.Xdotool({ "mousemove", x, std::to_string(y) }));
    }
    ASSERT_EQ(0, xvfb.Xdotool({ "mouseup", "1" }));
    // The comparison is exact on purpose: a bar that stops a fraction short would leave part of
    // the last row hidden.
    ASSERT_TRUE(WaitUntil([&] { return window->bar->Value() == max; }))
        << "dragging the knob to the end never brought the bar to its end, value " << window->bar->Value();
    Drain();
    BRect bounds = window->list->Bounds();
    // The bar's value is the list's scroll offset, so the two must agree after the drag.
    EXPECT_EQ(max, bounds.top);
    EXPECT_GE(bounds.bottom + 1, 33 * kRowHeight) << "the last row is not visible";
    ExpectInWindowThread("value");
    EXPECT_GT(recorder.Count("value"), 0);
    SaveScreenshot("kit-window-scrolled");

    // Removing rows shrinks the range and pulls the value back inside it.
    // The window frees the rows it handed out.
    InWindow([&] {
        // Rows go from the end, and the count is read afresh on every turn because each removal
        // changes it.
        while (window->list->CountItems() > 8)
            window->list->RemoveItem(int32(window->list->CountItems() - 1));
    });
    window->bar->GetRange(&min, &max);
    // Eight rows are 128 pixels high. The value stood at the old maximum, far above the new one,
    // so both the bar and the list have to come back to it.
    EXPECT_EQ(8 * kRowHeight - visible, max);
    EXPECT_EQ(max, window->bar->Value());
    EXPECT_EQ(max, window->list->Bounds().top);
}

TEST_F(KitTest, NoViewHasFocusUntilTabWhichFollowsAttachmentOrder)
{
    Open();
    EXPECT_EQ(nullptr, window->CurrentFocus()) << "a view had the focus as soon as the window opened";
    // The closing "list" shows that Tab wraps round after the last view. The scroll bar and the
    // menu bar are not stops on the way.
    const char* expected[] = { "list", "text", "okay", "add", "list" };
    for (const char* name : expected) {
        Press("Tab");
        // Declared outside the lambda so that the failure message can name the view the focus was
        // last seen on.
        BView* focus = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            focus = window->CurrentFocus();
            return focus && std::string(focus->Name()) == name;
        })) << "Tab never moved the focus to "
            << name << "; it is on " << (focus ? focus->Name() : "nothing");
    }
}

namespace {

// The size of the ink (the text's bounding box) in a rectangle of a
// screenshot, read back through ImageMagick; {0, 0} when there is none.
std::pair<int, int> InkSize(const std::string& png, int x, int y, int width, int height)
{
    // The crop is turned to black and white and given a white border before trimming. The border
    // ensures that the trim finds background on every side, even where a letter touches the edge
    // of the crop; without it the trim could take the letter's colour for the background.
    std::string command = "convert '" + png + "' -crop " + std::to_string(width) + "x"
        + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y)
        + " +repage -colorspace Gray -threshold 60% -bordercolor white -border 1 -trim -format '%w %h' info: "
          "2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return { 0, 0 };
    int inkWidth = 0, inkHeight = 0;
    // Both numbers have to be read. If one is missing, both become 0, so a half-read answer is not
    // taken for a size.
    if (fscanf(pipe, "%d %d", &inkWidth, &inkHeight) != 2)
        inkWidth = inkHeight = 0;
    pclose(pipe);
    return { inkWidth, inkHeight };
}

}

TEST_F(KitTest, KeyLabelsShowWholeInANarrowList)
{
    Open();
    // The same labels in the wide list and in one as narrow as the
    // configuration window's key list. A label cut off at the edge keeps its
    // height but loses width; a whole one keeps its shape.
    const char* const kLabels[] = { "Shift+F10", "Shift+F12", "Ctrl+F11", "Ctrl+F12", "F1" };
    // Edges are inclusive, so 200 to 249 makes a list 50 pixels wide, the width used for the crops
    // below.
    auto* keys = new BListView(BRect(200, 10, 249, 110), "keys");
    InWindow([&] {
        window->list->MakeEmpty();
        for (const char* label : kLabels) {
            // Each list gets a row object of its own. The wide list was emptied first, so a label
            // has the same row number in both.
            keys->AddItem(window->Row(label));
            window->list->AddItem(window->Row(label));
        }
        window->AddChild(keys);
    });
    std::string png = std::string(ARTEFACT_DIR) + "/kit-narrow-list.png";
    // Drawing follows later in the window's thread, so a new screenshot is taken on each try until
    // the first row shows ink in both lists.
    ASSERT_TRUE(WaitUntil([&] {
        return xvfb.Screenshot(png) && InkSize(png, originX + 200, originY + 10, 50, 16).first > 0
            && InkSize(png, originX + 10, originY + 10, 141, 16).first > 0;
    })) << "the rows never showed their text";
    for (int row = 0; row < 5; ++row) {
        int top = originY + 10 + row * 16;
        auto [narrowWidth, narrowHeight] = InkSize(png, originX + 200, top, 50, 16);
        auto [wideWidth, wideHeight] = InkSize(png, originX + 10, top, 141, 16);
        ASSERT_GT(narrowHeight, 0) << kLabels[row] << " shows no text in the narrow list";
        ASSERT_GT(wideHeight, 0) << kLabels[row] << " shows no text in the wide list";
        // Width over height does not depend on the text size, so a label drawn smaller to fit
        // still passes. Whole at 60x12 and 40x8 the shape is 5 both times; cut to 36x12 it is 3,
        // below the limit of 4.25. The height checks above keep the division from meeting a zero.
        double narrowShape = double(narrowWidth) / narrowHeight;
        double wideShape = double(wideWidth) / wideHeight;
        EXPECT_GT(narrowShape, 0.85 * wideShape)
            << kLabels[row] << " is cut off: " << narrowWidth << "x" << narrowHeight << " against "
            << wideWidth << "x" << wideHeight;
        // Ink as wide as the crop would mean that the text reaches the edge, so at least one
        // column must stay free.
        EXPECT_LT(narrowWidth, 50) << kLabels[row] << " runs into the list's edge";
    }
}

TEST_F(KitTest, AViewsUnhandledMessageGoesToItsParentAndThenToTheWindow)
{
    Open();
    auto* box = new BBox(BRect(200, 120, 290, 190), "box", B_FOLLOW_NONE, B_WILL_DRAW, B_FANCY_BORDER);
    auto* inner = new BView(BRect(5, 5, 40, 40), "inner", B_FOLLOW_NONE, B_WILL_DRAW);
    // The inner view joins the box before the box joins the window. Attaching the box must
    // therefore make the window known to the whole subtree, which the two checks below confirm.
    box->AddChild(inner);
    InWindow([&] { window->AddChild(box); });
    EXPECT_EQ(window, inner->Window());
    EXPECT_EQ(inner, window->FindView("inner"));
    constexpr uint32 kUnknown = FourCharCode("unkn");
    BMessage message(kUnknown);
    // The message is addressed to the inner view, goes from there to the box and then to the
    // window, which records it. A count of exactly 1 is awaited.
    ASSERT_EQ(B_OK, window->PostMessage(&message, inner));
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count("unkn") == 1; }))
        << "a message the view did not handle never reached the window";
    ExpectInWindowThread("unkn");
}
