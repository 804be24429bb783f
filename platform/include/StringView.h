#pragma once

// A line of text that the user cannot edit.

#include "View.h"

#include <string>

class BStringView : public BView {
public:
    /// Copies text (nullptr is the empty text).
    BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode, uint32 flags);
    ~BStringView() override;

    void SetText(const char* text);
    /// Never nullptr.
    const char* Text() const;
    void SetAlignment(alignment align);
    alignment Alignment() const;

private:
    std::string m_text;
    alignment m_alignment = B_ALIGN_LEFT;
};
