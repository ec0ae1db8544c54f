#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include "platform/media/Ffmpeg.h"
#include "platform/media/FrameDecoder.h"
#include "platform/media/FrameSource.h"
#include "support/MovieFixtures.h"

namespace {

namespace media = platform::media;

// MP4 does not state the pictures' format; until the decoder has found it, a decoded picture
// is reckoned at its largest (three bytes a pixel), which halves the frame threads a large
// movie may have. Once decoding walks with threads, they are fitted to the pictures there are.
TEST(DecoderThreads, FitThePicturesTheDecoderFound) {
  quorvel_test::MovieRecipe recipe;
  recipe.fileName = "threads-h264.mp4";
  recipe.frames = 4;
  recipe.width = 640;
  recipe.height = 360;
  recipe.outputArguments = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
  media::FrameSource source = media::OpenFrameSource(quorvel_test::CachedMovie(recipe));
  const AVStream& stream = source.decoder->Stream();
  if (stream.codecpar->format >= 0) GTEST_SKIP() << "this FFmpeg's MP4 reader states the format";
  EXPECT_EQ(media::DecodedFrameBytes(stream), int64_t{640} * 360 * 3);

  source.decoder->UseThreads(0);
  EXPECT_EQ(stream.codecpar->format, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(media::DecodedFrameBytes(stream),
            av_image_get_buffer_size(AV_PIX_FMT_YUV420P, 640, 360, 1));
  EXPECT_NE(source.decoder->DecodeFrame(3), nullptr);
}

}  // namespace
