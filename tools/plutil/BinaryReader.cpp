/*
 * Turns the bytes of a binary property list into a Document. Read checks the 32-byte trailer
 * first, since every later bounds check rests on the table position, sizes and count taken from
 * it, and then loads the top object. Load follows references recursively and records in node_
 * which node each object became, so shared objects are read once and cycles are noticed. Damage
 * ends the reading with a Refusal, so no partial document is returned.
 */
#include <cstring>

#include "Binary.h"
#include "Text.h"

namespace plutil {

namespace {

// Also the lowest offset that an object or the offset table may have.
constexpr std::size_t kHeader = 8;
constexpr std::size_t kTrailer = 32;

[[noreturn]] void Damaged(const std::string& why) { throw Refusal("damaged binary property list (" + why + ")"); }

class BinaryReader {
 public:
  explicit BinaryReader(std::string_view bytes) : bytes_(bytes) {}

  Document Read() {
    // Must come first: it keeps the subtraction below from wrapping and the trailer reads inside
    // the input.
    if (bytes_.size() < kHeader + kTrailer) Damaged("too short");
    const std::size_t trailer = bytes_.size() - kTrailer;
    offsetSize_ = Byte(trailer + 6);
    refSize_ = Byte(trailer + 7);
    const uint64_t count = Unsigned(trailer + 8, 8);
    const uint64_t top = Unsigned(trailer + 16, 8);
    const uint64_t table = Unsigned(trailer + 24, 8);
    // The order matters: the size is known to be at least 1 before it divides, and the table to
    // lie before the trailer before the subtraction. Dividing avoids an overflow that count *
    // offsetSize_ could have. With 10 bytes between table and trailer and 2-byte offsets, at most
    // 5 objects are accepted.
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count == 0 || top >= count ||
        table < kHeader || table > trailer || count > (trailer - table) / offsetSize_) {
      Damaged("bad trailer");
    }
    table_ = static_cast<std::size_t>(table);
    count_ = count;
    // The count was checked against the table's length, so a small file cannot ask for a huge
    // vector.
    node_.assign(static_cast<std::size_t>(count), kUnread);
    document_.root = Load(top, 0);
    // The document is moved out, so a reader serves for one Read.
    return std::move(document_);
  }

 private:
  // The two highest values mark states in node_ and can never serve as node indices.
  static constexpr uint32_t kUnread = UINT32_MAX;
  static constexpr uint32_t kReading = UINT32_MAX - 1;

  // The cast keeps bytes from 0x80 up from turning negative where char is signed. There is no
  // range check here or in Unsigned; callers make it first.
  unsigned Byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }

  // Reads the most significant byte first, so the bytes 01 02 give 258. Sizes up to 8 fit the
  // result.
  uint64_t Unsigned(std::size_t at, std::size_t size) const {
    uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | Byte(at + i);
    return value;
  }

  // Checks that `size` bytes from `at` lie among the objects, before the offset table.
  void Need(std::size_t at, uint64_t size) const {
    // The first test keeps table_ - at from wrapping, and comparing with that difference avoids an
    // overflow in at + size.
    if (at > table_ || size > table_ - at) Damaged("object out of range");
  }

