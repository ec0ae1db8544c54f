#include "platform/media/FrameSource.h"

#include <future>
#include <optional>

#include "platform/media/DecodeLoop.h"
#include "platform/media/HevcParameterSets.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform::media {

namespace {

// Packets read in search of a first frame before a movie counts as undecodable.
constexpr int kFirstFramePackets = 1000;

// The stream's packets from where the demuxer stands, after a packet already read from it.
class PacketsFrom final : public PacketFeed {
 public:
  PacketsFrom(Demuxer& demuxer, PacketPtr first) : demuxer_(demuxer), first_(std::move(first)) {}

  Read Next(AVPacket& packet) override {
    if (++packets_ > kFirstFramePackets) return Read::GiveUp;
    if (first_) {
      av_packet_move_ref(&packet, first_.get());
      first_.reset();
      return Read::Packet;
    }
    return ReadVideoPacket(demuxer_, packet) < 0 ? Read::End : Read::Packet;
  }

 private:
  Demuxer& demuxer_;
  PacketPtr first_;
  int packets_ = 0;
};

// One packet, then the end of the stream.
class OnePacket final : public PacketFeed {
 public:
  explicit OnePacket(const AVPacket& packet) : packet_(packet) {}

  Read Next(AVPacket& packet) override {
    if (given_ || av_packet_ref(&packet, &packet_) < 0) return Read::End;
    given_ = true;
    return Read::Packet;
  }

 private:
  const AVPacket& packet_;
  bool given_ = false;
};

// The frame of the stream's first packet decoded by itself, when that packet is a key frame
// the container keeps and it decodes to one whole progressive picture; none otherwise. It is
// the first frame shown when it starts first in the frame table: nothing decoded after it can
// come out before it, and a key frame needs nothing before it. first: the packet, read here
// and kept for the plain decode that may follow (none when the stream has none). Leaves the
// decoder flushed.
FramePtr DecodeFirstPacketAlone(DecodingStream& stream, PacketPtr& first) {
  first = AllocPacket();
  if (ReadVideoPacket(stream.demuxer, *first) < 0) {
    first.reset();
    return nullptr;
  }
  if (!(first->flags & AV_PKT_FLAG_KEY) || (first->flags & AV_PKT_FLAG_DISCARD)) return nullptr;
  OnePacket packet(*first);
  DecodeLoop loop;
  FramePtr picture;
  int pictures = 0;
  while (FramePtr frame = loop.Next(*stream.decoder, packet)) {
    ++pictures;
    picture = std::move(frame);
  }
  avcodec_flush_buffers(stream.decoder.get());
  // A packet that holds one field of a frame, or several pictures, proves nothing.
  if (pictures != 1 || picture->interlaced_frame) return nullptr;
  return picture;
}

// The first frame shown from the start of the file, found without the frame table by a plain
// decode of the stream, first (when given) the first of its packets. Decoded in the plain way,
// without draining early: a trimmed movie's first packets decode to frames that are not shown,
// and the first frame out is the first one shown. None when no frame decodes. Leaves the
// demuxer and the decoder wherever that decode stopped.
FramePtr DecodeFirstFrame(DecodingStream& stream, PacketPtr first) {
  PacketsFrom packets(stream.demuxer, std::move(first));
  DecodeLoop loop;
  return loop.Next(*stream.decoder, packets);
}

}  // namespace

FrameSource OpenFrameSource(const std::filesystem::path& file, std::optional<Demuxer> opened) {
  Demuxer demuxer = opened ? std::move(*opened) : OpenDemuxer(file);
  FrameSource source;
  source.indexBytes = IndexBytes(*demuxer.format);
  std::optional<FrameTable> table;
  std::future<FrameTable> reading;
  if (source.indexBytes > kSpareIndexBytes) {
    // A second demuxer would build as large an index again: the one demuxer reads the table
    // first, then decodes.
    table = BuildFrameTable(demuxer);
    Rewind(demuxer);
  } else {
    reading = std::async(std::launch::async, [file] {
      Demuxer own = OpenDemuxer(file);
      return BuildFrameTable(own);
    });
  }
  // One decoding thread: opening and the first frame are quickest so, and the read-ahead
  // workers take the long decoding runs of a sheet. Pictures coded in wavefronts are the
  // exception: their rows decode side by side from the first picture on, with no delay.
  const bool wavefronts = HevcCodedInWavefronts(*demuxer.stream->codecpar);
  DecodingStream stream = OpenDecodingStream(std::move(demuxer), wavefronts ? 0 : 1);
  FramePtr first;
  PacketPtr firstPacket;
  // A table read from the index comes soon enough to wait for: when it starts with the first
  // packet's frame, that frame alone is the first one shown, and the frames a plain decode
  // holds back for reordering need not be decoded.
  if (IndexListsEveryFrame(*stream.demuxer.format)) {
    FramePtr alone = DecodeFirstPacketAlone(stream, firstPacket);
    if (!table) table = reading.get();
    if (alone && !table->countFromStart && !table->starts.empty() &&
        alone->best_effort_timestamp == table->starts.front())
      first = std::move(alone);
  }
  if (!first) first = DecodeFirstFrame(stream, std::move(firstPacket));
  if (!table) table = reading.get();
  if (!first) Fail("decode a frame: none decodes");
  // Frames known by their order are counted from the first one shown already.
  if (!table->countFromStart) table->StartAt(first->best_effort_timestamp);
  source.table = std::make_shared<const FrameTable>(std::move(*table));
  source.geometry = GeometryOf(*stream.demuxer.format, *stream.demuxer.stream, *first);
  source.first = std::move(first);
  // The decoder seeks before its first frame: the decodes above leave the stream anywhere.
  source.decoder = std::make_unique<FrameDecoder>(std::move(stream), source.table);
  return source;
}

}  // namespace platform::media
