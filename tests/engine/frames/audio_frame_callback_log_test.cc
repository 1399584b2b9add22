#include "engine/frames/audio_frame_callback_log.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "gtest/gtest.h"
#include "rtc/util/logsdk/log_report.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace audio_frame_callback_log_test_unit {

class FakeLogAudioFrame : public vexortc::IAudioFrame {
 public:
  FakeLogAudioFrame(int rate, int channels, int bytes)
      : rate_(rate), channels_(channels), bytes_(bytes) {}
  int64_t timestampUs() const override { return 0; }
  int sampleRate() const override { return rate_; }
  int channel() const override { return channels_; }
  uint8_t* data() const override { return nullptr; }
  int dataSize() const override { return bytes_; }
  int frameType() const override { return 0; }
  void release() override {}
  bool isMuted() const override { return false; }

 private:
  int rate_;
  int channels_;
  int bytes_;
};

class AudioFrameCallbackLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.InitRuntime();
    InstallTelemetryRecorder();
    CreateLogReportComponent(engine_);
    log_ = std::make_unique<AudioFrameCallbackLog>(
        engine_, [this] { return now_ms_.load(); });
  }
  void TearDown() override {
    log_.reset();
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  std::vector<std::string> Traces() {
    std::vector<std::string> traces;
    for (const TelemetryCall& e : RecordedCalls(engine_))
      if (e.operation == "WriteRtcSdkCallback")
        traces.push_back(ArgText(e, 0) + " " + ArgText(e, 2));
    return traces;
  }

  EngineContextRef engine_;
  std::atomic<int64_t> now_ms_{5000};
  std::unique_ptr<AudioFrameCallbackLog> log_;
};

TEST_F(AudioFrameCallbackLogTest, TracesTheFirstFrameAndFormatChanges) {
  log_->OnRecordAudioFrame(FakeLogAudioFrame(48000, 1, 960));
  log_->OnRecordAudioFrame(FakeLogAudioFrame(48000, 1, 960));
  log_->OnRecordAudioFrame(FakeLogAudioFrame(48000, 2, 3840));
  log_->OnRecordAudioFrame(FakeLogAudioFrame(0, 2, 3840));
  vexortc::RemoteStreamKey key;
  key.room_id = "r1";
  key.user_id = "u1";
  key.stream_index = vexortc::kStreamIndexScreen;
  log_->OnRemoteUserAudioFrame(key, FakeLogAudioFrame(16000, 1, 320));
  EXPECT_EQ(Traces(),
            (std::vector<std::string>{
                "OnRecordAudioFrame sample_rate: 48000,channels: 1,frame_type: "
                "0,frame_duration: 10",
                "OnRecordAudioFrame sample_rate: 48000,channels: 2,frame_type: "
                "0,frame_duration: 20",
                "OnRemoteUserAudioFrame sample_rate: 16000,channels: "
                "1,frame_type: 0,frame_duration: 10, extra: r1#u1#1"}));
}

TEST_F(AudioFrameCallbackLogTest, FrameRatesOverTheInjectedClock) {
  int32_t rate = -1;
  log_->GetRecordFrameRate(false, &rate);
  EXPECT_EQ(rate, -1);  // The first question only starts the period.
  for (int i = 0; i < 50; ++i)
    log_->OnRecordAudioFrame(FakeLogAudioFrame(48000, 1, 960));
  now_ms_ += 1000;
  log_->GetRecordFrameRate(false, &rate);
  EXPECT_EQ(rate, 50);
  log_->GetRecordFrameRate(false, &rate);
  EXPECT_EQ(rate, 0);  // No time passed.

  vexortc::RemoteStreamKey key;
  key.room_id = "r";
  key.user_id = "silent";
  rate = -1;
  log_->GetRemoteUserFrameRate(key, &rate);
  EXPECT_EQ(rate, -1);
}

}  // namespace audio_frame_callback_log_test_unit
}  // namespace vexo
