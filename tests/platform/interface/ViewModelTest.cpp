// What views, lists, menus and scroll bars keep and report, before any
// window or display is involved.

#include "Box.h"
#include "ListItem.h"
#include "ListView.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "ScrollBar.h"
#include "StringView.h"
#include "TextControl.h"
#include "View.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Logs the first selected row at the moment of each SelectionChanged call, which shows both how
// often the hook runs and that the new selection is already in place by then.
class CountingList : public BListView {
public:
    CountingList()
        : BListView(BRect(0, 0, 99, 47), "list")
    {
    }
    void SelectionChanged() override { seen.push_back(CurrentSelection(0)); }
    std::vector<int32> seen; // CurrentSelection(0) at each call
};

class RecordingBar : public BScrollBar {
public:
    explicit RecordingBar(BView* target)
        : BScrollBar(BRect(100, 0, 114, 47), "bar", target, 0, 100, B_VERTICAL)
    {
    }
    // The value is logged first and then handed to the base class, which does the scrolling.
    // Without the base call the target's bounds would not follow the bar.
    void ValueChanged(float value) override
    {
        values.push_back(value);
        BScrollBar::ValueChanged(value);
    }
    std::vector<float> values;
};

}

// The children are made with new because a parent deletes the views still attached to it when it
// goes; only root lives on the stack.
TEST(ViewTreeTest, ChildrenKeepAttachmentOrderAndCanBeFound)
{
    BBox root(BRect(0, 0, 395, 280), "boxen", B_FOLLOW_NONE, B_WILL_DRAW, B_NO_BORDER);
    auto* list = new BListView(BRect(67, 25, 367, 198), "listan");
    auto* inner = new BBox(
        BRect(65, 10, 370, 200), "boxen2", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW, B_FANCY_BORDER);
    auto* label = new BStringView(BRect(5, 5, 25, 25), "plusset", "+", B_FOLLOW_NONE, B_WILL_DRAW);
    root.AddChild(list);
    root.AddChild(inner);
    inner->AddChild(label);
    root.AddChild(list); // already a child: ignored

    ASSERT_EQ(2, root.CountChildren());
    EXPECT_EQ(list, root.ChildAt(0));
    EXPECT_EQ(inner, root.ChildAt(1));
    // Indexes past the end and below zero both give null, so a loop over children can stop at the
    // first null.
    EXPECT_EQ(nullptr, root.ChildAt(2));
    EXPECT_EQ(nullptr, root.ChildAt(-1));
    EXPECT_EQ(&root, list->Parent());
    // The search goes down through inner to reach the label, and the next line shows that it also
    // considers the view it starts from.
    EXPECT_EQ(label, root.FindView("plusset"));
    EXPECT_EQ(&root, root.FindView("boxen"));
    EXPECT_EQ(nullptr, root.FindView("nothing"));
    EXPECT_NE(nullptr, dynamic_cast<BBox*>(root.ChildAt(1)));
    EXPECT_EQ(nullptr, dynamic_cast<BBox*>(root.ChildAt(0)));

    EXPECT_FALSE(root.RemoveChild(label)) << "removed a grandchild as if it were a child";
    EXPECT_TRUE(inner->RemoveChild(label));
    EXPECT_EQ(nullptr, label->Parent());
    EXPECT_EQ(0, inner->CountChildren());
    // Once removed, the label has no parent left to free it, so the test must.
    delete label;
}

