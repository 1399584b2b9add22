#include "media_engine/engine/nbr_pipeline_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/rtc/thread.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/pipelines/nbr_builtin_node_factories.h"
#include "media_engine/pipelines/nbr_net_transport_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_config.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_pipeline_manager_test {

// Records the messages of the types it subscribed to.
class RecordingHandler : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(message);
    return 0;
  }
  std::vector<NBRMessage> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(messages);
  }
  std::mutex mutex;
  std::vector<NBRMessage> messages;
};

class PipelineManagerTest : public ::testing::Test {
 protected:
  PipelineManagerTest()
      : network_(rtc::Thread::Create()),
        worker_(rtc::Thread::Create()),
        context_(0) {
    network_->Start();
    worker_->Start();
    manager_ = std::make_unique<NBRPipelineManager>(&context_, network_.get(),
                                                    worker_.get());
  }
  ~PipelineManagerTest() override {
    manager_.reset();
    worker_->Stop();
    network_->Stop();
  }

  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<rtc::Thread> worker_;
  NBRGlobalContext context_;
  std::unique_ptr<NBRPipelineManager> manager_;
};

TEST_F(PipelineManagerTest, BuildsOnlyTrackPipelineTypesAndNamesThem) {
  EXPECT_EQ(nullptr, manager_->create_pipeline(nullptr));
  // The network transport and an unknown type are not built here.
  auto network_config =
      std::make_shared<NBRPipelineConfig>(3, kPipelineTypeNetTransport);
  EXPECT_EQ(nullptr, manager_->create_pipeline(network_config));
  EXPECT_EQ(nullptr, manager_->create_pipeline(
                         std::make_shared<NBRPipelineConfig>(3, 3)));
  // A bare record of a pipeline type has no kind fields: refused.
  EXPECT_EQ(nullptr,
            manager_->create_pipeline(std::make_shared<NBRPipelineConfig>(
                3, kPipelineTypeVideoOutput)));
  auto output = manager_->create_pipeline(
      std::make_shared<NBRVideoOutputPipelineConfig>(12));
  ASSERT_NE(nullptr, output);
  EXPECT_EQ("video_output_pipeline_12", output->name());
  EXPECT_EQ(12, output->pipeline_id());
  ASSERT_NE(nullptr, manager_->net_transport_pipeline());
  EXPECT_EQ("net_transport_pipeline",
            manager_->net_transport_pipeline()->name());
  EXPECT_EQ("NBRNetWorker", manager_->network_worker()->name());
}

// Each track pipeline kind, with one node factory it needs taken out of the
// manager's registry: the pipeline is refused (not handed out half built)
// and one log line names the pipeline and the missing factory. With the
// full registry the same configuration builds.
TEST_F(PipelineManagerTest, PipelineMissingANodeFactoryIsRefused) {
  const std::string key(16, 'k');
  auto encrypted = [&key](NBRPipelineConfig* config) {
    config->encryption_type = 1;
    config->encryption_key = key;
  };
  struct Case {
    const char* pipeline;
    const char* missing;
    std::function<std::shared_ptr<NBRPipelineConfig>()> make;
  };
  const Case cases[] = {
      {"audio_recv_pipeline_21", "packet_recovery",
       [] { return std::make_shared<NBRAudioReceivePipelineConfig>(21); }},
      {"audio_recv_pipeline_21", "audio_jitterbuffer",
       [] { return std::make_shared<NBRAudioReceivePipelineConfig>(21); }},
      {"audio_recv_pipeline_21", "net_encryption",
       [&] {
         auto config = std::make_shared<NBRAudioReceivePipelineConfig>(21);
         encrypted(config.get());
         return config;
       }},
      {"audio_send_pipeline_22", "net_fec_generator",
       [] { return std::make_shared<NBRAudioSendPipelineConfig>(22); }},
      {"audio_send_pipeline_22", "packet_packetizer",
       [] { return std::make_shared<NBRAudioSendPipelineConfig>(22); }},
      {"audio_send_pipeline_22", "net_encryption",
       [&] {
         auto config = std::make_shared<NBRAudioSendPipelineConfig>(22);
         encrypted(config.get());
         return config;
       }},
      {"video_input_pipeline_23", "video_input",
       [] { return std::make_shared<NBRVideoInputPipelineConfig>(23); }},
      // The encode pipeline's send branches build their nodes themselves.
      {"video_encode_pipeline_24", "net_fec_generator",
       [] { return std::make_shared<NBRVideoEncodePipelineConfig>(24); }},
      {"video_encode_pipeline_24", "video_encode",
       [] { return std::make_shared<NBRVideoEncodePipelineConfig>(24); }},
      {"video_encode_pipeline_24", "video_preanalysis",
       [] { return std::make_shared<NBRVideoEncodePipelineConfig>(24); }},
      {"video_decode_pipeline_25", "packet_recovery",
       [] { return std::make_shared<NBRVideoDecodePipelineConfig>(25); }},
      {"video_decode_pipeline_25", "video_decode",
       [] { return std::make_shared<NBRVideoDecodePipelineConfig>(25); }},
      {"video_decode_pipeline_25", "net_encryption",
       [&] {
         auto config = std::make_shared<NBRVideoDecodePipelineConfig>(25);
         encrypted(config.get());
         return config;
       }},
      {"video_output_pipeline_26", "video_render",
       [] { return std::make_shared<NBRVideoOutputPipelineConfig>(26); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pipeline) + " without " + c.missing);
    context_.add_audio_recv_pipeline(21);
    context_.add_audio_send_pipeline(22);
    context_.add_video_send_pipeline(24, 1, 1);
    context_.add_video_recv_pipeline(25, true);
    // Built whole with every factory there.
    {
      auto whole = manager_->create_pipeline(c.make());
      ASSERT_NE(nullptr, whole);
      EXPECT_TRUE(whole->complete());
    }
    NBRNodeFactoryRegistry* registry = manager_->node_factory_registry();
    std::unique_ptr<NBRNodeFactory> taken = std::move((*registry)[c.missing]);
    ASSERT_NE(nullptr, taken);
    const int32_t decode_pipelines = manager_->video_decode_pipeline_count();
    {
      test::LogCapture log;
      EXPECT_EQ(nullptr, manager_->create_pipeline(c.make()));
      EXPECT_EQ(
          1, log.Count(std::string("pipeline ") + c.pipeline +
                       " cannot be built, missing node factory: " + c.missing))
          << log.All();
    }
    // A refused decode pipeline does not count (nor start the decode tick).
    EXPECT_EQ(decode_pipelines, manager_->video_decode_pipeline_count());
    registry->set(c.missing, std::move(taken));
  }
}

