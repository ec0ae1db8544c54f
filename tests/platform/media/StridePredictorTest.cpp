/*
 * Feeds each predictor a run of frame numbers and checks the list of later frames that every call
 * returns. Two calls are needed to give a stride, so the first only sets the start. Later calls
 * build on the earlier ones, so their order matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/media/StridePredictor.h"

namespace {

using platform::media::StridePredictor;

// The cells' frames as the program walks them: trunc(count / n * (i - 1)).
std::vector<size_t> Grid(size_t count, int cells) {
  std::vector<size_t> frames;
  // The fraction is cut only after multiplying, so steps vary: 1000 frames in 24 cells give 0, 41,
  // 83, 125.
  for (int i = 1; i <= cells; ++i)
    frames.push_back(static_cast<size_t>(static_cast<double>(count) / cells * (i - 1)));
  return frames;
}

TEST(StridePredictor, PredictsTheRestOfASheetFromItsFirstTwoCells) {
  for (const auto& [count, cells] : std::vector<std::pair<size_t, int>>{
           {18000, 24}, {1000, 24}, {120, 7}, {17999, 25}, {100000, 36}}) {
    SCOPED_TRACE(std::to_string(count) + " frames, " + std::to_string(cells) + " cells");
    const std::vector<size_t> grid = Grid(count, cells);
    StridePredictor predictor(count);
    EXPECT_TRUE(predictor.Observe(grid[0]).empty());
    const std::vector<size_t> guess = predictor.Observe(grid[1]);
    // Repeating the whole-number step would miss: 0 and 41 of 1000 must lead to 83, not 82.
    EXPECT_EQ(guess, std::vector<size_t>(grid.begin() + 2, grid.end()));
    // Further cells keep to the same guess.
    EXPECT_EQ(predictor.Observe(grid[2]), std::vector<size_t>(grid.begin() + 3, grid.end()));
  }
}

TEST(StridePredictor, EvenStepsFromAnywhereGoOnToTheEnd) {
  StridePredictor predictor(200, 5);
  predictor.Observe(100);
  EXPECT_EQ(predictor.Observe(110), (std::vector<size_t>{120, 130, 140, 150, 160}));
  EXPECT_EQ(predictor.Observe(120), (std::vector<size_t>{130, 140, 150, 160, 170}));
  StridePredictor shortMovie(135);
  shortMovie.Observe(100);
  // The movie's end cuts the list: 140 lies past the last frame, 134.
  EXPECT_EQ(shortMovie.Observe(110), (std::vector<size_t>{120, 130}));
}

TEST(StridePredictor, AChangeOfCourseStartsAFreshGuess) {
  StridePredictor predictor(10000, 3);
  predictor.Observe(0);
  predictor.Observe(100);
  EXPECT_TRUE(predictor.Observe(50).empty()) << "a step back";
  // The step back made 50 the new start, so 80 gives a stride of 30.
  EXPECT_EQ(predictor.Observe(80), (std::vector<size_t>{110, 140, 170}));
  EXPECT_EQ(predictor.Observe(500), (std::vector<size_t>{920, 1340, 1760})) << "a new stride";
}

TEST(StridePredictor, NoGuessForStepsBelowOneFrame) {
  StridePredictor predictor(10);
  const std::vector<size_t> grid = Grid(10, 24);
  // The cells begin 0, 0, 0, 1, 1, 2, so neither a repeat nor a step of one yields a guess.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(predictor.Observe(grid[static_cast<size_t>(i)]).empty());
}

}  // namespace
