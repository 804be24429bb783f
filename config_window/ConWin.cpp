#include "ConWin.h"

#include "Commands.h"
#include "KeyLabel.h"
#include "KeyList.h"
#include "KeyNames.h"
#include "ListBar.h"
#include "ProgList.h"

#include <AppDefs.h>
#include <AppFileInfo.h>
#include <Application.h>
#include <Box.h>
#include <Button.h>
#include <Entry.h>
#include <File.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <ListItem.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <Path.h>
#include <PopUpMenu.h>
#include <StorageDefs.h>
#include <StringView.h>
#include <TextControl.h>

#include <cmath>

namespace {

constexpr const char* kWindowTitle = "Trundo 1.3 - by Odrell";
constexpr uint32 kWindowFlags = B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE;
constexpr uint32 kBoxFlags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP;
constexpr uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;
constexpr uint32 kFollowLeftTop = B_FOLLOW_LEFT | B_FOLLOW_TOP;

// The item index of a pop-up is the pair's number: the modifier pop-up's
// items in ModifierGroup order, the key pop-up's in KeyIndex order
// (kKeyNames).

int32 CeilToInt(float value)
{
    return int32(std::ceil(value));
}

BButton* MakeButton(float x, float top, const char* name, const char* label, uint32 command)
{
    return new BButton(BRect(x + 10, top, x + 60, top + 20), name, label, new BMessage(command),
        kFollowLeftTop, kControlFlags);
}

}

