/*
 * Keeps a list of items it does not own and shows them as rows in an FLTK widget. The widget runs
 * on the display thread: it draws from the list's methods and posts clicks, arrow keys and wheel
 * turns to the list's window as messages, leaving the list itself unchanged. Methods that add,
 * remove or select items change the shared item state under the UI lock, then ask for a redraw
 * and, where rows were added or removed, refit the attached scroll bar. SelectionChanged is called
 * after the method's own lock scope has ended.
 */
#include "ListView.h"

#include "Display.h"
#include "Draw.h"
#include "KitMessages.h"
#include "ListItem.h"
#include "ScrollBar.h"
#include "ViewAccess.h"
#include "ViewPeer.h"
#include "Window.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The bytes of text that a row of width pixels can show: no glyph is
// narrower than a pixel or longer than 4 bytes, so the rest is never seen.
// Measuring or drawing it all would be slow, and sends the X server a
// request per few hundred glyphs: a row of a 1 MB text made Xlib lose count
// of its requests and abort the program.
int VisibleBytes(const char* text, int width)
{
    // A width of 100 pixels allows 404 bytes; the 4 spare bytes leave room for one more character,
    // and a negative width counts as 0.
    size_t limit = size_t(std::max(width, 0)) * 4 + 4;
    // Looking one byte past the limit is enough to tell a text that fits from one that must be
    // cut, without walking a long text to its end.
    size_t length = strnlen(text, limit + 1);
    if (length <= limit)
        return int(length);
    // text[length] is now the first byte left out. While it is a UTF-8 continuation byte
    // (10xxxxxx) the cut moves back, so a 3-byte character lying across the limit is dropped
    // whole.
    length = limit;
    // Cut before a character, never inside one.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return int(length);
}

class ListWidget : public Fl_Widget {
public:
    ListWidget()
        : Fl_Widget(0, 0, 1, 1)
    {
    }

    // The width of the widest row's text in the current font, outline
    // indent included.
    int WidestRow(BListView* list) const
    {
        // Measures in whatever font is current, so the caller must set it first. Rows scrolled out
        // of sight count too, which keeps the chosen size from changing as the list scrolls.
        int widest = 0;
        for (int32 row = 0; row < list->CountItems(); ++row) {
            BListItem* item = list->ItemAt(row);
            const char* text = item->RowText() ? item->RowText() : "";
            widest = std::max(widest,
                int(fl_width(text, VisibleBytes(text, w()))) + draw::Pixels(item->OutlineLevel() * 10));
        }
        return widest;
    }

