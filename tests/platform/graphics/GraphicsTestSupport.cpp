#include "GraphicsTestSupport.h"

#include <stdlib.h>

#include <QGuiApplication>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <system_error>

namespace quorvel_test {

namespace {

// Text and fonts need a QGuiApplication. It is made when the tests run, not when they are
// listed, so that listing works without a display platform.
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { application_ = std::make_unique<QGuiApplication>(argc_, argv_); }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "graphics_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> application_;
};

[[maybe_unused]] ::testing::Environment* const kGui =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

platform::Color PixelAt(const platform::Picture& picture, int x, int y) {
  const QRgb pixel = picture.Image().pixel(x, y);
  return platform::RGB(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

}  // namespace quorvel_test

namespace platform {
void PrintTo(const Color& color, std::ostream* out) {
  *out << "RGB(" << int{color.red} << ", " << int{color.green} << ", " << int{color.blue} << ")";
}
}  // namespace platform
