#include "platform/media/FrameSource.h"

#include <future>

extern "C" {
#include <libavutil/frame.h>
}

namespace platform::media {

FrameSource OpenFrameSource(const std::filesystem::path& file) {
  std::future<FrameTable> reading = std::async(std::launch::async, [file] {
    Demuxer demuxer = OpenDemuxer(file);
    return BuildFrameTable(demuxer, file);
  });
  FrameSource source;
  // One decoding thread: opening and the first frame are quickest so, and the read-ahead
  // workers take the long decoding runs of a sheet.
  source.decoder = std::make_unique<FrameDecoder>(OpenDemuxer(file), file, 1);
  source.first = source.decoder->DecodeFirstFrame();
  FrameTable table = reading.get();
  if (!source.first) Fail("decode a frame: none decodes");
  // Frames known by their order are counted from the first one shown already.
  if (!table.countFromStart) table.StartAt(source.first->best_effort_timestamp);
  source.table = std::make_shared<const FrameTable>(std::move(table));
  source.decoder->SetTable(source.table);
  source.geometry = GeometryOf(source.decoder->Format(), source.decoder->Stream(), *source.first);
  return source;
}

}  // namespace platform::media