ConWin::ConWin(char** slots, BRect frame)
    : BWindow(frame, kWindowTitle, B_TITLED_WINDOW, kWindowFlags, B_CURRENT_WORKSPACE)
{
    BRect bounds = Bounds();

    // The views, in the order of creation that the layout depends on.
    BBox* wholeBox = new BBox(bounds, "boxen", B_FOLLOW_NONE, kBoxFlags, B_NO_BORDER);
    m_programList = new ProgList(BRect(67, 25, 367, 198), "listan");
    BBox* programBox = new BBox(BRect(65, 10, 370, 200), "boxen2", kFollowLeftTop, kBoxFlags, B_FANCY_BORDER);
    programBox->SetLabel("Program List");
    m_keyList = new KeyList(BRect(12, 25, 61, 198), "keylistan");
    BBox* keyBox = new BBox(BRect(10, 10, 64, 200), "boxen3", kFollowLeftTop, kBoxFlags, B_FANCY_BORDER);
    keyBox->SetLabel("Keys");
    m_scrollBar = new ListBar(BRect(372, 16, 386, 200), "scrollan", m_programList, 0.0f, 100.0f, B_VERTICAL);
    BStringView* plusSign
        = new BStringView(BRect(70, 210, 90, 230), "plusset", "+", kFollowLeftTop, B_WILL_DRAW);
    m_modifierBar = new BMenuBar(BRect(10, 210, 40, 230), "menum", B_FOLLOW_NONE, B_ITEMS_IN_COLUMN, true);
    m_keyBar = new BMenuBar(BRect(70, 210, 110, 230), "menuf", B_FOLLOW_NONE, B_ITEMS_IN_COLUMN, true);
    m_modifierPopUp = new BPopUpMenu("popm", true, true, B_ITEMS_IN_COLUMN);
    m_keyPopUp = new BPopUpMenu("popf", true, true, B_ITEMS_IN_COLUMN);

    // Made in reverse, added in ModifierGroup order: the index is the group.
    BMenuItem* ctrlItem = new BMenuItem("Ctrl", new BMessage(kCmdPopUpChoice), 0, 0);
    BMenuItem* shiftItem = new BMenuItem("Shift", new BMessage(kCmdPopUpChoice), 0, 0);
    BMenuItem* noneItem = new BMenuItem("None", new BMessage(kCmdPopUpChoice), 0, 0);
    m_modifierPopUp->AddItem(noneItem);
    m_modifierPopUp->AddItem(shiftItem);
    m_modifierPopUp->AddItem(ctrlItem);
    noneItem->SetMarked(true);
    for (const char* keyName : kKeyNames)
        m_keyPopUp->AddItem(new BMenuItem(keyName, new BMessage(kCmdPopUpChoice), 0, 0));
    m_keyPopUp->ItemAt(0)->SetMarked(true);

    m_textField = new BTextControl(
        BRect(130, 210, 310, 230), "intext", nullptr, nullptr, nullptr, kFollowLeftTop, kControlFlags);

    // The bottom row: 50 wide, 15 apart, from a running offset.
    float x = 0;
    BButton* saveButton = MakeButton(x, 250, "saveknapp", "Save", kCmdSave);
    x += 65;
    BButton* useButton = MakeButton(x, 250, "useknapp", "Use", kCmdUse);
    x += 65;
    BButton* deleteButton = MakeButton(x, 250, "deleteknapp", "Delete", kCmdDelete);
    x += 65;
    BButton* aboutButton = MakeButton(x, 250, "aboutknapp", "About", B_ABOUT_REQUESTED);
    x += 65;
    BButton* quitButton = MakeButton(x, 250, "quitknapp", "Quit", kCmdQuit);
    x += 65;
    BButton* cancelButton = MakeButton(x, 250, "cancelknapp", "Cancel", B_QUIT_REQUESTED);
    BButton* addButton = MakeButton(320, 208, "addknapp", "Add", kCmdAdd);
    addButton->MakeDefault(true);

    for (int32 group = 0; group < kGroupCount; group++) {
        for (int32 key = 0; key < kEditableKeys; key++) {
            int32 entry = EntryIndex(group, key);
            m_programItems[entry] = nullptr;
            m_keyItems[entry] = nullptr;
            m_slots[entry] = slots + SlotNumber(group, key);
        }
    }

    // Populate before anything is attached, in group then key order, so row
    // i of both lists is the same entry. The chord slots have no entry.
    for (int32 entry = 0; entry < kEntryCount; entry++) {
        const char* text = *m_slots[entry];
        if (text != nullptr && text[0] != '\0')
            AppendEntry(entry, text);
    }

    m_programList->SetLowColor(wholeBox->ViewColor());
    m_keyList->SetLowColor(wholeBox->ViewColor());

    m_modifierBar->AddItem(m_modifierPopUp);
    m_keyBar->AddItem(m_keyPopUp);

    AddChild(wholeBox);
    wholeBox->AddChild(m_programList);
    wholeBox->AddChild(m_keyList);
    wholeBox->AddChild(m_scrollBar);
    wholeBox->AddChild(programBox);
    wholeBox->AddChild(keyBox);
    wholeBox->AddChild(m_modifierBar);

    // The modifier bar has fitted itself to its pop-up on attach; the key
    // bar and the "+" are measured as created, before they are attached.
    BRect modifierBounds = m_modifierBar->Bounds();
    int32 modifierWidth = CeilToInt(modifierBounds.right - modifierBounds.left);
    int32 modifierHeight = CeilToInt(modifierBounds.bottom - modifierBounds.top);
    BRect keyBarBounds = m_keyBar->Bounds();
    int32 keyBarWidth = CeilToInt(keyBarBounds.right - keyBarBounds.left);
    BRect plusBounds = plusSign->Bounds();
    int32 plusHeight = CeilToInt(plusBounds.bottom - plusBounds.top);

    BFont font;
    m_modifierBar->GetFont(&font);
    plusSign->SetFont(&font, B_FONT_ALL);
    plusSign->SetAlignment(B_ALIGN_CENTER);
    plusSign->MoveTo(float(10 + modifierWidth + 5), float(200 + 10 + modifierHeight - plusHeight - 1));
    wholeBox->AddChild(plusSign);

    plusBounds = plusSign->Bounds();
    int32 plusWidth = CeilToInt(plusBounds.right - plusBounds.left);

    m_keyBar->MoveTo(float(10 + modifierWidth + plusWidth + 10), 210);
    m_textField->MoveTo(float(10 + modifierWidth + plusWidth + keyBarWidth + 10), 210);
    wholeBox->AddChild(m_keyBar);
    wholeBox->AddChild(m_textField);

    // Attachment order is the keyboard navigation order.
    wholeBox->AddChild(quitButton);
    wholeBox->AddChild(saveButton);
    wholeBox->AddChild(cancelButton);
    wholeBox->AddChild(aboutButton);
    wholeBox->AddChild(useButton);
    wholeBox->AddChild(addButton);
    wholeBox->AddChild(deleteButton);
}

