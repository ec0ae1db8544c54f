/*
 * Saves pictures to a temporary folder, opens files from it and checks both the pixels and what is
 * left on disk. The saving tests compare the complete list of names in the folder, so a leftover
 * temporary file or a damaged older file is noticed. The opening tests build their input with the
 * platform's own saving, with Qt, with ImageMagick or byte by byte, depending on which of them can
 * produce the kind of file needed. The last group covers pictures with more pixels than the bound,
 * which have to come back scaled down in the same shape instead of being refused.
 */
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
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
  // At 37 x 23, the size whose pixels are compared after JPEG, the channels stay in range: red
  // reaches 216, green 220, and blue falls to 62. Larger sizes wrap round, since qRgb keeps the
  // low eight bits: at row 39 green is 390 and becomes 134. That puts a hard edge into the ramp,
  // which a lossy format would blur.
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
  // The reader gets the open device and not the path, and decides from the content, so a wrong
  // ending cannot influence the answer. The two fallback texts match no format name and so show up
  // plainly in a failed comparison.
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  return reader.canRead() ? reader.format().toStdString() : "none";
}

class PictureFiles : public ::testing::Test {
 protected:
  FolderItem Item(const std::string& name) const { return FolderItem(folder_ / name); }

  // GoogleTest builds a new fixture for each test, so each one has its own folder, and the checks
  // on Names() rely on finding only what the test itself put there.
  TempFolder folder_;
};

// ---------------------------------------------------------------- saving

struct FormatCase {
  const char* name;
  int32_t code;
  const char* file;
  // The name under which Qt reports the format, to be compared with FormatByContent; it need not
  // equal the file's ending.
  const char* format;
  int tolerance;  // per channel; 0 for the lossless formats
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds the parameter to the existing fixture. TestWithParam would bring in a
// second ::testing::Test base besides the one from PictureFiles.
class SaveAsPictureFormats : public PictureFiles,
                             public ::testing::WithParamInterface<FormatCase> {};

// The file of the format replaces an older one, holds the picture and nothing else is left
// in the folder.
TEST_P(SaveAsPictureFormats, WritesThePictureInTheFormat) {
  const FormatCase c = GetParam();
  WriteBytes(folder_ / c.file, "an older sheet");
  // Neither side is a multiple of 8, so JPEG has to fill up its last blocks and the reader has to
  // cut them off again.
  const auto picture = Ramps(37, 23);

  ASSERT_TRUE(platform::SaveAsPicture(Item(c.file), *picture, c.code));

  // Exactly one name: the older file was replaced under its own name, and any file used on the way
  // is gone.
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
      // The worst of the three channels stands for the pixel, both in the limit for one pixel and
      // in the sum.
      const int error = std::max({std::abs(want.red - got.red), std::abs(want.green - got.green),
                                  std::abs(want.blue - got.blue)});
      ASSERT_LE(error, c.tolerance) << "pixel " << x << "," << y;
      total += error;
    }
  }
  // Single pixels may be off by the full tolerance, the average only by a quarter of it: for JPEG
  // 20 * 37 * 23 / 4 = 4255 over 851 pixels, or 5 each. With a tolerance of 0 the sum must be 0
  // too.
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
  // The missing folder must not be created on the way either.
  EXPECT_EQ(folder_.Names(), Names{});
}

TEST_F(PictureFiles, UnknownFormatWritesNothing) {
  const auto picture = Ramps(8, 8);
  // The file's name ends in .png each time, but the ending must not stand in for an unknown code.
  // Nothing is cleaned up between the rounds, so the single check after the loop covers all nine
  // codes.
  for (const int32_t code : {0, 1, 2, 3, 149, 152, 349, 351, -150}) {
    EXPECT_FALSE(platform::SaveAsPicture(Item("sheet.png"), *picture, code)) << code;
  }
  EXPECT_EQ(folder_.Names(), Names{});
}

