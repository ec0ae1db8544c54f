/*
 * Turns one track of a QuickTime/MP4 file into a list of samples with file offset, size and
 * composition offset. ReadMovSampleTable steps from header to header through the top-level boxes
 * and loads only the movie box, which ParseMovieBox then walks; CollectTrack notes where the
 * track's tables lie, and BuildSamples joins them. The views handed between these steps point into
 * the loaded bytes and own nothing, so that buffer has to stay alive until the samples are built.
 * A table that claims more than its box holds ends in no result, not a shortened list.
 */
#include "platform/media/MovSampleTable.h"

#include <array>
#include <fstream>
#include <string_view>

namespace platform::media {

namespace {

// Movie boxes beyond this are taken for damage rather than read into memory.
constexpr uint64_t kMaxMovieBox = uint64_t{1} << 30;

// Big-endian. Each byte is widened before its shift, since it would otherwise promote to int,
// where 0x80 << 24 does not fit.
uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
uint64_t Be64(const uint8_t* p) { return uint64_t{Be32(p)} << 32 | Be32(p + 4); }

// A view of bytes; every read is bounds-checked.
struct Span {
  const uint8_t* data = nullptr;
  size_t size = 0;
  // The order matters: size - at cannot wrap once at <= size holds, whereas at + n could overflow
  // for a large n.
  bool Has(size_t at, size_t n) const { return at <= size && n <= size - at; }
};

// A box header: 32-bit size and type, then a 64-bit size when the first is 1.
struct BoxHeader {
  std::string_view type;
  uint64_t size = 0;    // header included
  size_t headerSize = 0;
};

// Bytes the header starting at p takes; p holds its first 8 bytes.
size_t BoxHeaderSize(const uint8_t* p) { return Be32(p) == 1 ? 16 : 8; }

// The header starting at p, which holds BoxHeaderSize(p) bytes, of a box that may reach over
// room bytes (a size of 0 takes them all); nothing when its size does not fit.
std::optional<BoxHeader> ReadBoxHeader(const uint8_t* p, uint64_t room) {
  BoxHeader header{std::string_view(reinterpret_cast<const char*>(p + 4), 4), Be32(p), BoxHeaderSize(p)};
  if (header.size == 1) header.size = Be64(p + 8);
  else if (header.size == 0) header.size = room;
  // A size below the header's own, such as 4 with an 8-byte header, would make the payload length
  // wrap around when callers subtract.
  if (header.size < header.headerSize || header.size > room) return std::nullopt;
  return header;
}

struct Box {
  std::string_view type;
  Span payload;
};

// Calls visit(box) for every well-formed child box; false when a box header is damaged.
template <typename Visit>
bool ForEachBox(Span span, Visit&& visit) {
  size_t at = 0;
  while (at < span.size) {
    // The first test has to come first, because BoxHeaderSize reads the bytes it vouches for. One
    // to seven bytes left over after the last box count as damage too.
    if (!span.Has(at, 8) || !span.Has(at, BoxHeaderSize(span.data + at))) return false;
    const auto header = ReadBoxHeader(span.data + at, span.size - at);
    if (!header) return false;
    const auto size = static_cast<size_t>(header->size);
    visit(Box{header->type, Span{span.data + at + header->headerSize, size - header->headerSize}});
    at += size;
  }
  return true;
}

struct TrackBoxes {
  int64_t trackId = -1;
  // A null data pointer means that the track lacks the table. One that is there but empty has a
  // pointer and size 0, so it fails the length checks instead of passing for absent.
  Span stsz, stz2, stco, co64, stsc, ctts;
};

bool CollectSampleTable(Span stbl, TrackBoxes& track) {
  return ForEachBox(stbl, [&](const Box& box) {
    if (box.type == "stsz") track.stsz = box.payload;
    else if (box.type == "stz2") track.stz2 = box.payload;
    else if (box.type == "stco") track.stco = box.payload;
    else if (box.type == "co64") track.co64 = box.payload;
    else if (box.type == "stsc") track.stsc = box.payload;
    else if (box.type == "ctts") track.ctts = box.payload;
  });
}

bool CollectTrack(Span trak, TrackBoxes& track) {
  bool ok = true;
  // The right side of &= is evaluated before ok is read, so a false set inside the visitor during
  // the walk is kept.
  ok &= ForEachBox(trak, [&](const Box& box) {
    if (box.type == "tkhd") {
      const Span& p = box.payload;
      if (!p.Has(0, 4)) return;
      // Four bytes of version and flags, then two times of 8 bytes each in version 1 (4 + 16 = 20)
      // or of 4 bytes each otherwise (4 + 8 = 12).
      const size_t idAt = p.data[0] == 1 ? 20 : 12;  // after the creation and change times
      if (p.Has(idAt, 4)) track.trackId = Be32(p.data + idAt);
    } else if (box.type == "mdia") {
      ok &= ForEachBox(box.payload, [&](const Box& mdia) {
        if (mdia.type != "minf") return;
        ok &= ForEachBox(mdia.payload, [&](const Box& minf) {
          if (minf.type == "stbl") ok &= CollectSampleTable(minf.payload, track);
        });
      });
    }
  });
  return ok;
}

std::optional<std::vector<uint32_t>> SampleSizes(const TrackBoxes& track, size_t maxSamples) {
  std::vector<uint32_t> sizes;
  if (track.stsz.data) {
    const Span& p = track.stsz;
    if (!p.Has(0, 12)) return std::nullopt;
    const uint32_t constant = Be32(p.data + 4);
    const uint32_t count = Be32(p.data + 8);
    // Checked before anything is allocated: with a constant size no entries follow, so the length
    // of the box puts no bound on the count.
    if (count > maxSamples) return std::nullopt;
    if (constant != 0) {
      sizes.assign(count, constant);
      return sizes;
    }
    if (!p.Has(12, size_t{count} * 4)) return std::nullopt;
    sizes.resize(count);
    for (uint32_t i = 0; i < count; ++i) sizes[i] = Be32(p.data + 12 + size_t{i} * 4);
    return sizes;
  }
  if (track.stz2.data) {
    const Span& p = track.stz2;
    if (!p.Has(0, 12)) return std::nullopt;
    const unsigned bits = p.data[7];
    const uint32_t count = Be32(p.data + 8);
    if (count > maxSamples) return std::nullopt;
    if (bits != 4 && bits != 8 && bits != 16) return std::nullopt;
    // Rounded up to whole bytes: three 4-bit sizes take (12 + 7) / 8 = 2 bytes.
    if (!p.Has(12, (size_t{count} * bits + 7) / 8)) return std::nullopt;
    sizes.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* q = p.data + 12;
      // Two 4-bit sizes share a byte, the even sample in the high half: 0x5A gives 5 and then 10.
      if (bits == 16) sizes[i] = uint32_t{q[2 * i]} << 8 | q[2 * i + 1];
      else if (bits == 8) sizes[i] = q[i];
      else sizes[i] = (i % 2 == 0) ? q[i / 2] >> 4 : q[i / 2] & 0x0f;
    }
    return sizes;
  }
  return std::nullopt;
}

std::optional<std::vector<uint64_t>> ChunkOffsets(const TrackBoxes& track) {
  // The 64-bit table wins when a track has both.
  const bool wide = track.co64.data != nullptr;
  const Span& p = wide ? track.co64 : track.stco;
  if (!p.data || !p.Has(0, 8)) return std::nullopt;
  const uint32_t count = Be32(p.data + 4);
  const size_t width = wide ? 8 : 4;
  if (!p.Has(8, size_t{count} * width)) return std::nullopt;
  std::vector<uint64_t> offsets(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* q = p.data + 8 + size_t{i} * width;
    offsets[i] = wide ? Be64(q) : Be32(q);
  }
  return offsets;
}

std::optional<std::vector<MovSample>> BuildSamples(const TrackBoxes& track, size_t maxSamples) {
  const auto sizes = SampleSizes(track, maxSamples);
  const auto chunks = ChunkOffsets(track);
  if (!sizes || !chunks || !track.stsc.data || !track.stsc.Has(0, 8)) return std::nullopt;
  const Span& stsc = track.stsc;
  const uint32_t runs = Be32(stsc.data + 4);
  if (!stsc.Has(8, size_t{runs} * 12)) return std::nullopt;

  std::vector<MovSample> samples;
  samples.reserve(sizes->size());
  for (uint32_t r = 0; r < runs && samples.size() < sizes->size(); ++r) {
    const uint8_t* run = stsc.data + 8 + size_t{r} * 12;
    const uint64_t first = Be32(run);
    const uint32_t perChunk = Be32(run + 4);
    // A run lasts until the next run's first chunk. With 5 chunks and runs starting at 1 and 4,
    // the first covers chunks 1 to 3 (end 4) and the last covers 4 and 5 (end 6).
    const uint64_t end = r + 1 < runs ? Be32(run + 12) : chunks->size() + 1;  // chunks 1-based
    // Chunk 0 would index before the offsets, and runs must not go backwards.
    if (first == 0 || end < first) return std::nullopt;
    for (uint64_t chunk = first; chunk < end && chunk <= chunks->size(); ++chunk) {
      uint64_t offset = (*chunks)[chunk - 1];
      for (uint32_t s = 0; s < perChunk && samples.size() < sizes->size(); ++s) {
        // The number of samples made so far is the index of the next one, so sizes are used up in
        // order across chunks. Within a chunk the samples lie back to back.
        const uint32_t size = (*sizes)[samples.size()];
        samples.push_back(MovSample{static_cast<int64_t>(offset), size, 0});
        offset += size;
      }
    }
  }
  // The chunks ran out before the sizes did, so some samples have no known place.
  if (samples.size() != sizes->size()) return std::nullopt;

  if (track.ctts.data) {
    const Span& p = track.ctts;
    if (!p.Has(0, 8)) return std::nullopt;
    const uint32_t entries = Be32(p.data + 4);
    if (!p.Has(8, size_t{entries} * 8)) return std::nullopt;
    size_t next = 0;
    // Entries are run-length coded: (2, 1024) gives the next two samples 1024 each. Samples beyond
    // the last entry keep offset 0, and counts beyond the last sample are ignored.
    for (uint32_t e = 0; e < entries && next < samples.size(); ++e) {
      const uint32_t count = Be32(p.data + 8 + size_t{e} * 8);
      // Version 0 declares the offset unsigned; writers put negative values there too, and
      // FFmpeg reads it signed either way.
      const auto offset = static_cast<int32_t>(Be32(p.data + 12 + size_t{e} * 8));
      for (uint32_t c = 0; c < count && next < samples.size(); ++c)
        samples[next++].compositionOffset = offset;
    }
  }
  return samples;
}

}  // namespace

