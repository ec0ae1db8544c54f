#include "platform/media/FrameSource.h"

#include <future>
#include <optional>

extern "C" {
#include <libavutil/frame.h>
}

namespace platform::media {

FrameSource OpenFrameSource(const std::filesystem::path& file, std::optional<Demuxer> opened) {
  Demuxer demuxer = opened ? std::move(*opened) : OpenDemuxer(file);
  FrameSource source;
  source.indexBytes = IndexBytes(*demuxer.format);
  std::optional<FrameTable> table;
  std::future<FrameTable> reading;
  if (source.indexBytes > kSpareIndexBytes) {
    // A second demuxer would build as large an index again: the one demuxer reads the table
    // first, then decodes.
    table = BuildFrameTable(demuxer, file);
    Rewind(demuxer, file);
  } else {
    reading = std::async(std::launch::async, [file] {
      Demuxer own = OpenDemuxer(file);
      return BuildFrameTable(own, file);
    });
  }
  // One decoding thread: opening and the first frame are quickest so, and the read-ahead
  // workers take the long decoding runs of a sheet.
  source.decoder = std::make_unique<FrameDecoder>(std::move(demuxer), file, 1);
  // A table read from the index comes soon enough to wait for: when it starts with the first
  // packet's frame, that frame alone is the first one shown, and the frames a plain decode
  // holds back for reordering need not be decoded.
  if (IndexListsEveryFrame(source.decoder->Format())) {
    FramePtr alone = source.decoder->DecodeFirstPacketAlone();
    if (!table) table = reading.get();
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