// A rectangle's width is right minus left, so a frame from 70 to 90 has bounds from 0 to 20.
// Moving keeps that size, and resizing keeps the left top corner: (1, 2) resized to 30 by 10 ends
// at (31, 12).
TEST(ViewTreeTest, FrameMovesAndResizesAndBoundsFollowTheScrollPosition)
{
    BStringView view(BRect(70, 210, 90, 230), "plusset", "+", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
    EXPECT_EQ(BRect(70, 210, 90, 230), view.Frame());
    EXPECT_EQ(BRect(0, 0, 20, 20), view.Bounds());
    view.MoveTo(45, 209);
    EXPECT_EQ(BRect(45, 209, 65, 229), view.Frame());
    view.MoveTo(BPoint(1, 2));
    view.ResizeTo(30, 10);
    EXPECT_EQ(BRect(1, 2, 31, 12), view.Frame());
    // Scrolling shifts only the view's own coordinates: a height of 10 scrolled to 48 gives bounds
    // from 48 to 58.
    view.ScrollTo(BPoint(0, 48));
    EXPECT_EQ(BRect(0, 48, 30, 58), view.Bounds());
    EXPECT_EQ(BRect(1, 2, 31, 12), view.Frame()) << "scrolling moved the frame";
    EXPECT_EQ(uint32(B_FOLLOW_LEFT | B_FOLLOW_TOP), view.ResizingMode());
    EXPECT_EQ(uint32(B_WILL_DRAW), view.Flags());

    BFont font;
    font.SetSize(20);
    view.SetFont(&font, B_FONT_ALL);
    // A fresh font receives the result, so the 20 can only come from the view.
    BFont back;
    view.GetFont(&back);
    EXPECT_EQ(20, back.Size());
    rgb_color grey { 216, 216, 216, 255 };
    view.SetLowColor(grey);
    EXPECT_EQ(grey, view.LowColor());
    view.SetAlignment(B_ALIGN_CENTER);
    EXPECT_EQ(B_ALIGN_CENTER, view.Alignment());
}

TEST(ListModelTest, SelectionChangedIsCalledAfterEveryChangeAndOnlyThen)
{
    CountingList list;
    BStringItem a("a"), b("b"), c("c");
    ASSERT_TRUE(list.AddItem(&a));
    ASSERT_TRUE(list.AddItem(&b));
    ASSERT_TRUE(list.AddItem(&c));
    // A refused duplicate must leave the list at three rows, as the row numbers in the steps below
    // count on it.
    EXPECT_FALSE(list.AddItem(&b)) << "an item was added twice";
    EXPECT_FALSE(list.AddItem(nullptr));
    EXPECT_EQ(-1, list.CurrentSelection(0));

    // Each step starts from the state the one before it left, so their order matters. Removing row
    // 0 moves the selected item from row 2 to row 1 without a call, because the same item stays
    // selected. The last step removes the selected item itself, so the hook runs twice, with 0 and
    // then -1.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<int32> calls; // CurrentSelection(0) seen by the calls it causes
        int32 selection; // CurrentSelection(0) afterwards
    } const steps[] = {
        { "select row 1", [&] { list.Select(1); }, { 1 }, 1 },
        { "select row 1 again", [&] { list.Select(1); }, {}, 1 },
        { "select a row that does not exist", [&] { list.Select(7); }, {}, 1 },
        { "select row 2 with extend in a single-selection list", [&] { list.Select(2, true); }, { 2 }, 2 },
        { "remove row 0, above the selection", [&] { list.RemoveItem(int32(0)); }, {}, 1 },
        { "deselect all", [&] { list.DeselectAll(); }, { -1 }, -1 },
        { "deselect all with nothing selected", [&] { list.DeselectAll(); }, {}, -1 },
        { "select row 0 and remove it",
            [&] {
                list.Select(0);
                list.RemoveItem(int32(0));
            },
            { 0, -1 }, -1 },
    };
    for (const Step& step : steps) {
        // Cleared before each act, so the calls compared belong to this step alone.
        list.seen.clear();
        step.act();
        EXPECT_EQ(step.calls, list.seen) << step.what;
        EXPECT_EQ(step.selection, list.CurrentSelection(0)) << step.what;
    }
    // Of a, b and c, the steps removed a and then b, so c has moved up to row 0.
    EXPECT_EQ(1, list.CountItems());
    EXPECT_EQ(&c, list.ItemAt(0));
    EXPECT_EQ(nullptr, list.ItemAt(1));
    EXPECT_EQ(0, list.IndexOf(&c));
    EXPECT_EQ(-1, list.IndexOf(&a));
    EXPECT_EQ(nullptr, list.RemoveItem(int32(5)));
    // The items were declared after the list and are destroyed before it, so the list lets go of
    // them here.
    list.MakeEmpty();
}

