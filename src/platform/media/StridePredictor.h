#pragma once

#include <cstddef>
#include <vector>

namespace platform::media {

// Guesses which frames a caller asks for next from the frames it asked for so far: a walk
// forward in (possibly fractional) even steps, frame number = first + trunc(step * i). Where
// the walk started at frame 0 with a step of count / n for a whole n (a grid of n pictures
// spread over the movie), that exact sequence is predicted, so that the guesses hit.
class StridePredictor {
 public:
  explicit StridePredictor(size_t frameCount, size_t horizon = 64);

  // Records a request; returns the frames expected next, ascending (empty: no guess).
  std::vector<size_t> Observe(size_t frame);

 private:
  std::vector<size_t> Predict() const;
  // The range of steps that explain the walk so far.
  void Bounds(double& low, double& high) const;
  bool Consistent() const;

  size_t frameCount_;
  size_t horizon_;
  std::vector<size_t> history_;  // the current forward walk
};

}  // namespace platform::media
