#include "platform/media/FrameSource.h"

#include <future>
#include <optional>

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
  std::optional<FrameTable> table;
  // A table read from the index comes soon enough to wait for: when it starts with the first
  // packet's frame, that frame alone is the first one shown, and the frames a plain decode
  // holds back for reordering need not be decoded.
  if (IndexListsEveryFrame(source.decoder->Format())) {
    FramePtr alone = source.decoder->DecodeFirstPacketAlone();
    table = reading.get();
    if (alone && !table->countFromStart && !table->starts.empty() &&
        alone->best_effort_timestamp == table->starts.front())
      source.first = std::move(alone);
  }
  if (!source.first) source.first = source.decoder->DecodeFirstFrame();
  if (!table) table = reading.get();
  if (!source.first) Fail("decode a frame: none decodes");
  // Frames known by their order are counted from the first one shown already.
  if (!table->countFromStart) table->StartAt(source.first->best_effort_timestamp);
  source.table = std::make_shared<const FrameTable>(std::move(*table));
  source.decoder->SetTable(source.table);
  source.geometry = GeometryOf(source.decoder->Format(), source.decoder->Stream(), *source.first);
  return source;
}

}  // namespace platform::media
