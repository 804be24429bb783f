#pragma once

// Rows of a list view. A list view does not own its items: whoever adds an
// item frees it after removing it.

#include "SupportDefs.h"

#include <string>

class BListItem {
public:
    explicit BListItem(uint32 outlineLevel = 0, bool expanded = true);
    virtual ~BListItem();

    BListItem(const BListItem&) = delete;
    BListItem& operator=(const BListItem&) = delete;

    bool IsSelected() const;
    uint32 OutlineLevel() const;
    bool IsExpanded() const;
    /// The text the row shows; empty for a plain item.
    virtual const char* RowText() const;

private:
    friend class BListView;
    uint32 m_outlineLevel;
    bool m_expanded;
    bool m_selected = false;
};

class BStringItem : public BListItem {
public:
    /// Copies text (nullptr is the empty text).
    explicit BStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
    ~BStringItem() override;

    /// Never nullptr.
    const char* Text() const;
    /// Replaces the text with a copy of text. The list shows it once it is
    /// invalidated.
    void SetText(const char* text);
    const char* RowText() const override;

private:
    std::string m_text;
};
