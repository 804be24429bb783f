#include "ViewPeer.h"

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
    int x = int(std::lround(frame.left));
    int y = int(std::lround(frame.top));
    int w = int(std::lround(frame.Width())) + 1;
    int h = int(std::lround(frame.Height())) + 1;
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
