#pragma once

#include <QFont>

#include <optional>
#include <string>

namespace platform {

// The fonts named "System" (also the empty name) and "SmallSystem", in controls and in
// pictures alike. Controls stand at fixed places and sizes in points that are
// device-independent pixels, and a sheet comes out the same on every desktop, so these are
// sized in pixels and not taken from the desktop, whose font (its size above all) would cut
// captions short.
inline constexpr int kSystemFontPixels = 13;
inline constexpr int kSmallSystemFontPixels = 11;

// The system font of that name; none when the name is a font family.
std::optional<QFont> SystemFont(const std::string& name);

}  // namespace platform
