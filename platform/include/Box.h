#pragma once

// A box: a frame, optionally labelled, drawn behind the views inside it.
// Boxes are drawn before their siblings, so views that a box encloses stay
// visible and usable even when they are attached before the box.

#include "View.h"

#include <string>

class BBox : public BView {
public:
    BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border);
    ~BBox() override;

    /// Copies label; nullptr removes it.
    void SetLabel(const char* label);
    /// The label, or nullptr when there is none.
    const char* Label() const;
    void SetBorder(border_style border);
    border_style Border() const;

private:
    std::string m_label;
    bool m_hasLabel = false;
    border_style m_border;
};
