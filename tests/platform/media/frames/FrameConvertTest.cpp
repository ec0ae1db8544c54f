// One decoder converts frames of changing sizes, colour matrices and ranges exactly as fresh
// decoders do: the conversion is set up again whenever one of its parameters changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ReferenceFrames.h"
#include "platform/media/FrameDecoder.h"

extern "C" {
#include <libavutil/frame.h>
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

QImage Converted(media::FrameDecoder& decoder, const Look& look) {
  media::FramePtr frame = FlatFrame(look);
  return frame ? decoder.Convert(std::move(frame), media::Geometry{look.width, look.height, 0}) : QImage();
}

std::unique_ptr<media::FrameDecoder> DecoderOn(const std::filesystem::path& movie) {
  return std::make_unique<media::FrameDecoder>(media::OpenDemuxer(movie), movie, 1);
}

TEST(FrameConvert, EachConversionAsAFreshDecoderMakesIt) {
  const std::filesystem::path movie = frametest::MovieFolder() / "h264-closed.mp4";
  const std::vector<Look> looks = {
      {64, 48, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},     {96, 64, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
      {96, 64, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG},   {96, 64, AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG},
      {64, 48, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG},     {64, 48, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
      {48, 32, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG}, {64, 48, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG}};
  auto shared = DecoderOn(movie);
  for (size_t i = 0; i < looks.size(); ++i) {
    auto fresh = DecoderOn(movie);
    const QImage want = Converted(*fresh, looks[i]);
    ASSERT_FALSE(want.isNull());
    EXPECT_EQ(Converted(*shared, looks[i]), want) << "conversion " << i;
  }
  // The matrix and the range change the colours, so the comparison above sees them.
  auto one = DecoderOn(movie);
  EXPECT_NE(Converted(*one, looks[1]).pixel(0, 0), Converted(*one, looks[2]).pixel(0, 0));
  EXPECT_NE(Converted(*one, looks[2]).pixel(0, 0), Converted(*one, looks[3]).pixel(0, 0));
}

}  // namespace
