#include "media_engine/congestion_control/nbr_network_bwa.h"

#include <map>
#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/congestion_control/adaptive_bwa_strategy.h"
#include "media_engine/congestion_control/network_statistics.h"
#include "media_engine/congestion_control/report_block_statistics.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

// What the scripted controllers answer and what they were told.
struct BwaScript {
  std::map<uint32_t, BwaAllocationRequest> requests;
  std::vector<int> created_modes;
  std::map<uint32_t, bool> holds;
  int updates = 0;
};

// A resilience controller that reports the scripted request of its id and
// hands the whole total to the encoder.
class ScriptedResilienceController : public ResilienceController {
 public:
  explicit ScriptedResilienceController(std::shared_ptr<BwaScript> script)
      : script_(std::move(script)) {}
  void Update(const LinkQualityReport&, int32_t, int64_t) override {
    ++script_->updates;
  }
  void MediaRateFor(BwaAllocation& allocation) override {
    allocation.encoder_rate = allocation.total;
    allocation.flag = 1;
  }
  void SetParameters(const ResilienceParameterSet& parameters) override {
    parameters_ = parameters;
  }
  ResilienceParameterSet GetParameters() const override { return parameters_; }
  void SetStatisticsSource(std::shared_ptr<ReportBlockStatistics>) override {}
  BwaAllocationRequest GetAllocationRequest(int64_t) override {
    BwaAllocationRequest request = script_->requests[id_];
    request.sub_pipeline_id = id_;
    return request;
  }
  void SetRateCalibration(bool) override {}
  void SetSubPipelineId(uint32_t id) override { id_ = id; }
  void SetHold(bool hold) override { script_->holds[id_] = hold; }
  std::array<uint32_t, 7> GetStatistics() const override {
    return {id_, 2, 3, 4, 5, 6, 7};
  }

 private:
  std::shared_ptr<BwaScript> script_;
  ResilienceParameterSet parameters_;
  uint32_t id_ = 0;
};

BwaAllocationRequest BwaRequest(int32_t media_type,
                                uint32_t min_bps,
                                uint32_t max_bps) {
  BwaAllocationRequest request;
  request.media_type = media_type;
  request.minimum_request_bps = min_bps;
  request.maximum_request_bps = max_bps;
  request.sendable = 1;
  request.is_received = 1;
  request.enabled = 1;
  request.bt = min_bps;
  request.mi = min_bps;
  request.be = max_bps;
  request.ma = max_bps;
  request.realsend = 100000000;
  return request;
}

class NBRNetworkBwaTest : public ::testing::Test {
 protected:
  std::unique_ptr<NBRNetworkBwa> Make(const DesiredBwaConfig& config) {
    auto script = script_;
    return std::make_unique<NBRNetworkBwa>(
        config, std::make_shared<ReportBlockStatistics>(),
        std::make_shared<NetworkStatistics>(),
        [script](int mode, std::shared_ptr<NBRSessionObserver>) {
          script->created_modes.push_back(mode);
          return std::make_unique<ScriptedResilienceController>(script);
        });
  }

  static TargetRateRecord Target(int32_t bps, int32_t pacer_ms = 0) {
    TargetRateRecord target;
    target.target_bitrate_bps = bps;
    target.pacer_queue_time_ms = pacer_ms;
    return target;
  }

  std::shared_ptr<BwaScript> script_ = std::make_shared<BwaScript>();
};

TEST_F(NBRNetworkBwaTest, NoSubPipelinesGiveEmptyResultAndZeroLimits) {
  DesiredBwaConfig config;
  config.desired_bwa = 1;
  auto bwa = Make(config);
  EXPECT_TRUE(bwa->Update(Target(1000000), 5000).empty());
  BwaLimits limits = bwa->GetAllocLimits();
  ASSERT_TRUE(limits.minimum_total_bps.has_value());
  EXPECT_EQ(*limits.minimum_total_bps, 0u);
  EXPECT_EQ(*limits.maximum_total_bps, 0u);
  EXPECT_EQ(limits.reported_total_bps, 0u);
  EXPECT_TRUE(limits.audio_only);
  EXPECT_FALSE(limits.strategy_flag);
}

