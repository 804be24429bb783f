// The configuration window as built: its views with their names, classes,
// frames, modes and flags, the placement of the middle row, the pop-ups, the
// buttons, and the rows that the bindings give.

#include "WindowHarness.h"

#include "Commands.h"
#include "KeyList.h"
#include "ListBar.h"
#include "ProgList.h"

#include <AppDefs.h>
#include <Box.h>
#include <Button.h>
#include <MenuItem.h>
#include <ScrollBar.h>
#include <StringView.h>

#include <cmath>

using namespace windowtest;

namespace {

// The program text of the FirstStart case below: stored in slot 37, which is 2 * 13 + 11, it must
// show as the row Ctrl+F12.
constexpr const char* kSignature = "application/x-vnd.velmora-trundo";

std::string Describe(BRect rect)
{
    return "(" + std::to_string(int(rect.left)) + ", " + std::to_string(int(rect.top)) + ", "
        + std::to_string(int(rect.right)) + ", " + std::to_string(int(rect.bottom)) + ")";
}

// Right edge minus left, rounded up, with no extra one for the inclusive edge: (0, 0, 57.2, 20)
// gives 58. The middle-row test counts its offsets from this number.
int32 CeilWidth(BRect rect)
{
    return int32(std::ceil(rect.right - rect.left));
}
int32 CeilHeight(BRect rect)
{
    return int32(std::ceil(rect.bottom - rect.top));
}

class Layout : public WindowFixture { };

}

TEST_F(Layout, WindowIsFixedTitledAndCoveredByTheWholeBox)
{
    Open();
    Locked([&] {
        EXPECT_STREQ(m_window->Title(), "Trundo 1.3 - by Odrell");
        EXPECT_EQ(m_window->Type(), B_TITLED_WINDOW);
        EXPECT_EQ(m_window->Flags(), 0x4062u) << "not resizable, closable, zoomable or minimisable";
        EXPECT_EQ(m_window->Frame(), BRect(50, 50, 445, 330));
        EXPECT_EQ(m_window->Bounds(), BRect(0, 0, 395, 280));
        EXPECT_EQ(m_window->CountChildren(), 1);
        auto* box = dynamic_cast<BBox*>(m_window->ChildAt(0));
        // A failed EXPECT goes on, so the null test below guards the box's checks while the focus
        // check after them still runs.
        EXPECT_NE(box, nullptr) << "the window's only child is not a box";
        if (box != nullptr) {
            EXPECT_STREQ(box->Name(), "boxen");
            EXPECT_EQ(box->Frame(), m_window->Bounds());
            EXPECT_EQ(box->Border(), B_NO_BORDER);
            EXPECT_EQ(box->Label(), nullptr);
            EXPECT_EQ(box->ResizingMode(), 0u);
            EXPECT_EQ(box->Flags(), 0x2C000000u);
        }
        EXPECT_EQ(m_window->CurrentFocus(), nullptr) << "no view has the focus when the window opens";
    });
}

