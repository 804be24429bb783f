/*
 * Keeps a heap text in every slot, freed with delete[] on replacement or destruction, so a pointer
 * stored through Slots() must come from new[].
 */
#include "BindingTable.h"

#include <cstring>

namespace {

char* CopyOf(const char* text)
{
    if (text == nullptr)
        text = "";
    // Counts the NUL, so even an empty text gets a one-byte buffer.
    size_t size = strlen(text) + 1;
    char* copy = new char[size];
    memcpy(copy, text, size);
    return copy;
}

bool IsSlot(int32 slot)
{
    return slot >= 0 && slot < kSlotCount;
}

}

BindingTable::BindingTable()
{
    for (char*& slot : m_slots)
        slot = CopyOf("");
}

BindingTable::~BindingTable()
{
    for (char* slot : m_slots)
        delete[] slot;
}

const char* BindingTable::Text(int32 slot) const
{
    // A slot outside 0 to 38 reads as empty, so callers can dereference the result unchecked.
    if (!IsSlot(slot) || m_slots[slot] == nullptr)
        return "";
    return m_slots[slot];
}

void BindingTable::Replace(int32 slot, const char* text)
{
    if (IsSlot(slot))
        ReplaceText(&m_slots[slot], text);
}

void BindingTable::ReplaceText(char** slot, const char* text)
{
    if (slot == nullptr)
        return;
    // Copy first: text may be the very text that is released.
    char* copy = CopyOf(text);
    delete[] * slot;
    *slot = copy;
}

char** BindingTable::Slots()
{
    return m_slots;
}
