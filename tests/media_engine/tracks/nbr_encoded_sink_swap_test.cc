// The encoded-frame sink of a video receive track is replaced on the worker
// thread while a decode thread hands frames to whatever sink the slot holds.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "media_engine/pipelines/nbr_encoded_frame_sink_slot.h"
#include "media_engine/tracks/nbr_video_receive_track.h"
#include "tests/media_engine/tracks/track_test_doubles.h"

namespace nbr {
namespace {

constexpr uint32_t kSwapAliveMark = 0x5a5a5a5a;

class CheckedSink : public NBREncodedFrameSink {
 public:
  explicit CheckedSink(std::atomic<int>* dead_calls)
      : dead_calls_(dead_calls) {}
  ~CheckedSink() override { mark_ = 0; }
  void on_encoded_frame(const NBREncodedVideoFrameView& frame) override {
    // A released sink would be called here without the slot's guard.
    if (mark_ != kSwapAliveMark)
      ++*dead_calls_;
    frames_ += frame.size > 0 ? 1 : 0;
  }
  int frames() const { return frames_; }

 private:
  std::atomic<int>* const dead_calls_;
  volatile uint32_t mark_ = kSwapAliveMark;
  int frames_ = 0;
};

TEST(EncodedSinkSwapTest, SwapsNeverReleaseASinkInUse) {
  auto engine = track_test::MakeTestEngine();
  auto config = create_track_config(3, 5);
  auto slot = std::make_shared<NBREncodedFrameSinkSlot>(4242);
  static_cast<NBRVideoReceiveTrackConfig*>(config.get())->encoded_sink_slot =
      slot;
  NBRVideoReceiveTrack track(config, engine.get());

  std::atomic<int> dead_calls{0};
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  std::thread decode([&] {
    const uint8_t payload[4] = {1, 2, 3, 4};
    NBREncodedVideoFrameView frame;
    frame.data = payload;
    frame.size = sizeof(payload);
    while (!stop.load()) {
      if (slot->with_sink([&](NBREncodedFrameSink* sink) {
            sink->on_encoded_frame(frame);
          }))
        ++delivered;
    }
  });

  for (int i = 0; i < 2000; ++i) {
    auto sink = std::make_shared<CheckedSink>(&dead_calls);
    ASSERT_EQ(track.set_video_encoded_sink(std::move(sink)), 0);
    if (i % 100 == 0) {
      ASSERT_EQ(track.set_video_encoded_sink(nullptr), 0);
    }
  }
  while (delivered.load() == 0)
    std::this_thread::yield();
  stop = true;
  decode.join();
  EXPECT_EQ(dead_calls.load(), 0);
  EXPECT_GT(delivered.load(), 0);
}

TEST(EncodedSinkSwapTest, SinkGetsTheSlotValueAndEmptyClears) {
  auto engine = track_test::MakeTestEngine();
  auto config = create_track_config(3, 5);
  auto* kind = static_cast<NBRVideoReceiveTrackConfig*>(config.get());
  NBRVideoReceiveTrack track(config, engine.get());
  std::atomic<int> dead_calls{0};
  auto sink = std::make_shared<CheckedSink>(&dead_calls);
  // No slot: refused.
  EXPECT_EQ(track.set_video_encoded_sink(sink), 1);
  kind->encoded_sink_slot = std::make_shared<NBREncodedFrameSinkSlot>(99);
  EXPECT_EQ(track.set_video_encoded_sink(sink), 0);
  {
    std::lock_guard<std::mutex> lock(sink->mutex());
    EXPECT_EQ(sink->value_locked(), 99);
  }
  EXPECT_EQ(sink.use_count(), 2);
  VideoReceiveTrackParams params;
  track.get_parameters(params);
  EXPECT_EQ(params.encoded_sink_slot, kind->encoded_sink_slot);
  EXPECT_EQ(track.set_video_encoded_sink(nullptr), 0);
  EXPECT_TRUE(kind->encoded_sink_slot->empty());
  EXPECT_EQ(sink.use_count(), 1);
}

}  // namespace
}  // namespace nbr