TEST_F(PipelineManagerTest, DecodeCountFollowsPipelinesAndTickStops) {
  RecordingHandler ticks;
  manager_->subscribe(&ticks, NBRMessageFilter(1018));
  auto first = manager_->create_pipeline(
      std::make_shared<NBRVideoDecodePipelineConfig>(7));
  auto second = manager_->create_pipeline(
      std::make_shared<NBRVideoDecodePipelineConfig>(8));
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(2, manager_->video_decode_pipeline_count());
  first.reset();
  EXPECT_EQ(1, manager_->video_decode_pipeline_count());
  second.reset();
  EXPECT_EQ(0, manager_->video_decode_pipeline_count());
  // A tick with no decode pipeline left dispatches once and ends. The tick
  // posted when the first pipeline came may still be due on the network
  // worker: the messages are taken on that thread around the call.
  size_t dispatched = 0;
  manager_->network_worker()->Invoke<void>(RTC_FROM_HERE, [&] {
    ticks.Take();
    manager_->decode_tick();
    dispatched = ticks.Take().size();
  });
  EXPECT_EQ(1u, dispatched);
  manager_->unsubscribe_all(&ticks);
}

TEST_F(PipelineManagerTest, ReleasingAudioReceivePipelineDispatchesType2) {
  RecordingHandler released;
  manager_->subscribe(&released, NBRMessageFilter(2));
  auto pipeline = manager_->create_pipeline(
      std::make_shared<NBRAudioReceivePipelineConfig>(21));
  ASSERT_NE(nullptr, pipeline);
  EXPECT_TRUE(released.Take().empty());
  pipeline.reset();
  std::vector<NBRMessage> messages = released.Take();
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(21u, messages[0].fields().get_uint32(3).value_or(0));
  EXPECT_EQ(5u, messages[0].fields().get_uint32(9).value_or(0));
  manager_->unsubscribe_all(&released);
}

TEST_F(PipelineManagerTest, UnknownTransportStateIsLoggedAndPassedOn) {
  test::LogCapture log;
  worker_->Invoke<void>(RTC_FROM_HERE,
                        [&] { manager_->set_net_transport_state(7); });
  EXPECT_TRUE(log.Contains(
      "NBRPipelineManager set_net_transport_state id: state:unknown state"));
}

TEST_F(PipelineManagerTest, TransportUpdateMessageGoesToHubNotNodes) {
  RecordingHandler node;
  manager_->subscribe(&node, NBRMessageFilter(1016));
  worker_->Invoke<void>(RTC_FROM_HERE, [&] {
    manager_->update_rtp_transport(5, reinterpret_cast<void*>(0x10));
  });
  EXPECT_TRUE(node.Take().empty());
  manager_->unsubscribe_all(&node);
}

}  // namespace nbr_pipeline_manager_test
}  // namespace nbr
