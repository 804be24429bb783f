// The editing commands of the configuration window, driven as its controls
// drive them: pop-up items marked and invoked, rows selected, text typed,
// command messages posted. What is checked is what the user sees (rows,
// selection, pop-ups, text field) and what the application gets (the table,
// the commands posted to it).

#include "WindowHarness.h"

#include "Commands.h"
#include "Files.h"
#include "Wait.h"

#include <AppDefs.h>
#include <Entry.h>
#include <ListItem.h>
#include <Message.h>
#include <ScrollBar.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace windowtest;
using namespace std::chrono_literals;

namespace {

// (None, F3) and (Shift, F1): rows "F3" then "Shift+F1".
const Slots kTwoEntries = { { 2, "/bin/three" }, { 13, "/bin/shift-one" } };

// One editing session: the table's texts at opening, the user's steps, and the state the window
// must show afterwards. Slots are numbered group * 13 + key, so Shift (group 1) with F1 (key 0) is
// slot 13. A selection of -1 means that no row of that list is selected.
struct EditCase {
    const char* name;
    Slots slots;
    std::function<void(WindowFixture&)> steps;
    Rows rows;
    std::string field;
    std::pair<int32, int32> selections; // key list, program list
    std::pair<int32, int32> marked; // group, key
};

// Makes GoogleTest print the case's name; the steps, a std::function, have no readable form of
// their own.
void PrintTo(const EditCase& edit, std::ostream* out)
{
    *out << edit.name;
}

// Lets the cases call the fixture's protected helpers.
class Driver : public WindowFixture {
public:
    using WindowFixture::ChoosePair;
    using WindowFixture::KeyList;
    using WindowFixture::Post;
    using WindowFixture::ProgramList;
    using WindowFixture::SelectRow;
    using WindowFixture::Type;
};

// The cast is not checked at run time. It holds only for a fixture whose real type derives from
// Driver, as Editing does; a fixture derived straight from WindowFixture, such as Commands, must
// not be passed here.
Driver& D(WindowFixture& fixture)
{
    return static_cast<Driver&>(fixture);
}

// A Driver, so that the cases' D(fixture) names what the fixture really is.
class Editing : public Driver, public testing::WithParamInterface<EditCase> { };

}

