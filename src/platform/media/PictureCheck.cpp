#include "platform/media/PictureCheck.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/media/Ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform::media {

namespace {

// Motion JPEG headers (tables, frame and scan headers) fit this with room to spare.
constexpr int64_t kHeaderBytes = 4096;

bool HoldsScanHeader(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 1 < size; ++i)
    if (data[i] == 0xff && data[i + 1] == 0xda) return true;
  return false;
}

}  // namespace

bool ChecksPictureHeaders(const AVStream& stream) {
  return stream.codecpar->codec_id == AV_CODEC_ID_MJPEG;
}

std::vector<bool> PicturesThatDecode(const AVStream& stream, const std::filesystem::path& file,
                                     const std::vector<PictureData>& pictures) {
  std::vector<bool> decodes(pictures.size(), true);
  std::ifstream in(file, std::ios::binary);
  if (!in) return decodes;
  CodecContextPtr decoder = OpenDecoder(stream, 1);
  PacketPtr packet = AllocPacket();
  FramePtr frame = AllocFrame();
  for (size_t i = 0; i < pictures.size(); ++i) {
    const PictureData& picture = pictures[i];
    int64_t bytes = std::min(picture.size, kHeaderBytes);
    if (bytes <= 0 || av_new_packet(packet.get(), static_cast<int>(bytes) + 2) < 0) continue;
    in.clear();
    in.seekg(picture.pos);
    if (!in.read(reinterpret_cast<char*>(packet->data), bytes)) {
      av_packet_unref(packet.get());
      continue;
    }
    if (bytes < picture.size && !HoldsScanHeader(packet->data, static_cast<size_t>(bytes))) {
      // Long headers: the whole picture.
      bytes = picture.size;
      av_packet_unref(packet.get());
      if (av_new_packet(packet.get(), static_cast<int>(bytes) + 2) < 0) continue;
      in.clear();
      in.seekg(picture.pos);
      if (!in.read(reinterpret_cast<char*>(packet->data), bytes)) {
        av_packet_unref(packet.get());
        continue;
      }
    }
    // The scan data cut short ends as a whole picture does.
    packet->data[bytes] = 0xff;
    packet->data[bytes + 1] = 0xd9;
    packet->flags |= AV_PKT_FLAG_KEY;
    int rc = avcodec_send_packet(decoder.get(), packet.get());
    av_packet_unref(packet.get());
    if (rc >= 0) rc = avcodec_receive_frame(decoder.get(), frame.get());
    av_frame_unref(frame.get());
    // No picture yet is no refusal: one field of an interlaced picture waits for the other.
    decodes[i] = rc >= 0 || rc == AVERROR(EAGAIN);
    if (rc < 0) avcodec_flush_buffers(decoder.get());
  }
  return decodes;
}

}  // namespace platform::media
