#include "media_engine/framework/nbr_test_taps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "media_engine/framework/nbr_buffer.h"

namespace nbr {
namespace {

TEST(TestTapsTest, UnsetByDefaultAndRemovedByNull) {
  EXPECT_EQ(nullptr, NBRTestTapsInForce());
  auto taps = std::make_shared<NBRTestTaps>();
  NBRSetTestTaps(taps);
  EXPECT_EQ(taps, NBRTestTapsInForce());
  NBRSetTestTaps(nullptr);
  EXPECT_EQ(nullptr, NBRTestTapsInForce());
}

// Node threads read and call the taps while a test thread replaces and
// removes them: a call under way keeps the taps it took, nothing races.
TEST(TestTapsTest, NodeThreadsCallWhileTheTestSwapsThem) {
  std::atomic<int> calls{0};
  std::atomic<bool> stop{false};
  auto make = [&calls] {
    auto taps = std::make_shared<NBRTestTaps>();
    taps->video_encoder_rate = [&calls](const void*, uint32_t, uint32_t rate) {
      if (rate == 500000)
        ++calls;
    };
    return taps;
  };
  std::vector<std::thread> nodes;
  for (int i = 0; i < 3; ++i) {
    nodes.emplace_back([&] {
      while (!stop.load()) {
        if (auto taps = NBRTestTapsInForce()) {
          if (taps->video_encoder_rate)
            taps->video_encoder_rate(nullptr, 1, 500000);
        }
      }
    });
  }
  for (int round = 0; round < 200; ++round) {
    NBRSetTestTaps(make());
    NBRSetTestTaps(round % 2 ? nullptr : make());
  }
  NBRSetTestTaps(make());
  // Bounded: the node threads see the last taps at once.
  for (int i = 0; i < 100000000 && calls.load() == 0; ++i)
    std::this_thread::yield();
  stop = true;
  for (std::thread& t : nodes)
    t.join();
  NBRSetTestTaps(nullptr);
  EXPECT_GT(calls.load(), 0);
}

}  // namespace
}  // namespace nbr
