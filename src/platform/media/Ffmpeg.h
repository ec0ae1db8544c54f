#pragma once

// Owning handles for the FFmpeg objects of the movie layer and the one error helper. The
// FFmpeg headers stay in the .cpp files; only forward declarations appear here.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace platform::media {

struct FramePool;

// A failed FFmpeg step: "<step>: <av_strerror text>". The layer catches it at its public
// functions and answers with none, False or a negative time.
class MediaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws MediaError naming the step when rc is negative; returns rc otherwise.
int Check(int rc, const char* step);
[[noreturn]] void Fail(const std::string& what);

struct FormatContextDeleter {
  void operator()(AVFormatContext* context) const;
};
struct CodecContextDeleter {
  void operator()(AVCodecContext* context) const;
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const;
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const;
};
struct SwsContextDeleter {
  void operator()(SwsContext* context) const;
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;

FramePtr AllocFrame();
PacketPtr AllocPacket();

// Decoding errors in a row after which a stream counts as undecodable.
inline constexpr int kMaxDecodeErrors = 64;

// Timestamps in a stream's time base; kNoTimestamp marks an unknown one (AV_NOPTS_VALUE).
inline constexpr int64_t kNoTimestamp = INT64_MIN;

struct Rational {
  int num = 0;
  int den = 1;
};

// Silences FFmpeg's console messages; safe to call from any thread, acts once.
void QuietLogging();

// An opened container and its main video stream (attached pictures never count). Other
// streams are discarded so that reading packets skips them.
struct Demuxer {
  std::filesystem::path file;
  FormatContextPtr format;
  int streamIndex = -1;
  AVStream* stream = nullptr;
};

// Opens the file and picks its main video stream; throws MediaError when it is no movie
// container (cannot be opened, a still-picture format, no video stream).
Demuxer OpenDemuxer(const std::filesystem::path& file);

// Demuxers this process has opened so far (a movie's cost is mostly the index each one builds).
size_t DemuxersOpened();

// What the index the container's demuxer builds when it opens takes in memory, estimated from
// its entries in every stream. Each demuxer of the same file builds its own.
int64_t IndexBytes(const AVFormatContext& format);

// The index memory one movie may spend on demuxers beyond its first (table reading and
// read-ahead); an index larger than this is built once per movie.
inline constexpr int64_t kSpareIndexBytes = int64_t{96} << 20;

// Back to the file's first packet, as a freshly opened demuxer delivers it: program and
// transport streams and raw video streams seek to their first byte, QuickTime/MP4 and AVI to
// their index's first entry. Other containers are opened afresh: after a seek, Matroska starts
// at its first cue point (passing over the packets before it) and others time their packets
// differently (DV, MXF, ASF, YUV4MPEG).
void Rewind(Demuxer& demuxer);

// Reads the next packet of the demuxer's video stream that carries data into packet (the
// caller unrefs it). Returns av_read_frame's result: negative at the end of the file
// (AVERROR_EOF) or when it cannot be read further.
int ReadVideoPacket(Demuxer& demuxer, AVPacket& packet);

// Bytes of one decoded picture of the stream (8-bit 4:4:4 when its format is not known yet).
int64_t DecodedFrameBytes(const AVStream& stream);

// The processors there are to decode on (at least one).
int Processors();

// The decoder threads OpenDecoder picks for threads 0.
int DecoderThreads(const AVStream& stream);

// An opened decoder for the stream. threads: 0 picks them by the frame size: frame threads, as
// many as the frames they hold in flight leave memory for, or for HEVC coded in wavefronts
// slice threads, which hold none. A single-threaded decoder takes
// its frame buffers from pool when one is given. reorderDepth: the frames an H.264 decoder holds
// back for reordering at least (FrameTable::reorderDepth).
CodecContextPtr OpenDecoder(const AVStream& stream, int threads, FramePool* pool = nullptr,
                            int reorderDepth = 0);

}  // namespace platform::media