TEST(ListModelTest, MultipleSelectionKeepsOthersOnlyWhenExtending)
{
    BListView list(BRect(0, 0, 99, 99), "multi", B_MULTIPLE_SELECTION_LIST);
    BStringItem a("a"), b("b"), c("c");
    list.AddItem(&a);
    list.AddItem(&b);
    list.AddItem(&c);
    list.Select(0);
    list.Select(2, true);
    // The argument counts selected rows, not rows of the list: with rows 0 and 2 selected, index 1
    // gives 2 and index 2 gives -1, which marks the end.
    EXPECT_EQ(0, list.CurrentSelection(0));
    EXPECT_EQ(2, list.CurrentSelection(1));
    EXPECT_EQ(-1, list.CurrentSelection(2));
    // Without extend, the new row replaces both earlier ones.
    list.Select(1);
    EXPECT_EQ(1, list.CurrentSelection(0));
    EXPECT_EQ(-1, list.CurrentSelection(1));
    list.MakeEmpty();
}

TEST(ListModelTest, StringItemsKeepTheirOwnCopyOfTheText)
{
    char buffer[] = "application/x-vnd.one";
    BStringItem item(buffer, 0, true);
    // Overwriting the caller's buffer would show through Text() if the item had kept the pointer.
    // The replacement string below makes the same check for SetText.
    std::strcpy(buffer, "changed");
    EXPECT_STREQ("application/x-vnd.one", item.Text());
    std::string replacement = "/boot/home/two";
    item.SetText(replacement.c_str());
    replacement.assign("gone");
    EXPECT_STREQ("/boot/home/two", item.Text());
    // Null text is stored as an empty string, so Text() can be read without a null check.
    item.SetText(nullptr);
    EXPECT_STREQ("", item.Text());
    EXPECT_EQ(0u, item.OutlineLevel());
    EXPECT_TRUE(item.IsExpanded());
}

TEST(MenuModelTest, RadioModeKeepsExactlyTheMarkedItemAndIndexesFollowAddingOrder)
{
    auto* popUp = new BPopUpMenu("popm");
    auto* ctrl = new BMenuItem("Ctrl", new BMessage(FourCharCode("cpop")), 0, 0);
    auto* shift = new BMenuItem("Shift", new BMessage(FourCharCode("cpop")), 0, 0);
    auto* none = new BMenuItem("None", new BMessage(FourCharCode("cpop")), 0, 0);
    // Added in a different order from the one they were made in, so the indexes 0, 1 and 2 can
    // only reflect the adding.
    popUp->AddItem(none);
    popUp->AddItem(shift);
    popUp->AddItem(ctrl);
    EXPECT_FALSE(popUp->AddItem(none)) << "an item was added twice";
    EXPECT_TRUE(popUp->IsRadioMode());
    EXPECT_TRUE(popUp->IsLabelFromMarked());
    // Radio mode alone marks nothing; an item is marked only once SetMarked is called.
    EXPECT_EQ(nullptr, popUp->FindMarked());
    none->SetMarked(true);
    EXPECT_EQ(none, popUp->FindMarked());
    popUp->ItemAt(2)->SetMarked(true);
    EXPECT_EQ(ctrl, popUp->FindMarked());
    EXPECT_FALSE(none->IsMarked()) << "radio mode left two items marked";
    EXPECT_EQ(2, popUp->IndexOf(popUp->FindMarked()));
    EXPECT_EQ(1, popUp->IndexOf(shift));
    // IndexOf takes items and submenus alike, so the null needs a type to choose between them.
    EXPECT_EQ(-1, popUp->IndexOf(static_cast<BMenuItem*>(nullptr)));
    EXPECT_EQ(nullptr, popUp->ItemAt(3));
    EXPECT_EQ(popUp, ctrl->Menu());
    EXPECT_EQ(uint32(FourCharCode("cpop")), ctrl->Message()->what);
    // This item has a message but no window to send it to. The item further down has no message at
    // all and reports B_BAD_VALUE instead, so the two failures can be told apart.
    EXPECT_EQ(B_BAD_PORT_ID, ctrl->Invoke()) << "an item without a window claimed to send";

    BMenu plain("plain");
    auto* first = new BMenuItem("first", nullptr);
    auto* second = new BMenuItem("second", nullptr);
    plain.AddItem(first);
    plain.AddItem(second);
    // The same two marks as above, but in a plain menu, where the second must not clear the first.
    first->SetMarked(true);
    second->SetMarked(true);
    EXPECT_TRUE(first->IsMarked()) << "a menu without radio mode unmarked an item";
    EXPECT_EQ(B_BAD_VALUE, first->Invoke()) << "an item without a message claimed to send";

    BMenuBar bar(BRect(10, 210, 40, 230), "menum", B_FOLLOW_NONE, B_ITEMS_IN_COLUMN, true);
    // The menu goes in as a submenu, found again by the same pointer, and its Supermenu then leads
    // back to the bar.
    bar.AddItem(popUp);
    EXPECT_EQ(popUp, bar.SubmenuAt(0));
    EXPECT_EQ(0, bar.IndexOf(popUp));
    EXPECT_EQ(&bar, popUp->Supermenu());
    // The bar asks to be resized to fit, yet keeps its given 30 by 20 until it is attached.
    EXPECT_EQ(BRect(0, 0, 30, 20), bar.Bounds()) << "a bar that is not attached fitted itself";
}

