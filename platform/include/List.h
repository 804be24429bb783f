#pragma once

// An ordered list of untyped pointers. It owns nothing it holds.

#include "SupportDefs.h"

#include <vector>

class BList {
public:
    /// blockSize is how many slots the list grows by; it never changes what the list holds.
    explicit BList(int32 blockSize = 20);

    /// Appends item; false only when memory runs out.
    bool AddItem(void* item);
    /// Inserts item before index (0..CountItems()); false for an index out of range.
    bool AddItem(void* item, int32 index);
    /// Removes and returns the item at index, or nullptr for an index out of range.
    void* RemoveItem(int32 index);
    /// Removes the first occurrence of item; false when it is not held.
    bool RemoveItem(void* item);
    /// The item at index, or nullptr for an index out of range.
    void* ItemAt(int32 index) const;
    /// The index of the first occurrence of item, or -1.
    int32 IndexOf(void* item) const;
    bool HasItem(void* item) const;
    int32 CountItems() const;
    bool IsEmpty() const;
    void MakeEmpty();

private:
    int32 m_blockSize;
    std::vector<void*> m_items;
};
