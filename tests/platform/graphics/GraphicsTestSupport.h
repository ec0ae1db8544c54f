#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Color.h"
#include "platform/graphics/Picture.h"
#include "support/TempFolder.h"

namespace quorvel_test {

platform::Color PixelAt(const platform::Picture& picture, int x, int y);


}  // namespace quorvel_test

namespace platform {
// So that failed pixel checks print the colour.
void PrintTo(const Color& color, std::ostream* out);
}  // namespace platform