// The steps only change the window's own state, so each case is checked twice: what the window
// shows must match the expected values, and the table must still hold what it was opened with.
TEST_P(Editing, LeavesTheWindowAsTheUserExpects)
{
    const EditCase& edit = GetParam();
    Open(edit.slots);
    edit.steps(*this);
    EXPECT_EQ(ShownRows(), edit.rows);
    EXPECT_EQ(FieldText(), edit.field);
    EXPECT_EQ(Selections(), edit.selections);
    EXPECT_EQ(MarkedPair(), edit.marked);
    // Nothing reaches the table before a commit.
    for (int32 slot = 0; slot < kSlotCount; slot++) {
        std::string stored = m_table.Text(slot);
        // Stays empty for a slot the case does not name, so the loop also catches a text that
        // turns up in a slot nobody filled.
        std::string original;
        for (const auto& [number, text] : edit.slots) {
            if (number == slot)
                original = text;
        }
        EXPECT_EQ(stored, original) << "slot " << slot << " changed without a commit";
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, Editing,
    testing::Values(EditCase { "AddAppendsANewPairAfterTheExistingRows", kTwoEntries,
                        [](WindowFixture& f) {
                            // Group 0 with key 0 is F1, slot 0. The new row still goes below F3
                            // and Shift+F1, although its slot number is lower than theirs.
                            D(f).ChoosePair(0, 0);
                            D(f).Type("/bin/one");
                            D(f).Post(kCmdAdd);
                        },
                        { { "F3", "/bin/three" }, { "Shift+F1", "/bin/shift-one" }, { "F1", "/bin/one" } },
                        "/bin/one", { -1, -1 }, { 0, 0 } },
        EditCase { "AddForAPairWithAnEntryReplacesItsTextInPlace", kTwoEntries,
            [](WindowFixture& f) {
                // Choosing F3, which has an entry, selects its key row and loads its text; typing
                // then replaces that text. Add finds the pair taken, keeps row 0 in place and
                // drops the selection, hence -1 for both lists.
                D(f).ChoosePair(0, 2);
                D(f).Type("/bin/new-three");
                D(f).Post(kCmdAdd);
            },
            { { "F3", "/bin/new-three" }, { "Shift+F1", "/bin/shift-one" } }, "/bin/new-three", { -1, -1 },
            { 0, 2 } },
        EditCase { "AddTakesAnEmptyTextAsItStands", {},
            [](WindowFixture& f) {
                // Ctrl+F5 has no entry and nothing was typed, so Add takes the empty field. It
                // makes a row with an empty text instead of ignoring the command.
                D(f).ChoosePair(2, 4);
                D(f).Post(kCmdAdd);
            },
            { { "Ctrl+F5", "" } }, "", { -1, -1 }, { 2, 4 } },
        EditCase { "AddWithARowSelectedReplacesThatEntryKeepsSpacesAndDeselects", kTwoEntries,
            [](WindowFixture& f) {
                // Selecting the row also sets the pop-ups to Shift+F1, and that pair is where Add
                // puts the text. The spaces at both ends must come back unchanged in the row and
                // in the field.
                D(f).SelectRow(D(f).ProgramList(), 1);
                D(f).Type("  /opt/my app  ");
                D(f).Post(kCmdAdd);
            },
            { { "F3", "/bin/three" }, { "Shift+F1", "  /opt/my app  " } }, "  /opt/my app  ", { -1, -1 },
            { 1, 0 } },
        EditCase { "DeleteTheKeyListSelectionRemovesBothRowsAndEmptiesTheField", kTwoEntries,
            [](WindowFixture& f) {
                // After the deletion the pop-ups stay at (0, 2), the pair of the row that is gone,
                // while the field is emptied.
                D(f).SelectRow(D(f).KeyList(), 0);
                D(f).Post(kCmdDelete);
            },
            { { "Shift+F1", "/bin/shift-one" } }, "", { -1, -1 }, { 0, 2 } },
        EditCase { "DeleteTheProgramListSelectionRemovesBothRows", kTwoEntries,
            [](WindowFixture& f) {
                // A selection in the program list is enough for Delete: the key row at the same
                // index goes as well.
                D(f).SelectRow(D(f).ProgramList(), 1);
                D(f).Post(kCmdDelete);
            },
            { { "F3", "/bin/three" } }, "", { -1, -1 }, { 1, 0 } },
        EditCase { "DeleteWithNothingSelectedDoesNothing", kTwoEntries,
            [](WindowFixture& f) {
                // A newly opened window has no row selected. The typed text must survive, because
                // Delete empties the field only when it removes an entry.
                D(f).Type("kept");
                D(f).Post(kCmdDelete);
            },
            { { "F3", "/bin/three" }, { "Shift+F1", "/bin/shift-one" } }, "kept", { -1, -1 }, { 0, 0 } },
        EditCase { "DeleteThenAddPutsThePairAtTheEnd", kTwoEntries,
            [](WindowFixture& f) {
                // No pair is chosen between the two commands: the pop-ups still stand at F3 after
                // the deletion. F3 no longer has an entry by then, so Add treats it as new and
                // puts it after Shift+F1 and not back in row 0.
                D(f).SelectRow(D(f).KeyList(), 0);
                D(f).Post(kCmdDelete);
                D(f).Type("/bin/three-again");
                D(f).Post(kCmdAdd);
            },
            { { "Shift+F1", "/bin/shift-one" }, { "F3", "/bin/three-again" } }, "/bin/three-again",
            { -1, -1 }, { 0, 2 } },
        EditCase { "ChoosingAPairWithAnEntrySelectsItsKeyRowAndShowsItsText", kTwoEntries,
            [](WindowFixture& f) {
                // This text is lost on purpose: choosing a pair that has an entry overwrites the
                // field with the entry's text.
                D(f).Type("typed first");
                D(f).ChoosePair(1, 0);
            },
            { { "F3", "/bin/three" }, { "Shift+F1", "/bin/shift-one" } }, "/bin/shift-one", { 1, -1 },
            { 1, 0 } },
        EditCase { "ChoosingAPairWithoutEntryDeselectsBothAndKeepsTheField", kTwoEntries,
            [](WindowFixture& f) {
                // Gives the next choice a selection to clear. Ctrl+F7 has no entry, so both lists
                // end deselected, but the typed text stays, ready to be added for the new pair.
                D(f).SelectRow(D(f).ProgramList(), 0);
                D(f).Type("typed");
                D(f).ChoosePair(2, 6);
            },
            { { "F3", "/bin/three" }, { "Shift+F1", "/bin/shift-one" } }, "typed", { -1, -1 }, { 2, 6 } },
        EditCase { "SelectingAKeyRowShowsTheEntryInThePopUpsAndTheField", kTwoEntries,
            [](WindowFixture& f) { D(f).SelectRow(D(f).KeyList(), 1); },
            { { "F3", "/bin/three" }, { "Shift+F1", "/bin/shift-one" } }, "/bin/shift-one", { 1, -1 },
            { 1, 0 } },
        EditCase { "SelectingAProgramRowDeselectsTheKeyListAndShowsTheEntry", kTwoEntries,
            [](WindowFixture& f) {
                // Only one of the two lists holds a selection at a time, so the second step must
                // clear this one: the result is { -1, 0 }, not { 1, 0 }.
                D(f).SelectRow(D(f).KeyList(), 1);
                D(f).SelectRow(D(f).ProgramList(), 0);
            },
            { { "F3", "/bin/three" }, { "Shift+F1", "/bin/shift-one" } }, "/bin/three", { -1, 0 }, { 0, 2 } },
        EditCase { "RowsAddedOutOfOrderStayWhereTheyWereAdded", {},
            [](WindowFixture& f) {
                // Ctrl+F1 (slot 26) is added before F1 (slot 0). Selecting row 0 must then show
                // Ctrl+F1 and "/bin/c", which fails if a row's index is taken for its place in
                // slot order.
                D(f).ChoosePair(2, 0);
                D(f).Type("/bin/c");
                D(f).Post(kCmdAdd);
                D(f).ChoosePair(0, 0);
                D(f).Type("/bin/a");
                D(f).Post(kCmdAdd);
                D(f).SelectRow(D(f).KeyList(), 0);
            },
            { { "Ctrl+F1", "/bin/c" }, { "F1", "/bin/a" } }, "/bin/c", { 0, -1 }, { 2, 0 } }),
    [](const testing::TestParamInfo<EditCase>& paramInfo) { return std::string(paramInfo.param.name); });

namespace {

// Drives whole commands through to the table and the application. Most tests run OpenAndEdit, send
// one closing command, and compare the table either with Committed or with a copy taken before the
// command.
class Commands : public WindowFixture {
protected:
    // Table texts by slot, and the addresses of their heap copies.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (int32 slot = 0; slot < kSlotCount; slot++)
            texts.push_back(m_table.Text(slot));
        return texts;
    }
    std::vector<const char*> Addresses()
    {
        // Copies the pointers, not the texts. After a commit the old pointers may only be
        // compared, never read, since their texts may have been replaced.
        return std::vector<const char*>(m_table.Slots(), m_table.Slots() + kSlotCount);
    }

    // Chord slots and a few editable ones filled; then edits that add,
    // replace, delete and add an empty text.
    void OpenAndEdit()
    {
        // Slots 12, 25 and 38 are the chord slots, one per group, and have no rows. The window
        // thus opens with three rows: F3, Shift+F1 and Ctrl+F12 (2 * 13 + 11 = 37).
        Open({ { 2, "/bin/three" }, { 13, "/bin/shift-one" }, { 37, "application/x-vnd.velmora-trundo" },
            { 12, "/bin/chord" }, { 25, "/bin/shift-chord" }, { 38, "/bin/ctrl-chord" } });
        ChoosePair(2, 0);
        Type("/bin/ctrl-one");
        Post(kCmdAdd);
        ChoosePair(0, 2);
        Type("/bin/three-new");
        Post(kCmdAdd);
        // Row 1 is still Shift+F1 here: the first Add appended its row at the end and the second
        // replaced a text in place, so no row has moved.
        SelectRow(KeyList(), 1); // Shift+F1
        Post(kCmdDelete);
        // Shift+F6, slot 18, was empty before and gets an empty entry.
        ChoosePair(1, 5);
        Type("");
        Post(kCmdAdd);
    }

    // The table those edits commit.
    static std::vector<std::string> Committed()
    {
        // Slots not set below stay empty. Among them are 13, whose entry was deleted, and 18,
        // whose entry has an empty text; once committed, the two cannot be told apart.
        std::vector<std::string> texts(kSlotCount);
        texts[2] = "/bin/three-new";
        texts[26] = "/bin/ctrl-one";
        texts[37] = "application/x-vnd.velmora-trundo";
        texts[12] = "/bin/chord";
        texts[25] = "/bin/shift-chord";
        texts[38] = "/bin/ctrl-chord";
        return texts;
    }
};

bool IsChordSlot(int32 slot)
{
    // With 13 keys to a group the chord key is the last, number 12: slots 12, 25 and 38 all leave
    // the remainder 12.
    return slot % kKeysPerGroup == kChordKey;
}

}

