#include "engine/video_track/remote_video_sei_consumer.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/media_manager/rtc_media_stream_context.h"
#include "gtest/gtest.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "modules/rtc_media/video_processing/video_render_proxy.h"
#include "stats/traces/callback_names.h"

namespace vexo {
namespace remote_video_sei_consumer_test_unit {

// A registry over one remote stream "s1" of user "peer" in room "r", the
// records it posts of type 0x10008, and a started render proxy of "s1"
// whose consumer is the one under test.
class RemoteVideoSeiConsumerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.InitRuntime();
    streams_.AddRemoteStream(MakeStreamRecord("s1", "r", "peer", 0));
    registry_ = std::make_shared<FrameDataObserver>(engine_, &streams_);
    MessageBus::Subscribe(
        kBusEngineDataCallback,
        [this](const BusMessage& message) {
          std::lock_guard<std::mutex> lock(mutex_);
          events_.push_back(message);
        },
        "RemoteVideoSeiConsumerTest", engine_);
    consumer_ = std::make_unique<RemoteVideoSeiConsumer>(registry_);
    proxy_ = std::make_shared<VideoRenderProxy>("s1", nullptr, consumer_.get());
    proxy_->Start();
  }
  void TearDown() override {
    proxy_->SetFrameConsumer(nullptr);
    proxy_.reset();
    registry_.reset();
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }

  // A decoded frame as the decoder hands it on: `sei` as its attachment.
  void Render(const std::string& sei) {
    auto frame = nbr::NBRVideoFrame::CreateI420(16, 16);
    frame->set_timestamp_us(42000);
    if (!sei.empty()) {
      frame->set_native_handle(
          std::make_shared<std::vector<uint8_t>>(sei.begin(), sei.end()));
    }
    ASSERT_EQ(proxy_->RenderFrame(frame), 0);
    proxy_->FlushForTesting();
  }
  std::vector<BusMessage> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  EngineContextRef engine_;
  RtcMediaStreamContext streams_;
  std::shared_ptr<FrameDataObserver> registry_;
  std::unique_ptr<RemoteVideoSeiConsumer> consumer_;
  std::shared_ptr<VideoRenderProxy> proxy_;
  std::mutex mutex_;
  std::vector<BusMessage> events_;
};

// The SEI of a received frame, zero octet included, reaches the application
// as "OnSEIMessageReceived" of the stream's user and room; frames without
// SEI raise nothing.
TEST_F(RemoteVideoSeiConsumerTest, FrameSeiBecomesTheEvent) {
  Render("");
  EXPECT_TRUE(Events().empty());
  Render(std::string("sei\0!", 5));
  std::vector<BusMessage> events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(BusValueAt<int32_t>(events[0], 1), kOnSEIMessageReceived);
  EXPECT_EQ(*BusParamByName<std::string>(events[0], "user_id"), "peer");
  EXPECT_EQ(*BusParamByName<std::string>(events[0], "room_id"), "r");
  EXPECT_EQ(*BusParamByName<std::string>(events[0], "data"),
            std::string("sei\0!", 5));
  EXPECT_EQ(*BusParamByName<int64_t>(events[0], "length"), 5);
}

TEST_F(RemoteVideoSeiConsumerTest, RegistryGoneOrEmptyPayloadCallsNothing) {
  const uint8_t octets[] = {1, 2};
  consumer_->OnSeiData("s1", octets, 0, 1);
  consumer_->OnSeiData("s1", nullptr, 2, 1);
  EXPECT_TRUE(Events().empty());
  EXPECT_FALSE(consumer_->OnFrame("s1", nbr::NBRVideoFrame::CreateI420(16, 16)))
      << "frames stay with the renderer";
  registry_.reset();
  consumer_->OnSeiData("s1", octets, 2, 1);
  EXPECT_TRUE(Events().empty());
}

}  // namespace remote_video_sei_consumer_test_unit
}  // namespace vexo