TEST_F(NBRNetworkBwaTest, LimitsCapTheMinimumTotalAndSeeVideo) {
  DesiredBwaConfig config;
  config.desired_bwa = 1;
  auto bwa = Make(config);
  script_->requests[1] = BwaRequest(1, 100000, 150000);
  script_->requests[2] = BwaRequest(2, 100000, 900000);
  bwa->AddSubPipeline(1, 1, nullptr);
  bwa->AddSubPipeline(2, 2, nullptr);
  bwa->Update(Target(2000000), 1000);
  BwaLimits limits = bwa->GetAllocLimits();
  EXPECT_EQ(*limits.minimum_total_bps, 130000u);
  EXPECT_EQ(*limits.maximum_total_bps, 1050000u);
  EXPECT_EQ(limits.reported_total_bps, 1050000u);
  EXPECT_FALSE(limits.audio_only);
  // A video stream that is not received leaves the pipeline audio-only.
  script_->requests[2].is_received = 0;
  bwa->Update(Target(2000000), 1100);
  EXPECT_TRUE(bwa->GetAllocLimits().audio_only);
}

TEST_F(NBRNetworkBwaTest, CalibrationFollowsThePacerQueue) {
  DesiredBwaConfig config;
  config.desired_bwa = 1;
  config.video_set.calibration_switch = 1;
  auto bwa = Make(config);
  script_->requests[1] = BwaRequest(2, 100000, 100000);
  script_->requests[3] = BwaRequest(1, 50000, 50000);
  bwa->AddSubPipeline(1, 2, nullptr);
  bwa->AddSubPipeline(3, 1, nullptr);  // Audio set: no calibration.
  const float expected[] = {0.9f, 0.8f, 0.7f, 0.7f};
  for (float factor : expected) {
    BwaAllocationMap result = bwa->Update(Target(150000, 600), 1000);
    EXPECT_NEAR(bwa->calibration_factor(), factor, 1e-5);
    EXPECT_NEAR(result[1].encoder_rate, 100000 * factor, 1);
    EXPECT_NEAR(result[1].remainder, 100000 * (1 - factor), 1);
    EXPECT_NEAR(result[1].second_budget, 100000 * (1 - factor), 1);
    EXPECT_EQ(result[3].encoder_rate, 50000u);
  }
  // An empty queue moves back up by at most 0.1.
  bwa->Update(Target(150000, 0), 1000);
  EXPECT_NEAR(bwa->calibration_factor(), 0.8f, 1e-5);
  EXPECT_EQ(bwa->GetSubPipelineState(1).second, 80);
}

TEST_F(NBRNetworkBwaTest, ScreenEncoderRateTakesTheRateFactor) {
  DesiredBwaConfig config;
  config.desired_bwa = 1;
  auto bwa = Make(config);
  script_->requests[4] = BwaRequest(4, 1000000, 1000000);
  bwa->AddSubPipeline(4, 4, nullptr);
  TargetRateRecord target = Target(1000000);
  target.rate_factor = 0.5f;
  BwaAllocationMap result = bwa->Update(target, 1000);
  EXPECT_EQ(result[4].total, 1000000u);
  EXPECT_EQ(result[4].encoder_rate, 500000u);
}

