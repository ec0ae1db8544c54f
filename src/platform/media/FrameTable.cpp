#include "platform/media/FrameTable.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/core/FolderItem.h"
#include "platform/media/DecodeLoop.h"
#include "platform/media/MovSampleTable.h"
#include "platform/media/PictureCheck.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform::media {

ptrdiff_t FrameTable::IndexOf(int64_t pts) const {
  const auto it = std::lower_bound(starts.begin(), starts.end(), pts);
  if (it == starts.end() || *it != pts) return -1;
  return it - starts.begin();
}

ptrdiff_t FrameTable::KeyAtOrBefore(int64_t pts) const {
  const auto it = std::upper_bound(keys.begin(), keys.end(), pts,
                                   [](int64_t t, const Key& key) { return t < key.Position(); });
  return (it - keys.begin()) - 1;
}

ptrdiff_t FrameTable::FindKey(int64_t pts, int64_t dts) const {
  const int64_t position = pts != kNoTimestamp ? pts : dts;
  if (position == kNoTimestamp) return -1;
  const auto it = std::lower_bound(keys.begin(), keys.end(), position,
                                   [](const Key& key, int64_t t) { return key.Position() < t; });
  for (auto k = it; k != keys.end() && k->Position() == position; ++k) {
    if ((k->pts != kNoTimestamp && k->pts == pts) || (k->dts != kNoTimestamp && k->dts == dts))
      return k - keys.begin();
  }
  return -1;
}

void FrameTable::StartAt(int64_t firstShown) {
  const auto first = std::lower_bound(starts.begin(), starts.end(), firstShown);
  if (first == starts.end() || *first != firstShown) return;
  starts.erase(starts.begin(), first);
}

void FrameTable::MoveTimes(int64_t pos, int64_t& pts, int64_t& dts) const {
  const auto after = std::upper_bound(shifts.begin(), shifts.end(), pos,
                                      [](int64_t p, const Shift& shift) { return p < shift.pos; });
  if (after == shifts.begin()) return;
  const int64_t offset = after[-1].offset;
  if (pts != kNoTimestamp) pts += offset;
  if (dts != kNoTimestamp) dts += offset;
}

namespace {

// Packets read to confirm that the container's index agrees with what the demuxer delivers,
// at the start of the movie and again from its last key frame.
constexpr int kCheckedPackets = 12;

bool SeeksByPts(const AVFormatContext& format) {
  return (format.iformat->flags & AVFMT_SEEK_TO_PTS) ||
         std::string_view(format.iformat->name).starts_with("matroska");
}

int64_t SeekTimestamp(const AVFormatContext& format, int64_t pts, int64_t dts) {
  if (SeeksByPts(format) && pts != kNoTimestamp) return pts;
  return dts != kNoTimestamp ? dts : pts;
}

// Sorts, removes repeats, fills in the last frame's duration. Throws when nothing is left.
FrameTable Finish(FrameTable table, const AVStream& stream, int64_t lastDuration) {
  std::sort(table.starts.begin(), table.starts.end());
  table.starts.erase(std::unique(table.starts.begin(), table.starts.end()), table.starts.end());
  if (table.starts.empty()) Fail("read the frame times: the movie has no frame");
  std::erase_if(table.keys, [](const FrameTable::Key& key) { return key.Position() == kNoTimestamp; });
  std::stable_sort(table.keys.begin(), table.keys.end(),
                   [](const FrameTable::Key& a, const FrameTable::Key& b) {
                     return a.Position() < b.Position();
                   });
  table.timeBase = Rational{stream.time_base.num, stream.time_base.den};

  // Corrupt times can lie anywhere in 64 bits: a sum that does not fit gives no duration.
  const int64_t last = table.starts.back();
  int64_t end = 0;
  if (lastDuration <= 0 && stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
    const int64_t begin = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : table.starts[0];
    if (__builtin_add_overflow(begin, stream.duration, &end) ||
        __builtin_sub_overflow(end, last, &lastDuration))
      lastDuration = 0;
  }
  if (lastDuration <= 0 && table.starts.size() > 1 &&
      __builtin_sub_overflow(last, table.starts.end()[-2], &lastDuration))
    lastDuration = 0;
  table.lastDuration = std::max<int64_t>(lastDuration, 1);
  return table;
}

struct IndexEntry {
  int64_t dts = 0;
  int64_t pos = 0;
  int size = 0;
  int flags = 0;
  int64_t pts = kNoTimestamp;
};

std::vector<IndexEntry> ReadIndex(AVStream& stream) {
  const int count = avformat_index_get_entries_count(&stream);
  std::vector<IndexEntry> entries;
  entries.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(&stream, i);
    if (!e) return {};
    entries.push_back(IndexEntry{e->timestamp, e->pos, e->size, e->flags});
  }
  return entries;
}

