/*
 * Keeps the state of one list row: the selection flag and the text are guarded by the UI lock
 * because the display thread reads them while drawing, whereas the outline level and expanded flag
 * are set at construction and read without it.
 */
#include "ListItem.h"

#include "Display.h"

BListItem::BListItem(uint32 outlineLevel, bool expanded)
    : m_outlineLevel(outlineLevel)
    , m_expanded(expanded)
{
}

BListItem::~BListItem() = default;

bool BListItem::IsSelected() const
{
    UiLock lock;
    return m_selected;
}

uint32 BListItem::OutlineLevel() const
{
    return m_outlineLevel;
}

bool BListItem::IsExpanded() const
{
    return m_expanded;
}

const char* BListItem::RowText() const
{
    return "";
}

BStringItem::BStringItem(const char* text, uint32 outlineLevel, bool expanded)
    : BListItem(outlineLevel, expanded)
    , m_text(text ? text : "")
{
}

BStringItem::~BStringItem() = default;

const char* BStringItem::Text() const
{
    UiLock lock;
    // The pointer leads into m_text, so it holds until the next SetText.
    return m_text.c_str();
}

void BStringItem::SetText(const char* text)
{
    // The display thread may be drawing the old text right now.
    UiLock lock;
    m_text = text ? text : "";
}

const char* BStringItem::RowText() const
{
    return Text();
}
