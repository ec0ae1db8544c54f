#include "platform/media/Ffmpeg.h"

#include "platform/media/HevcParameterSets.h"
#include "platform/media/LargeBuffers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <mutex>
#include <string_view>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace platform::media {

int Check(int rc, const char* step) {
  if (rc >= 0) return rc;
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  av_strerror(rc, text.data(), text.size());
  throw MediaError(std::string(step) + ": " + text.data());
}

void Fail(const std::string& what) { throw MediaError(what); }

void FormatContextDeleter::operator()(AVFormatContext* context) const {
  avformat_close_input(&context);
}
void CodecContextDeleter::operator()(AVCodecContext* context) const {
  avcodec_free_context(&context);
}
void FrameDeleter::operator()(AVFrame* frame) const { av_frame_free(&frame); }
void PacketDeleter::operator()(AVPacket* packet) const { av_packet_free(&packet); }
void SwsContextDeleter::operator()(SwsContext* context) const { sws_freeContext(context); }

FramePtr AllocFrame() {
  FramePtr frame(av_frame_alloc());
  if (!frame) Check(AVERROR(ENOMEM), "allocate a frame");
  return frame;
}

PacketPtr AllocPacket() {
  PacketPtr packet(av_packet_alloc());
  if (!packet) Check(AVERROR(ENOMEM), "allocate a packet");
  return packet;
}

void QuietLogging() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

namespace {

// Demuxers that read single pictures or text art: FFmpeg shows them as a video stream, but a
// user would not call them movies.
bool IsStillPictureFormat(const AVInputFormat& format) {
  const std::string_view name = format.name;
  if (name == "image2" || name == "gif" || name == "apng" || name == "ico" || name == "tty")
    return true;
  return name.size() > 5 && name.substr(name.size() - 5) == "_pipe";
}

bool IsTextArt(AVCodecID id) {
  return id == AV_CODEC_ID_ANSI || id == AV_CODEC_ID_BINTEXT || id == AV_CODEC_ID_XBIN ||
         id == AV_CODEC_ID_IDF;
}

bool IsCandidate(const AVStream& stream) {
  const AVCodecParameters& par = *stream.codecpar;
  return par.codec_type == AVMEDIA_TYPE_VIDEO &&
         !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC) && par.codec_id != AV_CODEC_ID_NONE &&
         !IsTextArt(par.codec_id) && avcodec_find_decoder(par.codec_id) != nullptr;
}

// The video the ffmpeg command decodes when told nothing: the largest picture, a default track
// counting 5,000,000 pixels more and one that delivered packets while probed 100,000,000 more;
// the first of equals. A one-frame cover stored as an ordinary track thus loses to the movie.
int PickVideoStream(const AVFormatContext& format) {
  int chosen = -1;
  int64_t chosenScore = -1;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream& stream = *format.streams[i];
    if (!IsCandidate(stream)) continue;
    const AVCodecParameters& par = *stream.codecpar;
    const int64_t score = int64_t{std::max(par.width, 0)} * std::max(par.height, 0) +
                          ((stream.event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS) ? 100000000 : 0) +
                          ((stream.disposition & AV_DISPOSITION_DEFAULT) ? 5000000 : 0);
    if (score > chosenScore) {
      chosen = static_cast<int>(i);
      chosenScore = score;
    }
  }
  return chosen;
}

// Whether every stream that could be picked has its picture size: until then the choice is open.
bool SizesKnown(const AVFormatContext& format) {
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream& stream = *format.streams[i];
    if (IsCandidate(stream) && (stream.codecpar->width <= 0 || stream.codecpar->height <= 0))
      return false;
  }
  return true;
}

// AVI times frames in decoding order only, so for a codec that reorders frames nothing in the
// file need say how many frames its decoder holds back (a sequence header may leave it out).
// The ffmpeg command learns that depth from the first frames it decodes while reading the stream
// information, and its decoder starts from it; a decoder that starts shallower deepens it as it
// goes and drops the frames that came out of order before it had. Ours start where it does.
bool ReorderDepthFromFirstFrames(const AVFormatContext& format, int index) {
  if (index < 0 || std::string_view(format.iformat->name) != "avi") return false;
  const AVCodecDescriptor* codec =
      avcodec_descriptor_get(format.streams[index]->codecpar->codec_id);
  return codec && (codec->props & AV_CODEC_PROP_REORDER);
}

std::atomic<size_t> demuxersOpened{0};

// Bytes per index entry: FFmpeg's own entry and what a QuickTime demuxer keeps per sample
// beside it (measured: about 42).
constexpr int64_t kIndexEntryBytes = 48;

}  // namespace

size_t DemuxersOpened() { return demuxersOpened.load(); }

int64_t IndexBytes(const AVFormatContext& format) {
  int64_t entries = 0;
  for (unsigned i = 0; i < format.nb_streams; ++i)
    entries += std::max(avformat_index_get_entries_count(format.streams[i]), 0);
  return entries * kIndexEntryBytes;
}

