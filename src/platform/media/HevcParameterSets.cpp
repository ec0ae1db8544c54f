#include "platform/media/HevcParameterSets.h"

#include <cstddef>

namespace platform::media {

namespace {

// The parameter set arrays of an HEVCDecoderConfigurationRecord.
std::optional<std::vector<std::span<const uint8_t>>> FromConfigurationRecord(std::span<const uint8_t> data) {
  constexpr size_t kArraysAt = 22;
  if (data.size() < kArraysAt + 1) return std::nullopt;
  std::vector<std::span<const uint8_t>> units;
  size_t at = kArraysAt + 1;
  for (int array = 0, arrays = data[kArraysAt]; array < arrays; ++array) {
    if (data.size() - at < 3) return std::nullopt;
    const size_t count = (size_t{data[at + 1]} << 8) | data[at + 2];
    at += 3;
    for (size_t unit = 0; unit < count; ++unit) {
      if (data.size() - at < 2) return std::nullopt;
      const size_t length = (size_t{data[at]} << 8) | data[at + 1];
      at += 2;
      if (data.size() - at < length) return std::nullopt;
      units.push_back(data.subspan(at, length));
      at += length;
    }
  }
  return units;
}

// The units between start codes (00 00 01, or 00 00 00 01).
std::vector<std::span<const uint8_t>> FromByteStream(std::span<const uint8_t> data) {
  std::vector<std::span<const uint8_t>> units;
  size_t start = 0;
  bool inUnit = false;
  for (size_t i = 0; i + 2 < data.size(); ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    if (inUnit) {
      size_t end = i;
      while (end > start && data[end - 1] == 0) --end;  // a four-byte start code's zero
      units.push_back(data.subspan(start, end - start));
    }
    start = i + 3;
    inUnit = true;
    i += 2;
  }
  if (inUnit) units.push_back(data.subspan(start));
  return units;
}

// Reads a unit's payload bit by bit, passing over the bytes that keep start codes out of it.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> payload) {
    payload_.reserve(payload.size());
    int zeros = 0;
    for (const uint8_t byte : payload) {
      if (zeros >= 2 && byte == 3) {
        zeros = 0;
        continue;
      }
      zeros = byte == 0 ? zeros + 1 : 0;
      payload_.push_back(byte);
    }
  }

  bool Overrun() const { return overrun_; }

  uint32_t Bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 1) | Bit();
    return value;
  }

  // Exp-Golomb: ue(v), and se(v) through it (only its length matters here).
  uint32_t Unsigned() {
    int leadingZeros = 0;
    while (Bit() == 0 && !overrun_ && leadingZeros < 32) ++leadingZeros;
    if (leadingZeros >= 32) overrun_ = true;
    return overrun_ ? 0 : (uint32_t{1} << leadingZeros) - 1 + Bits(leadingZeros);
  }

 private:
  uint32_t Bit() {
    if (bit_ >= payload_.size() * 8) {
      overrun_ = true;
      return 0;
    }
    const uint32_t value = (payload_[bit_ / 8] >> (7 - bit_ % 8)) & 1;
    ++bit_;
    return value;
  }

  std::vector<uint8_t> payload_;
  size_t bit_ = 0;
  bool overrun_ = false;
};

// The picture parameter set's fields up to entropy_coding_sync_enabled_flag; none when the
// unit ends before it.
std::optional<bool> WavefrontsOf(std::span<const uint8_t> unit) {
  BitReader bits(unit.subspan(2));
  bits.Unsigned();  // pps_pic_parameter_set_id
  bits.Unsigned();  // pps_seq_parameter_set_id
  bits.Bits(1 + 1 + 3 + 1 + 1);  // dependent slices, output flag, extra header bits, sign hiding, cabac init
  bits.Unsigned();  // num_ref_idx_l0_default_active_minus1
  bits.Unsigned();  // num_ref_idx_l1_default_active_minus1
  bits.Unsigned();  // init_qp_minus26
  bits.Bits(2);     // constrained_intra_pred_flag, transform_skip_enabled_flag
  if (bits.Bits(1) != 0) bits.Unsigned();  // cu_qp_delta_enabled_flag, diff_cu_qp_delta_depth
  bits.Unsigned();  // pps_cb_qp_offset
  bits.Unsigned();  // pps_cr_qp_offset
  bits.Bits(1 + 1 + 1 + 1 + 1);  // chroma offsets, weighted pred and bipred, bypass, tiles
  const bool wavefronts = bits.Bits(1) != 0;
  if (bits.Overrun()) return std::nullopt;
  return wavefronts;
}

}  // namespace

std::optional<std::vector<std::span<const uint8_t>>> HevcParameterSets(const AVCodecParameters& codec) {
  if (codec.codec_id != AV_CODEC_ID_HEVC || !codec.extradata || codec.extradata_size <= 0)
    return std::nullopt;
  const std::span<const uint8_t> data(codec.extradata, static_cast<size_t>(codec.extradata_size));
  // A configuration record starts with its version, 1; a byte stream with a start code.
  if (data[0] == 1) return FromConfigurationRecord(data);
  return FromByteStream(data);
}

int HevcUnitType(std::span<const uint8_t> unit) {
  return unit.size() < 2 ? -1 : (unit[0] >> 1) & 0x3f;
}

bool HevcCodedInWavefronts(const AVCodecParameters& codec) {
  const auto units = HevcParameterSets(codec);
  if (!units) return false;
  bool found = false;
  for (const std::span<const uint8_t> unit : *units) {
    if (HevcUnitType(unit) != kHevcPictureParameterSet) continue;
    const std::optional<bool> wavefronts = WavefrontsOf(unit);
    if (!wavefronts || !*wavefronts) return false;
    found = true;
  }
  return found;
}

}  // namespace platform::media