// Reads up to kCheckedPackets packets of the stream; check(packet) says whether each agrees.
template <typename CheckPacket>
bool PacketsAgree(Demuxer& demuxer, CheckPacket&& check) {
  PacketPtr packet = AllocPacket();
  for (int n = 0; n < kCheckedPackets; ++n) {
    const int rc = ReadVideoPacket(demuxer, *packet);
    if (rc == AVERROR_EOF) return n > 0;
    if (rc < 0) return false;
    const bool agrees = check(*packet);
    av_packet_unref(packet.get());
    if (!agrees) return false;
  }
  return true;
}

bool IndexEntryHasData(const IndexEntry& e, int64_t fileSize) {
  return e.size > 0 && e.pos >= 0 && e.pos + e.size <= fileSize;
}

// Which entries hold a picture the decoder takes, where the pictures' headers tell (empty:
// all are taken as they are). headerBytes: what precedes the picture at an entry's position.
std::vector<bool> EntriesThatDecode(const AVStream& stream, const std::filesystem::path& file,
                                    const std::vector<IndexEntry>& entries, int64_t headerBytes) {
  if (!ChecksPictureHeaders(stream)) return {};
  std::vector<PictureData> pictures;
  pictures.reserve(entries.size());
  for (const IndexEntry& e : entries) pictures.push_back(PictureData{e.pos + headerBytes, e.size});
  return PicturesThatDecode(stream, file, pictures);
}

