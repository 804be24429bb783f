/*
 * Keeps untyped pointers in order in a vector. The list never frees what they point to: removing
 * an item or emptying the list leaves that to the caller. An index out of range yields null or
 * false and changes nothing.
 */
#include <List.h>

#include <algorithm>
#include <new>

BList::BList(int32 blockSize)
    : m_blockSize(blockSize > 0 ? blockSize : 20)
{
}

bool BList::AddItem(void* item)
{
    return AddItem(item, CountItems());
}

bool BList::AddItem(void* item, int32 index)
{
    if (index < 0 || index > CountItems())
        return false;
    try {
        // Grows by the block size: at 20 of 20 items with a block size of 20, it reserves room for
        // 40.
        if (m_items.size() == m_items.capacity())
            m_items.reserve(m_items.size() + static_cast<size_t>(m_blockSize));
        m_items.insert(m_items.begin() + index, item);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void* BList::RemoveItem(int32 index)
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    void* item = m_items[static_cast<size_t>(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

bool BList::RemoveItem(void* item)
{
    // Removes the first match only; a pointer added twice stays in the list once.
    int32 index = IndexOf(item);
    if (index < 0)
        return false;
    RemoveItem(index);
    return true;
}

void* BList::ItemAt(int32 index) const
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    return m_items[static_cast<size_t>(index)];
}

int32 BList::IndexOf(void* item) const
{
    auto found = std::find(m_items.begin(), m_items.end(), item);
    return found == m_items.end() ? -1 : static_cast<int32>(found - m_items.begin());
}

bool BList::HasItem(void* item) const
{
    return IndexOf(item) >= 0;
}

int32 BList::CountItems() const
{
    return static_cast<int32>(m_items.size());
}

bool BList::IsEmpty() const
{
    return m_items.empty();
}

void BList::MakeEmpty()
{
    m_items.clear();
}