    void draw() override
    {
        auto* list = dynamic_cast<BListView*>(ViewPeer::ViewOf(this));
        if (!list)
            return;
        Fl_Color background = draw::Color(list->ViewColor());
        fl_push_clip(x(), y(), w(), h());
        fl_color(background);
        fl_rectf(x(), y(), w(), h());
        BFont font;
        list->GetFont(&font);
        // Rows a little too wide for a narrow list (key labels) are drawn a
        // little smaller so they show whole; one size for every row, so the
        // list reads evenly.
        int size = draw::Size(font);
        int indent = draw::Pixels(4);
        fl_font(draw::kFace, size);
        if (WidestRow(list) > w() - indent) {
            indent = draw::Pixels(2);
            // For a size of 12 at a scale factor of 1 this tries 11, 10, 9 and 8, stopping at the
            // first size that fits. If none does, the smallest stays and the clip cuts off the
            // rest.
            for (int smaller = size - 1; smaller >= std::max(draw::Pixels(8), size - draw::Pixels(4));
                 --smaller) {
                fl_font(draw::kFace, smaller);
                size = smaller;
                if (WidestRow(list) <= w() - indent - draw::Pixels(1))
                    break;
            }
        }
        // Rows are placed in points and each edge rounded to a pixel, so
        // rows stay the same height in pixels wherever the list scrolls to.
        float itemHeight = list->ItemHeight();
        // Rounded to a whole point exactly as in the FL_PUSH case below, so that a click finds the
        // row that was drawn under it.
        float scroll = std::round(list->Bounds().top);
        // With rows of 16 points and a scroll of 40, row 2 comes first: its top is at 32, so it
        // starts 8 points above the widget and the clip hides that part.
        int first = std::max(0, int(scroll / itemHeight));
        for (int32 row = first; row < list->CountItems(); ++row) {
            int top = y() + draw::Span(scroll, row * itemHeight);
            int rowHeight = draw::Span(row * itemHeight, (row + 1) * itemHeight);
            if (top >= y() + h())
                break;
            BListItem* item = list->ItemAt(row);
            if (item->IsSelected()) {
                fl_color(fl_rgb_color(176, 196, 222));
                fl_rectf(x(), top, w(), rowHeight);
            }
            fl_color(draw::Color(list->HighColor()));
            int rowIndent = indent + draw::Pixels(item->OutlineLevel() * 10);
            const char* text = item->RowText() ? item->RowText() : "";
            // fl_draw wants the baseline. In a row of 20 pixels with a font height of 14 and a
            // descent of 3, it lies 3 + 3 = 6 pixels above the row's bottom, which centres the
            // text.
            fl_draw(text, VisibleBytes(text, w()), x() + rowIndent,
                top + rowHeight - fl_descent() - (rowHeight - fl_height()) / 2);
        }
        // The current font is shared by all FLTK drawing, so the unshrunk size is put back.
        fl_font(draw::kFace, draw::Size(font));
        if (Fl::focus() == this) {
            fl_color(FL_DARK3);
            fl_line_style(FL_DOT);
            fl_rect(x(), y(), w(), h());
            // The line style is shared as well; 0 makes later lines solid again.
            fl_line_style(0);
        }
        fl_pop_clip();
    }

    int handle(int event) override
    {
        auto* list = dynamic_cast<BListView*>(ViewPeer::ViewOf(this));
        if (!list || !list->Window())
            return 0;
        BWindow* window = list->Window();
        switch (event) {
        case FL_PUSH: {
            if (visible_focus())
                take_focus();
            // Reverses the placement in draw: a click 30 points down with a scroll of 40 gives 70,
            // and 70 / 16 is row 4. Below the last item the number runs past the end and is posted
            // as it is; Select ignores such an index.
            float point = draw::Points(Fl::event_y() - y()) + std::round(list->Bounds().top);
            int row = int(std::floor(point / list->ItemHeight()));
            BMessage click(kit::kListClicked);
            click.AddInt32("row", row);
            click.AddBool("extend", (Fl::event_state() & (FL_SHIFT | FL_CTRL)) != 0);
            window->PostMessage(&click, list);
            return 1;
        }
        case FL_RELEASE:
        case FL_DRAG:
            // The push was claimed and already posted the click, so the drag and release that
            // follow it are claimed with nothing more to do.
            return 1;
        case FL_FOCUS:
        case FL_UNFOCUS:
            // The dotted focus frame has to appear or vanish.
            redraw();
            return visible_focus() ? 1 : 0;
        case FL_KEYBOARD: {
            int key = Fl::event_key();
            if (key != FL_Up && key != FL_Down)
                return 0;
            BMessage move(kit::kListKey);
            move.AddInt32("delta", key == FL_Up ? -1 : 1);
            window->PostMessage(&move, list);
            return 1;
        }
        case FL_MOUSEWHEEL: {
            // The wheel moves the list's scroll bar where it has one, so that
            // the bar's owner hears of it as of any other move.
            BMessage wheel(kit::kWheel);
            // The step scales with the row height: a dy of 3 with rows of 16 sends 48.
            wheel.AddFloat("delta", float(Fl::event_dy()) * list->ItemHeight());
            BView* target = ViewAccess::ScrollBarOf(list);
            window->PostMessage(&wheel, target ? target : list);
            return 1;
        }
        default:
            return 0;
        }
    }
};

}