// QuickTime/MP4: FFmpeg's index holds every sample's decoding time; the presentation time adds
// the sample's composition offset from the track's sample table and a constant shift that the
// first packet reveals.
std::optional<FrameTable> FromMovIndex(Demuxer& demuxer, int64_t fileSize) {
  const std::filesystem::path& file = demuxer.file;
  AVStream& stream = *demuxer.stream;
  const auto count = static_cast<size_t>(std::max(avformat_index_get_entries_count(&stream), 0));
  const auto samples = ReadMovSampleTable(file, stream.id, count * 2 + 1024);
  // Each entry takes a sample of its own: an edit list that shows samples again is read from
  // the packets, before its index is copied.
  if (count == 0 || !samples || samples->size() < count) return std::nullopt;
  std::vector<IndexEntry> entries = ReadIndex(stream);
  if (entries.empty()) return std::nullopt;

  std::vector<int32_t> offsets(entries.size());
  size_t s = 0;
  for (size_t j = 0; j < entries.size(); ++j) {
    while (s < samples->size() && (*samples)[s].offset != entries[j].pos) ++s;
    if (s == samples->size() || (*samples)[s].size != static_cast<uint32_t>(entries[j].size))
      return std::nullopt;
    offsets[j] = (*samples)[s++].compositionOffset;
  }

  AVFormatContext& format = *demuxer.format;
  std::optional<int64_t> shift;
  size_t next = 0;
  const auto agrees = [&](const AVPacket& packet) {
    if (next >= entries.size() || packet.pos != entries[next].pos || packet.dts != entries[next].dts)
      return false;
    const int64_t presented = entries[next].dts + offsets[next];
    if (!shift) shift = packet.pts - presented;
    ++next;
    return packet.pts == presented + *shift;
  };
  if (!PacketsAgree(demuxer, agrees) || !shift) return std::nullopt;
  for (size_t j = 0; j < entries.size(); ++j) entries[j].pts = entries[j].dts + offsets[j] + *shift;

  ptrdiff_t lastKey = -1;
  for (size_t j = 0; j < entries.size(); ++j)
    if (entries[j].flags & AVINDEX_KEYFRAME) lastKey = static_cast<ptrdiff_t>(j);
  if (lastKey >= kCheckedPackets) {
    if (av_seek_frame(&format, demuxer.streamIndex, entries[lastKey].pts, AVSEEK_FLAG_BACKWARD) < 0)
      return std::nullopt;
    next = entries.size();
    const auto tailAgrees = [&](const AVPacket& packet) {
      if (next == entries.size()) {
        while (next > 0 && entries[next - 1].pos != packet.pos) --next;
        if (next == 0) return false;
        --next;
      }
      const bool ok = next < entries.size() && entries[next].pos == packet.pos &&
                      entries[next].dts == packet.dts && entries[next].pts == packet.pts;
      ++next;
      return ok;
    };
    if (!PacketsAgree(demuxer, tailAgrees)) return std::nullopt;
  }

  // Pictures the decoder refuses are no frames of the movie.
  const std::vector<bool> decodes = EntriesThatDecode(stream, file, entries, 0);
  FrameTable table;
  for (size_t j = 0; j < entries.size(); ++j) {
    const IndexEntry& e = entries[j];
    if (!IndexEntryHasData(e, fileSize)) continue;  // a truncated file lacks their data
    if (!decodes.empty() && !decodes[j]) continue;
    if (!(e.flags & AVINDEX_DISCARD_FRAME)) table.starts.push_back(e.pts);
    if (e.flags & AVINDEX_KEYFRAME)
      table.keys.push_back(FrameTable::Key{e.pts, e.dts, SeekTimestamp(format, e.pts, e.dts)});
  }
  return Finish(std::move(table), stream, 0);
}

// AVI: one index entry per frame, its time the frame number; there are no reordered times.
std::optional<FrameTable> FromAviIndex(Demuxer& demuxer, int64_t fileSize) {
  const std::filesystem::path& file = demuxer.file;
  AVStream& stream = *demuxer.stream;
  std::vector<IndexEntry> entries = ReadIndex(stream);
  if (entries.empty() || (stream.nb_frames > 0 && static_cast<int64_t>(entries.size()) != stream.nb_frames))
    return std::nullopt;
  // An entry's position is its chunk's: an eight-byte header precedes the picture.
  const std::vector<bool> decodes = EntriesThatDecode(stream, file, entries, 8);
  FrameTable table;
  for (size_t j = 0; j < entries.size(); ++j) {
    const IndexEntry& e = entries[j];
    if (!IndexEntryHasData(e, fileSize) || (!decodes.empty() && !decodes[j])) continue;
    table.starts.push_back(e.dts);
    if (e.flags & AVINDEX_KEYFRAME) table.keys.push_back(FrameTable::Key{e.dts, e.dts, e.dts});
  }
  if (table.starts.empty()) return std::nullopt;
  // The demuxer delivers the refused pictures too.
  std::vector<int64_t> sorted;
  for (const IndexEntry& e : entries)
    if (IndexEntryHasData(e, fileSize)) sorted.push_back(e.dts);
  std::sort(sorted.begin(), sorted.end());
  const auto listed = [&](const AVPacket& packet) {
    return packet.pts != AV_NOPTS_VALUE && packet.pts == packet.dts &&
           std::binary_search(sorted.begin(), sorted.end(), packet.pts);
  };
  AVFormatContext& format = *demuxer.format;
  if (!PacketsAgree(demuxer, listed)) return std::nullopt;
  if (table.keys.size() > 1) {
    if (av_seek_frame(&format, demuxer.streamIndex, table.keys.back().seekTs, AVSEEK_FLAG_BACKWARD) < 0 ||
        !PacketsAgree(demuxer, listed)) return std::nullopt;
  }
  return Finish(std::move(table), stream, 0);
}

