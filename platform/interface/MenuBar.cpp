/*
 * Draws a bar of menu fields, opens a field's submenu as a pop-up and sizes the bar to its items.
 * The widget runs on the display thread and works out field positions from the labels each time,
 * by the same functions for drawing and for clicks, so the two agree. A choice is not applied
 * here: it is posted to the bar's window as a kMenuChosen message carrying the field and item
 * numbers.
 */
#include "MenuBar.h"

#include "Display.h"
#include "Draw.h"
#include "KitMessages.h"
#include "MenuItem.h"
#include "ViewAccess.h"
#include "ViewPeer.h"
#include "Window.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A field: the label, then room for the pop-up's arrow.
constexpr float kLabelInset = 5;
// With the inset, this makes a field 20 points wider than its widest label.
constexpr float kArrowRoom = 15;

// What a field shows: the marked item's label where the submenu takes its
// label from the marked item, else the item's own label.
std::string FieldLabel(BMenuItem* item)
{
    BMenu* submenu = item->Submenu();
    if (submenu && submenu->IsLabelFromMarked())
        if (BMenuItem* marked = submenu->FindMarked())
            return marked->Label();
    // Also reached when the submenu should supply the label but has no marked item.
    return item->Label();
}

// The widest label a field can come to show.
float FieldWidth(BMenuItem* item, const BFont& font)
{
    // Counting all the choices keeps the width the same whichever one is marked, so the fields to
    // the right do not shift. Labels of 30.2 and 41.5 points give 42 + 5 + 15 = 62.
    float widest = font.StringWidth(FieldLabel(item).c_str());
    if (BMenu* submenu = item->Submenu(); submenu && submenu->IsLabelFromMarked())
        for (int32 i = 0; BMenuItem* choice = submenu->ItemAt(i); ++i)
            widest = std::max(widest, font.StringWidth(choice->Label()));
    return std::ceil(widest) + kLabelInset + kArrowRoom;
}

class MenuBarWidget : public Fl_Widget {
public:
    MenuBarWidget()
        : Fl_Widget(0, 0, 1, 1)
    {
        clear_visible_focus();
    }

    void draw() override
    {
        auto* bar = dynamic_cast<BMenuBar*>(ViewPeer::ViewOf(this));
        if (!bar)
            return;
        fl_push_clip(x(), y(), w(), h());
        fl_draw_box(FL_UP_BOX, x(), y(), w(), h(), draw::Color(bar->ViewColor()));
        BFont font;
        bar->GetFont(&font);
        fl_font(draw::kFace, draw::Size(font));
        // ItemAt gives null past the last item, which ends the loop.
        for (int32 i = 0; BMenuItem* item = bar->ItemAt(i); ++i) {
            int left = FieldLeft(bar, i, font);
            int width = FieldPixels(bar, i, font);
            fl_color(item->IsEnabled() ? FL_BLACK : FL_INACTIVE_COLOR);
            fl_draw(FieldLabel(item).c_str(), left + draw::Pixels(kLabelInset), y(), width, h(),
                FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP, nullptr, 0);
            if (item->Submenu()) {
                // A small downward triangle, 7 points wide and 4 high.
                int ax = left + width - draw::Pixels(kArrowRoom - 4);
                // The triangle begins 11 points before the field's right edge, leaving 4 points
                // free after its 7, and half its height above the bar's middle.
                int ay = y() + h() / 2 - draw::Pixels(2);
                fl_polygon(ax, ay, ax + draw::Pixels(7), ay, ax + draw::Pixels(3), ay + draw::Pixels(4));
            }
        }
        fl_pop_clip();
    }

    int handle(int event) override
    {
        if (event == FL_RELEASE || event == FL_DRAG)
            return 1;
        if (event != FL_PUSH)
            return 0;
        auto* bar = dynamic_cast<BMenuBar*>(ViewPeer::ViewOf(this));
        if (!bar || !bar->Window())
            return 1;
        BFont font;
        bar->GetFont(&font);
        for (int32 field = 0; BMenuItem* item = bar->ItemAt(field); ++field) {
            int left = FieldLeft(bar, field, font);
            int width = FieldPixels(bar, field, font);
            // Fields are tried from left to right, so the first one whose right edge lies beyond
            // the click is the one hit.
            if (Fl::event_x() < left + width) {
                Open(bar, field, item, left, width, font);
                return 1;
            }
        }
        return 1;
    }

private:
    // Where a field starts, in points from the bar's left edge.
    static float FieldOffset(BMenuBar* bar, int32 field, const BFont& font)
    {
        // Widths are summed in points and rounded once by the caller; rounding each width would
        // let the errors add up along the bar.
        float offset = 0;
        for (int32 i = 0; i < field; ++i)
            offset += FieldWidth(bar->ItemAt(i), font);
        return offset;
    }