TEST_F(Commands, UseRewritesEveryEditableSlotLeavesTheChordSlotsAndCloses)
{
    OpenAndEdit();
    // Taken after the edits, which is still early enough because they do not reach the table
    // before the commit.
    std::vector<const char*> before = Addresses();
    m_window->PostMessage(kCmdUse);
    ASSERT_TRUE(WaitForWindowToClose()) << "the window never closed after \"Use\"";
    EXPECT_EQ(Texts(), Committed());
    std::vector<const char*> after = Addresses();
    // For const char* these checks compare addresses, not texts. A rewritten slot needs a new
    // address even where its text is the same, as in slot 37, while a chord slot must keep the
    // very same copy.
    for (int32 slot = 0; slot < kSlotCount; slot++) {
        if (IsChordSlot(slot))
            EXPECT_EQ(after[slot], before[slot]) << "chord slot " << slot << " was touched";
        else
            EXPECT_NE(after[slot], before[slot]) << "slot " << slot << " was not rewritten";
    }
    EXPECT_EQ(m_app->Received().Count(kCmdSave), 0) << "\"Use\" must not have the file written";
    EXPECT_EQ(m_app->Received().Count(B_QUIT_REQUESTED), 0) << "\"Use\" ends only the window";
}

TEST_F(Commands, SaveCommitsBeforeTheApplicationIsToldToSave)
{
    OpenAndEdit();
    std::vector<std::string> seenAtSave;
    // Copies the table at the moment the application is asked to save. Looking at the table only
    // at the end could not tell a commit that came before the save from one that came after it.
    m_app->onSave = [&] { seenAtSave = Texts(); };
    m_window->PostMessage(kCmdSave);
    ASSERT_TRUE(WaitForWindowToClose()) << "the window never closed after \"Save\"";
    // The window's closing does not show that the application has handled its message yet, so the
    // test waits for each of the two separately.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_app->Received().Count(kCmdSave) == 1; }))
        << "the application never got \"sapp\"";
    EXPECT_EQ(seenAtSave, Committed()) << "the application's save would not see the committed table";
    EXPECT_EQ(Texts(), Committed());
}

