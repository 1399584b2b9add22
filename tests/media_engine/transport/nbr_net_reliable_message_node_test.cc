#include "media_engine/transport/nbr_net_reliable_message_node.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/rtc/thread.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/pipelines/nbr_net_transport_pipeline.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/pipelines/pipeline_test_support.h"

namespace nbr {
namespace {

namespace rm = reliable_message;

// A channel that keeps what is sent and lets the test deliver texts.
class ReliableNodeTestChannel : public NBRReliableMessageChannel {
 public:
  void send(const std::string& text, Completion) override {
    sent.push_back(text);
  }
  void set_receive_handler(ReceiveHandler handler) override {
    receive = std::move(handler);
  }
  std::vector<std::string> sent;
  ReceiveHandler receive;
};

// What the node sends to the local pipelines, read while dispatched.
struct ReliableNodeTestEvent {
  int32_t type = 0;
  uint32_t pipeline_id = 0;
  uint32_t media_kind = 0;
  uint32_t bitmask = 0;
  int32_t object_type = -1;
  bool flag = false;
};

class ReliableNodeTestRecorder : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    ReliableNodeTestEvent e;
    e.type = message.type();
    e.pipeline_id = message.fields().get_uint32(3).value_or(999);
    e.media_kind = message.fields().get_uint32(8).value_or(0);
    e.bitmask = message.fields().get_uint32(1013).value_or(0);
    if (const NBRReliableMessage* object = ReliableMessageObjectOf(message)) {
      e.object_type = object->type_id();
      if (auto* b = dynamic_cast<const NBRBoolReliableMessageValue*>(object))
        e.flag = b->flag;
    }
    events.push_back(e);
    return 0;
  }
  std::vector<ReliableNodeTestEvent> events;
};

class ReliableMessageNodeTest : public ::testing::Test {
 protected:
  ReliableMessageNodeTest()
      : thread_(rtc::Thread::Current()),
        transport_(&env_.registry,
                   &env_.context,
                   "net_transport_pipeline",
                   &env_.manager,
                   nullptr,
                   nullptr,
                   nullptr,
                   nullptr) {
    transport_.set_state(kReady);
    node_ = dynamic_cast<NBRNetReliableMessageNode*>(
        transport_.reliable_message_node());
    for (int32_t type : {rm::kVideoMultiSliceSwitch, rm::kVideoChangeCodecRecv,
                         rm::kOnDemandBitmaskUpdate}) {
      env_.manager.subscribe(&recorder_, NBRMessageFilter::Create(type));
    }
  }
  ~ReliableMessageNodeTest() override {
    env_.manager.unsubscribe_all(&recorder_);
  }

  void Drain() {
    while (!thread_->empty())
      thread_->ProcessMessages(0);
  }

  // Links a fresh observer over a fresh channel under `id`.
  ReliableNodeTestChannel* Link(uint32_t id) {
    channels_.push_back(std::make_unique<ReliableNodeTestChannel>());
    auto observer =
        std::make_shared<NBRReliableMessageObserver>(channels_.back().get());
    observers_.push_back(observer);
    EXPECT_TRUE(node_->link_reliable_message_observer(observer, id));
    return channels_.back().get();
  }

  void Dispatch(int32_t type, NBRReliableMessage* object, uint32_t id) {
    NBRMessage message;
    MakeReliableMessageNodeMessage(&message, object, id, nullptr, type);
    env_.manager.dispatch(message);
  }

  // A local video send pipeline `id` whose network context holds
  // `stream_id`, with `layers` layers.
  NBRVideoSendSubpipelineContext* AddLocalVideo(int32_t id,
                                                const std::string& stream_id,
                                                int32_t layers) {
    env_.context.add_network_pipeline(id, true, 1);
    env_.context.find_network_context(id)->stream_id = stream_id;
    env_.context.add_video_send_pipeline(id, 1, layers);
    return env_.context.find_video_send_subpipeline_context(id);
  }

  rtc::Thread* thread_;
  // The channels outlive the node, which holds the observers over them.
  std::vector<std::unique_ptr<ReliableNodeTestChannel>> channels_;
  std::vector<std::shared_ptr<NBRReliableMessageObserver>> observers_;
  test::PipelineEnv env_;
  NBRNetTransportPipeline transport_;
  NBRNetReliableMessageNode* node_ = nullptr;
  ReliableNodeTestRecorder recorder_;
};