TEST_F(NBRNetworkBwaTest, ParameterSetsByMediaAndContentType) {
  DesiredBwaConfig config;
  config.audio_set.strategy_mode = 0;
  config.video_set.strategy_mode = 9;
  config.screen_set.strategy_mode = 4;
  struct Case {
    int32_t media_type;
    std::optional<int32_t> content;
    int mode;
  };
  const Case cases[] = {
      {1, std::nullopt, 3},
      {5, std::nullopt, 3},
      {2, std::nullopt, 2},
      {4, std::nullopt, 4},
      {4, 1, 4},
      {4, 0, 2},
      {4, 7, 0},
      {3, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    ResilienceParameterChoice choice =
        ResilienceParametersFor(config, c.media_type, c.content);
    EXPECT_EQ(choice.strategy_mode, c.mode)
        << c.media_type << " " << c.content.value_or(-1);
  }
  config.video_set.payload_ratio = 0.5f;
  EXPECT_EQ(ResilienceParametersFor(config, 4, 0).set.payload_ratio, 0.5f);
  EXPECT_EQ(ResilienceParametersFor(config, 4, 7).set.payload_ratio, 1.0f);
  EXPECT_EQ(ResilienceParametersFor(config, 4, 7).raw_mode, 0);
}

TEST_F(NBRNetworkBwaTest, SubPipelineLifecycle) {
  DesiredBwaConfig config;
  config.desired_bwa = 1;
  auto bwa = Make(config);
  bwa->AddSubPipeline(1, 2, nullptr);
  bwa->AddSubPipeline(1, 1, nullptr);  // Known id: the first stays.
  EXPECT_EQ(script_->created_modes, std::vector<int>({2}));
  bwa->UpdateSubPipeline(9, 2, std::nullopt, nullptr);  // Unknown: nothing.
  EXPECT_EQ(script_->created_modes.size(), 1u);
  bwa->UpdateSubPipeline(1, 4, 1, nullptr);
  EXPECT_EQ(script_->created_modes, std::vector<int>({2, 1}));
  bwa->SetSubPipelineFlag(false, true, 1);
  EXPECT_TRUE(script_->holds[1]);
  bwa->SetSubPipelineFlag(false, false, 1);
  EXPECT_FALSE(script_->holds[1]);
  EXPECT_EQ(bwa->GetSubPipelineState(1).first[0], 1u);
  EXPECT_EQ(bwa->GetSubPipelineState(1).second, 100);
  EXPECT_TRUE(bwa->RemoveSubPipeline(1));
  EXPECT_FALSE(bwa->RemoveSubPipeline(1));
  EXPECT_EQ(bwa->GetSubPipelineState(1).first[0], 0u);
}

TEST_F(NBRNetworkBwaTest, ZeroMaximumRequestIsLeftOutOfTheSplit) {
  DesiredBwaConfig config;
  config.desired_bwa = 1;
  auto bwa = Make(config);
  script_->requests[1] = BwaRequest(2, 100000, 0);
  script_->requests[2] = BwaRequest(2, 100000, 200000);
  bwa->AddSubPipeline(1, 2, nullptr);
  bwa->AddSubPipeline(2, 2, nullptr);
  BwaAllocationMap result = bwa->Update(Target(500000), 1000);
  EXPECT_EQ(result.count(1), 0u);
  EXPECT_EQ(result[2].total, 200000u);
  EXPECT_EQ(script_->updates, 2);
}

TEST_F(NBRNetworkBwaTest, AdaptiveModeAndReconfigure) {
  DesiredBwaConfig config;
  config.desired_bwa = 0;
  auto bwa = Make(config);
  EXPECT_NE(dynamic_cast<AdaptiveBwaStrategy*>(bwa->strategy()), nullptr);
  EXPECT_TRUE(bwa->GetAllocLimits().strategy_flag);
  config.desired_bwa = 7;
  bwa->Reconfigure(config, nullptr, nullptr);
  EXPECT_EQ(bwa->strategy(), nullptr);
  script_->requests[1] = BwaRequest(2, 100000, 200000);
  bwa->AddSubPipeline(1, 2, nullptr);
  EXPECT_TRUE(bwa->Update(Target(500000), 1000).empty());
  EXPECT_FALSE(bwa->GetAllocLimits().strategy_flag);
}

TEST_F(NBRNetworkBwaTest, RoundIsLoggedOnAClearChangeAfter2001Ms) {
  struct Case {
    int64_t second_time;
    int32_t second_target;
    bool logged;
  };
  const Case cases[] = {
      {4001, 89, false},   // Only 2000 ms after the last logged round.
      {4002, 89, true},    // A fall of 11, and 11 / 90 > 0.1.
      {4002, 90, false},   // A fall of 10.
      {4002, 111, false},  // 11 / 112 < 0.1.
  };
  for (const Case& c : cases) {
    DesiredBwaConfig config;
    config.desired_bwa = 1;
    auto bwa = Make(config);
    script_->requests[1] = BwaRequest(2, 50, 200);
    bwa->AddSubPipeline(1, 2, nullptr);
    test::LogCapture capture(rtc::LS_INFO);
    bwa->Update(Target(100), 2001);
    EXPECT_EQ(capture.Count(" bwa info, loss: "), 1);
    EXPECT_TRUE(
        capture.Contains(" bwa info, sub_id: 1, bps: { bt/mi/be/ma: "
                         "50/50/200/200"));
    EXPECT_TRUE(capture.Contains(", t/m/r: 100/100/0"));
    capture.Clear();
    bwa->Update(Target(c.second_target), c.second_time);
    EXPECT_EQ(capture.Count(" bwa info, loss: "), c.logged ? 1 : 0)
        << c.second_time << " " << c.second_target;
  }
}

}  // namespace
}  // namespace nbr
