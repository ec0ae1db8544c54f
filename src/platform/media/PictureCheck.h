#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

struct AVStream;

namespace platform::media {

// Where a picture's data lies in the file.
struct PictureData {
  int64_t pos = 0;
  int64_t size = 0;
};

// Whether the stream's pictures can be checked by their headers alone: Motion JPEG, whose
// pictures each stand alone and which the decoder refuses only for damage before the scan data.
bool ChecksPictureHeaders(const AVStream& stream);

// For each picture, whether the decoder takes it: each is decoded from its headers and the
// first bytes of its scan data, read from the file, so that the check costs little more than
// reading the index. Pictures whose headers do not fit the first bytes are read whole.
std::vector<bool> PicturesThatDecode(const AVStream& stream, const std::filesystem::path& file,
                                     const std::vector<PictureData>& pictures);

}  // namespace platform::media