TEST_F(Layout, ViewsWithFixedFramesHaveTheirClassNameModeAndFlags)
{
    // One expected view. The class test is a function pointer because dynamic_cast needs its type
    // at compile time; a lambda without captures converts to one. className serves only the
    // failure text.
    struct ViewCase {
        const char* name;
        const char* className;
        bool (*isClass)(BView*);
        BRect frame;
        uint32 resizingMode;
        uint32 flags;
    };
    // Frames are in the coordinates of the parent, the whole-window box. The :: before KeyList is
    // needed: inside a test the plain name finds the fixture's KeyList() method, not the class.
    // Each list lies inside its labelled box, as 67 to 367 within 65 to 370, yet is its sibling
    // and not its child.
    const ViewCase cases[] = {
        { "listan", "ProgList", [](BView* v) { return dynamic_cast<::ProgList*>(v) != nullptr; },
            BRect(67, 25, 367, 198), 0x1212, 0x26000000 },
        { "boxen2", "BBox", [](BView* v) { return dynamic_cast<BBox*>(v) != nullptr; },
            BRect(65, 10, 370, 200), 0x1212, 0x2C000000 },
        { "keylistan", "KeyList", [](BView* v) { return dynamic_cast<::KeyList*>(v) != nullptr; },
            BRect(12, 25, 61, 198), 0x1212, 0x26000000 },
        { "boxen3", "BBox", [](BView* v) { return dynamic_cast<BBox*>(v) != nullptr; },
            BRect(10, 10, 64, 200), 0x1212, 0x2C000000 },
        { "saveknapp", "BButton", [](BView* v) { return dynamic_cast<BButton*>(v) != nullptr; },
            BRect(10, 250, 60, 270), 0x1212, 0x22000000 },
        { "useknapp", "BButton", [](BView* v) { return dynamic_cast<BButton*>(v) != nullptr; },
            BRect(75, 250, 125, 270), 0x1212, 0x22000000 },
        { "deleteknapp", "BButton", [](BView* v) { return dynamic_cast<BButton*>(v) != nullptr; },
            BRect(140, 250, 190, 270), 0x1212, 0x22000000 },
        { "aboutknapp", "BButton", [](BView* v) { return dynamic_cast<BButton*>(v) != nullptr; },
            BRect(205, 250, 255, 270), 0x1212, 0x22000000 },
        { "quitknapp", "BButton", [](BView* v) { return dynamic_cast<BButton*>(v) != nullptr; },
            BRect(270, 250, 320, 270), 0x1212, 0x22000000 },
        { "cancelknapp", "BButton", [](BView* v) { return dynamic_cast<BButton*>(v) != nullptr; },
            BRect(335, 250, 385, 270), 0x1212, 0x22000000 },
        { "addknapp", "BButton", [](BView* v) { return dynamic_cast<BButton*>(v) != nullptr; },
            BRect(330, 208, 380, 228), 0x1212, 0x22000000 },
    };
    Open();
    Locked([&] {
        BView* box = m_window->FindView("boxen");
        for (const ViewCase& expected : cases) {
            SCOPED_TRACE(expected.name);
            BView* view = m_window->FindView(expected.name);
            // A missing view is reported and skipped rather than asserted, since a return here
            // would leave the remaining rows of the table unchecked.
            if (view == nullptr) {
                ADD_FAILURE() << "no view named " << expected.name;
                continue;
            }
            EXPECT_TRUE(expected.isClass(view)) << "not a " << expected.className;
            EXPECT_EQ(view->Parent(), box) << "not a child of the whole-window box";
            EXPECT_EQ(Describe(view->Frame()), Describe(expected.frame));
            EXPECT_EQ(view->ResizingMode(), expected.resizingMode);
            EXPECT_EQ(view->Flags(), expected.flags);
        }
    });
}

TEST_F(Layout, BoxesAreLabelledAndTheListsAreSingleSelection)
{
    Open();
    Locked([&] {
        auto* programBox = dynamic_cast<BBox*>(m_window->FindView("boxen2"));
        auto* keyBox = dynamic_cast<BBox*>(m_window->FindView("boxen3"));
        EXPECT_STREQ(programBox->Label(), "Program List");
        EXPECT_EQ(programBox->Border(), B_FANCY_BORDER);
        EXPECT_STREQ(keyBox->Label(), "Keys");
        EXPECT_EQ(keyBox->Border(), B_FANCY_BORDER);
        EXPECT_EQ(ProgramList()->ListType(), B_SINGLE_SELECTION_LIST);
        EXPECT_EQ(KeyList()->ListType(), B_SINGLE_SELECTION_LIST);
        // The lists take the box's colour behind their text.
        rgb_color boxColor = m_window->FindView("boxen")->ViewColor();
        EXPECT_EQ(ProgramList()->LowColor(), boxColor);
        EXPECT_EQ(KeyList()->LowColor(), boxColor);
    });
}