std::string ReliableNodeTestWire(const std::string& type,
                                 const std::string& data) {
  return NBRReliableMessageObserver::BuildWireText(type, data);
}

TEST_F(ReliableMessageNodeTest, ChangeCodecRequestGoesToThePipelinePeer) {
  ASSERT_NE(nullptr, node_);
  ReliableNodeTestChannel* seven = Link(7);
  ReliableNodeTestChannel* eight = Link(8);
  NBRVideoChangeCodecValue request;  // flag false: still sends "true"
  Dispatch(rm::kVideoChangeCodecRequest, &request, 8);
  Drain();
  EXPECT_TRUE(seven->sent.empty());
  EXPECT_EQ((std::vector<std::string>{
                ReliableNodeTestWire("VideoChangeCodec", "true")}),
            eight->sent);
  // No observer under the id: dropped.
  Dispatch(rm::kVideoChangeCodecRequest, &request, 9);
  Drain();
  EXPECT_EQ(1u, eight->sent.size());
  EXPECT_TRUE(seven->sent.empty());
}

TEST_F(ReliableMessageNodeTest, MultiSliceWaitsForP2PAndOnlyLatestSurvives) {
  ReliableNodeTestChannel* three = Link(3);
  ReliableNodeTestChannel* four = Link(4);
  NBRMultiSliceStreamValue support;
  Dispatch(rm::kVideoMultiSliceSupport, &support, 3);
  Dispatch(rm::kVideoMultiSliceSupport, &support, 4);
  Dispatch(rm::kP2PConnectionChanged, nullptr, 0);  // not connected yet
  Drain();
  EXPECT_TRUE(three->sent.empty());
  EXPECT_TRUE(four->sent.empty());

  env_.context.set_p2p_connected(true);
  Dispatch(rm::kP2PConnectionChanged, nullptr, 0);
  Drain();
  EXPECT_TRUE(three->sent.empty());
  EXPECT_EQ((std::vector<std::string>{
                ReliableNodeTestWire("MultiSliceStream", "true")}),
            four->sent);
  // The pending entry is gone; connected sends go out at once.
  Dispatch(rm::kP2PConnectionChanged, nullptr, 0);
  Dispatch(rm::kVideoMultiSliceSupport, &support, 3);
  Drain();
  EXPECT_EQ(1u, four->sent.size());
  EXPECT_EQ(1u, three->sent.size());
}

TEST_F(ReliableMessageNodeTest, ReceivedFlagsBecomeNodeMessages) {
  ReliableNodeTestChannel* channel = Link(5);
  struct Case {
    const char* type;
    const char* data;
    int32_t node_type;  // 0: nothing emitted
    bool flag;
  };
  const Case cases[] = {
      {"MultiSliceStream", "true", rm::kVideoMultiSliceSwitch, true},
      {"MultiSliceStream", "false", rm::kVideoMultiSliceSwitch, false},
      {"MultiSliceStream", "TRUE", 0, false},
      {"MultiSliceStream", " true", 0, false},
      {"VideoChangeCodec", "true", rm::kVideoChangeCodecRecv, true},
      {"VideoChangeCodec", "yes", 0, false},
      {"NoSuchType", "true", 0, false},
  };
  for (const Case& c : cases) {
    recorder_.events.clear();
    channel->receive(ReliableNodeTestWire(c.type, c.data));
    Drain();
    if (c.node_type == 0) {
      EXPECT_TRUE(recorder_.events.empty()) << c.type << " " << c.data;
      continue;
    }
    ASSERT_EQ(1u, recorder_.events.size()) << c.type << " " << c.data;
    EXPECT_EQ(c.node_type, recorder_.events[0].type);
    EXPECT_EQ(0u, recorder_.events[0].pipeline_id);
    EXPECT_EQ(c.flag, recorder_.events[0].flag) << c.data;
  }
}

