// Going back to the start of a movie delivers the packets a freshly opened demuxer delivers,
// with the same times and places, and in the containers that can seek there without opening
// the file again.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

#include "ReferenceFrames.h"
#include "platform/media/Ffmpeg.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace {

namespace media = platform::media;

using Packet = std::tuple<int64_t, int64_t, int64_t, int, int>;  // pts, dts, pos, flags, size

std::vector<Packet> Packets(media::Demuxer& demuxer, size_t most) {
  std::vector<Packet> packets;
  media::PacketPtr packet = media::AllocPacket();
  while (packets.size() < most && media::ReadVideoPacket(demuxer, *packet) >= 0) {
    packets.emplace_back(packet->pts, packet->dts, packet->pos, packet->flags, packet->size);
    av_packet_unref(packet.get());
  }
  return packets;
}

TEST(Rewind, DeliversThePacketsOfAFreshOpening) {
  struct Case {
    const char* movie;
    bool seeks;  // else it opens the file again
  };
  const Case cases[] = {{"mpeg2-open.mpg", true},     {"mpeg2-keytimes.vob", true},
                        {"mpeg2-midgop.ts", true},    {"joined-hevc.ts", true},
                        {"trim-gap.mov", true},       {"h264-open-pyramid.mp4", true},
                        {"cover-first.mp4", true},    {"mjpeg-damaged.avi", true},
                        {"cover-first.mkv", false},   {"vp9.webm", false}};
  for (const Case& c : cases) {
    const std::filesystem::path file = frametest::MovieFolder() / c.movie;
    media::Demuxer fresh = media::OpenDemuxer(file);
    const std::vector<Packet> want = Packets(fresh, std::numeric_limits<size_t>::max());
    ASSERT_GT(want.size(), 10u) << c.movie;
    for (const size_t readFirst : {size_t{0}, size_t{3}, want.size()}) {
      media::Demuxer demuxer = media::OpenDemuxer(file);
      Packets(demuxer, readFirst);
      const size_t opened = media::DemuxersOpened();
      media::Rewind(demuxer);
      EXPECT_EQ(media::DemuxersOpened() == opened, c.seeks) << c.movie;
      EXPECT_EQ(Packets(demuxer, std::numeric_limits<size_t>::max()), want)
          << c.movie << ", back to the start after " << readFirst << " packets";
    }
  }
}

}  // namespace