    int FieldLeft(BMenuBar* bar, int32 field, const BFont& font) const
    {
        return x() + draw::Pixels(FieldOffset(bar, field, font));
    }

    int FieldPixels(BMenuBar* bar, int32 field, const BFont& font) const
    {
        // The last field takes what is left of the bar.
        float offset = FieldOffset(bar, field, font);
        // The bar's width is one less than the points it covers, hence the + 1 below: with a width
        // of 199, a last field ending at 150 is stretched to 200. A field that already ends
        // further right keeps its own end.
        float end = offset + FieldWidth(bar->ItemAt(field), font);
        if (!bar->ItemAt(field + 1))
            end = std::max(end, bar->Bounds().Width() + 1);
        return draw::Span(offset, end);
    }

    // Display thread. The choice is posted; the window's thread marks the
    // item and sends its message.
    void Open(BMenuBar* bar, int32 field, BMenuItem* item, int left, int width, const BFont& font)
    {
        BWindow* window = bar->Window();
        // Taken before the pop-up opens, since afterwards the bar may not be touched until this
        // shows that it still exists.
        std::weak_ptr<BHandler*> alive = bar->WeakReference();
        BMenu* submenu = item->Submenu();
        // Stays -1 when the field has no submenu and the click itself is the choice.
        int32 chosen = -1;
        if (submenu) {
            // The entries hold bare pointers to text, so these copies must live as long as the
            // pop-up. They are all gathered before the first c_str(), because a growing vector
            // moves its strings.
            std::vector<std::string> labels;
            for (int32 i = 0; BMenuItem* choice = submenu->ItemAt(i); ++i)
                labels.push_back(choice->Label());
            // One entry more than there are labels: FLTK finds the end of a menu by an entry
            // without text.
            std::vector<Fl_Menu_Item> entries(labels.size() + 1);
            const Fl_Menu_Item* initial = nullptr;
            for (size_t i = 0; i < labels.size(); ++i) {
                BMenuItem* choice = submenu->ItemAt(int32(i));
                entries[i] = Fl_Menu_Item {};
                entries[i].text = labels[i].c_str();
                entries[i].labelfont_ = draw::kFace;
                entries[i].labelsize_ = Fl_Fontsize(draw::Size(font));
                int flags = submenu->IsRadioMode() ? FL_MENU_RADIO : 0;
                if (choice->IsMarked()) {
                    flags |= FL_MENU_VALUE;
                    initial = &entries[i];
                }
                if (!choice->IsEnabled())
                    flags |= FL_MENU_INACTIVE;
                entries[i].flags = flags;
            }
            entries.back() = Fl_Menu_Item {};
            // An empty submenu opens nothing and posts nothing.
            if (labels.empty())
                return;
            // The pop-up's loop lets other threads run; the bar may be gone
            // when it returns.
            const Fl_Menu_Item* picked = entries[0].pulldown(left, y(), width, h(), initial, nullptr);
            if (!picked || alive.expired())
                return;
            // picked points into entries, so its distance from the start is the item's index in
            // the submenu.
            chosen = int32(picked - entries.data());
        }
        BMessage choice(kit::kMenuChosen);
        choice.AddInt32("field", field);
        choice.AddInt32("item", chosen);
        window->PostMessage(&choice, bar);
    }
};

}

ViewPeer* MakeMenuBarPeer(BMenuBar* bar)
{
    return new ViewPeer(bar, new MenuBarWidget);
}

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout, bool resizeToFit)
    : BMenu(name, layout)
    , m_resizeToFit(resizeToFit)
{
    // The BMenu constructor knows no frame and makes a 10 by 10 view that follows nothing, so
    // position, size and resizing mode are set afterwards.
    MoveTo(frame.left, frame.top);
    ResizeTo(frame.Width(), frame.Height());
    ViewAccess::SetResizingMode(this, resizingMode);
}

BMenuBar::~BMenuBar() = default;

void BMenuBar::AttachedToWindow()
{
    BMenu::AttachedToWindow();
    FitToItems();
}

void BMenuBar::ItemsChanged()
{
    UiLock lock;
    // Outside a window only a redraw is asked for; AttachedToWindow does the fitting later.
    if (Window())
        FitToItems();
    Invalidate();
}

void BMenuBar::FitToItems()
{
    UiLock lock;
    // A bar without items keeps the frame it has.
    if (!m_resizeToFit || CountItems() == 0)
        return;
    BFont font;
    GetFont(&font);
    float width = 0;
    for (int32 i = 0; BMenuItem* item = ItemAt(i); ++i)
        width += FieldWidth(item, font);
    // Rows of 20 pixels for the 12-pixel font, edges included.
    float height = std::ceil(font.Size() * 4 / 3) + 4;
    // Fields adding up to 180 points make a width of 179, as a width is one less than the points
    // covered.
    ResizeTo(width - 1, height);
}