ViewPeer* MakeListPeer(BListView* list)
{
    auto* peer = new ViewPeer(list, new ListWidget);
    ViewPeer::SetNavigable(peer->Widget(), list->Flags() & B_NAVIGABLE);
    return peer;
}

BListView::BListView(BRect frame, const char* name, list_view_type type, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags)
    , m_type(type)
{
    SetViewColor(B_WHITE_COLOR_VALUE);
}

BListView::~BListView()
{
    // Done here, while the list's own members still exist, because the widget calls the list's
    // methods when it draws.
    ViewAccess::ReleasePeer(this);
    UiLock lock;
    // The bar may outlive the list and must not keep pointing at it. The items are not deleted;
    // they remain the caller's.
    if (m_scrollBar)
        m_scrollBar->m_target = nullptr;
}

bool BListView::AddItem(BListItem* item)
{
    return AddItem(item, CountItems());
}

bool BListView::AddItem(BListItem* item, int32 index)
{
    {
        UiLock lock;
        // An index equal to the count appends. An item already in the list is refused, since the
        // selection flag lives in the item and two rows would share it.
        if (!item || index < 0 || index > int32(m_items.size())
            || std::find(m_items.begin(), m_items.end(), item) != m_items.end())
            return false;
        // An item enters unselected whatever flag it brings along, so adding one never changes the
        // selection.
        item->m_selected = false;
        m_items.insert(m_items.begin() + index, item);
    }
    ContentChanged();
    return true;
}

// The item is handed back rather than deleted, or null for an index out of range. The hook is
// called only when the row taken out was selected, and after the scroll bar has been refitted.
BListItem* BListView::RemoveItem(int32 index)
{
    BListItem* item;
    bool wasSelected;
    {
        UiLock lock;
        if (index < 0 || index >= int32(m_items.size()))
            return nullptr;
        item = m_items[size_t(index)];
        wasSelected = item->m_selected;
        item->m_selected = false;
        m_items.erase(m_items.begin() + index);
    }
    ContentChanged();
    if (wasSelected)
        SelectionChanged();
    return item;
}

bool BListView::RemoveItem(BListItem* item)
{
    int32 index = IndexOf(item);
    // IndexOf gives -1 for an item not in the list, and for null, which AddItem never lets in.
    return index >= 0 && RemoveItem(index) != nullptr;
}

void BListView::MakeEmpty()
{
    // The items are let go without being deleted, and SelectionChanged is called once however many
    // of them were selected.
    bool anySelected = false;
    {
        UiLock lock;
        for (BListItem* item : m_items) {
            anySelected = anySelected || item->m_selected;
            item->m_selected = false;
        }
        m_items.clear();
    }
    ContentChanged();
    if (anySelected)
        SelectionChanged();
}

BListItem* BListView::ItemAt(int32 index) const
{
    UiLock lock;
    if (index < 0 || index >= int32(m_items.size()))
        return nullptr;
    return m_items[size_t(index)];
}

int32 BListView::IndexOf(BListItem* item) const
{
    UiLock lock;
    auto found = std::find(m_items.begin(), m_items.end(), item);
    return found == m_items.end() ? -1 : int32(found - m_items.begin());
}

int32 BListView::CountItems() const
{
    UiLock lock;
    return int32(m_items.size());
}

bool BListView::IsEmpty() const
{
    return CountItems() == 0;
}

// Takes the wanted state of each row by position. Callers build it under an earlier lock, so the
// list may have grown or shrunk since; the loop therefore stops at the shorter of the two.
// Selecting a row that is already the only one selected changes no flag and calls no hook.
void BListView::ApplySelection(std::vector<bool> selected)
{
    bool changed = false;
    {
        UiLock lock;
        for (size_t i = 0; i < m_items.size() && i < selected.size(); ++i) {
            if (m_items[i]->m_selected != selected[i]) {
                m_items[i]->m_selected = selected[i];
                changed = true;
            }
        }
        if (changed)
            Invalidate();
    }
    // The hook runs without the display's lock: it may take other locks.
    if (changed)
        SelectionChanged();
}

