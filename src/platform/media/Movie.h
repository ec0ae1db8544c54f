#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/FolderItem.h"

namespace platform {

class Picture;

// An open movie: its main video stream, the start time of every frame (read once when the
// movie opens) and a decoder that grabs exact frames. FFmpeg stays inside the .cpp files.
class Movie {
 public:
  ~Movie();
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;

  // Display size: sample aspect ratio and rotation applied.
  int32_t BaseMovieWidth() const;
  int32_t BaseMovieHeight() const;

  // Units per second; every frame time of the movie fits a 32-bit integer in these units.
  int32_t TimeScale() const;
  // The current movie time (0 is where the first frame starts).
  int32_t TimeValue() const;
  void TimeMBS(int32_t time);

  int32_t FrameCount() const;

  // The size the caller draws every picture at (a sheet's frame size). Where a picture of the
  // display size would be too large to hold beside the decoding, MoviePictureFramesMBS makes
  // it at this size instead, the whole frame scaled into it. 0 x 0: not known.
  void SetDrawnSize(int32_t width, int32_t height);

  struct Impl;

 private:
  explicit Movie(std::unique_ptr<Impl> impl);
  friend std::shared_ptr<Movie> OpenEditableMovie(const FolderItem& file);
  friend bool NextInterestingVideoTimeMBS(Movie& movie, int32_t& time, int32_t& duration);
  friend std::shared_ptr<Picture> MoviePictureFramesMBS(Movie& movie, double time);
  std::unique_ptr<Impl> impl_;
};

using EditableMovie = Movie;

// True when the file is a container with at least one video stream.
bool IsMovieFileMBS(const FolderItem& file);

// None when the file does not open as a movie.
std::shared_ptr<Movie> OpenEditableMovie(const FolderItem& file);

// From time 0: the first frame's start time. From a later time: the start time of the first
// frame that starts strictly after it; past the last frame a negative time. Sets duration to
// the found frame's duration. False when the movie cannot be read.
bool NextInterestingVideoTimeMBS(Movie& movie, int32_t& time, int32_t& duration);

// The exact frame shown at that time (the last frame starting at or before it), at the
// movie's display size (or the drawn size, see SetDrawnSize); none when it cannot be made.
std::shared_ptr<Picture> MoviePictureFramesMBS(Movie& movie, double time);

// The file's size in bytes (0 when it cannot be read).
int64_t PhysicalFileTotalLengthMBS(const FolderItem& file);

}  // namespace platform