TEST_F(Layout, ScrollBarTargetsTheProgramListAtTheRightEdge)
{
    Open();
    Locked([&] {
        auto* bar = dynamic_cast<ListBar*>(m_window->FindView("scrollan"));
        EXPECT_NE(bar, nullptr) << "no ListBar named scrollan";
        if (bar == nullptr)
            return;
        // The bar starts 5 points right of the program list's edge at 367 and 2 right of its box's
        // edge at 370.
        EXPECT_EQ(Describe(bar->Frame()), Describe(BRect(372, 16, 386, 200)));
        EXPECT_EQ(bar->Target(), ProgramList());
        EXPECT_EQ(bar->Orientation(), B_VERTICAL);
        EXPECT_EQ(bar->Value(), 0.0f);
    });
}

TEST_F(Layout, ChildrenAreAttachedInNavigationOrder)
{
    const char* expected[]
        = { "listan", "keylistan", "scrollan", "boxen2", "boxen3", "menum", "plusset", "menuf", "intext",
              "quitknapp", "saveknapp", "cancelknapp", "aboutknapp", "useknapp", "addknapp", "deleteknapp" };
    Open();
    std::vector<std::string> names = Locked([&] {
        std::vector<std::string> result;
        BView* box = m_window->FindView("boxen");
        for (int32 index = 0; index < box->CountChildren(); index++)
            result.push_back(box->ChildAt(index)->Name());
        return result;
    });
    // Comparing whole vectors also fixes the count: a seventeenth child fails the test as surely
    // as two swapped ones.
    EXPECT_EQ(names, std::vector<std::string>(std::begin(expected), std::end(expected)));
}

// The modifier bar's size depends on the font, so the expected frames are worked out from its
// measured width and height instead of being written as constants.
TEST_F(Layout, MiddleRowIsPlacedFromTheMeasuredBars)
{
    Open();
    Locked([&] {
        BMenuBar* modifierBar = Bar("menum");
        BMenuBar* keyBar = Bar("menuf");
        auto* plus = dynamic_cast<BStringView*>(m_window->FindView("plusset"));
        BView* field = TextField();
        // ASSERT_NE leaves the lambda by a plain return, so the lambda must return void; it also
        // stops the lines below from using a null view.
        ASSERT_NE(plus, nullptr);
        // The modifier bar is measured attached (fitted to "None", "Shift",
        // "Ctrl"); the key bar and the "+" as created: 40 and 20 wide, 20 high.
        int32 wm = CeilWidth(modifierBar->Bounds());
        int32 hm = CeilHeight(modifierBar->Bounds());
        const int32 wf = 40;
        const int32 wp = 20;
        const int32 hp = 20;
        EXPECT_EQ(modifierBar->Frame().LeftTop(), BPoint(10, 210));
        EXPECT_EQ(modifierBar->ResizingMode(), 0u);
        // With wm = 60 and hm = 22 the "+" gets (75, 211, 95, 231): its left is 60 + 15 and its
        // top 22 - 20 + 209. A taller bar moves it down by the same amount, so its bottom follows
        // the bar's.
        EXPECT_EQ(Describe(plus->Frame()), Describe(BRect(wm + 15, hm - hp + 209, wm + 35, hm + 209)));
        EXPECT_EQ(CeilWidth(plus->Bounds()), wp);
        EXPECT_EQ(keyBar->Frame().LeftTop(), BPoint(float(wm + wp + 20), 210));
        EXPECT_EQ(keyBar->ResizingMode(), 0u);
        // With wm = 60 the field spans 140 to 320, which is 180 wide, and so ends 10 points before
        // the Add button at 330.
        EXPECT_EQ(Describe(field->Frame()), Describe(BRect(wm + wp + wf + 20, 210, wm + wp + wf + 200, 230)));
        // What the arithmetic means on screen.
        EXPECT_EQ(plus->Frame().left, modifierBar->Frame().left + wm + 5);
        EXPECT_EQ(plus->Frame().bottom, modifierBar->Frame().top + hm - 1);
        EXPECT_EQ(keyBar->Frame().left, plus->Frame().left + wp + 5);
        EXPECT_STREQ(plus->Text(), "+");
        EXPECT_EQ(plus->Alignment(), B_ALIGN_CENTER);
        EXPECT_EQ(plus->ResizingMode(), 0x1212u);
        EXPECT_EQ(plus->Flags(), 0x20000000u);
        EXPECT_EQ(field->ResizingMode(), 0x1212u);
        EXPECT_EQ(field->Flags(), 0x22000000u);
        EXPECT_STREQ(TextField()->Text(), "");
        // EXPECT_STREQ tells a null pointer from an empty string: the label must be null, while
        // the text above must be "".
        EXPECT_STREQ(TextField()->Label(), nullptr);
    });
}

