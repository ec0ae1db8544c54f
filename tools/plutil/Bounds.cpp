/*
 * Estimates how large a property list becomes once it is expanded, without building it. For the
 * binary form, Graph::Check validates the trailer, then Measure walks the objects depth first from
 * the root and stores a total of objects and output bytes for each one it finishes. A shared
 * object is walked once, but its total is added for each reference. The first failure is kept in
 * failure_ and unwinds the walk. For XML, a scan for container tags tracks the nesting.
 */
#include "Bounds.h"

#include <algorithm>
#include <vector>

namespace plutil {

namespace {

// The caller makes sure that the bytes exist and that size is at most 8; more would push the first
// bytes out of the value. The bytes 0x01 0x2C give 300.
uint64_t ReadBigEndian(std::string_view bytes, std::size_t at, std::size_t size) {
  uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Totals stay at or below a quarter of the 64-bit range, so adding two of them cannot wrap round
// to a small number that would pass the limits.
uint64_t AddCapped(uint64_t a, uint64_t b) { return std::min<uint64_t>(a + b, UINT64_MAX / 4); }

class Graph {
 public:
  explicit Graph(std::string_view bytes) : bytes_(bytes) {}

  std::string Check() {
    constexpr std::size_t kHeader = 8;
    constexpr std::size_t kTrailer = 32;
    if (bytes_.size() < kHeader + kTrailer) return "damaged binary property list (too short)";
    const std::size_t trailer = bytes_.size() - kTrailer;
    offsetSize_ = static_cast<unsigned char>(bytes_[trailer + 6]);
    refSize_ = static_cast<unsigned char>(bytes_[trailer + 7]);
    const uint64_t count = ReadBigEndian(bytes_, trailer + 8, 8);
    const uint64_t top = ReadBigEndian(bytes_, trailer + 16, 8);
    const uint64_t table = ReadBigEndian(bytes_, trailer + 24, 8);
    // The order matters: the offset size is known to be non-zero before the division, and the
    // table to lie before the trailer before the subtraction. Dividing, rather than multiplying
    // count by the size, avoids overflow. The test also ties count to the file's length before
    // state_ is allocated from it.
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count == 0 || top >= count ||
        table < kHeader || table > trailer || count > (trailer - table) / offsetSize_) {
      return "damaged binary property list (bad trailer)";
    }
    table_ = static_cast<std::size_t>(table);
    count_ = count;
    objectEnd_ = static_cast<std::size_t>(table);
    state_.assign(static_cast<std::size_t>(count), State{});
    Measure(top, 0);
    // After a failure the totals are partial, so the failure is reported before they are looked
    // at.
    if (!failure_.empty()) return failure_;
    const State& root = state_[static_cast<std::size_t>(top)];
    if (root.objects > kMaxObjects) {
      return "too many objects once shared ones are counted for each reference (more than " +
             std::to_string(kMaxObjects) + ")";
    }
    if (root.bytes > kMaxOutputBytes) {
      return "the converted file would exceed " + std::to_string(kMaxOutputBytes) + " bytes";
    }
    return {};
  }

 private:
  struct State {
    int mark = 0;  // 0 not seen, 1 being measured (on the current path), 2 done
    uint64_t objects = 0;
    uint64_t bytes = 0;
  };

  bool Fail(const std::string& why) {
    if (failure_.empty()) failure_ = why;
    return false;
  }

  // The length that follows a marker whose low nibble is 0xF: an integer object.
  bool Length(std::size_t& at, uint64_t& length) {
    if (at >= objectEnd_) return Fail("damaged binary property list (object out of range)");
    const unsigned char marker = static_cast<unsigned char>(bytes_[at]);
    if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return Fail("damaged binary property list (bad length)");
    // The low nibble is the power of two of the width: 0x11 0x01 0x2C has 2 bytes of value 300,
    // and `at` moves on by 3 to the contents.
    const std::size_t size = std::size_t{1} << (marker & 0x0F);
    if (at + 1 + size > objectEnd_) return Fail("damaged binary property list (object out of range)");
    length = ReadBigEndian(bytes_, at + 1, size);
    at += 1 + size;
    return true;
  }

  void Measure(uint64_t index, int depth) {
    if (!failure_.empty()) return;
    State& state = state_[static_cast<std::size_t>(index)];
    // A finished object keeps its total, which makes the walk linear in the references even when
    // the expansion is huge. Above a single leaf, 19 nested arrays that each name the next one
    // twice come to 2^20 - 1 = 1,048,575 objects, found in 38 steps down.
    if (state.mark == 2) return;
    // Meeting an object still being measured means that the path has come back to it; going on
    // would never end.
    if (state.mark == 1) {
      Fail("damaged binary property list (an object contains itself)");
      return;
    }
    state.mark = 1;
    const uint64_t offset = ReadBigEndian(bytes_, table_ + static_cast<std::size_t>(index) * offsetSize_, offsetSize_);
    if (offset < 8 || offset >= objectEnd_) {
      Fail("damaged binary property list (object out of range)");
      return;
    }
    std::size_t at = static_cast<std::size_t>(offset);
    const unsigned char marker = static_cast<unsigned char>(bytes_[at]);
    const unsigned type = marker >> 4;
    uint64_t length = marker & 0x0F;
    ++at;
    uint64_t objects = 1;
    uint64_t bytes = 64;  // tags, indentation and line ends, generously
    if (type == 0x4 || type == 0x5 || type == 0x6 || type == 0xA || type == 0xC || type == 0xD) {
      if (length == 0x0F && !Length(at, length)) return;
    }
    if (type == 0x4 || type == 0x5 || type == 0x6) {
      // Base64 grows data by a third; escaping and UTF-8 grow text up to six times.
      bytes = AddCapped(bytes, std::min<uint64_t>(length, UINT64_MAX / 16) * 6);
    } else if (type == 0xA || type == 0xC || type == 0xD) {
      // The root is level 0; a container at a deeper level than the store reads is refused.
      if (depth > kMaxDepth) {
        Fail("nested more than " + std::to_string(kMaxDepth) + " levels deep");
        return;
      }
      const uint64_t refs = type == 0xD ? length * 2 : length;
      // Doubling a huge length may wrap, but such a length already fails the first test. The
      // division then keeps the whole run of references in front of the offset table.
      if (length > objectEnd_ || refs > (objectEnd_ - at) / refSize_) {
        Fail("damaged binary property list (object out of range)");
        return;
      }
      for (uint64_t i = 0; i < refs && failure_.empty(); ++i) {
        const uint64_t child = ReadBigEndian(bytes_, at + static_cast<std::size_t>(i) * refSize_, refSize_);
        if (child >= count_) {
          Fail("damaged binary property list (reference out of range)");
          return;
        }
        Measure(child, depth + 1);
        const State& measured = state_[static_cast<std::size_t>(child)];
        objects = AddCapped(objects, measured.objects);
        bytes = AddCapped(bytes, measured.bytes);
        // Past the limits the answer is known: stop before walking a huge graph further.
        if (objects > kMaxObjects || bytes > kMaxOutputBytes) break;
      }
    }
    State& done = state_[static_cast<std::size_t>(index)];
    done.mark = 2;
    done.objects = objects;
    done.bytes = bytes;
  }

  std::string_view bytes_;
  std::size_t offsetSize_ = 0;
  std::size_t refSize_ = 0;
  std::size_t table_ = 0;
  std::size_t objectEnd_ = 0;
  uint64_t count_ = 0;
  std::vector<State> state_;
  std::string failure_;
};

}  // namespace

std::string CheckBinary(std::string_view bytes) { return Graph(bytes).Check(); }

std::string CheckXml(std::string_view text) {
  int depth = 0;
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    const std::string_view rest = text.substr(at);
    if (rest.rfind("<dict>", 0) == 0 || rest.rfind("<array>", 0) == 0) {
      // The root is level 0, so kMaxDepth + 1 containers may be open at once, the same count that
      // Graph starts from.
      if (++depth > kMaxDepth + 1) return "nested more than " + std::to_string(kMaxDepth) + " levels deep";
    } else if (rest.rfind("</dict>", 0) == 0 || rest.rfind("</array>", 0) == 0) {
      --depth;
    }
  }
  return {};
}

}  // namespace plutil
