// The engine kit's push stream and public stream operations reach the
// stream manager on the worker queue.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/kit/engine_kit_impl_base.h"
#include "gtest/gtest.h"
#include "room/manager/room_manager.h"
#include "room/stream_manager/rtc_stream_manager.h"
#include "tests/engine/kit/kit_test_engine.h"

namespace vexo {
namespace test {
namespace engine_kit_streams_test {

// Makes media streams with the interfaces' defaults and logs the calls.
class LoggingStreamMedia : public StreamMediaManager {
 public:
  std::shared_ptr<LocalMediaStream> AddSendStream(
      const std::shared_ptr<MediaStreamDescription>& d) override {
    Add("AddSendStream:" + d->stream_key);
    return std::make_shared<LocalMediaStream>();
  }
  std::shared_ptr<RemoteMediaStream> AddReceiveStream(
      const std::shared_ptr<MediaStreamDescription>& d) override {
    Add("AddReceiveStream:" + d->stream_key);
    return std::make_shared<RemoteMediaStream>();
  }
  void RemoveSendStream(const std::string& id) override {
    Add("RemoveSendStream:" + id);
  }
  void RemoveReceiveStream(const std::string& id) override {
    Add("RemoveReceiveStream:" + id);
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  void Add(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

TEST(EngineKitStreamsTest, PushAndPublicStreamOperationsReachTheManager) {
  KitTestEngine engine;
  CreateEngineProperties(engine.engine());
  CreateRoomManagerComponent(engine.engine());
  CreateStreamManager(engine.engine());
  auto media = std::make_shared<LoggingStreamMedia>();
  GetStreamManager(engine.engine())->SetMediaManager(media);
  StartStreamManager(engine.engine());
  auto kit = std::make_unique<EngineKitImplBase>(engine.engine(), "app");

  EXPECT_EQ(kit->StartPlayPublicStream("ps1"), 0);
  EXPECT_EQ(kit->StopPlayPublicStream("ps1"), 0);
  EXPECT_EQ(kit->StartPushStream(0, "push-1"), 0);
  EXPECT_EQ(kit->StartPushStream(0, nullptr), -1);
  engine.Flush();
  EXPECT_EQ(media->calls(), (std::vector<std::string>{"AddReceiveStream:ps1",
                                                      "RemoveReceiveStream:ps1",
                                                      "AddSendStream:push-1"}));

  kit.reset();
  WeakQueueRef(engine.engine().GetWorkerQueue(), VEXO_FROM_HERE)
      .InvokeSync([&engine] {
        StopStreamManager(engine.engine());
        DestroyStreamManager(engine.engine());
      });
  DestroyRoomManagerComponent(engine.engine());
}

}  // namespace engine_kit_streams_test
}  // namespace test
}  // namespace vexo
