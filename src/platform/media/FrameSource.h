#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/media/Ffmpeg.h"
#include "platform/media/FrameDecoder.h"
#include "platform/media/FrameTable.h"

namespace platform::media {

// What an open movie decodes from: its frame table, a decoder set to it, the display geometry
// and the first frame shown.
struct FrameSource {
  std::shared_ptr<const FrameTable> table;
  std::unique_ptr<FrameDecoder> decoder;
  Geometry geometry;
  FramePtr first;
  int64_t indexBytes = 0;  // what one demuxer of the file holds for its index (IndexBytes)
};

// Reads the frame table (on another thread) while the decoder decodes the first frame: a
// movie is only a movie when a frame decodes, and that frame gives the picture size and
// where the shown frames begin. opened: a demuxer already open on the file and not yet read
// from, which is used instead of opening another. Throws MediaError when the file is no movie.
FrameSource OpenFrameSource(const std::filesystem::path& file,
                            std::optional<Demuxer> opened = std::nullopt);

}  // namespace platform::media