TEST_F(ReliableMessageNodeTest, DemandReportUpdatesTheLocalVideoPipeline) {
  NBRVideoSendSubpipelineContext* record = AddLocalVideo(12, "cam", 3);
  ASSERT_NE(nullptr, record);
  env_.context.add_network_pipeline(11, false, 1);
  env_.context.find_network_context(11)->stream_id = "cam";  // not local
  Link(11);
  ReliableNodeTestChannel* channel = Link(12);
  const std::string report = R"([
    {"StreamIds": "cam", "Metadata": {"SubvideoIndex": 255, "VideoIndex": 0,
      "Subscribers": 50, "VideoKbpsHist": {"9000": 1}}},
    {"StreamIds": "cam", "Metadata": {"SubvideoIndex": 254, "VideoIndex": 1,
      "Subscribers": 4, "VideoKbpsHist": {"300": 0, "200": 5, "100": 7},
      "VideoFpsHist": {"15": 2}}},
    {"StreamIds": "cam", "Metadata": {"SubvideoIndex": 31, "VideoIndex": 0,
      "Subscribers": 2, "VideoKbpsHist": {"800": 1}, "VideoFpsHist": {"30": 1}}},
    {"StreamIds": "cam", "Metadata": {"SubvideoIndex": 1, "VideoIndex": 0,
      "Subscribers": 9, "VideoKbpsHist": {"1500": 1}}},
    {"StreamIds": "cam", "Metadata": {"SubvideoIndex": 2, "VideoIndex": 3,
      "Subscribers": 6}}
  ])";
  test::LogCapture logs;
  channel->receive(ReliableNodeTestWire("RSCP", report));
  Drain();
  ASSERT_EQ(1u, recorder_.events.size());
  EXPECT_EQ(rm::kOnDemandBitmaskUpdate, recorder_.events[0].type);
  EXPECT_EQ(2u, recorder_.events[0].media_kind);
  EXPECT_EQ(12u, recorder_.events[0].pipeline_id);
  const uint32_t mask = (1u << 31) | (1u << 1) | (1u << 2);
  EXPECT_EQ(mask, recorder_.events[0].bitmask);
  EXPECT_EQ(mask, record->last_on_demand_stat);
  // Layer 0 from the 31 entry (the 255 entry counts for nothing, the later
  // layer-0 entry loses); layer 1 from the 254 entry; layer 3 is beyond the
  // record's three layers.
  EXPECT_EQ((std::vector<int32_t>{2, 4, 0}), record->demand_subscribers);
  EXPECT_EQ((std::vector<int32_t>{800, 200, 0}), record->demand_kbps);
  EXPECT_EQ((std::vector<int32_t>{30, 15, 0}), record->demand_fps);
  EXPECT_TRUE(logs.Contains(
      "stream id: camsubpipeline id: 12, last stat: 0, cur stat: " +
      std::to_string(mask) +
      " e2e_feedback_info{ video_subscriber_hist: 2;4;0; video_kbps_hist: "
      "800;200;0; video_fps_hist: 30;15;0;}"));

  // The same report again: no 1014, the layer values are copied again.
  recorder_.events.clear();
  record->demand_kbps[0] = 1;
  channel->receive(ReliableNodeTestWire("RSCP", report));
  Drain();
  EXPECT_TRUE(recorder_.events.empty());
  EXPECT_EQ(800, record->demand_kbps[0]);
}

TEST_F(ReliableMessageNodeTest, DemandReportWithoutLocalPipelineIsDropped) {
  NBRVideoSendSubpipelineContext* record = AddLocalVideo(12, "cam", 2);
  ReliableNodeTestChannel* channel = Link(12);
  const char* reports[] = {
      R"([{"StreamIds": "other", "Metadata": {"SubvideoIndex": 1}}])",
      R"([{"StreamIds": "cam", "Metadata": {"SubvideoIndex": 1}}, {}])",
      "[{",  // not JSON
  };
  for (const char* report : reports) {
    channel->receive(ReliableNodeTestWire("RSCP", report));
    Drain();
    EXPECT_TRUE(recorder_.events.empty()) << report;
    EXPECT_EQ(0u, record->last_on_demand_stat) << report;
  }
  // After unlinking, the stream id no longer matches.
  ASSERT_TRUE(node_->unlink_reliable_message_observer(12));
  channel->receive(ReliableNodeTestWire(
      "RSCP", R"([{"StreamIds": "cam", "Metadata": {"SubvideoIndex": 1}}])"));
  Drain();
  EXPECT_TRUE(recorder_.events.empty());
}

