#include "platform/media/StridePredictor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::media {

StridePredictor::StridePredictor(size_t frameCount, size_t horizon)
    : frameCount_(frameCount), horizon_(horizon) {}

std::vector<size_t> StridePredictor::Observe(size_t frame) {
  if (!history_.empty() && frame < history_.back()) history_.clear();
  history_.push_back(frame);
  if (!Consistent()) {
    // No single step explains the whole walk: start a new one from the last two requests.
    history_.erase(history_.begin(), history_.end() - 2);
  }
  return Predict();
}

bool StridePredictor::Consistent() const {
  double low = 0;
  double high = std::numeric_limits<double>::infinity();
  Bounds(low, high);
  return low < high;
}

void StridePredictor::Bounds(double& low, double& high) const {
  // step in [low, high): trunc(step * i) == history_[i] - history_[0] for every i seen.
  low = 0;
  high = std::numeric_limits<double>::infinity();
  for (size_t i = 1; i < history_.size(); ++i) {
    const auto d = static_cast<double>(history_[i] - history_[0]);
    low = std::max(low, d / static_cast<double>(i));
    high = std::min(high, (d + 1) / static_cast<double>(i));
  }
}

std::vector<size_t> StridePredictor::Predict() const {
  const size_t m = history_.size();
  if (m < 2) return {};
  const size_t first = history_[0];
  double low = 0;
  double high = 0;
  Bounds(low, high);
  if (!(low < high) || low < 1) return {};  // steps below one frame repeat frames

  const auto explains = [&](auto&& at) {
    for (size_t i = 1; i < m; ++i)
      if (at(i) != history_[i]) return false;
    return true;
  };
  std::vector<size_t> next;
  const auto add = [&](size_t frame) {
    if (frame < frameCount_ && frame > (next.empty() ? history_.back() : next.back()))
      next.push_back(frame);
  };

  if (first == 0) {
    // count / n * i, in double precision in that order, for a whole n.
    const double count = static_cast<double>(frameCount_);
    const auto lowest = static_cast<size_t>(std::max(1.0, std::floor(count / high)));
    const auto highest = static_cast<size_t>(std::ceil(count / low));
    for (size_t n = lowest; n <= highest && n <= lowest + 4; ++n) {
      const auto at = [&](size_t i) {
        return static_cast<size_t>(count / static_cast<double>(n) * static_cast<double>(i));
      };
      if (n < m || !explains(at)) continue;
      for (size_t i = m; i < n && next.size() < horizon_; ++i) add(at(i));
      return next;
    }
  }
  // The smallest step that explains the walk (exactly a whole stride when there is one),
  // nudged up so that rounding cannot take a frame off trunc(step * i).
  const double step = std::isinf(high) ? low : low + (high - low) * 1e-6;
  const auto at = [&](size_t i) {
    return first + static_cast<size_t>(step * static_cast<double>(i));
  };
  if (!explains(at)) return {};
  for (size_t i = m; next.size() < horizon_; ++i) {
    const size_t frame = at(i);
    if (frame >= frameCount_) break;
    add(frame);
  }
  return next;
}

}  // namespace platform::media
