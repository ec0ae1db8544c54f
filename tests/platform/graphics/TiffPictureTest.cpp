/*
 * Writes pictures with TiffPictureMBS into a temporary folder, then checks the result with libtiff
 * and stat. The tests drive the writer in the order Create, SetPict, WriteRGB, Close, and expect
 * the target to change only when Close returns true. They list the folder as well, so a temporary
 * file left beside the target makes them fail.
 */
#include <sys/stat.h>

#include <tiffio.h>

#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "platform/core/FolderItem.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/TiffPicture.h"

namespace {

using platform::FolderItem;
using platform::Picture;
using platform::TiffPictureMBS;
using quorvel_test::PixelAt;
using quorvel_test::ReadBytes;
using quorvel_test::TempFolder;
using quorvel_test::WriteBytes;

using Names = std::vector<std::string>;

// Gives neighbouring pixels different colours, so a shifted row or swapped channels would show.
// qRgb keeps the low 8 bits of a channel: at x = 37 red is 259, stored as 3.
std::shared_ptr<Picture> Pattern(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 7, 255 - y * 5, (x * y) % 256));
  }
  return std::make_shared<Picture>(image);
}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// What libtiff reads from the file.
struct TiffContents {
  uint32_t width = 0, height = 0;
  uint16_t samples = 0, bits = 0, photometric = 0, planar = 0, compression = 0, extra = 0;
  uint32_t rowsPerStrip = 0;
  int directories = 0;
  std::vector<uint8_t> rgb;  // row by row, 3 bytes a pixel
};

// A file that cannot be opened is recorded as a failure and gives all-zero contents, so the
// caller's comparisons still run. gtest's ASSERT macros would not compile here, as they need a
// function returning void.
TiffContents ReadTiff(const std::filesystem::path& path) {
  TiffContents contents;
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "r"));
  if (!tiff) {
    ADD_FAILURE() << "libtiff cannot open " << path;
    return contents;
  }
  TIFF* t = tiff.get();
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &contents.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &contents.height);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &contents.samples);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &contents.bits);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &contents.photometric);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &contents.planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &contents.compression);
  // libtiff's default for a missing tag is the largest 32-bit value, which would fail the check
  // for several strips.
  TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &contents.rowsPerStrip);
  // The tag yields a count and a pointer, so both must be passed; the array belongs to libtiff and
  // must not be freed.
  uint16_t* extraTypes = nullptr;
  TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &contents.extra, &extraTypes);
  // Other layouts leave rgb empty, which the caller's size check catches before it indexes pixels.
  if (contents.samples == 3 && contents.bits == 8) {
    const tmsize_t rowBytes = TIFFScanlineSize(t);
    contents.rgb.resize(static_cast<std::size_t>(rowBytes) * contents.height);
    for (uint32_t y = 0; y < contents.height; ++y) {
      if (TIFFReadScanline(t, contents.rgb.data() + y * rowBytes, y, 0) < 0) {
        ADD_FAILURE() << "cannot read row " << y;
        break;
      }
    }
  }
  contents.directories = TIFFNumberOfDirectories(t);
  return contents;
}

class TiffWriter : public ::testing::Test {
 protected:
  FolderItem Item(const std::string& name) const { return FolderItem(folder_ / name); }

  // gtest builds a new fixture for each test, so no test sees another's files.
  TempFolder folder_;
};

TEST_F(TiffWriter, WritesAnRgbTiffOfThePicture) {
  constexpr int kWidth = 700;
  constexpr int kHeight = 97;
  const auto picture = Pattern(kWidth, kHeight);
  TiffPictureMBS writer;
  ASSERT_TRUE(writer.Create(Item("sheet.tiff")));
  writer.SetPict(picture);
  ASSERT_TRUE(writer.WriteRGB());
  EXPECT_FALSE(writer.WriteRGB()) << "a second page";
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(folder_.Names(), Names{"sheet.tiff"});

  const TiffContents tiff = ReadTiff(folder_ / "sheet.tiff");
  EXPECT_EQ(tiff.width, uint32_t{kWidth});
  EXPECT_EQ(tiff.height, uint32_t{kHeight});
  EXPECT_EQ(tiff.samples, 3);
  EXPECT_EQ(tiff.bits, 8);
  EXPECT_EQ(tiff.photometric, PHOTOMETRIC_RGB);
  EXPECT_EQ(tiff.planar, PLANARCONFIG_CONTIG);
  EXPECT_EQ(tiff.extra, 0) << "an alpha channel";
  EXPECT_EQ(tiff.compression, COMPRESSION_LZW);
  EXPECT_GE(tiff.rowsPerStrip, 1u);
  EXPECT_LT(tiff.rowsPerStrip, uint32_t{kHeight}) << "a picture this size takes several strips";
  EXPECT_EQ(tiff.directories, 1);
  ASSERT_EQ(tiff.rgb.size(), std::size_t{kWidth} * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const platform::Color want = PixelAt(*picture, x, y);
      // Pixel (2, 1), for example, starts at byte (1 * 700 + 2) * 3 = 2106.
      const uint8_t* got = &tiff.rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      ASSERT_EQ(platform::RGB(got[0], got[1], got[2]), want) << "pixel " << x << "," << y;
    }
  }
}