TEST(ScrollBarModelTest, ValueStaysInRangeAndEachChangeScrollsTheTarget)
{
    BListView list(BRect(0, 0, 99, 47), "listan");
    RecordingBar bar(&list);
    EXPECT_EQ(&list, bar.Target());
    // Starting at -1, outside the expected range, shows that GetRange really wrote both values.
    float min = -1, max = -1;
    bar.GetRange(&min, &max);
    EXPECT_EQ(0, min);
    EXPECT_EQ(100, max) << "the range changed before the bar was in a window";
    // Values are clamped to 0 to 100 before the hook sees them: 250 arrives as 100 and -5 as 0.
    // Setting 40 a second time causes no call. Each step relies on the value the last one left.
    struct {
        float set;
        float value;
        std::vector<float> calls;
    } const steps[] = { { 40, 40, { 40 } }, { 40, 40, {} }, { 250, 100, { 100 } }, { -5, 0, { 0 } } };
    for (const auto& step : steps) {
        bar.values.clear();
        bar.SetValue(step.set);
        EXPECT_EQ(step.value, bar.Value()) << "SetValue(" << step.set << ")";
        EXPECT_EQ(step.calls, bar.values) << "SetValue(" << step.set << ")";
        EXPECT_EQ(step.value, list.Bounds().top) << "the target did not follow SetValue(" << step.set << ")";
    }
    bar.SetValue(60);
    // Drops the call made for 60, so only the one caused by the new range is compared.
    bar.values.clear();
    bar.SetRange(0, 30);
    EXPECT_EQ(30, bar.Value()) << "a smaller range left the value outside it";
    EXPECT_EQ(std::vector<float> { 30 }, bar.values);
    EXPECT_EQ(B_VERTICAL, bar.Orientation());
}

// Text() must give an empty string both for a new field made with null text and after
// SetText(nullptr), while Label() and Message() do report null when none was given.
TEST(TextControlModelTest, TextIsNeverNull)
{
    BTextControl field(BRect(130, 210, 310, 230), "intext", nullptr, nullptr, nullptr,
        B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    ASSERT_NE(nullptr, field.Text());
    EXPECT_STREQ("", field.Text());
    EXPECT_EQ(nullptr, field.Label());
    EXPECT_EQ(nullptr, field.Message());
    EXPECT_EQ(0, field.Divider()) << "a field without a label left room for one";
    field.SetText("application/x-vnd.Be-TRAK");
    EXPECT_STREQ("application/x-vnd.Be-TRAK", field.Text());
    field.SetText(nullptr);
    ASSERT_NE(nullptr, field.Text());
    EXPECT_STREQ("", field.Text());
    // With no message to send, Invoke fails with the same code as a menu item without one.
    EXPECT_EQ(B_BAD_VALUE, field.Invoke());
}