void Rewind(Demuxer& demuxer) {
  AVFormatContext& format = *demuxer.format;
  const std::string_view name = format.iformat->name;
  if (name == "mpeg" || name == "mpegts" || name == "mpegvideo" || name == "h264" ||
      name == "hevc") {
    if (av_seek_frame(&format, -1, 0, AVSEEK_FLAG_BYTE) >= 0) return;
  } else if (name.starts_with("mov,") || name == "avi") {
    const AVIndexEntry* first = avformat_index_get_entry(demuxer.stream, 0);
    if (first && av_seek_frame(&format, demuxer.streamIndex, first->timestamp,
                               AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >= 0)
      return;
  }
  demuxer = OpenDemuxer(demuxer.file);
}

Demuxer OpenDemuxer(const std::filesystem::path& file) {
  QuietLogging();
  // Folders, pipes and devices are no movie files; opening a pipe would wait for a writer.
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) Fail("open the file: not a regular file");
  AVDictionary* options = nullptr;
  // Playlists and similar containers must not reach beyond local files.
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* raw = nullptr;
  const std::string url = "file:" + file.string();
  const int rc = avformat_open_input(&raw, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  Check(rc, "open the file");
  ++demuxersOpened;
  Demuxer demuxer;
  demuxer.file = file;
  demuxer.format.reset(raw);
  AVFormatContext& format = *demuxer.format;
  if (IsStillPictureFormat(*format.iformat)) Fail("open the file: a still picture");

  int index = PickVideoStream(format);
  const bool headerless = (format.ctx_flags & AVFMTCTX_NOHEADER) != 0;
  if (index < 0 || headerless || !SizesKnown(format) ||
      ReorderDepthFromFirstFrames(format, index)) {
    Check(avformat_find_stream_info(&format, nullptr), "read the stream information");
    index = PickVideoStream(format);
  }
  if (index < 0) Fail("find a video stream: none");
  for (unsigned i = 0; i < format.nb_streams; ++i)
    format.streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  demuxer.streamIndex = index;
  demuxer.stream = format.streams[index];
  return demuxer;
}

int ReadVideoPacket(Demuxer& demuxer, AVPacket& packet) {
  for (;;) {
    const int rc = av_read_frame(demuxer.format.get(), &packet);
    if (rc < 0) return rc;
    if (packet.stream_index == demuxer.streamIndex && packet.size > 0) return rc;
    av_packet_unref(&packet);
  }
}

int64_t DecodedFrameBytes(const AVStream& stream) {
  const AVCodecParameters& par = *stream.codecpar;
  const int64_t pixels = int64_t{std::max(par.width, 1)} * std::max(par.height, 1);
  const int known = par.format >= 0 ? av_image_get_buffer_size(static_cast<AVPixelFormat>(par.format),
                                                               par.width, par.height, 1)
                                    : -1;
  return known > 0 ? known : pixels * 3;
}

namespace {

// What a decoder's own threads may hold in decoded pictures: each frame thread keeps at least
// one picture of its own in flight besides the shared references.
constexpr int64_t kDecoderThreadBytes = int64_t{192} << 20;
constexpr int kMaxDecoderThreads = 16;
// Frame threads hand every frame from thread to thread; that pays only where decoding a frame
// takes long against the hand-over: one thread per this many pixels of the frame. Below it (SD
// and smaller) one thread decodes faster than several, most of all when a sheet stops the
// decoder at frame after frame.
constexpr int64_t kPixelsPerDecoderThread = 400'000;

// wavefronts: the stream's pictures decode on slice threads, row beside row, which hold no
// picture of their own; frame threads each hold one in flight.
int ThreadsFor(const AVStream& stream, bool wavefronts) {
  const AVCodecParameters& par = *stream.codecpar;
  const int64_t worth = int64_t{std::max(par.width, 1)} * std::max(par.height, 1) / kPixelsPerDecoderThread;
  const int64_t perThread = DecodedFrameBytes(stream) * 2;
  const int64_t fit = wavefronts ? worth : kDecoderThreadBytes / std::max<int64_t>(perThread, 1);
  return static_cast<int>(
      std::clamp<int64_t>(std::min(fit, worth), 1, std::min(Processors(), kMaxDecoderThreads)));
}

}  // namespace

int Processors() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

int DecoderThreads(const AVStream& stream) {
  return ThreadsFor(stream, HevcCodedInWavefronts(*stream.codecpar));
}

CodecContextPtr OpenDecoder(const AVStream& stream, int threads, FramePool* pool, int reorderDepth) {
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (!codec) Fail("find a decoder: none for this codec");
  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) Check(AVERROR(ENOMEM), "allocate a decoder");
  Check(avcodec_parameters_to_context(context.get(), stream.codecpar), "set up the decoder");
  context->pkt_timebase = stream.time_base;
  // A stream that does not state its depth would have the decoder deepen it as it goes,
  // dropping the frames that come out of order before it has.
  if (stream.codecpar->codec_id == AV_CODEC_ID_H264)
    context->has_b_frames = std::max(context->has_b_frames, reorderDepth);
  // Frame threads decoding HEVC wait on the rows of the pictures they refer to and leave most
  // processors idle; where the pictures are coded in wavefronts, slice threads decode each
  // picture's rows side by side instead, faster and without holding pictures in flight.
  const bool wavefronts = HevcCodedInWavefronts(*stream.codecpar);
  context->thread_count = threads > 0 ? threads : ThreadsFor(stream, wavefronts);
  context->thread_type = wavefronts ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
  // Frame threads ask for buffers on threads of their own; slice threads on the caller's.
  if (pool && (context->thread_count == 1 || context->thread_type == FF_THREAD_SLICE))
    UseFramePool(*context, *pool);
  Check(avcodec_open2(context.get(), codec, nullptr), "open the decoder");
  return context;
}

}  // namespace platform::media