ConWin::~ConWin()
{
    // The lists never free their items, and the items belong to the window:
    // take them out of the lists first, then free them.
    while (m_programList->CountItems() > 0)
        m_programList->RemoveItem(m_programList->CountItems() - 1);
    while (m_keyList->CountItems() > 0)
        m_keyList->RemoveItem(m_keyList->CountItems() - 1);
    for (int32 entry = 0; entry < kEntryCount; entry++) {
        delete m_programItems[entry];
        delete m_keyItems[entry];
        m_programItems[entry] = nullptr;
        m_keyItems[entry] = nullptr;
    }
}

void ConWin::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case kCmdScrolled:
        SyncScroll();
        break;
    case kCmdSave:
        // The commit is over before the application is told to save, so the
        // file receives the committed texts.
        Commit();
        if (be_app != nullptr)
            be_app->PostMessage(kCmdSave);
        PostMessage(B_QUIT_REQUESTED);
        break;
    case kCmdAdd:
        AddOrReplace();
        break;
    case kCmdUse:
        Commit();
        if (be_app != nullptr)
            be_app->PostMessage(kCmdUse);
        PostMessage(B_QUIT_REQUESTED);
        break;
    case kCmdDelete:
        Delete();
        break;
    case kCmdKeyListSelected:
        m_programList->DeselectAll();
        ShowEntry(m_keyList->CurrentSelection(0));
        break;
    case kCmdProgListSelected:
        m_keyList->DeselectAll();
        ShowEntry(m_programList->CurrentSelection(0));
        break;
    case kCmdPopUpChoice:
        MatchPopUps();
        break;
    case B_ABOUT_REQUESTED:
        if (be_app != nullptr)
            be_app->PostMessage(B_ABOUT_REQUESTED);
        BWindow::MessageReceived(message);
        break;
    case B_SIMPLE_DATA:
        TakeDroppedFile(message);
        break;
    case kCmdQuit:
        if (be_app != nullptr)
            be_app->PostMessage(B_QUIT_REQUESTED);
        BWindow::MessageReceived(message);
        break;
    default:
        BWindow::MessageReceived(message);
        break;
    }
}

void ConWin::AppendEntry(int32 entry, const char* text)
{
    m_programItems[entry] = new BStringItem(text, 0, true);
    char* label = KeyLabel(entry / kEditableKeys, entry % kEditableKeys);
    m_keyItems[entry] = new BStringItem(label, 0, true);
    delete[] label;
    m_programList->AddItem(m_programItems[entry]);
    m_keyList->AddItem(m_keyItems[entry]);
}

int32 ConWin::ChosenEntry() const
{
    int32 group = m_modifierPopUp->IndexOf(m_modifierPopUp->FindMarked());
    int32 key = m_keyPopUp->IndexOf(m_keyPopUp->FindMarked());
    // Radio pop-ups always have one marked item; an index out of range
    // would reach past the entry arrays.
    if (group < 0 || group >= kGroupCount || key < 0 || key >= kEditableKeys)
        return -1;
    return EntryIndex(group, key);
}

int32 ConWin::EntryOfKeyItem(const void* item) const
{
    if (item == nullptr)
        return -1;
    for (int32 entry = 0; entry < kEntryCount; entry++) {
        if (m_keyItems[entry] == item)
            return entry;
    }
    return -1;
}

void ConWin::AddOrReplace()
{
    int32 entry = ChosenEntry();
    m_programList->DeselectAll();
    m_keyList->DeselectAll();
    if (entry < 0)
        return;
    // The text is taken as it stands; an empty one makes an entry that the
    // commit stores as an empty slot.
    const char* text = m_textField->Text();
    if (m_programItems[entry] == nullptr) {
        AppendEntry(entry, text);
    } else {
        m_programItems[entry]->SetText(text);
        m_programList->Invalidate();
    }
}

