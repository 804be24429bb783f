#pragma once

// Points and rectangles in view or screen coordinates. A rectangle's edges
// are pixel positions and all four are inside it, so BRect(0, 0, 9, 9) covers
// 10 x 10 pixels while its Width() is 9.

#include "SupportDefs.h"

class BPoint {
public:
    constexpr BPoint() = default;
    constexpr BPoint(float xValue, float yValue)
        : x(xValue)
        , y(yValue)
    {
    }

    constexpr bool operator==(const BPoint&) const = default;

    float x = 0;
    float y = 0;
};

class BRect {
public:
    /// An invalid rectangle (right < left).
    constexpr BRect() = default;
    constexpr BRect(float leftEdge, float topEdge, float rightEdge, float bottomEdge)
        : left(leftEdge)
        , top(topEdge)
        , right(rightEdge)
        , bottom(bottomEdge)
    {
    }

    constexpr bool operator==(const BRect&) const = default;

    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    constexpr BPoint LeftTop() const { return BPoint(left, top); }
    constexpr BPoint RightBottom() const { return BPoint(right, bottom); }
    constexpr bool IsValid() const { return left <= right && top <= bottom; }
    /// Whether the point lies inside, edges included.
    constexpr bool Contains(BPoint point) const
    {
        return point.x >= left && point.x <= right && point.y >= top && point.y <= bottom;
    }
    /// Moves the rectangle by (dx, dy) and returns it.
    constexpr BRect& OffsetBy(float dx, float dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    /// Moves the rectangle so that its left top corner is at (x, y).
    constexpr BRect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }

    float left = 0;
    float top = 0;
    float right = -1;
    float bottom = -1;
};
