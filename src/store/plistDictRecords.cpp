// Colour and string-list records of a node: the records that need no window or control.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Text.h"
#include "store/plistDict.h"

using platform::Color;

namespace {

// Inclusive element range of a slice; empty when end < start.
struct Slice {
  std::size_t start;
  int64_t end;
};

Slice SliceBounds(const std::vector<std::string>& strings, int32_t first, int32_t last) {
  const int64_t upper = static_cast<int64_t>(strings.size()) - 1;
  // A negative first is outside what callers pass; it starts at 0 rather than before the array.
  const int64_t start = first > upper || first < 0 ? 0 : first;
  const int64_t end = last > upper ? upper : last;
  return {static_cast<std::size_t>(start), end};
}

void AppendSlice(plistDict& node, const std::vector<std::string>& strings, Slice slice) {
  for (int64_t i = static_cast<int64_t>(slice.start); i <= slice.end; ++i) {
    node.AppendString(strings[static_cast<std::size_t>(i)]);
  }
}

}  // namespace

void plistDict::SetColor(const std::string& key, Color color) { StoreChecked(key, "string", platform::HexDigits(color)); }

Color plistDict::GetColor(const std::string& key) { return GetColor(key, Color{}); }

Color plistDict::GetColor(const std::string& key, Color defaultColor) {
  if (!Exists(key)) SetColor(key, defaultColor);
  const std::string type = GetType(key);
  if (type != "string") {
    SetError(true, "Type Mismatch: " + key + " is a " + type);
    return Color{};
  }
  // Any text reads: each pair stops at its first character that is not a hexadecimal digit.
  const std::string text = GetValue(key);
  return platform::RGB(platform::HexChannel(platform::Left(text, 2)),
                       platform::HexChannel(platform::Mid(text, 3, 2)),
                       platform::HexChannel(platform::Right(text, 2)));
}

void plistDict::AppendColor(Color color) { AppendString(platform::HexDigits(color)); }

void plistDict::SetList(const std::string& key, const std::vector<std::string>& strings, int32_t first,
                        int32_t last) {
  if (Exists(key)) Remove(key);
  const Slice slice = SliceBounds(strings, first, last);
  if (!AddArray(key)) return;
  searched.Set(key, false);
  if (const auto node = child(key)) AppendSlice(*node, strings, slice);
}

void plistDict::GetList(const std::string& key, std::vector<std::string>& strings, int32_t skipZero) {
  std::vector<std::string> result(1);
  if (skipZero == 0) result.clear();
  // None when the key holds a scalar (child has reported it): no strings.
  if (const auto node = child(key)) {
    // The bound is taken once: reading a missing item adds it, so on a dict whose keys are not
    // item numbers a bound read anew would grow with every pass.
    const int32_t n = node->count();
    for (int32_t i = 0; i < n; ++i) result.push_back(node->GetString(platform::Str(i)));
  }
  strings = std::move(result);
}

void plistDict::AppendList(const std::vector<std::string>& strings, int32_t first, int32_t last) {
  if (!CheckArray()) return;
  const Slice slice = SliceBounds(strings, first, last);
  AppendArray();
  if (const auto item = index(count() - 1)) AppendSlice(*item, strings, slice);
}