TEST_F(Commands, ChordSlotsSurviveRepeatedCommits)
{
    // Passes 0 and 2 close the window with "Use" and pass 1 with "Save", so the chord slots go
    // through both kinds of commit and through several windows in a row.
    for (int pass = 0; pass < 3; pass++) {
        SCOPED_TRACE(pass);
        Open({ { 12, "/bin/chord" }, { 25, "/bin/shift-chord" }, { 38, "/bin/ctrl-chord" },
            { 0, "/bin/one" } });
        // Four slots are filled but only F1 has a row. The window never shows the chord texts, so
        // a commit built from its rows alone would lose them.
        EXPECT_EQ(ShownRows(), (Rows { { "F1", "/bin/one" } }));
        m_window->PostMessage(pass % 2 == 0 ? kCmdUse : kCmdSave);
        ASSERT_TRUE(WaitForWindowToClose());
        EXPECT_EQ(std::string(m_table.Text(12)), "/bin/chord");
        EXPECT_EQ(std::string(m_table.Text(25)), "/bin/shift-chord");
        EXPECT_EQ(std::string(m_table.Text(38)), "/bin/ctrl-chord");
        EXPECT_EQ(std::string(m_table.Text(0)), "/bin/one");
    }
}

TEST_F(Commands, AnEmptyEntryCommitsAsAnEmptySlotAndTheNextWindowShowsNoRow)
{
    Open({ { 5, "/bin/six" } });
    ChoosePair(0, 5);
    Type("");
    Post(kCmdAdd);
    // The row with the empty text exists only in this window. The table has no mark for it, and
    // rows are made only for slots with a text, so the next window opens without it.
    EXPECT_EQ(ShownRows(), (Rows { { "F6", "" } }));
    m_window->PostMessage(kCmdUse);
    ASSERT_TRUE(WaitForWindowToClose());
    EXPECT_EQ(std::string(m_table.Text(5)), "");
    Open();
    EXPECT_EQ(ShownRows(), Rows {});
}