TEST_F(PictureFiles, UnknownFormatLeavesAnOldFileIntact) {
  WriteBytes(folder_ / "sheet.png", "old sheet");
  // The code has to be refused before the target is opened for writing, because opening it would
  // already empty the old file.
  EXPECT_FALSE(platform::SaveAsPicture(Item("sheet.png"), *Ramps(8, 8), 152));
  EXPECT_EQ(ReadBytes(folder_ / "sheet.png"), "old sheet");
  EXPECT_EQ(folder_.Names(), Names{"sheet.png"});
}

TEST_F(PictureFiles, FailedEncodingLeavesAnOldFileIntact) {
  WriteBytes(folder_ / "sheet.bmp", "old sheet");
  // The braces matter: with parentheses this line would declare a function. The picture has no
  // pixels, so although the format is known the encoder has nothing to write, and the failure
  // comes later than with an unknown code.
  const Picture empty{QImage()};
  EXPECT_FALSE(platform::SaveAsPicture(Item("sheet.bmp"), empty, platform::kSaveAsBMP));
  EXPECT_EQ(ReadBytes(folder_ / "sheet.bmp"), "old sheet");
  EXPECT_EQ(folder_.Names(), Names{"sheet.bmp"});
}

TEST_F(PictureFiles, FailedReplacementLeavesWhatWasThere) {
  // A folder stands where the file should go: the encoded file cannot take its place.
  std::filesystem::create_directory(folder_ / "sheet.jpeg");
  // The file inside keeps the folder from being empty, so a plain remove could not clear it out of
  // the way.
  WriteBytes(folder_ / "sheet.jpeg" / "keep.txt", "kept");
  EXPECT_FALSE(platform::SaveAsPicture(Item("sheet.jpeg"), *Ramps(8, 8), platform::kSaveAsJPEG));
  EXPECT_EQ(ReadBytes(folder_ / "sheet.jpeg" / "keep.txt"), "kept");
  // The replacement fails only after encoding, so this also checks that the encoded file was
  // deleted again.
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
  // Only the name changes; the bytes remain a PNG, so choosing the decoder by the ending would
  // fail.
  std::filesystem::rename(folder_ / "a.png", folder_ / "a.jpg");

  EXPECT_TRUE(platform::IsPictureFileMBS(Item("a.jpg")));
  const auto back = platform::OpenAsPicture(Item("a.jpg"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Image().format(), QImage::Format_RGB32);
  // Whole images can be compared here because PNG is lossless and both sides are RGB32.
  EXPECT_EQ(back->Image(), picture->Image());
}

TEST_F(PictureFiles, WhatIsNoReadablePictureGivesNone) {
  const auto picture = Ramps(40, 40);
  ASSERT_TRUE(platform::SaveAsPicture(Item("whole.png"), *picture, platform::kSaveAsPNG));
  const std::string png = ReadBytes(folder_ / "whole.png");
  // The signature and header survive the cut, so the file still begins as a PNG and only decoding
  // the rows shows that data is missing. A half-decoded picture must not be returned.
  WriteBytes(folder_ / "cut.png", png.substr(0, png.size() / 2));
  WriteBytes(folder_ / "empty.png", "");
  std::filesystem::create_directory(folder_ / "folder.png");

  for (const char* name : {"missing.png", "cut.png", "empty.png", "folder.png"}) {
    EXPECT_EQ(platform::OpenAsPicture(Item(name)), nullptr) << name;
  }
  // cut.png is not asked about here: its start is intact, and it is the full read above that has
  // to fail.
  for (const char* name : {"missing.png", "empty.png", "folder.png"}) {
    EXPECT_FALSE(platform::IsPictureFileMBS(Item(name))) << name;
  }
}

TEST_F(PictureFiles, TransparencyOpensAsWhite) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(0, 0, 0, 0));
  image.setPixel(1, 0, qRgba(0, 0, 255, 255));
  // Written by Qt directly, because a Picture is laid on white as soon as it is made and has no
  // transparency left to save.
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
  // Offset 2 is just behind the two bytes of the start marker. The length is passed explicitly
  // because the segment contains zero bytes, at which a plain C string would end; the - 1 leaves
  // out the literal's own terminator.
  jpeg.insert(2, QByteArray(exif, sizeof exif - 1));
  WriteBytes(folder_ / "photo.jpg", jpeg.toStdString());

  const auto back = platform::OpenAsPicture(Item("photo.jpg"));
  ASSERT_NE(back, nullptr);
  // The quarter turn exchanges the sides, so the 8 x 4 picture comes back as 4 x 8.
  EXPECT_EQ(back->Width(), 4);
  EXPECT_EQ(back->Height(), 8);
}

