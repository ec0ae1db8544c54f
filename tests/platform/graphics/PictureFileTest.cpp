#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "platform/core/FolderItem.h"
#include "platform/graphics/Picture.h"

namespace {

using platform::Color;
using platform::FolderItem;
using platform::Picture;
using platform::RGB;
using quorvel_test::PixelAt;
using quorvel_test::ReadBytes;
using quorvel_test::TempFolder;
using quorvel_test::WriteBytes;

using Names = std::vector<std::string>;

// Smooth colour ramps, so that a lossy encoder stays close everywhere.
std::shared_ptr<Picture> Ramps(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 6, y * 10, 200 - x * 2 - y * 3));
  }
  return std::make_shared<Picture>(image);
}

// The format Qt finds in the file's content, ignoring its name.
std::string FormatByContent(const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return "unreadable";
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  return reader.canRead() ? reader.format().toStdString() : "none";
}

class PictureFiles : public ::testing::Test {
 protected:
  FolderItem Item(const std::string& name) const { return FolderItem(folder_ / name); }

  TempFolder folder_;
};

// ---------------------------------------------------------------- saving

struct FormatCase {
  const char* name;
  int32_t code;
  const char* file;
  const char* format;
  int tolerance;  // per channel; 0 for the lossless formats
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class SaveAsPictureFormats : public PictureFiles,
                             public ::testing::WithParamInterface<FormatCase> {};

// The file of the format replaces an older one, holds the picture and nothing else is left
// in the folder.
TEST_P(SaveAsPictureFormats, WritesThePictureInTheFormat) {
  const FormatCase c = GetParam();
  WriteBytes(folder_ / c.file, "an older sheet");
  const auto picture = Ramps(37, 23);

  ASSERT_TRUE(platform::SaveAsPicture(Item(c.file), *picture, c.code));

  EXPECT_EQ(folder_.Names(), Names{c.file});
  EXPECT_EQ(FormatByContent(folder_ / c.file), c.format);
  const auto back = platform::OpenAsPicture(Item(c.file));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->Width(), 37);
  ASSERT_EQ(back->Height(), 23);
  long total = 0;
  for (int y = 0; y < 23; ++y) {
    for (int x = 0; x < 37; ++x) {
      const Color want = PixelAt(*picture, x, y);
      const Color got = PixelAt(*back, x, y);
      const int error = std::max({std::abs(want.red - got.red), std::abs(want.green - got.green),
                                  std::abs(want.blue - got.blue)});
      ASSERT_LE(error, c.tolerance) << "pixel " << x << "," << y;
      total += error;
    }
  }
  EXPECT_LE(total, c.tolerance * 37 * 23 / 4) << "on average too far from the picture";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SaveAsPictureFormats,
    ::testing::Values(FormatCase{"PNG", platform::kSaveAsPNG, "sheet.png", "png", 0},
                      FormatCase{"JPEG", platform::kSaveAsJPEG, "sheet.jpeg", "jpeg", 20},
                      FormatCase{"BMP", platform::kSaveAsBMP, "sheet.bmp", "bmp", 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(PictureFiles, SaveIntoAMissingFolderWritesNothing) {
  const auto picture = Ramps(8, 8);
  EXPECT_FALSE(platform::SaveAsPicture(FolderItem(folder_ / "missing" / "sheet.png"), *picture,
                                       platform::kSaveAsPNG));
  EXPECT_EQ(folder_.Names(), Names{});
}

TEST_F(PictureFiles, UnknownFormatWritesNothing) {
  const auto picture = Ramps(8, 8);
  for (const int32_t code : {0, 1, 2, 3, 149, 152, 349, 351, -150}) {
    EXPECT_FALSE(platform::SaveAsPicture(Item("sheet.png"), *picture, code)) << code;
  }
  EXPECT_EQ(folder_.Names(), Names{});
}

TEST_F(PictureFiles, UnknownFormatLeavesAnOldFileIntact) {
  WriteBytes(folder_ / "sheet.png", "old sheet");
  EXPECT_FALSE(platform::SaveAsPicture(Item("sheet.png"), *Ramps(8, 8), 152));
  EXPECT_EQ(ReadBytes(folder_ / "sheet.png"), "old sheet");
  EXPECT_EQ(folder_.Names(), Names{"sheet.png"});
}

TEST_F(PictureFiles, FailedEncodingLeavesAnOldFileIntact) {
  WriteBytes(folder_ / "sheet.bmp", "old sheet");
  const Picture empty{QImage()};
  EXPECT_FALSE(platform::SaveAsPicture(Item("sheet.bmp"), empty, platform::kSaveAsBMP));
  EXPECT_EQ(ReadBytes(folder_ / "sheet.bmp"), "old sheet");
  EXPECT_EQ(folder_.Names(), Names{"sheet.bmp"});
}

TEST_F(PictureFiles, FailedReplacementLeavesWhatWasThere) {
  // A folder stands where the file should go: the encoded file cannot take its place.
  std::filesystem::create_directory(folder_ / "sheet.jpeg");
  WriteBytes(folder_ / "sheet.jpeg" / "keep.txt", "kept");
  EXPECT_FALSE(platform::SaveAsPicture(Item("sheet.jpeg"), *Ramps(8, 8), platform::kSaveAsJPEG));
  EXPECT_EQ(ReadBytes(folder_ / "sheet.jpeg" / "keep.txt"), "kept");
  EXPECT_EQ(folder_.Names(), Names{"sheet.jpeg"});
}

// ---------------------------------------------------------------- opening

TEST_F(PictureFiles, TextNamedPngIsNoPicture) {
  WriteBytes(folder_ / "notes.png", "These are notes, not a picture.\n");
  EXPECT_FALSE(platform::IsPictureFileMBS(Item("notes.png")));
  EXPECT_EQ(platform::OpenAsPicture(Item("notes.png")), nullptr);
}

TEST_F(PictureFiles, PngNamedJpgIsReadByItsContent) {
  const auto picture = Ramps(9, 7);
  ASSERT_TRUE(platform::SaveAsPicture(Item("a.png"), *picture, platform::kSaveAsPNG));
  std::filesystem::rename(folder_ / "a.png", folder_ / "a.jpg");

  EXPECT_TRUE(platform::IsPictureFileMBS(Item("a.jpg")));
  const auto back = platform::OpenAsPicture(Item("a.jpg"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Image().format(), QImage::Format_RGB32);
  EXPECT_EQ(back->Image(), picture->Image());
}

TEST_F(PictureFiles, WhatIsNoReadablePictureGivesNone) {
  const auto picture = Ramps(40, 40);
  ASSERT_TRUE(platform::SaveAsPicture(Item("whole.png"), *picture, platform::kSaveAsPNG));
  const std::string png = ReadBytes(folder_ / "whole.png");
  WriteBytes(folder_ / "cut.png", png.substr(0, png.size() / 2));
  WriteBytes(folder_ / "empty.png", "");
  std::filesystem::create_directory(folder_ / "folder.png");

  for (const char* name : {"missing.png", "cut.png", "empty.png", "folder.png"}) {
    EXPECT_EQ(platform::OpenAsPicture(Item(name)), nullptr) << name;
  }
  for (const char* name : {"missing.png", "empty.png", "folder.png"}) {
    EXPECT_FALSE(platform::IsPictureFileMBS(Item(name))) << name;
  }
}

TEST_F(PictureFiles, TransparencyOpensAsWhite) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(0, 0, 0, 0));
  image.setPixel(1, 0, qRgba(0, 0, 255, 255));
  ASSERT_TRUE(image.save(QString::fromStdString((folder_ / "alpha.png").string()), "png"));

  const auto back = platform::OpenAsPicture(Item("alpha.png"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Image().format(), QImage::Format_RGB32);
  EXPECT_EQ(PixelAt(*back, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(PixelAt(*back, 1, 0), RGB(0, 0, 255));
}

// A camera picture tagged "turned a quarter" opens upright.
TEST_F(PictureFiles, OrientationTagIsApplied) {
  QImage image(8, 4, QImage::Format_RGB32);
  image.fill(Qt::gray);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  ASSERT_TRUE(image.save(&buffer, "jpeg"));
  // An Exif segment right after the start marker: one entry, Orientation (0x0112) = 6.
  const char exif[] =
      "\xFF\xE1\x00\x22"
      "Exif\0\0"
      "II\x2A\x00\x08\x00\x00\x00"
      "\x01\x00"
      "\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00"
      "\x00\x00\x00\x00";
  jpeg.insert(2, QByteArray(exif, sizeof exif - 1));
  WriteBytes(folder_ / "photo.jpg", jpeg.toStdString());

  const auto back = platform::OpenAsPicture(Item("photo.jpg"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Width(), 4);
  EXPECT_EQ(back->Height(), 8);
}

// Larger than what Qt's image reader accepts unless told otherwise (128 MB as RGB32), as a
// camera's photo may be.
TEST_F(PictureFiles, LargePhotoOpens) {
  QImage image(6000, 5600, QImage::Format_RGB888);
  ASSERT_FALSE(image.isNull());
  image.fill(Qt::darkCyan);
  // Quality 90 is zlib's fastest level; a flat picture packs small at any level.
  ASSERT_TRUE(image.save(QString::fromStdString((folder_ / "big.png").string()), "png", 90));
  image = QImage();

  const auto back = platform::OpenAsPicture(Item("big.png"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Width(), 6000);
  EXPECT_EQ(back->Height(), 5600);
}

TEST_F(PictureFiles, PathWithBytesThatAreNotUtf8) {
  const std::filesystem::path name = std::string("sheet-\xE9t\xE9.png");  // Latin-1 bytes
  const auto picture = Ramps(5, 5);
  ASSERT_TRUE(platform::SaveAsPicture(FolderItem(folder_ / name), *picture, platform::kSaveAsPNG));
  ASSERT_TRUE(std::filesystem::exists(folder_ / name));
  EXPECT_TRUE(platform::IsPictureFileMBS(FolderItem(folder_ / name)));
  const auto back = platform::OpenAsPicture(FolderItem(folder_ / name));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Image(), picture->Image());
}

}  // namespace