TEST_F(Layout, PopUpsHoldTheirItemsInIndexOrderWithNoneAndF1Marked)
{
    struct PopUpCase {
        const char* bar;
        const char* menuName;
        std::vector<std::string> labels;
        const char* marked;
    };
    const PopUpCase cases[] = {
        { "menum", "popm", { "None", "Shift", "Ctrl" }, "None" },
        { "menuf", "popf", { "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12" },
            "F1" },
    };
    Open();
    Locked([&] {
        for (const PopUpCase& expected : cases) {
            SCOPED_TRACE(expected.bar);
            BMenuBar* bar = Bar(expected.bar);
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->CountItems(), 1);
            BMenu* popUp = bar->SubmenuAt(0);
            ASSERT_NE(popUp, nullptr);
            EXPECT_NE(dynamic_cast<BPopUpMenu*>(popUp), nullptr);
            EXPECT_STREQ(popUp->Name(), expected.menuName);
            // Radio mode keeps one item marked at a time, and taking the label from the marked
            // item makes the bar show the current choice. MarkedPair() reads the choice back by
            // that same mark.
            EXPECT_TRUE(popUp->IsRadioMode());
            EXPECT_TRUE(popUp->IsLabelFromMarked());
            EXPECT_EQ(popUp->Layout(), B_ITEMS_IN_COLUMN);
            std::vector<std::string> labels;
            for (int32 index = 0; index < popUp->CountItems(); index++) {
                BMenuItem* item = popUp->ItemAt(index);
                labels.push_back(item->Label());
                EXPECT_NE(item->Message(), nullptr);
                if (item->Message() != nullptr) {
                    // Every item carries the same code, so the code alone does not tell which one
                    // was chosen.
                    EXPECT_EQ(item->Message()->what, kCmdPopUpChoice) << item->Label();
                }
                EXPECT_EQ(item->Shortcut(), 0);
                // Whole strings are compared, so "F1" must be marked while "F10" to "F12", which
                // begin alike, must not be.
                EXPECT_EQ(item->IsMarked(), labels.back() == expected.marked) << item->Label();
            }
            EXPECT_EQ(labels, expected.labels);
            // Every item carries a message of its own.
            if (popUp->CountItems() > 1) {
                // Addresses are compared, not contents. A menu item owns and deletes its message,
                // so one shared by two items would be deleted twice.
                EXPECT_NE(popUp->ItemAt(0)->Message(), popUp->ItemAt(1)->Message());
            }
        }
    });
}

TEST_F(Layout, ButtonsCarryTheirLabelsAndCommandsAndOnlyAddIsDefault)
{
    struct ButtonCase {
        const char* name;
        const char* label;
        uint32 command;
    };
    const ButtonCase cases[] = {
        { "saveknapp", "Save", kCmdSave },
        { "useknapp", "Use", kCmdUse },
        { "deleteknapp", "Delete", kCmdDelete },
        { "aboutknapp", "About", B_ABOUT_REQUESTED },
        { "quitknapp", "Quit", kCmdQuit },
        { "cancelknapp", "Cancel", B_QUIT_REQUESTED },
        { "addknapp", "Add", kCmdAdd },
    };
    Open();
    Locked([&] {
        for (const ButtonCase& expected : cases) {
            SCOPED_TRACE(expected.name);
            auto* button = dynamic_cast<BButton*>(m_window->FindView(expected.name));
            ASSERT_NE(button, nullptr);
            EXPECT_STREQ(button->Label(), expected.label);
            ASSERT_NE(button->Message(), nullptr);
            EXPECT_EQ(button->Message()->what, expected.command);
            EXPECT_TRUE(button->Message()->IsEmpty()) << "a command carries only its code";
            // The name is wrapped in std::string because == on two char pointers would compare
            // addresses.
            EXPECT_EQ(button->IsDefault(), std::string(expected.name) == "addknapp");
        }
        EXPECT_EQ(m_window->DefaultButton(), m_window->FindView("addknapp"));
    });
}