std::optional<std::vector<MovSample>> ParseMovieBox(const uint8_t* data, size_t size, int trackId,
                                                   size_t maxSamples) {
  std::optional<std::vector<MovSample>> result;
  bool found = false;
  const bool ok = ForEachBox(Span{data, size}, [&](const Box& box) {
    if (box.type != "trak" || found) return;
    TrackBoxes track;
    // Damage inside a track only passes over that track, so a broken one does not hide the one
    // asked for.
    if (!CollectTrack(box.payload, track) || track.trackId != trackId) return;
    found = true;
    result = BuildSamples(track, maxSamples);
  });
  // The walk goes on after the track is found, so a damaged header later among the movie box's
  // children still discards the result.
  if (!ok) return std::nullopt;
  return result;
}

std::optional<std::vector<MovSample>> ReadMovSampleTable(const std::filesystem::path& file,
                                                         int trackId, size_t maxSamples) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const auto fileSize = static_cast<uint64_t>(in.tellg());
  uint64_t at = 0;
  while (at + 8 <= fileSize) {
    std::array<uint8_t, 16> bytes{};
    // Needed on each turn, as the last read stopped just after a header; seeking passes over the
    // payload unread.
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), 8)) return std::nullopt;
    if (BoxHeaderSize(bytes.data()) == 16 && !in.read(reinterpret_cast<char*>(bytes.data() + 8), 8))
      return std::nullopt;
    const auto header = ReadBoxHeader(bytes.data(), fileSize - at);
    if (!header) return std::nullopt;
    if (header->type == "moov") {
      const uint64_t payload = header->size - header->headerSize;
      if (payload > kMaxMovieBox) return std::nullopt;
      std::vector<uint8_t> data(payload);
      // The stream already stands at the payload, since exactly the header's 8 or 16 bytes were
      // read.
      if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(payload)))
        return std::nullopt;
      return ParseMovieBox(data.data(), data.size(), trackId, maxSamples);
    }
    // ReadBoxHeader guarantees at least 8 bytes of progress and no step past the end of the file,
    // so the loop ends.
    at += header->size;
  }
  return std::nullopt;
}

}  // namespace platform::media
