#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/media/Ffmpeg.h"

namespace platform::media {

// Where a movie's frames start, read once when it opens. Times are in the stream's time base.
struct FrameTable {
  // A frame that decoding can start from. Either time may be unknown (kNoTimestamp).
  struct Key {
    int64_t pts = kNoTimestamp;
    int64_t dts = kNoTimestamp;
    int64_t seekTs = kNoTimestamp;  // what to hand av_seek_frame to land on it
    int64_t pos = -1;               // byte position of its packet, -1 when unknown
    int64_t Position() const { return pts != kNoTimestamp ? pts : dts; }
  };

  Rational timeBase;
  std::vector<int64_t> starts;  // presentation start of every frame, ascending, no repeats
  int64_t lastDuration = 1;     // of the last frame, at least 1
  std::vector<Key> keys;        // ascending by Position()
  // The most frames that come before a frame in decoding order and after it in presentation
  // order, as far as the packets' times show (0 where the container's reader works it out).
  int reorderDepth = 0;
  // The container does not time every frame (FFmpeg interpolates the rest, and differently
  // after a seek): frames are then known only by their order, counted from the start.
  bool countFromStart = false;
  // Where counting can start other than at the beginning, in a table that counts frames: the
  // byte position of a key packet, its presentation time and the index of its frame. Only for
  // MPEG-1/2 video in program streams, where every frame shown from a key frame on refers to
  // nothing before it. Ascending.
  struct CountedKey {
    int64_t pos = -1;
    // Where reading starts: an earlier packet, so that the parser, which needs the end of one
    // frame to find the next, delivers the key packet whole, with its position and time.
    int64_t readFrom = -1;
    int64_t pts = kNoTimestamp;
    size_t frame = 0;
  };
  std::vector<CountedKey> countedKeys;
  // Recordings joined end to end restart their times, or jump, where they meet. From the byte
  // position of the first packet after such a break on, the stream's times are moved by an
  // offset, so that each part's frames start after the last frame of the part before, in the
  // order the plain decode presents them. Every time in this table is so moved; packets read
  // from the file are moved with MoveTimes. Ascending by pos; empty when no time breaks.
  struct Shift {
    int64_t pos = 0;
    int64_t offset = 0;
  };
  std::vector<Shift> shifts;
  // A packet's times in the table's terms (pos: its byte position).
  void MoveTimes(int64_t pos, int64_t& pts, int64_t& dts) const;

  // The index of the frame that starts at the time, -1 when no frame does.
  ptrdiff_t IndexOf(int64_t pts) const;
  // The index of the last key at or before the time, -1 when none is.
  ptrdiff_t KeyAtOrBefore(int64_t pts) const;
  // The index of the key this packet is, -1 when it matches none.
  ptrdiff_t FindKey(int64_t pts, int64_t dts) const;
  // Leaves out the frames that start before the first frame the plain decode of the whole
  // movie shows (firstShown, when it is one of the frames): a file that starts with the
  // leading pictures of an open group of pictures, cut from a longer stream, holds frames that
  // refer to pictures it does not have, and decoders pass them over.
  void StartAt(int64_t firstShown);
};

// Whether the container's own index lists every frame (QuickTime/MP4, AVI): its table is then
// read from the index in moments rather than by reading the whole file.
bool IndexListsEveryFrame(const AVFormatContext& format);

// Reads the frame table of the stream of a demuxer that has just opened: from the container's
// index where it lists every frame (QuickTime/MP4, AVI), else by reading the packets without
// decoding them, and only when packets lack the times needed, by decoding. Leaves the demuxer
// anywhere (callers rewind or seek before decoding). Throws MediaError when the movie has no
// frame.
FrameTable BuildFrameTable(Demuxer& demuxer);

}  // namespace platform::media
