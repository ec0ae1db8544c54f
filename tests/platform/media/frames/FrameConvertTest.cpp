// Converting decoded frames to pictures: one decoder converts frames of changing sizes, colour
// matrices and ranges exactly as fresh decoders do, and no width makes the scaler write outside
// the picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/media/FrameConverter.h"
#include "platform/media/LargeBuffers.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

namespace {

namespace media = platform::media;

struct Look {
  int width;
  int height;
  AVColorSpace colorspace;
  AVColorRange range;
};

// A flat, strongly coloured frame, where the colour matrix shows.
media::FramePtr FlatFrame(const Look& look) {
  media::FramePtr frame = media::AllocFrame();
  frame->width = look.width;
  frame->height = look.height;
  frame->format = AV_PIX_FMT_YUV420P;
  frame->colorspace = look.colorspace;
  frame->color_range = look.range;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  const int values[3] = {110, 200, 60};
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? look.height : (look.height + 1) / 2;
    for (int y = 0; y < rows; ++y)
      std::fill_n(frame->data[plane] + y * frame->linesize[plane], frame->linesize[plane], values[plane]);
  }
  return frame;
}

QImage Converted(media::FrameConverter& converter, const Look& look) {
  media::FramePtr frame = FlatFrame(look);
  return frame ? converter.Convert(std::move(frame), media::Geometry{look.width, look.height, 0}) : QImage();
}

TEST(FrameConvert, EachConversionAsAFreshConverterMakesIt) {
  const std::vector<Look> looks = {
      {64, 48, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},     {96, 64, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
      {96, 64, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG},   {96, 64, AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG},
      {64, 48, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG},     {64, 48, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
      {48, 32, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG}, {64, 48, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG}};
  media::FrameConverter shared;
  for (size_t i = 0; i < looks.size(); ++i) {
    media::FrameConverter fresh;
    const QImage want = Converted(fresh, looks[i]);
    ASSERT_FALSE(want.isNull());
    EXPECT_EQ(Converted(shared, looks[i]), want) << "conversion " << i;
  }
  // The matrix and the range change the colours, so the comparison above sees them.
  media::FrameConverter one;
  EXPECT_NE(Converted(one, looks[1]).pixel(0, 0), Converted(one, looks[2]).pixel(0, 0));
  EXPECT_NE(Converted(one, looks[2]).pixel(0, 0), Converted(one, looks[3]).pixel(0, 0));
}

// A flat frame of the format, as a decoder hands it out (FFmpeg's own padded buffers).
media::FramePtr FlatFrame(int width, int height, AVPixelFormat format) {
  media::FramePtr frame = media::AllocFrame();
  frame->width = width;
  frame->height = height;
  frame->format = format;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  const int values[3] = {150, 90, 170};
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? height : AV_CEIL_RSHIFT(height, descriptor->log2_chroma_h);
    std::fill_n(frame->data[plane], static_cast<size_t>(frame->linesize[plane]) * rows, values[plane]);
  }
  return frame;
}

// The vector paths of swscale write whole groups of pixels; where a width is no multiple of
// the group, the last line's writes ran on past the picture's memory.
TEST(FrameConvert, NoWidthMakesTheScalerWriteBeyondThePicture) {
  struct Case {
    int width;
    int height;
    int sourceWidth;  // the frame's own width; another one makes the scaler scale
    AVPixelFormat format;
  };
  std::vector<Case> cases;
  for (int width = 1; width <= 130; ++width) {
    cases.push_back({width, 6, width, AV_PIX_FMT_YUV420P});
    cases.push_back({width, 3, width, AV_PIX_FMT_YUVJ422P});
    cases.push_back({width, 4, width, AV_PIX_FMT_YUV444P});
    cases.push_back({width, 5, width * 2 + 3, AV_PIX_FMT_YUV420P});
  }
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{
           {426, 240}, {424, 240}, {600, 400}, {200, 150}, {856, 480}, {1000, 500}}) {
    cases.push_back({width, height, width, AV_PIX_FMT_YUV420P});
    cases.push_back({width, height, width + 120, AV_PIX_FMT_YUV420P});
  }

  constexpr size_t kGuard = 4096;
  constexpr uint8_t kUnwritten = 0xa5;
  media::FrameConverter converter;
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height) + " from " +
                             std::to_string(c.sourceWidth) + " wide " + av_get_pix_fmt_name(c.format);
    media::FramePtr frame = FlatFrame(c.sourceWidth, c.height, c.format);
    ASSERT_TRUE(frame) << what;
    const media::PictureLayout layout = media::ScaledPictureLayout(c.width, c.height);
    ASSERT_GE(layout.bytesPerLine, c.width * 4) << what;
    std::vector<uint8_t> memory(layout.bytes + kGuard, kUnwritten);
    converter.ScaleInto(*frame, c.width, c.height, memory.data(), layout.bytesPerLine);

    const auto written = std::find_if(memory.begin() + static_cast<ptrdiff_t>(layout.bytes), memory.end(),
                                      [](uint8_t byte) { return byte != kUnwritten; });
    EXPECT_EQ(written, memory.end())
        << what << ": a write " << (written - memory.begin()) - static_cast<ptrdiff_t>(layout.bytes)
        << " bytes after the end of the picture's memory";
    // Every pixel of every line has the frame's one colour (give or take the scaler's dither).
    const QImage picture(memory.data(), c.width, c.height, layout.bytesPerLine, QImage::Format_RGB32);
    const QRgb colour = picture.pixel(0, 0);
    const auto near = [&](QRgb pixel) {
      return std::abs(qRed(pixel) - qRed(colour)) <= 3 && std::abs(qGreen(pixel) - qGreen(colour)) <= 3 &&
             std::abs(qBlue(pixel) - qBlue(colour)) <= 3;
    };
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        if (!near(picture.pixel(x, y))) ++wrong;
    EXPECT_EQ(wrong, 0) << what;
  }
}

