// The screen input pipeline over scripted devices: source selection, the
// virtual sound card check, stopping both devices and device reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/engine/vae_audio_context.h"
#include "audio/engine/vae_audio_screen_input_pipeline.h"
#include "audio/node/nbr_audio_screen_input_node.h"

namespace vexo {
namespace {

struct ScreenDeviceLog {
  std::vector<std::string> calls;
};

class ScriptedScreenDevice : public VexoAudioScreenDevice {
 public:
  ScriptedScreenDevice(std::string tag, ScreenDeviceLog* log)
      : tag_(std::move(tag)), log_(log) {}
  void set_audio_transport(AudioInputTransport*) override {}
  void clear_audio_transport() override {}
  int32_t StartCapture() override {
    Add("start");
    capturing_ = start_result == 0;
    return start_result;
  }
  int32_t StopCapture() override {
    Add("stop");
    capturing_ = false;
    return 0;
  }
  bool IsCapturing() const override { return capturing_; }
  bool IsExternalSource() const override { return tag_ == "ext"; }
  int32_t push_external_screen_buffer(VaeAudioBuffer*) override {
    Add("push");
    return 0;
  }
  void SetEventSink(AudioScreenMessageSink* sink) override { sink_ = sink; }
  int32_t SetDeviceGuid(const char* guid) override {
    Add(std::string("guid ") + guid);
    return 0;
  }
  int32_t isVSoundCardExist(const std::string& uid) override {
    Add("vsc " + uid);
    return vsc_result;
  }
  void SetVirtualDeviceAcquired(bool acquired) override {
    Add(acquired ? "acquire" : "release");
  }
  void setSysDefaultSpeaker(const std::string& uid) override {
    Add("speaker " + uid);
  }
  std::string getDefaultPlayDeviceGuid() override { return "speakers-guid"; }

  int32_t start_result = 0;
  int32_t vsc_result = 0;
  AudioScreenMessageSink* sink_ = nullptr;

 private:
  void Add(const std::string& call) {
    log_->calls.push_back(tag_ + " " + call);
  }
  std::string tag_;
  ScreenDeviceLog* log_;
  bool capturing_ = false;
};

class ScreenPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto platform = std::make_unique<ScriptedScreenDevice>("mac", &log_);
    auto external = std::make_unique<ScriptedScreenDevice>("ext", &log_);
    platform_ = platform.get();
    external_ = external.get();
    pipeline_ = std::make_unique<VaeAudioScreenInputPipeline>(
        &context_,
        [this](const nbr::NBRMessage& message) {
          messages_.push_back(message.type());
          return 0;
        },
        std::move(platform), std::move(external));
    log_.calls.clear();
  }
  void TearDown() override { pipeline_.reset(); }

  ScreenDeviceLog log_;
  VaeAudioContext context_;
  ScriptedScreenDevice* platform_ = nullptr;
  ScriptedScreenDevice* external_ = nullptr;
  std::vector<int32_t> messages_;
  std::unique_ptr<VaeAudioScreenInputPipeline> pipeline_;
};

TEST_F(ScreenPipelineTest, StartSelectsTheDeviceAndStopStopsBoth) {
  ASSERT_NE(nullptr, pipeline_->screen_input_node());
  EXPECT_EQ("screen_audio_input", pipeline_->screen_input_node()->name());
  ASSERT_EQ(0, pipeline_->start_screen_capture(0));
  EXPECT_TRUE(context_.capture_device_state.screen_on_platform_device);
  EXPECT_EQ(std::vector<std::string>{"mac start"}, log_.calls);
  log_.calls.clear();
  ASSERT_EQ(0, pipeline_->stop_screen_capture());
  EXPECT_EQ((std::vector<std::string>{"mac stop", "ext stop"}), log_.calls);
  EXPECT_FALSE(context_.capture_device_state.screen_on_platform_device);

  EXPECT_EQ(-1, pipeline_->start_screen_capture(2));
  platform_->start_result = -1;
  EXPECT_EQ(-1, pipeline_->start_screen_capture(0));
  EXPECT_FALSE(context_.capture_device_state.screen_on_platform_device);
}

TEST_F(ScreenPipelineTest, VirtualSoundCardCheck) {
  context_.audio_output_pipeline_context.screen_audio.detect_vsc = true;
  platform_->vsc_result = -12;
  EXPECT_EQ(-12, pipeline_->start_screen_capture(0));
  EXPECT_EQ("", pipeline_->capture_device_uid());
  EXPECT_EQ(std::vector<std::string>{"mac vsc SorlinAudioDevice_UID"},
            log_.calls);

  // A found card: the default speaker is saved, the card acquired and made
  // the default; stopping gives the default back.
  platform_->vsc_result = 0;
  ASSERT_EQ(0, pipeline_->set_screen_device_id("42"));
  const std::string uid = pipeline_->capture_device_uid();
  log_.calls.clear();
  ASSERT_EQ(0, pipeline_->start_screen_capture(0));
  EXPECT_EQ((std::vector<std::string>{"mac vsc " + uid, "mac acquire",
                                      "mac speaker " + uid, "mac start"}),
            log_.calls);
  EXPECT_EQ("speakers-guid", pipeline_->default_play_guid());
  log_.calls.clear();
  ASSERT_EQ(0, pipeline_->stop_screen_capture());
  EXPECT_EQ((std::vector<std::string>{"mac stop", "ext stop", "mac release",
                                      "mac speaker speakers-guid"}),
            log_.calls);
}

TEST_F(ScreenPipelineTest, DeviceIdAndPushes) {
  EXPECT_EQ(-2, pipeline_->set_screen_device_id(nullptr));
  EXPECT_EQ("SorlinAudioDevice_UID", pipeline_->capture_device_uid());
  EXPECT_EQ(-2, pipeline_->push_external_screen_buffer(nullptr));
  VaeAudioBuffer buffer;
  EXPECT_EQ(0, pipeline_->push_external_screen_buffer(&buffer));
  EXPECT_EQ(std::vector<std::string>{"ext push"}, log_.calls);
}

TEST_F(ScreenPipelineTest, RestartOnlyForThePlatformDevice) {
  ASSERT_EQ(0, pipeline_->start_screen_capture(1));
  log_.calls.clear();
  pipeline_->restart_screen_capture_device();
  EXPECT_TRUE(log_.calls.empty());
  ASSERT_EQ(0, pipeline_->start_screen_capture(0));
  log_.calls.clear();
  pipeline_->restart_screen_capture_device();
  EXPECT_EQ((std::vector<std::string>{"mac stop", "ext stop", "mac start"}),
            log_.calls);
}

TEST_F(ScreenPipelineTest, DeviceReportsReachTheDispatch) {
  ASSERT_NE(nullptr, external_->sink_);
  external_->sink_->on_screen_device_message(
      std::make_unique<nbr::NBRMessage>(2109));
  EXPECT_EQ(std::vector<int32_t>{2109}, messages_);
}

}  // namespace
}  // namespace vexo