// One table and the rows it must give. A slot number is group * 13 + key, with groups 0 to 2 for
// none, Shift and Ctrl and keys 0 to 11 for F1 to F12; key 12 is the chord slot, which has no row.
// So slot 13 is Shift+F1 and slot 12 shows nothing.
struct PopulateCase {
    const char* name;
    Slots slots;
    Rows rows;
};

// googletest finds this by argument-dependent lookup, so it must stand in the same namespace as
// PopulateCase. Failures then name the case instead of dumping its bytes.
void PrintTo(const PopulateCase& populate, std::ostream* out)
{
    *out << populate.name;
}

class Populate : public WindowFixture, public testing::WithParamInterface<PopulateCase> { };

TEST_P(Populate, ListsShowTheNonEmptyEditableSlotsInGroupThenKeyOrder)
{
    Open(GetParam().slots);
    EXPECT_EQ(ShownRows(), GetParam().rows);
    EXPECT_EQ(Selections(), std::pair(-1, -1)) << "nothing is selected when the window opens";
    EXPECT_EQ(MarkedPair(), std::pair(0, 0)) << "the pop-ups open on None and F1";
    EXPECT_EQ(FieldText(), "");
}

namespace {

// Every slot filled: the chord slots must not appear among the 36 rows.
PopulateCase FullTable()
{
    PopulateCase full { "FullTable", {}, {} };
    const char* prefixes[] = { "", "Shift+", "Ctrl+" };
    for (int32 group = 0; group < 3; group++) {
        // Key 12 is included to fill the chord slots: 3 * 13 = 39 slots are stored, while the test
        // on key below adds rows for only 3 * 12 = 36 of them.
        for (int32 key = 0; key <= 12; key++) {
            // The text holds the slot's number, so a row that shows another slot's program is
            // noticed: group 2, key 0 gives "/bin/slot-26" under Ctrl+F1.
            std::string text = "/bin/slot-" + std::to_string(group * 13 + key);
            full.slots.push_back({ group * 13 + key, text });
            if (key < 12)
                full.rows.push_back({ std::string(prefixes[group]) + "F" + std::to_string(key + 1), text });
        }
    }
    return full;
}

}

// GroupOrderBeforeKeyOrder stores slot 13 ahead of slot 2, so the rows must follow the slot number
// and not the order of storing; F3 precedes Shift+F1 although its key is higher.
// TextsShownAsStored has outer blanks, which must not be trimmed. The case names become part of
// the test names, where googletest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tables, Populate,
    testing::Values(PopulateCase { "EmptyTable", {}, {} },
        PopulateCase { "FirstStart", { { 37, kSignature } }, { { "Ctrl+F12", kSignature } } },
        PopulateCase { "GroupOrderBeforeKeyOrder", { { 13, "/bin/shift-f1" }, { 2, "/bin/f3" } },
            { { "F3", "/bin/f3" }, { "Shift+F1", "/bin/shift-f1" } } },
        PopulateCase { "ChordSlotsNeverShown",
            { { 12, "/bin/chord" }, { 25, "/bin/shift-chord" }, { 38, "/bin/ctrl-chord" } }, {} },
        PopulateCase { "TextsShownAsStored", { { 0, " spaced /path " }, { 26, "application/x-vnd.Be-TRAK" } },
            { { "F1", " spaced /path " }, { "Ctrl+F1", "application/x-vnd.Be-TRAK" } } },
        FullTable()),
    [](const testing::TestParamInfo<PopulateCase>& paramInfo) { return std::string(paramInfo.param.name); });
