// Makes every fixture movie, the frame comparison's and the kept-frames test's sets among them,
// into the cache that
// QUORVEL_FIXTURE_CACHE names, several at a time, before the tests that read them start. Exits
// non-zero, naming the movie, when one fails.
//
// With --frame-soak-movies it makes only the frame comparison's longer soak set and prints its
// folder.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/MovieFixtures.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--frame-soak-movies") == 0) {
    try {
      std::printf("%s\n", quorvel_test::CachedMovieSet(quorvel_test::FrameComparisonSet(true)).c_str());
      return 0;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 1;
    }
  }

  // The frame comparison's set first: it takes longest, and its script spreads over the cores
  // on its own.
  std::vector<std::pair<std::string, std::function<void()>>> jobs;
  jobs.emplace_back("the frame comparison's movies",
                    [] { quorvel_test::CachedMovieSet(quorvel_test::FrameComparisonSet()); });
  jobs.emplace_back("the kept-frames test's movies",
                    [] { quorvel_test::CachedMovieSet(quorvel_test::DetailedMovieSet()); });
  for (const quorvel_test::MovieRecipe& recipe : quorvel_test::AllRecipes()) {
    jobs.emplace_back(recipe.fileName, [recipe] { quorvel_test::CachedMovie(recipe); });
  }
  std::atomic<size_t> next{0};
  std::atomic<int> failures{0};
  std::mutex output;
  const auto work = [&] {
    for (size_t i = next++; i < jobs.size(); i = next++) {
      try {
        jobs[i].second();
      } catch (const std::exception& error) {
        const std::lock_guard lock(output);
        std::fprintf(stderr, "%s: %s\n", jobs[i].first.c_str(), error.what());
        ++failures;
      }
    }
  };
  std::vector<std::thread> workers;
  const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (unsigned i = 0; i < count; ++i) workers.emplace_back(work);
  for (std::thread& worker : workers) worker.join();
  return failures == 0 ? 0 : 1;
}