// MPEG-1/2 video in a program stream: a byte position names where a packet starts, and a frame
// shown from a key frame on refers to no picture before it.
bool CountsFromKeys(const AVFormatContext& format, const AVStream& stream) {
  const AVCodecID codec = stream.codecpar->codec_id;
  return std::string_view(format.iformat->name) == "mpeg" &&
         (codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO);
}

struct PacketTimes {
  int64_t pts;
  int64_t dts;
  int64_t pos = -1;
  int64_t duration = 0;
};

// Where the times of a stream in a container that allows breaks (MPEG transport and program
// streams) go back or jump more than the ffmpeg command passes over (10 s), and the offsets
// that make each part follow the one before: its first frame one frame after the latest frame
// before it. Empty when nothing breaks, or when the parts cannot be told apart (a packet without
// a byte position) or moved within 64 bits.
std::vector<FrameTable::Shift> FindShifts(const std::vector<PacketTimes>& packets, AVRational timeBase) {
  struct Part {
    int64_t pos = 0;
    int64_t first = INT64_MAX;  // earliest and latest presentation time
    int64_t last = INT64_MIN;
    int64_t duration = 1;       // of its last packet
  };
  const int64_t jump = av_rescale_q(10, AVRational{1, 1}, timeBase);
  std::vector<Part> parts(1);
  int64_t previous = kNoTimestamp;
  bool unplaced = false;
  for (const PacketTimes& p : packets) {
    unplaced = unplaced || p.pos < 0;
    const int64_t decoded = p.dts != kNoTimestamp ? p.dts : p.pts;
    if (decoded == kNoTimestamp) continue;
    int64_t ahead = 0;
    if (previous != kNoTimestamp &&
        (decoded < previous || __builtin_sub_overflow(decoded, previous, &ahead) || ahead > jump)) {
      parts.push_back(Part{p.pos});
    }
    previous = decoded;
    Part& part = parts.back();
    const int64_t shown = p.pts != kNoTimestamp ? p.pts : decoded;
    part.first = std::min(part.first, shown);
    part.last = std::max(part.last, shown);
    if (p.duration > 0) part.duration = p.duration;
  }
  if (parts.size() == 1 || unplaced) return {};
  std::vector<FrameTable::Shift> shifts;
  int64_t offset = 0;
  for (size_t k = 1; k < parts.size(); ++k) {
    int64_t end = 0;
    if (__builtin_add_overflow(parts[k - 1].last, offset, &end) ||
        __builtin_add_overflow(end, parts[k - 1].duration, &end) ||
        __builtin_sub_overflow(end, parts[k].first, &offset))
      return {};
    shifts.push_back(FrameTable::Shift{parts[k].pos, offset});
  }
  // Every moved time must still fit.
  for (size_t k = 1; k < parts.size(); ++k) {
    int64_t moved = 0;
    if (__builtin_add_overflow(parts[k].last, shifts[k - 1].offset, &moved) ||
        __builtin_add_overflow(parts[k].first, shifts[k - 1].offset, &moved))
      return {};
  }
  return shifts;
}

// The reorder depth of packets in decoding order, within the 16 frames a decoder may hold back.
int ReorderDepth(const std::vector<PacketTimes>& packets) {
  constexpr size_t kMaxReorder = 16;
  int depth = 0;
  for (size_t i = 0; i < packets.size(); ++i) {
    if (packets[i].pts == kNoTimestamp) continue;
    int later = 0;
    for (size_t j = i > kMaxReorder ? i - kMaxReorder : 0; j < i; ++j)
      later += packets[j].pts != kNoTimestamp && packets[j].pts > packets[i].pts;
    depth = std::max(depth, later);
  }
  return depth;
}

