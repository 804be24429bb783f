#pragma once

// A scroll bar. Moving it (by the user or by SetValue) calls ValueChanged in
// the window's thread; the base ValueChanged scrolls the target, vertically
// or horizontally after the bar's orientation.
//
// The range given at construction holds until the bar and its target are in
// a window; from then on the kit fits the range to the target's scrollable
// extent (0 to content minus visible size) whenever the target's content
// changes, so that every row of a list can be reached.

#include "InterfaceDefs.h"
#include "View.h"

class BScrollBar : public BView {
public:
    BScrollBar(BRect frame, const char* name, BView* target, float min, float max, orientation direction);
    ~BScrollBar() override;

    float Value() const;
    /// Clamps value to the range; when the value changes, ValueChanged is
    /// called (in the calling thread, which is the window's).
    void SetValue(float value);
    void SetRange(float min, float max);
    void GetRange(float* min, float* max) const;
    /// The visible part of the content, 0 to 1, for the knob's size.
    float Proportion() const;
    void GetSteps(float* smallStep, float* largeStep) const;
    BView* Target() const;
    void SetTarget(BView* target);
    orientation Orientation() const;

    /// Called at every change of the value; the base scrolls the target.
    virtual void ValueChanged(float newValue);

    void AttachedToWindow() override;
    void DetachedFromWindow() override;

private:
    friend class BListView;
    friend struct ViewAccess;

    void FitToTarget();

    BView* m_target;
    float m_min;
    float m_max;
    float m_value;
    float m_proportion = 0;
    float m_smallStep = 1;
    float m_largeStep = 10;
    orientation m_orientation;
    bool m_fitted = false;
};