TEST_F(Commands, CommitWaitsForTheApplicationsLock)
{
    OpenAndEdit();
    // The application is busy (as in its About box): the commit must wait,
    // writing nothing, and the window stays until the lock is free.
    ASSERT_TRUE(m_app->Lock());
    m_window->PostMessage(kCmdUse);
    // Gives a commit that ignores the lock time to show itself. The wait can miss one that comes
    // later still, but it cannot make a correct window fail.
    std::this_thread::sleep_for(300ms);
    // The state is recorded while the lock is held and judged after it is released. Waiting for
    // the window to close with the lock still held could not succeed, as the commit needs that
    // lock.
    std::vector<std::string> whileLocked = Texts();
    bool openWhileLocked = WindowOpen();
    m_app->Unlock();
    // The edits replace slot 2 and delete slot 13, so either slot would give away a commit that
    // had already begun.
    EXPECT_EQ(whileLocked[2], "/bin/three") << "the commit wrote without the application's lock";
    EXPECT_EQ(whileLocked[13], "/bin/shift-one");
    EXPECT_TRUE(openWhileLocked) << "the window closed before its commit could run";
    ASSERT_TRUE(WaitForWindowToClose()) << "the window never closed once the lock was free";
    EXPECT_EQ(Texts(), Committed());
}

TEST_F(Commands, CancelClosesTheWindowAndLeavesTheTable)
{
    OpenAndEdit();
    // The copy is taken with the edits still pending in the window. Closing must discard them, so
    // the table has to equal this copy and not Committed().
    std::vector<std::string> before = Texts();
    m_window->PostMessage(B_QUIT_REQUESTED);
    ASSERT_TRUE(WaitForWindowToClose()) << "\"Cancel\" never closed the window";
    EXPECT_EQ(Texts(), before);
    EXPECT_EQ(m_app->Received().Codes(), std::vector<uint32> {}) << "\"Cancel\" concerns only the window";
}

TEST_F(Commands, QuitAsksTheApplicationToQuitWithoutCommitting)
{
    OpenAndEdit();
    std::vector<std::string> before = Texts();
    m_window->PostMessage(kCmdQuit);
    // Quitting takes a round trip: the window passes the request to the application, and the
    // application's own quit then closes the window. The waits follow that order, so a failure
    // tells which half is broken.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_app->Received().Count(B_QUIT_REQUESTED) == 1; }))
        << "the application never got B_QUIT_REQUESTED";
    ASSERT_TRUE(WaitForWindowToClose()) << "the application's quit never closed the window";
    EXPECT_EQ(Texts(), before);
    EXPECT_EQ(m_app->Received().Count(kCmdSave), 0);
}

