#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// 24-bit RGB colour.
struct Color {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  friend bool operator==(const Color&, const Color&) = default;
};

inline Color RGB(int32_t r, int32_t g, int32_t b) {
  return Color{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
}

// Six upper-case hexadecimal digits RRGGBB, as the settings and the property-list records
// store a colour.
inline std::string HexDigits(Color color) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", color.red, color.green, color.blue);
  return text;
}

}  // namespace platform