// Larger than what Qt's image reader accepts unless told otherwise (128 MB as RGB32), as a
// camera's photo may be.
TEST_F(PictureFiles, LargePhotoOpens) {
  // 6000 * 5600 pixels of 4 bytes are 134,400,000 bytes, just above 128 MB, which is 134,217,728.
  // A slightly smaller picture would open even with Qt's limit in force and test nothing.
  QImage image(6000, 5600, QImage::Format_RGB888);
  ASSERT_FALSE(image.isNull());
  image.fill(Qt::darkCyan);
  // Quality 90 is zlib's fastest level; a flat picture packs small at any level.
  ASSERT_TRUE(image.save(QString::fromStdString((folder_ / "big.png").string()), "png", 90));
  // Frees about 100 MB before the file is decoded into a second picture of that size.
  image = QImage();

  const auto back = platform::OpenAsPicture(Item("big.png"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Width(), 6000);
  EXPECT_EQ(back->Height(), 5600);
}

// ---------------------------------------------------------------- pictures beyond the bound

// A PNG of that size, its left half one colour and its right half another, written row by row
// without ever holding the picture: rows after the first repeat the one above ("Up" filter of
// zeros), and the compressed rows are one block written again and again.
void WriteHalvesPng(const std::filesystem::path& path, uint32_t width, uint32_t height,
                    QRgb left, QRgb right) {
  // Each PNG row starts with its filter type; 0 means the bytes that follow are the colours
  // themselves. The first row needs this, as it has no row above to repeat.
  std::string first(1, '\0');
  for (uint32_t x = 0; x < width; ++x) {
    const QRgb c = x < width / 2 ? left : right;
    first += {static_cast<char>(qRed(c)), static_cast<char>(qGreen(c)), static_cast<char>(qBlue(c))};
  }
  const std::string up = std::string(1, '\2') + std::string(std::size_t{width} * 3, '\0');
  constexpr uint32_t kBlockRows = 64;
  std::string block;
  for (uint32_t i = 0; i < kBlockRows; ++i) block += up;

  z_stream z{};
  // The negative window size asks for raw deflate data without zlib's header and checksum. Both
  // are added by hand below, because zlib sees the repeated block only once and would compute the
  // wrong checksum.
  ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  auto deflated = [&z](const std::string& in, int flush) {
    // The buffer has to hold the whole output, as deflate is called just once; the extra 64 bytes
    // leave room for what a flush appends.
    std::string out(deflateBound(&z, in.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  // The first row is written separately, so height - 1 rows remain. For 16500 that makes 257
  // blocks with 16448 rows, and 51 rows are left for the final piece.
  const uint32_t blocks = (height - 1) / kBlockRows;
  std::string idat = "\x78\x9c" + deflated(first, Z_FULL_FLUSH);
  // The full flush is what allows the repetition: it ends the output on a byte boundary and clears
  // the history, so the packed block refers to nothing before itself and decodes the same wherever
  // it stands. The first row is flushed the same way for this reason.
  const std::string packedBlock = deflated(block, Z_FULL_FLUSH);
  for (uint32_t i = 0; i < blocks; ++i) idat += packedBlock;
  std::string rest;
  for (uint32_t i = blocks * kBlockRows; i < height - 1; ++i) rest += up;
  // Has to be called even when no rows are left over, since Z_FINISH writes the block that ends
  // the stream.
  idat += deflated(rest, Z_FINISH);
  deflateEnd(&z);
  uLong adler = adler32(1, reinterpret_cast<const Bytef*>(first.data()), static_cast<uInt>(first.size()));
  // The checksum covers the unpacked bytes, so it has to run over every row, including those whose
  // packed form was merely copied.
  for (uint32_t i = 0; i + 1 < height; ++i) {
    adler = adler32(adler, reinterpret_cast<const Bytef*>(up.data()), static_cast<uInt>(up.size()));
  }
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  idat += be32(static_cast<uint32_t>(adler));
  auto chunk = [&be32](const std::string& kind, const std::string& data) {
    // The checksum of a chunk covers its kind and data but not the length in front.
    const std::string body = kind + data;
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return be32(static_cast<uint32_t>(data.size())) + body + be32(crc);
  };
  // The explicit length keeps the zero bytes, which would otherwise end the string early.
  const std::string header = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
  WriteBytes(path, "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", idat) + chunk("IEND", ""));
}

bool Near(Color a, Color b, int tolerance) {
  return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
         std::abs(a.blue - b.blue) <= tolerance;
}

// Larger than any picture may be: read at the largest size of its shape within the bound, the
// whole picture in it.
TEST_F(PictureFiles, PictureBeyondTheBoundOpensScaledDown) {
  // Just over the bound, and far over what Qt's reader takes.
  WriteHalvesPng(folder_ / "huge.png", 16500, 16500, qRgb(200, 30, 30), qRgb(30, 30, 200));
  const auto back = platform::OpenAsPicture(Item("huge.png"));
  ASSERT_NE(back, nullptr);
  EXPECT_LE(int64_t{back->Width()} * back->Height(), platform::kMaxPicturePixels);
  EXPECT_EQ(back->Width(), back->Height());
  // Being within the bound is not enough: halving the sides until the picture fits would give
  // 8250. The sides may shrink only slightly from 16500.
  EXPECT_GT(back->Width(), 16300);
  // Opposite corners in their own colours show that the picture was scaled as a whole and not
  // cropped.
  EXPECT_EQ(PixelAt(*back, 0, 0), RGB(200, 30, 30));
  EXPECT_EQ(PixelAt(*back, back->Width() - 1, back->Height() - 1), RGB(30, 30, 200));
}

// Every kind of PNG and a JPEG, over a bound given here: the size of the picture's shape within
// it, each half in its colour, transparency on white.
TEST_F(PictureFiles, KindsOfPictureBeyondTheBound) {
  struct Case {
    const char* name;
    QImage::Format format;
    const char* type;
    QRgb right;
    int tolerance;
  };
  // The tolerance follows the kind: none for 8 bits per channel, 1 where 16-bit channels or
  // partial transparency are rounded, and 12 for JPEG's losses.
  const Case cases[] = {
      {"rgb.png", QImage::Format_RGB888, "png", qRgb(30, 30, 200), 0},
      {"alpha.png", QImage::Format_ARGB32, "png", qRgba(0, 0, 0, 0), 0},
      {"palette.png", QImage::Format_Indexed8, "png", qRgb(30, 30, 200), 0},
      {"gray16.png", QImage::Format_Grayscale16, "png", qRgb(90, 90, 90), 1},
      {"rgba64.png", QImage::Format_RGBA64, "png", qRgba(30, 30, 200, 128), 1},
      {"photo.jpg", QImage::Format_RGB32, "jpeg", qRgb(30, 30, 200), 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(900, 300, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        image.setPixel(x, y, x < 450 ? qRgb(200, 200, 40) : c.right);
      }
    }
    // ThresholdDither gives each pixel the closest palette colour. Dithering by diffusion could
    // scatter other colours over the flat halves, and a single sampled pixel would then prove
    // little.
    image = c.format == QImage::Format_Indexed8 ? image.convertToFormat(c.format, Qt::ThresholdDither)
                                                : image.convertToFormat(c.format);
    const QString path = QString::fromStdString((folder_ / c.name).string());
    ASSERT_TRUE(image.save(path, c.type));
    // What Qt makes of the file at its own size, laid on white as every opened picture is.
    const Picture whole{QImage(path)};
    // The second argument lowers the bound to 2700 pixels. The file has 270,000, a hundred times
    // as many, so each side shrinks by exactly ten.
    const auto back = platform::OpenAsPicture(Item(c.name), 90 * 30);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Width(), 90);
    EXPECT_EQ(back->Height(), 30);
    // One point in each half, well away from the border at column 45 where scaling mixes the
    // colours. They correspond to (100, 150) and (800, 150) in the full-size picture.
    for (const auto& [x, y] : {std::pair{10, 15}, std::pair{80, 15}}) {
      const Color got = PixelAt(*back, x, y);
      const Color want = PixelAt(whole, x * 10, y * 10);
      EXPECT_TRUE(Near(got, want, c.tolerance))
          << x << "," << y << ": " << int{got.red} << " " << int{got.green} << " " << int{got.blue}
          << " for " << int{want.red} << " " << int{want.green} << " " << int{want.blue};
    }
  }
}

// An interlaced PNG beyond the bound: made of its odd rows, at the size within the bound, also
// when that has more rows than the file has odd ones.
TEST_F(PictureFiles, InterlacedPictureBeyondTheBound) {
  QImage image(900, 300, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, x < 450 ? qRgb(200, 200, 40) : qRgb(30, 30, 200));
  }
  const std::string plain = (folder_ / "plain.png").string();
  const std::string interlaced = (folder_ / "interlaced.png").string();
  ASSERT_TRUE(image.save(QString::fromStdString(plain), "png"));
  // Qt writes no interlaced PNG; ImageMagick (a test package) does.
  ASSERT_EQ(std::system(("convert '" + plain + "' -interlace PNG '" + interlaced + "'").c_str()), 0);
  const std::string bytes = ReadBytes(folder_ / "interlaced.png");
  // Byte 28 is the interlace field of the PNG header: 8 bytes of signature, 8 of chunk length and
  // kind, then 12 of size, depth and methods come before it. The size check keeps the index valid,
  // and the next line makes sure the file really is interlaced.
  ASSERT_GT(bytes.size(), 29u);
  ASSERT_EQ(bytes[28], 1) << "the file is interlaced (Adam7)";

  // Of 300 rows 150 are odd ones. The first bound needs only 30 rows; the second needs 200, so
  // some rows of the result have to be made from an odd row that is already used.
  for (const auto& [pixels, width, height] : {std::tuple{90 * 30, 90, 30}, std::tuple{600 * 200, 600, 200}}) {
    SCOPED_TRACE(width);
    const auto back = platform::OpenAsPicture(Item("interlaced.png"), pixels);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Width(), width);
    EXPECT_EQ(back->Height(), height);
    // The first, middle and last rows are sampled because a row that was never filled would most
    // likely be missing at the end.
    for (int y : {0, height / 2, height - 1}) {
      EXPECT_EQ(PixelAt(*back, 1, y), RGB(200, 200, 40)) << y;
      EXPECT_EQ(PixelAt(*back, width - 1, y), RGB(30, 30, 200)) << y;
    }
  }
}

TEST_F(PictureFiles, PathWithBytesThatAreNotUtf8) {
  // These bytes are not valid UTF-8, so a detour through QString::fromStdString would replace them
  // and name a different file. The path has to reach the file system unchanged.
  const std::filesystem::path name = std::string("sheet-\xE9t\xE9.png");  // Latin-1 bytes
  const auto picture = Ramps(5, 5);
  ASSERT_TRUE(platform::SaveAsPicture(FolderItem(folder_ / name), *picture, platform::kSaveAsPNG));
  // Asks the file system directly: saving and opening could both alter the name in the same way
  // and still agree with each other.
  ASSERT_TRUE(std::filesystem::exists(folder_ / name));
  EXPECT_TRUE(platform::IsPictureFileMBS(FolderItem(folder_ / name)));
  const auto back = platform::OpenAsPicture(FolderItem(folder_ / name));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Image(), picture->Image());
}

}  // namespace
