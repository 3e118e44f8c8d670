// Points and rectangles in character cells. A Rect covers the columns a.x to
// b.x - 1 and the rows a.y to b.y - 1 (b is one past the last cell), so
// Rect(0, 0, 80, 25) is a whole 80x25 screen.
#pragma once

#include <algorithm>

#include "platform/term/cell.h"

namespace moldar::ui {

struct Point {
  int x = 0;
  int y = 0;

  constexpr Point() = default;
  constexpr Point(int ax, int ay) : x(ax), y(ay) {}
  constexpr Point(term::Point p) : x(p.x), y(p.y) {}  // NOLINT: implicit on purpose
  constexpr operator term::Point() const { return {x, y}; }

  constexpr Point& operator+=(Point o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  constexpr Point& operator-=(Point o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr bool operator==(Point, Point) = default;
};

struct Rect {
  Point a;  // top-left cell
  Point b;  // one past the bottom-right cell

  constexpr Rect() = default;
  constexpr Rect(int ax, int ay, int bx, int by) : a(ax, ay), b(bx, by) {}
  constexpr Rect(Point pa, Point pb) : a(pa), b(pb) {}

  constexpr int Width() const { return b.x - a.x; }
  constexpr int Height() const { return b.y - a.y; }
  constexpr Point Size() const { return {b.x - a.x, b.y - a.y}; }
  constexpr bool Empty() const { return a.x >= b.x || a.y >= b.y; }
  constexpr bool Contains(Point p) const { return p.x >= a.x && p.x < b.x && p.y >= a.y && p.y < b.y; }

  // Shifts both corners.
  constexpr Rect& Move(int dx, int dy) {
    a.x += dx;
    a.y += dy;
    b.x += dx;
    b.y += dy;
    return *this;
  }
  // Widens by dx columns on each side and dy rows on top and bottom (negative shrinks).
  constexpr Rect& Grow(int dx, int dy) {
    a.x -= dx;
    a.y -= dy;
    b.x += dx;
    b.y += dy;
    return *this;
  }
  // Keeps the common part; an empty result has a == b.
  constexpr Rect& Intersect(const Rect& r) {
    a.x = std::max(a.x, r.a.x);
    a.y = std::max(a.y, r.a.y);
    b.x = std::min(b.x, r.b.x);
    b.y = std::min(b.y, r.b.y);
    if (Empty()) b = a;
    return *this;
  }
  // The smallest rectangle holding both (an empty operand is ignored).
  constexpr Rect& Union(const Rect& r) {
    if (r.Empty()) return *this;
    if (Empty()) {
      *this = r;
      return *this;
    }
    a.x = std::min(a.x, r.a.x);
    a.y = std::min(a.y, r.a.y);
    b.x = std::max(b.x, r.b.x);
    b.y = std::max(b.y, r.b.y);
    return *this;
  }
  constexpr Rect Moved(int dx, int dy) const {
    Rect r = *this;
    return r.Move(dx, dy);
  }
  constexpr Rect Grown(int dx, int dy) const {
    Rect r = *this;
    return r.Grow(dx, dy);
  }
  constexpr Rect Intersected(const Rect& o) const {
    Rect r = *this;
    return r.Intersect(o);
  }
  constexpr Rect United(const Rect& o) const {
    Rect r = *this;
    return r.Union(o);
  }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace moldar::ui
