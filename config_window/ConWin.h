#pragma once

// The configuration window: lists every non-empty binding of F1 to F12 as a
// pair of rows (key label beside program text), lets the user add, replace
// and delete them, and commits them into the binding table on "Save" or
// "Use". Until a commit the window works on its own entries; the table is
// reached only through the slot pointers, and only in the commit.
//
// Built in the application's thread while it handles "conf" (so the lists
// are filled under the application's lock); after Show() every hook runs in
// the window's own thread with the window locked. The commit takes the
// application's lock after the window's, never the other way round.

#include "BindingTable.h"

#include <Entry.h>
#include <Rect.h>
#include <Window.h>

#include <map>
#include <string>

class BMenuBar;
class BMessage;
class BPopUpMenu;
class BStringItem;
class BTextControl;
class KeyList;
class ListBar;
class ProgList;

class ConWin : public BWindow {
public:
    /// slots: the binding table's first slot (group 0, key 0); frame: the
    /// window's frame on screen. The window is built hidden; call Show().
    ConWin(char** slots, BRect frame);
    ~ConWin() override;

    void MessageReceived(BMessage* message) override;

private:
    void AddOrReplace();
    void Delete();
    void Commit();
    void ShowEntry(int32 row);
    void MatchPopUps();
    void TakeDroppedFile(BMessage* message);
    void SyncScroll();

    void AppendEntry(int32 entry, const char* text);
    /// The entry of the pair marked in the two pop-ups, or -1.
    int32 ChosenEntry() const;
    /// The entry whose key item is item, or -1.
    int32 EntryOfKeyItem(const void* item) const;

    ProgList* m_programList;
    KeyList* m_keyList;
    ListBar* m_scrollBar;
    BStringItem* m_programItems[kEntryCount];
    BStringItem* m_keyItems[kEntryCount];
    BMenuBar* m_modifierBar;
    BMenuBar* m_keyBar;
    BPopUpMenu* m_modifierPopUp;
    BPopUpMenu* m_keyPopUp;
    BTextControl* m_textField;
    char** m_slots[kEntryCount];
    // The files dropped in this window, by the signature each put in the
    // field; recorded for it only at a commit that keeps that text.
    std::map<std::string, entry_ref> m_droppedFiles;
};