void ConWin::Delete()
{
    // Rows are paired, so a row of either list names its entry through the
    // key list's item at that row.
    int32 row = m_programList->CurrentSelection(0);
    if (row < 0)
        row = m_keyList->CurrentSelection(0);
    int32 entry = EntryOfKeyItem(m_keyList->ItemAt(row));
    if (entry < 0)
        return;
    m_programList->RemoveItem(row);
    m_keyList->RemoveItem(row);
    delete m_programItems[entry];
    delete m_keyItems[entry];
    m_programItems[entry] = nullptr;
    m_keyItems[entry] = nullptr;
    m_textField->SetText("");
}

void ConWin::Commit()
{
    // Lock order: this window's lock (held by its loop), then the
    // application's. The pulse and the save run under the application's
    // lock, so they see either the whole old table or the whole new one.
    if (be_app == nullptr || !be_app->Lock())
        return;
    for (int32 entry = 0; entry < kEntryCount; entry++) {
        const char* text = m_programItems[entry] != nullptr ? m_programItems[entry]->Text() : "";
        BindingTable::ReplaceText(m_slots[entry], text);
    }
    be_app->Unlock();
    // A dropped file becomes its signature's application once a committed
    // binding names that signature, and only where no desktop entry or other
    // program has it (record_application checks again).
    for (int32 entry = 0; entry < kEntryCount; entry++) {
        if (m_programItems[entry] == nullptr)
            continue;
        auto dropped = m_droppedFiles.find(m_programItems[entry]->Text());
        if (dropped != m_droppedFiles.end())
            record_application(dropped->first.c_str(), &dropped->second);
    }
}

void ConWin::ShowEntry(int32 row)
{
    int32 entry = EntryOfKeyItem(m_keyList->ItemAt(row));
    if (entry < 0)
        return;
    // Marking sends no "cpop", so this does not select anything in turn.
    m_modifierPopUp->ItemAt(entry / kEditableKeys)->SetMarked(true);
    m_keyPopUp->ItemAt(entry % kEditableKeys)->SetMarked(true);
    m_textField->SetText(m_programItems[entry]->Text());
}

void ConWin::MatchPopUps()
{
    int32 entry = ChosenEntry();
    m_programList->DeselectAll();
    if (entry < 0 || m_programItems[entry] == nullptr) {
        m_keyList->DeselectAll();
        return;
    }
    // The key list answers a new selection with "desp", which shows the
    // entry and fills the text field.
    int32 row = m_programList->IndexOf(m_programItems[entry]);
    m_keyList->Select(row, true);
}

void ConWin::TakeDroppedFile(BMessage* message)
{
    entry_ref ref;
    if (message->FindRef("refs", &ref) != B_OK) {
        BWindow::MessageReceived(message);
        return;
    }
    BFile file(&ref, B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return;
    BAppFileInfo info;
    if (info.SetTo(&file) != B_OK)
        return;
    // The field shows what will run: the signature only where launching it
    // starts this file. A file claiming a signature that a desktop entry or
    // another program already has gives its path, which starts the file.
    // Nothing is recorded here: only a commit that keeps the text does.
    char signature[B_MIME_TYPE_LENGTH];
    if (info.GetSignature(signature) == B_OK && signature_starts_file(signature, &ref)) {
        m_droppedFiles[signature] = ref;
        m_textField->SetText(signature);
        return;
    }
    // No application signature: the file's own path, links not followed.
    BEntry entry(&ref, false);
    if (entry.InitCheck() != B_OK)
        return;
    BPath path;
    entry.GetPath(&path);
    if (path.InitCheck() == B_OK)
        m_textField->SetText(path.Path());
}

void ConWin::SyncScroll()
{
    m_keyList->ScrollTo(BPoint(0, m_scrollBar->Value()));
}
