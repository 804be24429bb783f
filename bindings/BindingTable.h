#pragma once

// The binding table: for each modifier group (None, Shift, Ctrl) and each key
// (F1 to F12, and the chord slot for two or more keys at once) the text of the
// program to start, 39 slots in group-major order. Each slot owns a heap copy
// of a NUL-terminated text, possibly empty (nothing bound); whoever replaces a
// text releases the old one.
//
// The table belongs to the application object. Its thread reads it at every
// pulse and at a save; the configuration window replaces the editable slots
// in its commit, from its own thread, holding the application's lock.

#include <SupportDefs.h>

enum ModifierGroup : int32 {
    kGroupNone = 0,
    kGroupShift = 1,
    kGroupCtrl = 2,
};

constexpr int32 kGroupCount = 3;
constexpr int32 kKeysPerGroup = 13; // F1 to F12 and the chord slot
constexpr int32 kEditableKeys = 12; // F1 to F12
constexpr int32 kChordKey = 12;
constexpr int32 kSlotCount = kGroupCount * kKeysPerGroup; // 39
constexpr int32 kEntryCount = kGroupCount * kEditableKeys; // 36, the window's entries

/// The table's slot number of (group, key), key 0 to 12.
constexpr int32 SlotNumber(int32 group, int32 key)
{
    return group * kKeysPerGroup + key;
}
/// The window's number of an editable slot, key 0 to 11.
constexpr int32 EntryIndex(int32 group, int32 key)
{
    return group * kEditableKeys + key;
}
/// The table slot that window entry stands for.
constexpr int32 SlotOfEntry(int32 entry)
{
    return SlotNumber(entry / kEditableKeys, entry % kEditableKeys);
}

class BindingTable {
public:
    /// Every slot holds an empty text.
    BindingTable();
    ~BindingTable();
    BindingTable(const BindingTable&) = delete;
    BindingTable& operator=(const BindingTable&) = delete;

    /// The slot's text, never null, possibly empty.
    const char* Text(int32 slot) const;
    /// Gives the slot its own copy of text and releases the text it held.
    void Replace(int32 slot, const char* text);
    /// The same through a slot pointer (an element of Slots()).
    static void ReplaceText(char** slot, const char* text);

    /// The address of the first slot; slot n is Slots()[n]. The window keeps
    /// pointers into this array, so it never moves.
    char** Slots();

private:
    char* m_slots[kSlotCount];
};
