#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/media/Ffmpeg.h"
#include "platform/media/NonReferenceFrames.h"
#include "support/MovieFixtures.h"

namespace {

using platform::media::DropsNonReferenceFrames;

// Whether a decoder may pass over the frames marked as not referred to depends on the codec
// and, for HEVC, on the temporal sub-layers its parameter sets declare, which MP4 and Matroska
// keep in a configuration record and MPEG-TS as a byte stream.
TEST(NonReferenceFrames, FollowTheCodecAndHevcsSubLayers) {
  struct Case {
    std::string fileName;
    std::vector<std::string> encoder;
    bool drops;
  };
  const std::vector<std::string> hevc = {"-c:v", "libx265", "-x265-params", "log-level=error"};
  const std::vector<std::string> hevcTwoLayers = {"-c:v", "libx265", "-x265-params",
                                                  "log-level=error:temporal-layers=1"};
  const std::vector<Case> cases = {
      {"nonref-h264.mp4", {"-c:v", "libx264", "-bf", "2"}, true},
      {"nonref-mpeg2.mpg", {"-c:v", "mpeg2video", "-bf", "2"}, true},
      {"nonref-hevc.mp4", hevc, true},
      {"nonref-hevc.mkv", hevc, true},
      {"nonref-hevc.ts", hevc, true},
      {"nonref-hevc-layers.mp4", hevcTwoLayers, false},
      {"nonref-hevc-layers.mkv", hevcTwoLayers, false},
      {"nonref-hevc-layers.ts", hevcTwoLayers, false},
      {"nonref-vp9.mkv", {"-c:v", "libvpx-vp9", "-deadline", "realtime"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    quorvel_test::MovieRecipe recipe;
    recipe.fileName = c.fileName;
    recipe.frames = 12;
    recipe.outputArguments = c.encoder;
    const platform::media::Demuxer demuxer =
        platform::media::OpenDemuxer(quorvel_test::CachedMovie(recipe));
    EXPECT_EQ(DropsNonReferenceFrames(*demuxer.stream->codecpar), c.drops);
  }
}

TEST(NonReferenceFrames, HevcWithoutParameterSetsIsNeverDropped) {
  AVCodecParameters codec{};
  codec.codec_id = AV_CODEC_ID_HEVC;
  EXPECT_FALSE(DropsNonReferenceFrames(codec));
  // A configuration record cut short in its arrays.
  uint8_t record[26] = {1};
  record[22] = 1;     // one array
  record[23] = 33;    // of sequence parameter sets
  record[25] = 1;     // with one unit, whose length is missing
  codec.extradata = record;
  codec.extradata_size = sizeof record;
  EXPECT_FALSE(DropsNonReferenceFrames(codec));
}

}  // namespace
