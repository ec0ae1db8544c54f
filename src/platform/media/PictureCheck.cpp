#include "platform/media/PictureCheck.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/media/Ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform::media {

namespace {

// Motion JPEG headers (tables, frame and scan headers) fit this with room to spare.
constexpr int64_t kHeaderBytes = 4096;

// The decoder refuses a picture whose data is too short for its size (fewer than one byte for
// every four 8 x 8 blocks), so the part read for the check must be at least that long.
int64_t BytesToCheck(const AVStream& stream) {
  const int64_t blocks = (std::max<int64_t>(stream.codecpar->width, 0) + 7) / 8 *
                         ((std::max<int64_t>(stream.codecpar->height, 0) + 7) / 8);
  return blocks / 4 + kHeaderBytes;
}

bool HoldsScanHeader(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 1 < size; ++i)
    if (data[i] == 0xff && data[i + 1] == 0xda) return true;
  return false;
}

}  // namespace

bool ChecksPictureHeaders(const AVStream& stream) {
  return stream.codecpar->codec_id == AV_CODEC_ID_MJPEG;
}

namespace {

// Reads the picture's first bytes into the packet, ended as a whole picture ends.
bool ReadFirstBytes(std::ifstream& in, const PictureData& picture, int64_t bytes, AVPacket& packet) {
  av_packet_unref(&packet);
  if (bytes <= 0 || bytes > INT32_MAX - 2 || av_new_packet(&packet, static_cast<int>(bytes) + 2) < 0)
    return false;
  in.clear();
  in.seekg(picture.pos);
  if (!in.read(reinterpret_cast<char*>(packet.data), bytes)) return false;
  packet.data[bytes] = 0xff;
  packet.data[bytes + 1] = 0xd9;
  packet.flags |= AV_PKT_FLAG_KEY;
  return true;
}

bool Decodes(AVCodecContext& decoder, AVPacket& packet, AVFrame& frame) {
  int rc = avcodec_send_packet(&decoder, &packet);
  av_packet_unref(&packet);
  if (rc >= 0) rc = avcodec_receive_frame(&decoder, &frame);
  av_frame_unref(&frame);
  if (rc < 0) avcodec_flush_buffers(&decoder);
  // No picture yet is no refusal: one field of an interlaced picture waits for the other.
  return rc >= 0 || rc == AVERROR(EAGAIN);
}

}  // namespace

std::vector<bool> PicturesThatDecode(const AVStream& stream, const std::filesystem::path& file,
                                     const std::vector<PictureData>& pictures) {
  std::vector<bool> decodes(pictures.size(), true);
  std::ifstream in(file, std::ios::binary);
  if (!in) return decodes;
  CodecContextPtr decoder = OpenDecoder(stream, 1);
  PacketPtr packet = AllocPacket();
  FramePtr frame = AllocFrame();
  const int64_t checkBytes = BytesToCheck(stream);
  for (size_t i = 0; i < pictures.size(); ++i) {
    const PictureData& picture = pictures[i];
    int64_t bytes = std::min(picture.size, checkBytes);
    if (!ReadFirstBytes(in, picture, bytes, *packet)) continue;
    if (bytes < picture.size && !HoldsScanHeader(packet->data, static_cast<size_t>(bytes))) {
      // Long headers: the whole picture.
      bytes = picture.size;
      if (!ReadFirstBytes(in, picture, bytes, *packet)) continue;
    }
    decodes[i] = Decodes(*decoder, *packet, *frame);
    // A picture cut short may be refused for its size alone (a frame larger than the stream
    // says): only the whole picture tells.
    if (!decodes[i] && bytes < picture.size && ReadFirstBytes(in, picture, picture.size, *packet))
      decodes[i] = Decodes(*decoder, *packet, *frame);
  }
  return decodes;
}

}  // namespace platform::media
