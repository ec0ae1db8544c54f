// Makes every fixture movie into the cache that QUORVEL_FIXTURE_CACHE names, several at a time,
// before the tests that read them start. Exits non-zero, naming the movie, when one fails.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "support/MovieFixtures.h"

int main() {
  const std::vector<quorvel_test::MovieRecipe> recipes = quorvel_test::AllRecipes();
  std::atomic<size_t> next{0};
  std::atomic<int> failures{0};
  std::mutex output;
  const auto work = [&] {
    for (size_t i = next++; i < recipes.size(); i = next++) {
      try {
        quorvel_test::CachedMovie(recipes[i]);
      } catch (const std::exception& error) {
        const std::lock_guard lock(output);
        std::fprintf(stderr, "%s: %s\n", recipes[i].fileName.c_str(), error.what());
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