TEST_F(Commands, AboutIsForwardedToTheApplicationAndTheWindowStays)
{
    Open(kTwoEntries);
    Post(B_ABOUT_REQUESTED);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_app->Received().Count(B_ABOUT_REQUESTED) == 1; }))
        << "the application never got the About request";
    EXPECT_TRUE(WindowOpen());
    EXPECT_EQ(ShownRows().size(), 2u);
}

TEST_F(Commands, SelectingARowSendsOneMessageFromThatListOnly)
{
    Open(kTwoEntries);
    // Drops what was recorded while the window opened, so that the exact list of codes compared
    // next holds only what the selection sent.
    m_windowReceived.Clear();
    SelectRow(KeyList(), 0);
    EXPECT_EQ(m_windowReceived.Codes(), std::vector<uint32> { kCmdKeyListSelected });
    m_windowReceived.Clear();
    // The key list is deselected in answer; that sends nothing back.
    SelectRow(ProgramList(), 1);
    // Comparing the whole list catches a stray message too: had the key list reported losing its
    // row, its code would stand here beside this one.
    EXPECT_EQ(m_windowReceived.Codes(), std::vector<uint32> { kCmdProgListSelected });
    m_windowReceived.Clear();
    // Add deselects both lists; neither reports it.
    Post(kCmdAdd);
    EXPECT_EQ(m_windowReceived.Codes(), std::vector<uint32> { kCmdAdd });
}

TEST_F(Commands, UnknownCodesAndDropsWithoutRefsChangeNothing)
{
    Open(kTwoEntries);
    // A field with text in it shows a difference between being left alone and being emptied; an
    // empty field would hide it.
    Type("kept");
    Post(FourCharCode("zzzz"));
    // Has the code of a drop but carries no refs, so the window must cope with finding none.
    PostMessage(BMessage(B_SIMPLE_DATA));
    EXPECT_EQ(FieldText(), "kept");
    EXPECT_EQ(ShownRows().size(), 2u);
    EXPECT_TRUE(WindowOpen());
}

namespace {

// One kind of dropped entry. The expected text is built together with the entry because both
// depend on the root folder, which is known only while the test runs.
struct DropCase {
    const char* name;
    // Makes the dropped entry under root; returns its path and the text the
    // field should hold afterwards ("kept" when it stays as it was).
    std::function<std::pair<std::string, std::string>(const std::string& root)> make;
};

void PrintTo(const DropCase& drop, std::ostream* out)
{
    *out << drop.name;
}

class Drops : public WindowFixture, public testing::WithParamInterface<DropCase> { };

}

TEST_P(Drops, FillTheFieldWithTheSignatureOrThePath)
{
    Open();
    auto [path, expected] = GetParam().make(m_home.Root());
    // Typed before the drop, so that an ignored drop ("kept") differs from one that emptied the
    // field.
    Type("kept");
    BMessage drop(B_SIMPLE_DATA);
    entry_ref ref(path);
    drop.AddRef("refs", &ref);
    // A second ref, to a file that is never created. Only the first ref of a drop may count, so
    // this path must not show up in the field.
    entry_ref ignored(m_home.Root() + "/second-file");
    drop.AddRef("refs", &ignored);
    PostMessage(drop);
    EXPECT_EQ(FieldText(), expected);
    EXPECT_EQ(ShownRows(), Rows {}) << "a drop only fills the field";
}

