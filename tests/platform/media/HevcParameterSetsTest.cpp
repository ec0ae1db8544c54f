#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/media/Ffmpeg.h"
#include "platform/media/HevcParameterSets.h"
#include "support/MovieFixtures.h"

namespace {

using platform::media::HevcCodedInWavefronts;

// x265 codes in wavefronts unless told not to; the picture parameter set says so, in MP4 and
// Matroska's configuration record and in MPEG-TS's byte stream alike.
TEST(HevcParameterSets, TellPicturesCodedInWavefronts) {
  struct Case {
    std::string fileName;
    std::string x265;
    bool wavefronts;
  };
  const std::vector<Case> cases = {
      {"wpp-hevc.mp4", "log-level=error", true},
      {"wpp-hevc.mkv", "log-level=error", true},
      {"wpp-hevc.ts", "log-level=error", true},
      // Fields before the flag that change the bits' places: a QP delta depth (ue(v)) and
      // negative chroma offsets (se(v)).
      {"wpp-hevc-aq.mp4", "log-level=error:aq-mode=2:cbqpoffs=-3:crqpoffs=-5", true},
      {"rows-hevc.mp4", "log-level=error:wpp=0", false},
      {"rows-hevc.mkv", "log-level=error:wpp=0", false},
      {"rows-hevc.ts", "log-level=error:wpp=0", false},
      {"rows-hevc-aq.mp4", "log-level=error:wpp=0:aq-mode=2:cbqpoffs=-3:crqpoffs=-5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    quorvel_test::MovieRecipe recipe;
    recipe.fileName = c.fileName;
    recipe.frames = 6;
    recipe.width = 256;
    recipe.height = 144;
    recipe.outputArguments = {"-c:v", "libx265", "-x265-params", c.x265};
    const platform::media::Demuxer demuxer =
        platform::media::OpenDemuxer(quorvel_test::CachedMovie(recipe));
    EXPECT_EQ(HevcCodedInWavefronts(*demuxer.stream->codecpar), c.wavefronts);
  }
  quorvel_test::MovieRecipe h264;
  h264.fileName = "wpp-h264.mp4";
  h264.outputArguments = {"-c:v", "libx264"};
  const platform::media::Demuxer demuxer = platform::media::OpenDemuxer(quorvel_test::CachedMovie(h264));
  EXPECT_FALSE(HevcCodedInWavefronts(*demuxer.stream->codecpar));
}

TEST(HevcParameterSets, CutShortSaysNoWavefronts) {
  AVCodecParameters codec{};
  codec.codec_id = AV_CODEC_ID_HEVC;
  EXPECT_FALSE(HevcCodedInWavefronts(codec));
  // A byte stream whose picture parameter set ends after its ids and first flags.
  uint8_t cut[] = {0, 0, 0, 1, 34 << 1, 1, 0xc1, 0x72};
  codec.extradata = cut;
  codec.extradata_size = sizeof cut;
  EXPECT_FALSE(HevcCodedInWavefronts(codec));
  // A configuration record cut short in its arrays.
  uint8_t record[26] = {1};
  record[22] = 1;   // one array
  record[23] = 34;  // of picture parameter sets
  record[25] = 1;   // with one unit, whose length is missing
  codec.extradata = record;
  codec.extradata_size = sizeof record;
  EXPECT_FALSE(HevcCodedInWavefronts(codec));
}

}  // namespace
