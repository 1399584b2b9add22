// The factory's video profile limitations come from the media engine's
// performance controller: every one of the nine records, unset values as 0,
// the bitrate in kbps, one log line per limitation in the controller's order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/engine/not_available.h"
#include "base/rtc/thread.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/perf/nbr_performance_controller.h"
#include "pc/peer_connection/peer_connection_factory.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace peer_connection_factory_limitations_test {

class PeerConnectionFactoryLimitationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    network_ = rtc::Thread::CreateWithSocketServer();
    worker_ = rtc::Thread::Create();
    signaling_ = rtc::Thread::Create();
    ASSERT_TRUE(network_->Start());
    ASSERT_TRUE(worker_->Start());
    ASSERT_TRUE(signaling_->Start());
    auto engine = std::make_unique<nbr::NBRMediaEngine>(
        signaling_.get(), network_.get(), worker_.get(), nullptr, nullptr,
        nullptr, nbr::NBRMediaEngineOptions());
    engine_ = engine.get();
    factory_ = CreatePeerConnectionFactory(
        network_.get(), worker_.get(), signaling_.get(), nullptr,
        FactoryOptions(), std::weak_ptr<void>(), nullptr, std::move(engine));
    ASSERT_TRUE(factory_);
  }
  void TearDown() override {
    factory_ = nullptr;
    signaling_->Stop();
    worker_->Stop();
    network_->Stop();
  }

  // Sets one limitation of the engine's controller on the worker thread.
  void Set(const std::string& name, const nbr::MaxVideoProfile& profile) {
    worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      nbr::NBRPerformanceController* controller =
          engine_->performance_controller();
      ASSERT_NE(controller, nullptr);
      nbr::MaxVideoProfile* field =
          controller->MutableLimitationForTesting(name);
      ASSERT_NE(field, nullptr) << name;
      *field = profile;
    });
  }

  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<rtc::Thread> signaling_;
  nbr::NBRMediaEngine* engine_ = nullptr;
  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory_;
};

TEST_F(PeerConnectionFactoryLimitationsTest, EveryLimitationReachesItsField) {
  struct Case {
    const char* name;
    nbr::MaxVideoProfile profile;
    VideoProfileLimitation VideoProfileLimitations::*field;
  };
  // Distinct values per record, so a crossed field shows.
  const Case cases[] = {
      {"publish_limitation",
       {1920, 1080, 30, 2000000},
       &VideoProfileLimitations::publish},
      {"screen_share_limitation",
       {1280, 720, 15, 1500000},
       &VideoProfileLimitations::screen_share},
      {"screen_share_high_fps_limitation",
       {1281, 721, 31, 1501000},
       &VideoProfileLimitations::screen_share_high_fps},
      {"screen_cast_relay_limitation",
       {1282, 722, 20, 1502000},
       &VideoProfileLimitations::screen_cast_relay},
      {"screen_cast_relay_high_fps_limitation",
       {1283, 723, 32, 1503000},
       &VideoProfileLimitations::screen_cast_relay_high_fps},
      {"screen_cast_p2p_limitation",
       {1284, 724, 21, 1504000},
       &VideoProfileLimitations::screen_cast_p2p},
      {"screen_cast_p2p_high_fps_limitation",
       {1285, 725, 33, 1505000},
       &VideoProfileLimitations::screen_cast_p2p_high_fps},
      {"subscribe_limitation",
       {1286, 726, 22, 1506000},
       &VideoProfileLimitations::subscribe},
      {"screen_subscribe_limitation",
       {3840, 2160, 34, 1507000},
       &VideoProfileLimitations::screen_subscribe},
  };
  for (const Case& c : cases)
    Set(c.name, c.profile);
  ResetNotAvailableReportsForTesting();
  rtc::test::CapturingLogSink log;
  const VideoProfileLimitations got = factory_->GetVideoProfileLimitations();
  for (const Case& c : cases) {
    const VideoProfileLimitation& field = got.*(c.field);
    EXPECT_EQ(field.max_width, static_cast<int32_t>(*c.profile.width))
        << c.name;
    EXPECT_EQ(field.max_height, static_cast<int32_t>(*c.profile.height))
        << c.name;
    EXPECT_EQ(field.max_fps, static_cast<int32_t>(*c.profile.fps)) << c.name;
    EXPECT_EQ(field.max_bitrate_kbps,
              static_cast<int32_t>(*c.profile.bps / 1000))
        << c.name;
  }
  EXPECT_EQ(log.Count("not available"), 0);
  EXPECT_TRUE(
      log.Contains("publish_limitation: width: 1920, height: 1080, "
                   "fps: 30, bps: 2000000"));
}

TEST_F(PeerConnectionFactoryLimitationsTest, UnsetValuesAreZeroAndLogNil) {
  nbr::MaxVideoProfile fps_only;
  fps_only.fps = 8;
  Set("screen_share_limitation", fps_only);
  rtc::test::CapturingLogSink log;
  const VideoProfileLimitations got = factory_->GetVideoProfileLimitations();
  EXPECT_EQ(got.screen_share.max_fps, 8);
  EXPECT_EQ(got.screen_share.max_width, 0);
  EXPECT_EQ(got.screen_share.max_height, 0);
  EXPECT_EQ(got.screen_share.max_bitrate_kbps, 0);
  EXPECT_TRUE(
      log.Contains("screen_share_limitation: width: nil, height: nil, "
                   "fps: 8, bps: nil"));
  // The controller's order: the screen limitations before publish and
  // subscribe.
  std::vector<std::string> order;
  for (const std::string& line : log.lines()) {
    for (const char* name :
         {"screen_share_limitation", "screen_cast_p2p_high_fps_limitation",
          "publish_limitation", "screen_subscribe_limitation"}) {
      if (line.find(std::string(name) + ": width") != std::string::npos)
        order.push_back(name);
    }
  }
  const std::vector<std::string> expected = {
      "screen_share_limitation", "screen_cast_p2p_high_fps_limitation",
      "publish_limitation", "screen_subscribe_limitation"};
  EXPECT_EQ(order, expected);
}

}  // namespace peer_connection_factory_limitations_test
}  // namespace vexo
