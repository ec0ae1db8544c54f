#pragma once

// The XML form: the declaration, the DOCTYPE, a plist element, one element per line.

#include <string>
#include <string_view>

#include "Document.h"

namespace plutil {

// Reads an XML property list in any encoding its declaration names. Throws a Refusal for text
// that is not a property list or holds a value the binary form cannot carry.
Document ReadXml(std::string_view bytes);

// The XML form of the document. Throws a Refusal when a value has no exact XML form (a NUL or
// other control character, a UID, a date outside years 1 to 9999 or between whole seconds) or
// when the text would exceed kMaxFileBytes.
std::string WriteXml(const Document& document);

}  // namespace plutil