  // The count that follows a marker whose low nibble is 0xF: an integer object.
  uint64_t Count(unsigned low, std::size_t& at) const {
    // Low nibbles 0 to 14 are the count itself. For 0xF, at moves past the integer to the
    // contents: after a marker 5F, the bytes 10 14 mean a one-byte integer, count 20, and at
    // advances by 2.
    if (low != 0x0F) return low;
    Need(at, 1);
    const unsigned marker = Byte(at);
    if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) Damaged("bad length");
    const std::size_t size = std::size_t{1} << (marker & 0x0F);
    Need(at + 1, size);
    const uint64_t count = Unsigned(at + 1, size);
    at += 1 + size;
    return count;
  }

  std::string Utf16(std::size_t at, uint64_t units) const {
    std::string out;
    for (uint64_t i = 0; i < units; ++i) {
      char32_t c = static_cast<char32_t>(Unsigned(at + 2 * i, 2));
      // Joins a high and a low surrogate into one character: D83D DE00 becomes 0x10000 + 0xF400 +
      // 0x200 = 0x1F600. A surrogate without its partner stays as it is and is refused below.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
        const char32_t low = static_cast<char32_t>(Unsigned(at + 2 * (i + 1), 2));
        if (low >= 0xDC00 && low <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
      if (c >= 0xD800 && c <= 0xDFFF) Damaged("a string that is not valid UTF-16");
      AppendUtf8(out, c);
    }
    return out;
  }

  uint32_t Load(uint64_t index, int depth) {
    // The reference survives the recursion because node_ is not resized after Read has set its
    // length.
    uint32_t& known = node_[static_cast<std::size_t>(index)];
    if (known == kReading) Damaged("an object contains itself");
    if (known != kUnread) return known;
    // Set before any child is loaded, so a container that is reached again from inside itself is
    // recognised instead of recursing without end.
    known = kReading;
    const uint64_t offset = Unsigned(table_ + static_cast<std::size_t>(index) * offsetSize_, offsetSize_);
    if (offset < kHeader || offset >= table_) Damaged("object out of range");
    std::size_t at = static_cast<std::size_t>(offset);
    const unsigned marker = Byte(at++);
    const unsigned low = marker & 0x0F;
    uint32_t loaded = 0;
    switch (marker >> 4) {
      case 0x0:
        if (marker == 0x08 || marker == 0x09) {
          loaded = document_.Add(Node(marker == 0x09 ? Kind::kTrue : Kind::kFalse));
          break;
        }
        Damaged("a null or fill object, which no property list value stands for");
      case 0x1: {
        if (low > 4) Damaged("bad integer");
        const std::size_t size = std::size_t{1} << low;
        Need(at, size);
        Node node(Kind::kInteger);
        // Integers of 1, 2 and 4 bytes are unsigned, those of 8 and 16 signed: one byte FF is 255,
        // eight of them are -1. For 16 bytes the high half carries the sign, and multiplying
        // avoids shifting a negative number.
        if (size <= 4) {
          node.integer = static_cast<Int128>(Unsigned(at, size));
        } else if (size == 8) {
          node.integer = static_cast<int64_t>(Unsigned(at, 8));
        } else {
          const auto high = static_cast<int64_t>(Unsigned(at, 8));
          node.integer = static_cast<Int128>(high) * (Int128{1} << 64) + static_cast<Int128>(Unsigned(at + 8, 8));
        }
        loaded = document_.Add(node);
        break;
      }
      case 0x2:
      case 0x3: {
        if (marker != 0x22 && marker != 0x23 && marker != 0x33) Damaged("bad real or date");
        const std::size_t size = marker == 0x22 ? 4 : 8;
        Need(at, size);
        Node node((marker >> 4) == 0x3 ? Kind::kDate : Kind::kReal);
        const uint64_t bits = Unsigned(at, size);
        // Unsigned has already put the bytes in order, so the bits are copied unchanged into a
        // float or double of the same size.
        if (size == 4) {
          const auto narrow = static_cast<uint32_t>(bits);
          float value;
          std::memcpy(&value, &narrow, sizeof value);
          node.number = value;
        } else {
          std::memcpy(&node.number, &bits, sizeof node.number);
        }
        loaded = document_.Add(node);
        break;
      }
      case 0x4:
      case 0x5: {
        const uint64_t size = Count(low, at);
        Need(at, size);
        const std::string_view bytes = bytes_.substr(at, static_cast<std::size_t>(size));
        if ((marker >> 4) == 0x5) {
          for (const char c : bytes) {
            if (static_cast<unsigned char>(c) >= 0x80) Damaged("an ASCII string with a byte past 127");
          }
        }
        loaded = document_.AddText((marker >> 4) == 0x4 ? Kind::kData : Kind::kString, bytes);
        break;
      }
      case 0x6: {
        const uint64_t units = Count(low, at);
        // Tested before doubling: a count of 2^63 times 2 would wrap to 0 and pass Need.
        if (units > table_) Damaged("object out of range");
        Need(at, units * 2);
        loaded = document_.AddText(Kind::kString, Utf16(at, units));
        break;
      }
      case 0x8: {
        // The low nibble is the length less one, so marker 81 is followed by two bytes.
        Need(at, low + 1);
        Node node(Kind::kUid);
        for (std::size_t i = 0; i <= low; ++i) node.integer = node.integer * 256 + Byte(at + i);
        if (low >= 15 && Byte(at) >= 0x80) Damaged("bad UID");
        loaded = document_.Add(node);
        break;
      }
      case 0xA:
      case 0xD: {
        // The top object is level 0; a container deeper than the program's reader goes is refused.
        if (depth > kMaxDepth) throw Refusal("nested more than " + std::to_string(kMaxDepth) + " levels deep");
        const bool dict = (marker >> 4) == 0xD;
        const uint64_t entries = Count(low, at);
        if (entries > table_) Damaged("object out of range");
        const uint64_t refs = dict ? entries * 2 : entries;
        Need(at, refs * refSize_);
        // A dictionary lists its key references first and then its values, so three entries give
        // six references, with keys at 0 to 2.
        std::vector<uint32_t> children(static_cast<std::size_t>(refs));
        for (std::size_t i = 0; i < children.size(); ++i) {
          const uint64_t child = Unsigned(at + i * refSize_, refSize_);
          if (child >= count_) Damaged("reference out of range");
          children[i] = Load(child, depth + 1);
          if (dict && i < entries && document_.nodes[children[i]].kind != Kind::kString) {
            Damaged("a dictionary key that is not a string");
          }
        }
        Node node(dict ? Kind::kDict : Kind::kArray);
        node.size = static_cast<uint32_t>(entries);
        // The references are appended after every child is loaded. Nested containers append their
        // own during Load, so doing it earlier would break up this container's unbroken run in
        // refs.
        node.at = document_.refs.size();
        document_.refs.insert(document_.refs.end(), children.begin(), children.end());
        loaded = document_.Add(node);
        break;
      }
      default:
        Damaged("an object of a kind property lists do not use");
    }
    // Replaces the reading mark, so later references to this object get the same node.
    node_[static_cast<std::size_t>(index)] = loaded;
    return loaded;
  }

  std::string_view bytes_;
  std::size_t offsetSize_ = 0;
  std::size_t refSize_ = 0;
  std::size_t table_ = 0;
  uint64_t count_ = 0;
  std::vector<uint32_t> node_;  // the node read for each object
  Document document_;
};

}  // namespace

Document ReadBinary(std::string_view bytes) { return BinaryReader(bytes).Read(); }

}  // namespace plutil
