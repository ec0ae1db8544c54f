/*
 * Builds QuickTime index boxes byte by byte and checks the sample list parsed from them. Small
 * helpers nest inside each other: numbers become big-endian bytes, tables and boxes wrap those
 * bytes, and a track box wraps the sample tables. The result goes to the parser as the contents of
 * a movie box, without that box's own header. Offsets, sizes and composition offsets are then
 * compared with values worked out by hand. The last test reads files written by ffmpeg instead.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/MovSampleTable.h"
#include "support/MovieFixtures.h"

namespace {

using platform::media::MovSample;
using platform::media::ParseMovieBox;

std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
std::string Be64(uint64_t v) { return Be32(static_cast<uint32_t>(v >> 32)) + Be32(static_cast<uint32_t>(v)); }
std::string Box(const std::string& type, const std::string& payload) {
  // The size field counts its own 8 bytes of size and type too, so a payload of 100 bytes is
  // announced as 108.
  return Be32(static_cast<uint32_t>(payload.size() + 8)) + type + payload;
}
std::string FullBox(const std::string& type, int version, const std::string& payload) {
  return Box(type, std::string(1, static_cast<char>(version)) + std::string(3, '\0') + payload);
}
std::string Table(const std::vector<uint32_t>& values) {
  std::string out = Be32(static_cast<uint32_t>(values.size()));
  for (const uint32_t v : values) out += Be32(v);
  return out;
}

std::string Tkhd(uint32_t trackId) {
  // In version 0 the two zero words are the creation and modification times, so the track number
  // lands where a reader looks for it; the 68 zero bytes fill the box to its fixed length.
  return FullBox("tkhd", 0, Be32(0) + Be32(0) + Be32(trackId) + std::string(68, '\0'));
}

std::string Track(uint32_t trackId, const std::string& stbl) {
  return Box("trak", Tkhd(trackId) + Box("mdia", Box("minf", Box("stbl", stbl))));
}

// Four samples of 10, 20, 30 and 40 bytes in two chunks at 1000 and 2000.
std::string Stsz() { return FullBox("stsz", 0, Be32(0) + Table({10, 20, 30, 40})); }
std::string Stco() { return FullBox("stco", 0, Table({1000, 2000})); }
// One run: from chunk 1 on, two samples a chunk. The samples therefore start at 1000, 1000 + 10,
// 2000 and 2000 + 30.
std::string Stsc() { return FullBox("stsc", 0, Be32(1) + Be32(1) + Be32(2) + Be32(1)); }
std::string Ctts(int version, const std::vector<std::pair<uint32_t, int32_t>>& runs) {
  std::string body = Be32(static_cast<uint32_t>(runs.size()));
  // The cast keeps the bits of a negative offset, so -512 is written as FF FF FE 00; version 1 of
  // the box reads it back as signed.
  for (const auto& [count, offset] : runs) body += Be32(count) + Be32(static_cast<uint32_t>(offset));
  return FullBox("ctts", version, body);
}

std::optional<std::vector<MovSample>> Parse(const std::string& moov, int trackId, size_t max = 1000) {
  return ParseMovieBox(reinterpret_cast<const uint8_t*>(moov.data()), moov.size(), trackId, max);
}

void ExpectSamples(const std::optional<std::vector<MovSample>>& samples,
                   const std::vector<int64_t>& offsets, const std::vector<int32_t>& composition) {
  ASSERT_TRUE(samples.has_value());
  // The loop indexes both lists by the same i, so the lengths must agree first; composition needs
  // at least as many entries as offsets.
  ASSERT_EQ(samples->size(), offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    EXPECT_EQ((*samples)[i].offset, offsets[i]) << i;
    EXPECT_EQ((*samples)[i].compositionOffset, composition[i]) << i;
  }
}

TEST(MovSampleTable, ListsSamplesWithTheirOffsetsSizesAndCompositionOffsets) {
  const std::string moov = Box("mvhd", std::string(100, '\0')) +
                           Track(1, Stsz() + Stco() + Stsc() + Ctts(0, {{1, 2048}, {1, 0}, {2, 1024}})) +
                           Track(2, Stsz() + Stco() + Stsc());
  const auto first = Parse(moov, 1);
  ExpectSamples(first, {1000, 1010, 2000, 2030}, {2048, 0, 1024, 1024});
  EXPECT_EQ((*first)[3].size, 40u);
  ExpectSamples(Parse(moov, 2), {1000, 1010, 2000, 2030}, {0, 0, 0, 0});
  EXPECT_FALSE(Parse(moov, 3).has_value()) << "no such track";
}

TEST(MovSampleTable, ReadsWideOffsetsCompactSizesAndNegativeOffsets) {
  const std::string co64 = FullBox("co64", 0, Be32(2) + Be64(5000000000) + Be64(6000000000));
  // A size other than 0 holds for all samples and no table follows, so the second sample of a
  // chunk starts 7 bytes after the first.
  const std::string constant = FullBox("stsz", 0, Be32(7) + Be32(4));
  ExpectSamples(Parse(Track(1, constant + co64 + Stsc() + Ctts(1, {{4, -512}})), 1),
                {5000000000, 5000000007, 6000000000, 6000000007}, {-512, -512, -512, -512});
  // The compact form has three reserved bytes, then the bits per size (8), the count and one byte
  // a sample: 5, 6, 7 and 8.
  const std::string stz2 = FullBox("stz2", 0, std::string(3, '\0') + std::string(1, 8) + Be32(4) +
                                                  std::string("\x05\x06\x07\x08", 4));
  ExpectSamples(Parse(Track(1, stz2 + Stco() + Stsc()), 1), {1000, 1005, 2000, 2007}, {0, 0, 0, 0});
}

TEST(MovSampleTable, DamagedOrImplausibleTablesGiveNothing) {
  const std::string good = Stsz() + Stco() + Stsc();
  std::string cut = Track(1, good);
  cut.resize(cut.size() - 3);
  EXPECT_FALSE(Parse(cut, 1).has_value()) << "a box runs past its parent";
  EXPECT_FALSE(Parse(Track(1, Stsz() + Stsc()), 1).has_value()) << "no chunk offsets";
  EXPECT_FALSE(Parse(Track(1, Stsz() + FullBox("stco", 0, Table({1000})) + Stsc()), 1).has_value())
      << "the chunks hold fewer samples than the sizes list";
  EXPECT_FALSE(Parse(Track(1, good), 1, 3).has_value()) << "more samples than allowed";
  EXPECT_FALSE(Parse(Track(1, FullBox("stsz", 0, Be32(0) + Be32(1000000)) + Stco() + Stsc()), 1)
                   .has_value())
      << "a count its table is too short for";
  // The undamaged tables parse under the same helper, so the refusals above don't come from the
  // boxes they share.
  ExpectSamples(Parse(Track(1, good), 1), {1000, 1010, 2000, 2030}, {0, 0, 0, 0});
}

TEST(MovSampleTable, ReadsMoviesThatFfmpegWrote) {
  const auto bframes = platform::media::ReadMovSampleTable(quorvel_test::MediaFixture("h264.mp4"), 1, 1000);
  ASSERT_TRUE(bframes.has_value());
  EXPECT_EQ(bframes->size(), 40u);
  bool reordered = false;
  for (const MovSample& s : *bframes) reordered |= s.compositionOffset != 0;
  EXPECT_TRUE(reordered) << "B-frames are presented after they are decoded";
  const auto intra = platform::media::ReadMovSampleTable(quorvel_test::MediaFixture("png.mov"), 1, 1000);
  ASSERT_TRUE(intra.has_value());
  EXPECT_EQ(intra->size(), 30u);
  for (const MovSample& s : *intra) EXPECT_EQ(s.compositionOffset, 0);
}

}  // namespace