// Every frame's start from the packets alone. Packets without a presentation time (MPEG
// program streams give one per PES packet only) are placed by their decoding time: such streams
// present frames at their decoding times delayed by a constant, which the known presentation
// times must confirm.
std::optional<std::vector<int64_t>> StartsFromPackets(const std::vector<PacketTimes>& packets,
                                                      bool& interpolated) {
  interpolated = false;
  std::vector<int64_t> starts;
  starts.reserve(packets.size());
  bool allPts = true;
  bool anyPts = false;
  for (const PacketTimes& p : packets) {
    if (p.pts == AV_NOPTS_VALUE) allPts = false;
    else anyPts = true;
    starts.push_back(p.pts);
  }
  if (allPts) return starts;
  if (!anyPts) return std::nullopt;

  int64_t firstPts = INT64_MAX;
  int64_t firstDts = INT64_MAX;
  int64_t previousDts = INT64_MIN;
  for (const PacketTimes& p : packets) {
    if (p.dts == AV_NOPTS_VALUE || p.dts <= previousDts) return std::nullopt;
    previousDts = p.dts;
    firstDts = std::min(firstDts, p.dts);
    if (p.pts != AV_NOPTS_VALUE) firstPts = std::min(firstPts, p.pts);
  }
  const int64_t delay = firstPts - firstDts;
  interpolated = true;
  starts.clear();
  for (const PacketTimes& p : packets) starts.push_back(p.dts + delay);
  for (const PacketTimes& p : packets)
    if (p.pts != AV_NOPTS_VALUE && !std::binary_search(starts.begin(), starts.end(), p.pts))
      return std::nullopt;
  return starts;
}

// The packets of the stream from where the demuxer stands, noting its key frames on the way.
class TablePackets final : public PacketFeed {
 public:
  TablePackets(Demuxer& demuxer, FrameTable& table,
               std::vector<FrameTable::CountedKey>& countedKeys)
      : demuxer_(demuxer), table_(table), countedKeys_(countedKeys) {}

  // The end, or damage: the packets read so far are the movie.
  Read Next(AVPacket& packet) override {
    if (ReadVideoPacket(demuxer_, packet) < 0) return Read::End;
    if (packet.flags & AV_PKT_FLAG_KEY) {
      table_.keys.push_back(FrameTable::Key{packet.pts, packet.dts,
                                            SeekTimestamp(*demuxer_.format, packet.pts, packet.dts),
                                            packet.pos});
      if (packet.pos >= 0 && packet.pts != AV_NOPTS_VALUE && earlierPos_ >= 0)
        countedKeys_.push_back(FrameTable::CountedKey{packet.pos, earlierPos_, packet.pts, 0});
    }
    if (packet.pos >= 0 && (packet.flags & AV_PKT_FLAG_KEY) == 0) {
      earlierPos_ = previousPos_;
      previousPos_ = packet.pos;
    }
    return Read::Packet;
  }

 private:
  Demuxer& demuxer_;
  FrameTable& table_;
  std::vector<FrameTable::CountedKey>& countedKeys_;
  int64_t previousPos_ = -1;  // of the last two packets that are no key frame
  int64_t earlierPos_ = -1;
};

// Every frame's start by decoding the stream from where the demuxer stands: decoded frames are
// known by their order, each starting after the one before, at its own time where the decoder
// knows one.
FrameTable FromDecodedFrames(Demuxer& demuxer) {
  CodecContextPtr decoder = OpenDecoder(*demuxer.stream, 0);
  FrameTable table;
  std::vector<FrameTable::CountedKey> countedKeys;
  TablePackets packets(demuxer, table, countedKeys);
  DecodeLoop loop;
  int64_t lastDuration = 0;
  int64_t gap = 1;  // between the last two frames
  while (FramePtr frame = loop.Next(*decoder, packets)) {
    const int64_t ts = frame->best_effort_timestamp;
    // A frame without a later time of its own lasts its packet's duration, or as long as the
    // frame before where that is longer: AVI gives every packet one unit of its time base, also
    // where frames lie two units apart.
    const int64_t length = std::max<int64_t>(frame->pkt_duration, gap);
    int64_t start = ts != AV_NOPTS_VALUE ? ts : 0;
    if (!table.starts.empty()) {
      const int64_t previous = table.starts.back();
      if (ts == AV_NOPTS_VALUE || ts <= previous) {
        if (__builtin_add_overflow(previous, length, &start)) start = previous;
      }
      if (__builtin_sub_overflow(start, previous, &gap) || gap < 1) gap = 1;
    }
    table.starts.push_back(start);
    lastDuration = frame->pkt_duration > 0 ? std::max<int64_t>(frame->pkt_duration, gap) : 0;
  }
  table.countFromStart = true;
  return Finish(std::move(table), *demuxer.stream, lastDuration);
}

