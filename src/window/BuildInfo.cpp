/*
 * Supplies the build date and the product picture, which is loaded on first use and then shared by
 * later callers.
 */
#include "window/BuildInfo.h"

#include "platform/core/FolderItem.h"

namespace {

// Seconds from 1904-01-01 00:00:00 to the build, 2010-08-20 14:09:29.
constexpr double kBuildTotalSeconds = 3365158169.0;

std::shared_ptr<platform::Picture> productPicture;

}  // namespace

std::shared_ptr<platform::Date> BuildDate() {
  auto date = std::make_shared<platform::Date>();
  // 3365158169 seconds are 38948 whole days and 50969 seconds, the latter being 14:09:29.
  date->SetTotalSeconds(kBuildTotalSeconds);
  return date;
}

std::shared_ptr<platform::Picture> Quorvel() {
  if (productPicture) return productPicture;
  const std::shared_ptr<platform::FolderItem> resources = platform::ResourcesFolder();
  if (!resources) return nullptr;
  productPicture = platform::OpenAsPicture(*resources->Child("Quorvel.png"));
  return productPicture;
}
