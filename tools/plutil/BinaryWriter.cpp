/*
 * Serialises a Document into the bytes of a binary property list. Write puts down the header, one
 * object per table row in row order, the offsets where those objects start, and a 32-byte trailer
 * that lets a reader find the rest. WriteObject picks the encoding by kind, and the helpers append
 * to the shared out_, so the order of calls is the order of bytes. A node's index serves as its
 * object number, so shared objects are written once.
 */
#include <cstring>

#include "Binary.h"
#include "Text.h"

namespace plutil {

namespace {

std::size_t BytesFor(uint64_t largest) {
  if (largest < (uint64_t{1} << 8)) return 1;
  if (largest < (uint64_t{1} << 16)) return 2;
  if (largest < (uint64_t{1} << 32)) return 4;
  return 8;
}

class BinaryWriter {
 public:
  explicit BinaryWriter(const Document& document)
      : document_(document), refSize_(BytesFor(document.nodes.size())) {}

  std::string Write() {
    out_ = "bplist00";
    std::vector<uint64_t> offsets;
    offsets.reserve(document_.nodes.size());
    for (const Node& node : document_.nodes) {
      offsets.push_back(out_.size());
      WriteObject(node);
      if (out_.size() > kMaxFileBytes) TooLarge();
    }
    const uint64_t table = out_.size();
    // Objects all start before the table, so a width that holds the table's own position holds the
    // offsets too.
    const std::size_t offsetSize = BytesFor(table);
    for (const uint64_t offset : offsets) BigEndian(offset, offsetSize);
    out_.append(6, '\0');
    out_ += static_cast<char>(offsetSize);
    out_ += static_cast<char>(refSize_);
    BigEndian(document_.nodes.size(), 8);
    BigEndian(document_.root, 8);
    BigEndian(table, 8);
    if (out_.size() > kMaxFileBytes) TooLarge();
    return std::move(out_);
  }

 private:
  [[noreturn]] static void TooLarge() {
    throw Refusal("the converted file would exceed " + std::to_string(kMaxFileBytes) + " bytes");
  }

  void BigEndian(uint64_t value, std::size_t size) {
    for (std::size_t i = size; i-- > 0;) out_ += static_cast<char>((value >> (8 * i)) & 0xFF);
  }

  void Integer(Int128 value) {
    // Eight-byte integers are signed in this format and shorter ones unsigned, so even a small
    // negative value takes 8 bytes: -1 is 0x13 and eight 0xFF bytes, while 300 is 0x11 0x01 0x2C.
    // Values outside the signed 64-bit range take 16 bytes.
    if (value < 0 && value >= INT64_MIN) {
      out_ += '\x13';
      BigEndian(static_cast<uint64_t>(static_cast<int64_t>(value)), 8);
    } else if (value >= 0 && value <= INT64_MAX) {
      const std::size_t size = BytesFor(static_cast<uint64_t>(value));
      out_ += static_cast<char>(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3));
      BigEndian(static_cast<uint64_t>(value), size);
    } else {
      out_ += '\x14';
      const auto bits = static_cast<UInt128>(value);
      BigEndian(static_cast<uint64_t>(bits >> 64), 8);
      BigEndian(static_cast<uint64_t>(bits), 8);
    }
  }

  void Marker(unsigned type, uint64_t count) {
    // A low nibble of 15 means that an integer object with the count follows: twenty ASCII
    // characters start with 0x5F 0x10 0x14.
    if (count < 15) {
      out_ += static_cast<char>((type << 4) | count);
      return;
    }
    out_ += static_cast<char>((type << 4) | 0x0F);
    Integer(static_cast<Int128>(count));
  }

  void Double(unsigned marker, double value) {
    out_ += static_cast<char>(marker);
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    BigEndian(bits, 8);
  }

  void String(std::string_view text) {
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
      Marker(0x5, text.size());
      out_.append(text);
      return;
    }
    std::vector<uint16_t> units;
    // The text must be valid UTF-8, since the loop moves on only when NextUtf8 does. U+1F600
    // leaves 0xF600 after the subtraction and becomes the pair 0xD83D 0xDE00, which counts as two
    // units in the marker.
    for (std::size_t at = 0; at < text.size();) {
      const auto c = static_cast<uint32_t>(NextUtf8(text, at));
      if (c >= 0x10000) {
        units.push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
        units.push_back(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        units.push_back(static_cast<uint16_t>(c));
      }
    }
    Marker(0x6, units.size());
    for (const uint16_t unit : units) BigEndian(unit, 2);
  }

  void WriteObject(const Node& node) {
    switch (node.kind) {
      case Kind::kTrue: out_ += '\x09'; break;
      case Kind::kFalse: out_ += '\x08'; break;
      case Kind::kInteger: Integer(node.integer); break;
      case Kind::kReal: Double(0x23, node.number); break;
      case Kind::kDate: Double(0x33, node.number); break;
      case Kind::kData:
        Marker(0x4, node.size);
        out_.append(document_.Text(node));
        break;
      case Kind::kString: String(document_.Text(node)); break;
      case Kind::kUid: {
        const auto value = static_cast<UInt128>(node.integer);
        const std::size_t size = value >> 64 ? 16 : BytesFor(static_cast<uint64_t>(value));
        // The low nibble holds the width less one: UID 300 is 0x81 0x01 0x2C.
        out_ += static_cast<char>(0x80 | (size - 1));
        if (size == 16) BigEndian(static_cast<uint64_t>(value >> 64), 8);
        BigEndian(static_cast<uint64_t>(value), size == 16 ? 8 : size);
        break;
      }
      case Kind::kArray:
      case Kind::kDict: {
        const bool dict = node.kind == Kind::kDict;
        Marker(dict ? 0xD : 0xA, node.size);
        // The run in refs already has the keys ahead of the values, as the format wants, so a
        // straight copy serves. Widening before the doubling keeps a 32-bit size from wrapping.
        const std::size_t refs = dict ? std::size_t{node.size} * 2 : node.size;
        for (std::size_t i = 0; i < refs; ++i) BigEndian(document_.Ref(node, i), refSize_);
        break;
      }
    }
  }

  const Document& document_;
  const std::size_t refSize_;
  std::string out_;
};

}  // namespace

std::string WriteBinary(const Document& document) { return BinaryWriter(document).Write(); }

}  // namespace plutil
