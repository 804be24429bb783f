#include "ViewPeer.h"

#include "Draw.h"
#include "View.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <cmath>

ViewPeer::ViewPeer(BView* view, Fl_Widget* widget)
    : m_view(view)
    , m_widget(widget)
{
    m_widget->user_data(view);
}

ViewPeer::~ViewPeer()
{
    m_widget->user_data(nullptr);
    if (Fl_Group* group = m_widget->parent())
        group->remove(m_widget);
    // The display thread may be inside this widget's handler (a pop-up
    // menu's loop); the toolkit deletes it there once that is over.
    Fl::delete_widget(m_widget);
}

void ViewPeer::Place(BRect frame)
{
    // The frame's edges are inclusive: it ends where the pixel after its
    // right and bottom edges begins.
    int x = draw::Pixels(frame.left);
    int y = draw::Pixels(frame.top);
    int w = draw::Span(frame.left, frame.right + 1);
    int h = draw::Span(frame.top, frame.bottom + 1);
    m_widget->resize(x, y, w < 0 ? 0 : w, h < 0 ? 0 : h);
    if (m_widget->window())
        m_widget->window()->redraw();
}

BView* ViewPeer::ViewOf(const Fl_Widget* widget)
{
    return widget ? static_cast<BView*>(widget->user_data()) : nullptr;
}

void ViewPeer::SetNavigable(Fl_Widget* widget, bool navigable)
{
    if (navigable)
        widget->set_visible_focus();
    else
        widget->clear_visible_focus();
}