// Every frame's start from the packets read from where the demuxer stands, without decoding
// them where their times tell.
FrameTable FromPackets(Demuxer& demuxer) {
  AVFormatContext& format = *demuxer.format;
  FrameTable table;
  std::vector<PacketTimes> times;
  std::vector<FrameTable::CountedKey> countedKeys;
  int64_t lastPts = INT64_MIN;
  int64_t lastDuration = 0;
  TablePackets packets(demuxer, table, countedKeys);
  PacketPtr packet = AllocPacket();
  while (packets.Next(*packet) == PacketFeed::Read::Packet) {
    if (!(packet->flags & AV_PKT_FLAG_DISCARD)) {
      times.push_back(PacketTimes{packet->pts, packet->dts, packet->pos, packet->duration});
      const int64_t position = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      if (position != AV_NOPTS_VALUE && position >= lastPts) {
        lastPts = position;
        lastDuration = packet->duration;
      }
    }
    av_packet_unref(packet.get());
  }
  if (format.iformat->flags & AVFMT_TS_DISCONT) {
    table.shifts = FindShifts(times, demuxer.stream->time_base);
    if (!table.shifts.empty()) {
      for (PacketTimes& p : times) table.MoveTimes(p.pos, p.pts, p.dts);
      for (FrameTable::Key& key : table.keys) {
        table.MoveTimes(key.pos, key.pts, key.dts);
        key.seekTs = kNoTimestamp;  // such a stream is sought by byte position
      }
      for (FrameTable::CountedKey& key : countedKeys) {
        int64_t none = kNoTimestamp;
        table.MoveTimes(key.pos, key.pts, none);
      }
    }
  }
  bool interpolated = false;
  auto starts = StartsFromPackets(times, interpolated);
  if (!starts) {
    Rewind(demuxer);
    return FromDecodedFrames(demuxer);
  }
  table.starts = std::move(*starts);
  table.countFromStart = interpolated;
  table.reorderDepth = ReorderDepth(times);
  table = Finish(std::move(table), *demuxer.stream, lastDuration);
  if (table.countFromStart && CountsFromKeys(format, *demuxer.stream)) {
    // Every known presentation time is among the starts, so it names its frame.
    for (FrameTable::CountedKey& key : countedKeys) {
      key.frame = static_cast<size_t>(
          std::lower_bound(table.starts.begin(), table.starts.end(), key.pts) - table.starts.begin());
      if (key.frame < table.starts.size() && table.starts[key.frame] == key.pts &&
          (table.countedKeys.empty() || (key.frame > table.countedKeys.back().frame &&
                                         key.pos > table.countedKeys.back().pos)))
        table.countedKeys.push_back(key);
    }
  }
  return table;
}

}  // namespace

bool IndexListsEveryFrame(const AVFormatContext& format) {
  const std::string_view name = format.iformat->name;
  return name.starts_with("mov,") || name == "avi";
}

FrameTable BuildFrameTable(Demuxer& demuxer) {
  const std::string_view name = demuxer.format->iformat->name;
  const int64_t fileSize = FolderItem(demuxer.file).Length();
  std::optional<FrameTable> table;
  if (name.starts_with("mov,")) table = FromMovIndex(demuxer, fileSize);
  else if (name == "avi") table = FromAviIndex(demuxer, fileSize);
  if (table) return std::move(*table);
  if (name.starts_with("mov,") || name == "avi") Rewind(demuxer);
  return FromPackets(demuxer);
}

}  // namespace platform::media