INSTANTIATE_TEST_SUITE_P(Files, Drops,
    testing::Values(DropCase { "DocumentGivesItsPath",
                        [](const std::string& root) {
                            // The spaces in the name must reach the field as they are, without
                            // quotes or escapes.
                            testsupport::WriteFile(root + "/notes with space.txt", "hello\n");
                            return std::pair(root + "/notes with space.txt", root + "/notes with space.txt");
                        } },
        DropCase { "ScriptWithoutSignatureGivesItsPath",
            [](const std::string& root) {
                testsupport::WriteExecutable(root + "/run.sh", "#!/bin/sh\n");
                return std::pair(root + "/run.sh", root + "/run.sh");
            } },
        DropCase { "DesktopEntryGivesItsSignature",
            [](const std::string& root) {
                // The expected signature comes from the file's name, not from its contents:
                // "org.example.Editor.desktop" loses its ending and gets "application/x-vnd." in
                // front. The Name line says only "Editor".
                std::string folder = root + "/data/applications";
                std::filesystem::create_directories(folder);
                testsupport::WriteFile(folder + "/org.example.Editor.desktop",
                    "[Desktop Entry]\nType=Application\nName=Editor\nExec=true\n");
                return std::pair(folder + "/org.example.Editor.desktop",
                    std::string("application/x-vnd.org.example.Editor"));
            } },
        DropCase { "LinkGivesTheLinksOwnPath",
            [](const std::string& root) {
                // The target exists, so a drop that followed the link would give the path of
                // target.txt instead.
                testsupport::WriteFile(root + "/target.txt", "x");
                std::filesystem::create_symlink(root + "/target.txt", root + "/link.txt");
                return std::pair(root + "/link.txt", root + "/link.txt");
            } },
        DropCase { "MissingFileLeavesTheField",
            [](const std::string& root) { return std::pair(root + "/gone", std::string("kept")); } },
        DropCase { "FolderLeavesTheField",
            [](const std::string& root) {
                std::filesystem::create_directories(root + "/folder");
                return std::pair(root + "/folder", std::string("kept"));
            } }),
    [](const testing::TestParamInfo<DropCase>& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(Commands, ScrollBarMovesBothListsTogetherAndReachesTheLastRow)
{
    Slots all;
    // Fills every entry the window can show, which makes the lists longer than their visible part
    // and gives the bar a range to scroll.
    for (int32 entry = 0; entry < kEntryCount; entry++)
        all.push_back({ SlotOfEntry(entry), "/bin/entry-" + std::to_string(entry) });
    Open(all);
    auto* bar = dynamic_cast<BScrollBar*>(m_window->FindView("scrollan"));
    ASSERT_NE(bar, nullptr);
    float max = Locked([&] {
        float low = 0, high = 0;
        bar->GetRange(&low, &high);
        return high;
    });
    ASSERT_GT(max, 0.0f) << "36 rows do not fit the list, yet the bar cannot scroll";
    // Each value differs from the one before it. Setting the bar to the value it already has would
    // be no change and would send no message.
    for (float value : { max / 3, max, 0.0f }) {
        SCOPED_TRACE(value);
        m_windowReceived.Clear();
        Locked([&] { bar->SetValue(value); });
        // Lets the window handle the bar's message before the count and the two positions are
        // read.
        Settle();
        EXPECT_EQ(m_windowReceived.Count(kCmdScrolled), 1) << "one \"vach\" per change of the value";
        Locked([&] {
            EXPECT_EQ(ProgramList()->Bounds().top, value);
            EXPECT_EQ(KeyList()->Bounds().top, value) << "the key list did not follow the program list";
        });
    }
    // At the bar's end the last row is inside both lists.
    Locked([&] { bar->SetValue(max); });
    Settle();
    Locked([&] {
        // Bounds().bottom is the last coordinate inside the view, hence the + 1. If a row were 20
        // high, 36 rows would take 720, and a bottom of 719 would just show the last one.
        float rows = float(kEntryCount) * ProgramList()->ItemHeight();
        EXPECT_GE(ProgramList()->Bounds().bottom + 1, rows) << "the last program row cannot be reached";
        EXPECT_GE(KeyList()->Bounds().bottom + 1, rows) << "the last key row cannot be reached";
    });
}