TEST_F(ReliableMessageNodeTest, LinkRules) {
  test::LogCapture logs;
  EXPECT_FALSE(node_->link_reliable_message_observer(nullptr, 1));
  ReliableNodeTestChannel channel;
  auto first = std::make_shared<NBRReliableMessageObserver>(&channel);
  auto second = std::make_shared<NBRReliableMessageObserver>();
  EXPECT_TRUE(node_->link_reliable_message_observer(first, 1));
  EXPECT_TRUE(first->has_handler());
  EXPECT_FALSE(node_->link_reliable_message_observer(second, 1));
  EXPECT_TRUE(logs.Contains("duplicate sub pipeline id 1"));
  EXPECT_EQ(first, node_->observer(1));
  EXPECT_FALSE(second->has_handler());

  // One observer under two ids keeps its handler, also once unlinked.
  EXPECT_TRUE(node_->link_reliable_message_observer(first, 2));
  EXPECT_TRUE(node_->unlink_reliable_message_observer(1));
  EXPECT_TRUE(node_->unlink_reliable_message_observer(2));
  EXPECT_FALSE(node_->unlink_reliable_message_observer(2));
  EXPECT_TRUE(first->has_handler());
}

TEST(ReliableMessageNodeAloneTest, SendsUnknownBeforeReadyAndOutlivedSafely) {
  ReliableNodeTestChannel channel;
  auto observer = std::make_shared<NBRReliableMessageObserver>(&channel);
  {
    NBRNetReliableMessageNodeSettings settings;  // no thread: runs inline
    NBRNetReliableMessageNode node(nullptr, settings);
    ASSERT_TRUE(node.link_reliable_message_observer(observer, 4));
    NBRVideoChangeCodecValue request;
    EXPECT_TRUE(node.send_reliable_msg(&request, 4));
    EXPECT_FALSE(node.send_reliable_msg(nullptr, 4));
    EXPECT_EQ(
        (std::vector<std::string>{ReliableNodeTestWire("Unknown", "true")}),
        channel.sent);
  }
  // The node is gone; texts the channel still delivers are dropped.
  ASSERT_TRUE(observer->has_handler());
  channel.receive(ReliableNodeTestWire("MultiSliceStream", "true"));
}

// A channel and a handler that other threads call; the test waits for what
// they record.
class ReliableNodeThreadedChannel : public NBRReliableMessageChannel,
                                    public NBRMessageHandler {
 public:
  void send(const std::string& text, Completion) override {
    std::lock_guard<std::mutex> lock(mutex);
    sent.push_back(text);
    changed.notify_all();
  }
  void set_receive_handler(ReceiveHandler handler) override {
    std::lock_guard<std::mutex> lock(mutex);
    receive = std::move(handler);
  }
  int32_t on_message(const NBRMessage& message) override {
    std::lock_guard<std::mutex> lock(mutex);
    received_types.push_back(message.type());
    changed.notify_all();
    return 0;
  }
  void Deliver(const std::string& text) {
    ReceiveHandler handler;
    {
      std::lock_guard<std::mutex> lock(mutex);
      handler = receive;
    }
    if (handler)
      handler(text);
  }
  template <typename Pred>
  void WaitFor(Pred pred) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, pred);
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> sent;
  std::vector<int32_t> received_types;
  ReceiveHandler receive;
};

TEST(ReliableMessageNodeThreadTest, NodeThreadCarriesBothDirections) {
  std::unique_ptr<rtc::Thread> thread = rtc::Thread::Create();
  thread->Start();
  NBRMessageManager manager;
  ReliableNodeThreadedChannel channel;
  manager.subscribe(&channel,
                    NBRMessageFilter::Create(rm::kVideoChangeCodecRecv));
  {
    NBRNetReliableMessageNodeSettings settings;
    settings.thread = thread.get();
    NBRNetReliableMessageNode node(nullptr, settings);
    node.set_message_manager(&manager);
    node.set_state(kReady);
    auto observer = std::make_shared<NBRReliableMessageObserver>(&channel);
    ASSERT_TRUE(node.link_reliable_message_observer(observer, 6));

    NBRVideoChangeCodecValue request;
    NBRMessage message;
    MakeReliableMessageNodeMessage(&message, &request, 6, nullptr,
                                   rm::kVideoChangeCodecRequest);
    std::thread dispatcher([&] { manager.dispatch(message); });
    std::thread peer([&] {
      channel.Deliver(ReliableNodeTestWire("VideoChangeCodec", "true"));
    });
    dispatcher.join();
    peer.join();
    channel.WaitFor([&] {
      return !channel.sent.empty() && !channel.received_types.empty();
    });
    EXPECT_EQ(ReliableNodeTestWire("VideoChangeCodec", "true"),
              channel.sent[0]);
    EXPECT_EQ(rm::kVideoChangeCodecRecv, channel.received_types[0]);
    ASSERT_TRUE(node.unlink_reliable_message_observer(6));
  }
  manager.unsubscribe_all(&channel);
  thread->Stop();
}

}  // namespace
}  // namespace nbr
