#pragma once

#include <string>
#include <vector>

namespace platform {

// The file-name extensions (lower case, without ".") of the movie files people have that the
// movie layer reads: what a dialog for movies offers first.
const std::vector<std::string>& MovieFileExtensions();

}  // namespace platform