TEST_F(TiffWriter, ReplacesAnOlderFileWithUsualPermissions) {
  WriteBytes(folder_ / "sheet.tiff", "an older sheet");
  // The umask belongs to the whole process, so the old one is kept and put back. Fixing it at 022
  // settles the expected mode: 0666 without 022 is 0644, and a file left at a private 0600 would
  // fail.
  const mode_t mask = ::umask(022);
  TiffPictureMBS writer;
  ASSERT_TRUE(writer.Create(Item("sheet.tiff")));
  writer.SetPict(Pattern(3, 2));
  ASSERT_TRUE(writer.WriteRGB());
  ASSERT_TRUE(writer.Close());
  ::umask(mask);

  EXPECT_EQ(folder_.Names(), Names{"sheet.tiff"});
  EXPECT_EQ(ReadTiff(folder_ / "sheet.tiff").width, 3u);
  struct stat status {};
  ASSERT_EQ(::stat((folder_ / "sheet.tiff").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

// Tries a missing parent folder, a target that is itself a folder, and a parent that is a plain
// file. After a failed Create the later calls must return false too, and nothing may be added to
// the folder.
TEST_F(TiffWriter, CreateFailsWhereNoFileCanBeMade) {
  std::filesystem::create_directory(folder_ / "taken.tiff");
  WriteBytes(folder_ / "plain", "a file, not a folder");
  for (const auto& target : {folder_ / "missing" / "sheet.tiff", folder_ / "taken.tiff",
                             folder_ / "plain" / "sheet.tiff"}) {
    TiffPictureMBS writer;
    EXPECT_FALSE(writer.Create(FolderItem(target))) << target;
    writer.SetPict(Pattern(3, 2));
    EXPECT_FALSE(writer.WriteRGB()) << target;
    EXPECT_FALSE(writer.Close()) << target;
  }
  EXPECT_EQ(folder_.Names(), (Names{"plain", "taken.tiff"}));
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "taken.tiff"));
}

// Whatever goes wrong after Create, the older file stays as it was and no temporary is left.
TEST_F(TiffWriter, UnfinishedWritesLeaveTheOldFile) {
  struct Step {
    const char* name;
    void (*run)(TiffPictureMBS& writer);
  };
  const Step steps[] = {
      {"no picture", [](TiffPictureMBS& w) { EXPECT_FALSE(w.WriteRGB()); EXPECT_FALSE(w.Close()); }},
      {"empty picture",
       [](TiffPictureMBS& w) {
         w.SetPict(std::make_shared<Picture>(QImage()));
         EXPECT_FALSE(w.WriteRGB());
         EXPECT_FALSE(w.Close());
       }},
      {"closed without writing", [](TiffPictureMBS& w) { EXPECT_FALSE(w.Close()); }},
      {"never closed", [](TiffPictureMBS&) {}},
      {"written, never closed",
       [](TiffPictureMBS& w) {
         w.SetPict(Pattern(3, 2));
         EXPECT_TRUE(w.WriteRGB());
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Written afresh so that one step's damage cannot carry over to the next.
    WriteBytes(folder_ / "sheet.tiff", "an older sheet");
    {
      // The inner block destroys the writer before the checks, so they also cover what its
      // destructor leaves behind.
      TiffPictureMBS writer;
      ASSERT_TRUE(writer.Create(Item("sheet.tiff")));
      step.run(writer);
    }
    EXPECT_EQ(ReadBytes(folder_ / "sheet.tiff"), "an older sheet");
    EXPECT_EQ(folder_.Names(), Names{"sheet.tiff"});
  }
}

// Moves the writer between SetPict and WriteRGB, so both the started file and the picture must
// travel with it.
TEST_F(TiffWriter, MovedWriterFinishesTheFile) {
  TiffPictureMBS first;
  ASSERT_TRUE(first.Create(Item("sheet.tiff")));
  first.SetPict(Pattern(5, 4));
  TiffPictureMBS second(std::move(first));
  EXPECT_FALSE(first.WriteRGB());  // NOLINT(bugprone-use-after-move): a moved-from writer is empty
  ASSERT_TRUE(second.WriteRGB());
  // Closing the emptied writer while the other has a page pending must fail and leave that page's
  // file alone.
  EXPECT_FALSE(first.Close());
  ASSERT_TRUE(second.Close());
  EXPECT_EQ(folder_.Names(), Names{"sheet.tiff"});
  EXPECT_EQ(ReadTiff(folder_ / "sheet.tiff").height, 4u);
}

}  // namespace