// The pictures the converter hands out are of that layout, whole and with the frame's colour.
TEST(FrameConvert, PicturesOfOddWidthsComeWhole) {
  media::FrameConverter converter;
  for (const int width : {1, 7, 9, 15, 17, 31, 426, 1000}) {
    media::FramePtr frame = FlatFrame(width, 10, AV_PIX_FMT_YUV420P);
    ASSERT_TRUE(frame);
    const QImage picture = converter.Convert(std::move(frame), media::Geometry{width, 10, 90});
    ASSERT_EQ(picture.size(), QSize(10, width)) << width;
    const QRgb colour = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        ASSERT_LE(std::abs(qGreen(picture.pixel(x, y)) - qGreen(colour)), 3)
            << width << " wide, at " << x << ", " << y;
  }
}

}  // namespace

namespace {

// Large pictures are made in memory that earlier pictures let go of: a picture still held
// never shares its memory with a new one, and a new one shows only its own frame.
TEST(FrameConvert, LargePicturesInReusedMemoryKeepTheirOwnPixels) {
  const Look red{1920, 1080, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG};
  const Look blue{1920, 1080, AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG};
  media::FrameConverter converter;
  const QImage wantRed = Converted(converter, red);
  const QImage wantBlue = Converted(converter, blue);
  ASSERT_NE(wantRed.pixel(0, 0), wantBlue.pixel(0, 0));
  ASSERT_GE(static_cast<size_t>(wantRed.sizeInBytes()), size_t{2} << 20) << "large enough to be kept";

  std::vector<QImage> held;
  for (int round = 0; round < 6; ++round) {
    // Let go of the oldest now and then, so that its memory is handed out again.
    if (round % 2 == 1) held.erase(held.begin());
    held.push_back(Converted(converter, round % 2 == 0 ? red : blue));
    for (size_t i = 0; i < held.size(); ++i) {
      const QImage& want = held[i].pixel(0, 0) == wantRed.pixel(0, 0) ? wantRed : wantBlue;
      EXPECT_EQ(held[i], want) << "round " << round << ", picture " << i;
    }
  }
  // The pictures still held live in different memory.
  for (size_t i = 0; i < held.size(); ++i)
    for (size_t j = i + 1; j < held.size(); ++j) EXPECT_NE(held[i].constBits(), held[j].constBits());
}

}  // namespace