void BListView::Select(int32 index, bool extend)
{
    std::vector<bool> selected;
    {
        UiLock lock;
        if (index < 0 || index >= int32(m_items.size()))
            return;
        // With rows 0 and 2 selected, Select(1, false) leaves only row 1. With extend in a
        // multiple selection list, rows 0, 1 and 2 end up selected.
        bool keepOthers = extend && m_type == B_MULTIPLE_SELECTION_LIST;
        for (BListItem* item : m_items)
            selected.push_back(keepOthers && item->m_selected);
        selected[size_t(index)] = true;
    }
    ApplySelection(std::move(selected));
}

void BListView::Deselect(int32 index)
{
    std::vector<bool> selected;
    {
        UiLock lock;
        if (index < 0 || index >= int32(m_items.size()))
            return;
        for (BListItem* item : m_items)
            selected.push_back(item->m_selected);
        selected[size_t(index)] = false;
    }
    ApplySelection(std::move(selected));
}

void BListView::DeselectAll()
{
    std::vector<bool> none;
    {
        UiLock lock;
        none.assign(m_items.size(), false);
    }
    ApplySelection(std::move(none));
}

bool BListView::IsItemSelected(int32 index) const
{
    BListItem* item = ItemAt(index);
    return item && item->IsSelected();
}

int32 BListView::CurrentSelection(int32 index) const
{
    UiLock lock;
    if (index < 0)
        return -1;
    // index counts selected rows, not all rows: with rows 2 and 5 selected, 0 gives 2, 1 gives 5
    // and 2 gives -1. It goes down only on a selected row, because && skips the decrement on the
    // others.
    for (size_t row = 0; row < m_items.size(); ++row)
        if (m_items[row]->m_selected && index-- == 0)
            return int32(row);
    return -1;
}

list_view_type BListView::ListType() const
{
    return m_type;
}

void BListView::SelectionChanged() { }

void BListView::ScrollTo(BPoint where)
{
    // The view moves first, then the bar follows. A bar already standing at where.y is not set
    // again, which keeps list and bar from calling each other in circles.
    BView::ScrollTo(where);
    BScrollBar* bar;
    {
        UiLock lock;
        bar = m_scrollBar;
    }
    // A bar that targets this list shows where it stands.
    if (bar && bar->Orientation() == B_VERTICAL && bar->Value() != where.y)
        bar->SetValue(where.y);
}

float BListView::ItemHeight() const
{
    BFont font;
    GetFont(&font);
    // A 12-point font gives rows of 16, and a 10-point font 13.33 rounded up to 14.
    return std::ceil(font.Size() * 4 / 3);
}

float BListView::ScrollableHeight() const
{
    UiLock lock;
    float content = float(m_items.size()) * ItemHeight();
    // A frame's height is one less than the points it covers. Ten rows of 16 in a frame of height
    // 99 leave 160 - 100 = 60 to scroll; a list that fits gives 0.
    float visible = Frame().Height() + 1;
    return std::max(0.0f, content - visible);
}

void BListView::AttachedToWindow()
{
    BView::AttachedToWindow();
    BScrollBar* bar;
    {
        UiLock lock;
        bar = m_scrollBar;
    }
    if (bar)
        bar->FitToTarget();
}

// AddItem, RemoveItem and MakeEmpty call this after leaving their own lock scope. The bar's
// pointer is copied under the lock, and the bar is then called without it.
void BListView::ContentChanged()
{
    BScrollBar* bar;
    {
        UiLock lock;
        Invalidate();
        bar = m_scrollBar;
    }
    if (bar)
        bar->FitToTarget();
}

BView* ViewAccess::ScrollBarOf(const BListView* list)
{
    UiLock lock;
    return list->m_scrollBar;
}
