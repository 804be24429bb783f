#pragma once

// A list of rows (BListItem), one row of 16 pixels per item in the default
// font. It has no scroll bars of its own: a BScrollBar that targets it is
// kept fitted to it (see ScrollBar.h).
//
// A click on a row selects it. SelectionChanged is called in the window's
// thread after every change of the selection, made by the user or by
// Select/Deselect/DeselectAll/RemoveItem; never with the display locked.

#include "InterfaceDefs.h"
#include "View.h"

#include <vector>

class BListItem;
class BScrollBar;

class BListView : public BView {
public:
    BListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
        uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
        uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
    /// Does not free the items.
    ~BListView() override;

    /// Appends item as the last row; false for nullptr or an item already held.
    bool AddItem(BListItem* item);
    /// Inserts item before index (0..CountItems()).
    bool AddItem(BListItem* item, int32 index);
    /// Removes the row; later rows move up. The item is returned, not freed;
    /// nullptr for an index out of range.
    BListItem* RemoveItem(int32 index);
    bool RemoveItem(BListItem* item);
    /// Removes every row without freeing the items.
    void MakeEmpty();
    /// nullptr for an index out of range.
    BListItem* ItemAt(int32 index) const;
    /// The row of item, or -1.
    int32 IndexOf(BListItem* item) const;
    int32 CountItems() const;
    bool IsEmpty() const;

    /// Selects the row; in a single-selection list, or without extend, it
    /// becomes the only selected row. An index out of range changes nothing.
    void Select(int32 index, bool extend = false);
    void Deselect(int32 index);
    void DeselectAll();
    bool IsItemSelected(int32 index) const;
    /// The row of the index-th selected item (0: the first), negative when
    /// there is none.
    int32 CurrentSelection(int32 index = 0) const;
    list_view_type ListType() const;

    /// Called after every change of the selection; the default does nothing.
    virtual void SelectionChanged();

    /// Scrolls the rows; a BScrollBar targeting the list follows.
    void ScrollTo(BPoint where) override;
    using BView::ScrollTo;
    /// Row height in pixels for the list's font.
    float ItemHeight() const;
    /// How far the rows can scroll: their total height minus the visible
    /// height, at least 0.
    float ScrollableHeight() const;

    void AttachedToWindow() override;

private:
    friend class BScrollBar;
    friend struct ViewAccess;

    void ContentChanged();
    void ApplySelection(std::vector<bool> selected);

    std::vector<BListItem*> m_items;
    list_view_type m_type;
    BScrollBar* m_scrollBar = nullptr;
};
