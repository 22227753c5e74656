#pragma once
// Plain values of the UI: colours, 2D vectors and rectangles.
namespace ringside::engine {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
};

struct Vector2 {
  float x = 0, y = 0;
  bool operator==(const Vector2&) const = default;
  Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
  Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
};

// Axis-aligned rectangle in screen units, origin at the bottom left.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

}  // namespace ringside::engine
