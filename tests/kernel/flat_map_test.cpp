#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "base/flat_map.h"

// Random inserts and removals over pools of random keys (which, unlike
// consecutive ones, collide and make probe runs, some wrapping round the end
// of the table), checked against std::map (removal shifts entries back into
// the gap it leaves).
TEST(FlatMap, AgreesWithAnOrderedMapUnderRandomEdits) {
  for (int keyRange : {8, 100, 5000}) {
    std::mt19937 rng(keyRange);
    std::vector<int> keys(keyRange);
    for (int& k : keys) k = static_cast<int>(rng() & 0x7fffffff);
    FlatMap<int, int, -1> map;
    std::map<int, int> reference;
    for (int step = 0; step < 30000; ++step) {
      const int key = keys[rng() % keyRange];
      if (rng() % 2) {
        const bool inserted = map.try_emplace(key, step).second;
        EXPECT_EQ(inserted, reference.emplace(key, step).second);
      } else {
        EXPECT_EQ(map.erase(key), reference.erase(key) == 1);
      }
      ASSERT_EQ(map.size(), reference.size());
      if (keyRange > 100 && step % 50) continue;
      for (int probe : keys) {
        const int* found = map.find(probe);
        auto it = reference.find(probe);
        ASSERT_EQ(found != nullptr, it != reference.end()) << "key " << probe << " at step " << step;
        if (found) ASSERT_EQ(*found, it->second);
      }
    }
    map.clear();
    EXPECT_FALSE(map.contains(0));
  }
}
