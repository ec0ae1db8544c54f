#pragma once

// The binary form ("bplist00"): objects, an offset table and a trailer.

#include <string>
#include <string_view>

#include "Document.h"

namespace plutil {

// Reads every object reachable from the top one; an object referred to many times is read
// once. Throws a Refusal for a damaged file or one beyond the limits.
Document ReadBinary(std::string_view bytes);

// The binary form of the document, one object per value (shared values stay shared).
std::string WriteBinary(const Document& document);

}  // namespace plutil
