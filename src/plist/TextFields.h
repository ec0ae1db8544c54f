#pragma once

// Splitting a text into all of its fields at once.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plistfields {

// The fields of text separated by separator; an empty text is one empty field.
inline std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, from)) {
    fields.emplace_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  fields.emplace_back(text.substr(from));
  return fields;
}

}  // namespace plistfields
