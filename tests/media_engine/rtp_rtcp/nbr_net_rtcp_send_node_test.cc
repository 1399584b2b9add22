#include "media_engine/rtp_rtcp/nbr_net_rtcp_send_node.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/app.h"
#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/nack.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_net_rtcp_send_node_test {

constexpr uint32_t kSendNodeAudio = 21;
constexpr uint32_t kSendNodeVideo = 22;
constexpr uint32_t kSendNodeEmpty = 23;

class SendNodeTestClock : public NbrClock {
 public:
  int64_t NowNs() override {
    std::lock_guard<std::mutex> lock(mutex);
    return now_ns;
  }
  void AdvanceMs(int64_t ms) {
    std::lock_guard<std::mutex> lock(mutex);
    now_ns += ms * 1000000;
  }
  std::mutex mutex;
  int64_t now_ns = int64_t{777} * 1000000000;
};

// Keeps posted tasks until the test runs them.
class SendNodeTestQueue : public NBRTaskQueue {
 public:
  bool post_task(std::unique_ptr<NBRQueuedTask> task) override {
    return post_delayed_task(std::move(task), 0);
  }
  bool post_delayed_task(std::unique_ptr<NBRQueuedTask> task,
                         uint32_t delay_ms) override {
    tasks.emplace_back(std::move(task), delay_ms);
    return true;
  }
  bool set_priority(int) override { return true; }
  bool is_current() override { return true; }
  void RunAll() {
    auto pending = std::move(tasks);
    tasks.clear();
    for (auto& task : pending)
      task.first->Run();
  }
  std::vector<std::pair<std::unique_ptr<NBRQueuedTask>, uint32_t>> tasks;
};

// Collects the compounds the send node pushes.
class SendNodeTestSink : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    std::lock_guard<std::mutex> lock(mutex);
    Datagram datagram;
    datagram.pipeline_ids.assign(buffer->network_info()->pipeline_ids.begin(),
                                 buffer->network_info()->pipeline_ids.end());
    const NBRCpuMemory* memory =
        static_cast<const NBRCpuMemory*>(buffer->memory(0));
    datagram.octets.assign(memory->data(), memory->data() + memory->size());
    datagrams.push_back(std::move(datagram));
    buffer.reset();
    changed.notify_all();
    return 0;
  }
  struct Datagram {
    std::vector<uint32_t> pipeline_ids;
    std::vector<uint8_t> octets;
  };
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return datagrams.size();
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Datagram> datagrams;
};

// The type of every packet of a datagram, in order.
std::vector<uint8_t> SendNodePacketTypes(const std::vector<uint8_t>& octets) {
  std::vector<uint8_t> types;
  size_t position = 0;
  while (position < octets.size()) {
    CommonHeader header;
    if (!header.Parse(octets.data() + position, octets.size() - position)) {
      ADD_FAILURE() << "datagram does not parse";
      break;
    }
    types.push_back(header.type());
    position += header.packet_size();
  }
  return types;
}

class RtcpSendNodeFixture : public ::testing::Test {
 protected:
  RtcpSendNodeFixture()
      : sink_(std::make_unique<SendNodeTestSink>()),
        context_(0),
        pipeline_(&registry_, &context_, "net", &manager_, &description_) {
    registry_.set("rtcp_send", std::make_unique<NBRNetRtcpSendNodeFactory>());
    AddNetwork(kSendNodeAudio, 1, false, 1);
    AddNetwork(kSendNodeVideo, 2, true, 2);
    context_.add_network_pipeline(kSendNodeEmpty, false, 1);
  }

  void AddNetwork(uint32_t id, int32_t kind, bool sender, size_t ssrcs) {
    context_.add_network_pipeline(id, sender, static_cast<int32_t>(ssrcs));
    NBRNetworkContext* network = context_.find_network_context(id);
    network->media_kind = kind;
    network->is_sender = sender;
    network->clock_rate = kind == 1 ? 48000 : 90000;
    network->ssrc = 0x5000 + id;
    for (size_t i = 0; i < ssrcs; ++i)
      network->rtcp_ssrcs.push_back(0x100 * id + static_cast<uint32_t>(i));
    network->cname = "node-test";
  }

  void CreateNode(bool playing = true) {
    RtcpSendNodeParams params;
    params.task_queue = queue_;
    params.clock = clock_;
    node_ = static_cast<NBRNetRtcpSendNode*>(
        pipeline_.create_node("rtcp_send", "rtcp_send", &params));
    ASSERT_NE(node_, nullptr);
    ASSERT_TRUE(NBRNode::connect(node_, {}, sink_.get(), {}, 0));
    node_->set_ports_active(true);
    sink_->set_ports_active(true);
    ASSERT_EQ(node_->set_state(kReady), 0);
    if (playing) {
      ASSERT_EQ(node_->set_state(kPlaying), 0);
    }
  }

  NBRMessage Message(int32_t type, uint32_t pipeline_id) {
    NBRMessage message(type);
    message.fields().set(3, NbrMessageValue::FromUint32(pipeline_id));
    return message;
  }

  // Declared first: destroyed after the pipeline and its node.
  std::unique_ptr<SendNodeTestSink> sink_;
  NBRNodeFactoryRegistry registry_;
  NBRMessageManager manager_;
  NBRGlobalContext context_;
  NBRPipelineDescription description_{9, 10};
  NBRPipeline pipeline_;
  std::shared_ptr<SendNodeTestQueue> queue_ =
      std::make_shared<SendNodeTestQueue>();
  std::shared_ptr<SendNodeTestClock> clock_ =
      std::make_shared<SendNodeTestClock>();
  NBRNetRtcpSendNode* node_ = nullptr;
};

TEST_F(RtcpSendNodeFixture, PipelinesAreBoundOnce) {
  CreateNode();
  EXPECT_TRUE(node_->AddPipeline(kSendNodeVideo));
  EXPECT_EQ(node_->SenderCount(kSendNodeVideo), 2u);
  NBRNetRtcpSender* first = node_->FindSender(kSendNodeVideo, 0);
  const size_t scheduled = queue_->tasks.size();
  EXPECT_FALSE(node_->AddPipeline(kSendNodeVideo));
  EXPECT_EQ(node_->FindSender(kSendNodeVideo, 0), first);
  EXPECT_EQ(queue_->tasks.size(), scheduled);

  // No SSRC: no entry, and messages for it are logged and ignored.
  EXPECT_TRUE(node_->AddPipeline(kSendNodeEmpty));
  EXPECT_EQ(node_->SenderCount(kSendNodeEmpty), 0u);
  test::LogCapture logs;
  pipeline_.send_message(Message(kSendNetFeedback, kSendNodeEmpty));
  EXPECT_TRUE(
      logs.Contains("send net feedback for pipeline 23 failed, "
                    "pipeline not exitst"));
  pipeline_.send_message(Message(kSendStreamBitrates, kSendNodeEmpty));
  EXPECT_TRUE(logs.Contains("send target bitrate failed for pipeline 23"));
}

TEST_F(RtcpSendNodeFixture, RemovalWithByeSendsTwoPerSender) {
  CreateNode();
  node_->AddPipeline(kSendNodeVideo);
  queue_->tasks.clear();  // first reports not run
  node_->RemovePipeline(kSendNodeVideo, true);
  ASSERT_EQ(sink_->datagrams.size(), 4u);
  for (const auto& datagram : sink_->datagrams) {
    EXPECT_EQ(datagram.pipeline_ids, std::vector<uint32_t>{kSendNodeVideo});
    EXPECT_EQ(SendNodePacketTypes(datagram.octets).back(), 203);
  }
  EXPECT_EQ(node_->SenderCount(kSendNodeVideo), 0u);

  // Message 10 off: no BYE.
  NBRMessage on = Message(kPipelineActiveChanged, kSendNodeAudio);
  on.fields().set(13, NbrMessageValue::FromBool(true));
  pipeline_.send_message(on);
  EXPECT_EQ(node_->SenderCount(kSendNodeAudio), 1u);
  NBRMessage off = Message(kPipelineActiveChanged, kSendNodeAudio);
  off.fields().set(13, NbrMessageValue::FromBool(false));
  pipeline_.send_message(off);
  EXPECT_EQ(node_->SenderCount(kSendNodeAudio), 0u);
  EXPECT_EQ(sink_->datagrams.size(), 4u);
}

TEST_F(RtcpSendNodeFixture, ReportTasksOfRemovedSendersAreDropped) {
  CreateNode();
  node_->AddPipeline(kSendNodeVideo);
  ASSERT_EQ(queue_->tasks.size(), 2u);  // one first report per sender
  queue_->RunAll();
  EXPECT_EQ(sink_->datagrams.size(), 2u);
  ASSERT_EQ(queue_->tasks.size(), 2u);  // the next reports
  // Replaced senders: the old tasks find other senders and do nothing.
  node_->RemovePipeline(kSendNodeVideo, false);
  node_->AddPipeline(kSendNodeVideo);
  clock_->AdvanceMs(5000);
  auto stale = std::move(queue_->tasks[0].first);
  stale->Run();
  EXPECT_EQ(sink_->datagrams.size(), 2u);
  // A task that runs after the node is gone does nothing.
  auto orphan = std::move(queue_->tasks[2].first);
  pipeline_.remove_node(node_);
  node_ = nullptr;
  orphan->Run();
  EXPECT_EQ(sink_->datagrams.size(), 2u);
}

TEST_F(RtcpSendNodeFixture, SystemInformationAtMostOncePerSecond) {
  context_.find_network_context(kSendNodeAudio)->sys_feedback_enabled = true;
  context_.find_network_context(kSendNodeVideo)->sys_feedback_enabled = true;
  CreateNode();
  node_->AddPipeline(kSendNodeAudio);
  node_->AddPipeline(kSendNodeVideo);
  TransportFeedback feedback;
  feedback.SetBase(1, 64000);
  ASSERT_TRUE(feedback.AddReceivedPacket(1, 64500));
  const rtc::CopyOnWriteBuffer octets = feedback.BuildBuffer();
  auto send = [&](uint32_t pipeline_id) {
    sink_->datagrams.clear();
    NBRMessage message = Message(kSendTransportFeedback, pipeline_id);
    message.fields().set(
        1004, NbrMessageValue::FromData(octets.data(), octets.size()));
    pipeline_.send_message(message);
    EXPECT_EQ(sink_->datagrams.size(), 1u);
    return sink_->datagrams.empty()
               ? std::vector<uint8_t>()
               : SendNodePacketTypes(sink_->datagrams[0].octets);
  };
  const std::vector<uint8_t> plain = {205};
  const std::vector<uint8_t> with_info = {205, 204};
  EXPECT_EQ(send(kSendNodeAudio), plain);  // first second after creation
  clock_->AdvanceMs(1500);
  EXPECT_EQ(send(kSendNodeAudio), with_info);
  clock_->AdvanceMs(500);
  EXPECT_EQ(send(kSendNodeVideo), plain);
  clock_->AdvanceMs(501);
  EXPECT_EQ(send(kSendNodeVideo), with_info);  // 1001 ms after the last
}

TEST_F(RtcpSendNodeFixture, AcknowledgementOfReportId300) {
  CreateNode();
  NBRMessage request = Message(kReportAckRequest, kSendNodeAudio);
  request.fields().set(1006, NbrMessageValue::FromUint32(0xABCD));
  request.fields().set(1011, NbrMessageValue::FromUint32(3));
  test::LogCapture logs;
  pipeline_.send_message(request);
  EXPECT_TRUE(logs.Contains("receive ACK require with no report id"));
  EXPECT_TRUE(sink_->datagrams.empty());
  request.fields().set(1007, NbrMessageValue::FromUint32(300));
  pipeline_.send_message(request);
  ASSERT_EQ(sink_->datagrams.size(), 1u);
  CommonHeader header;
  const auto& octets = sink_->datagrams[0].octets;
  ASSERT_TRUE(header.Parse(octets.data(), octets.size()));
  App app;
  ASSERT_TRUE(app.Parse(header));
  EXPECT_EQ(app.sub_type(), 3);
  EXPECT_EQ(app.name(), (uint32_t{'A'} << 24) | (uint32_t{'C'} << 16) |
                            (uint32_t{'K'} << 8) | 44u);
}

TEST_F(RtcpSendNodeFixture, PlayingGateAndStatelessMessages) {
  CreateNode(false);  // kReady
  node_->AddPipeline(kSendNodeAudio);
  queue_->RunAll();
  EXPECT_TRUE(sink_->datagrams.empty());  // reports dropped while not playing
  NBRMessage nack = Message(kSendNack, kSendNodeAudio);
  const uint16_t numbers[] = {10, 11, 12};
  // A trailing partial element is ignored.
  nack.fields().set(1001, NbrMessageValue::FromData(numbers, 5));
  pipeline_.send_message(nack);
  NBRNetRtcpSender* sender = node_->FindSender(kSendNodeAudio, 0);
  ASSERT_NE(sender, nullptr);
  EXPECT_FALSE(sender->HasRequest(kNack));
  // 1016 resets in any state.
  sender->SendNetFeedback();
  pipeline_.send_message(NBRMessage(kP2PConnectionChanged));
  EXPECT_FALSE(sender->HasRequest(kNetFeedback));

  ASSERT_EQ(node_->set_state(kPlaying), 0);
  pipeline_.send_message(nack);
  ASSERT_EQ(sink_->datagrams.size(), 1u);
  CommonHeader header;
  const auto& octets = sink_->datagrams[0].octets;
  ASSERT_TRUE(header.Parse(octets.data(), octets.size()));
  Nack parsed;
  ASSERT_TRUE(parsed.Parse(header));
  EXPECT_EQ(parsed.packet_ids(), (std::vector<uint16_t>{10, 11}));
}

// A packetized key frame runs the report of every sender that is due.
TEST_F(RtcpSendNodeFixture, KeyFramePacketizedRunsDueReports) {
  CreateNode();
  node_->AddPipeline(kSendNodeVideo);  // a sending pipeline: due at once
  NBRMessage without_field = Message(kKeyFramePacketized, kSendNodeVideo);
  pipeline_.send_message(without_field);
  EXPECT_TRUE(sink_->datagrams.empty());
  NBRMessage message = Message(kKeyFramePacketized, kSendNodeVideo);
  message.fields().set(4, NbrMessageValue::FromBool(true));
  pipeline_.send_message(message);
  ASSERT_EQ(sink_->datagrams.size(), 2u);  // one report per SSRC
  EXPECT_EQ(SendNodePacketTypes(sink_->datagrams[0].octets).front(), 200);
  // Reports just sent are not due again.
  pipeline_.send_message(message);
  EXPECT_EQ(sink_->datagrams.size(), 2u);
}

// Report tasks on a real queue thread while messages arrive on this one.
TEST(RtcpSendNodeThreadTest, ReportsAndMessagesOnTwoThreads) {
  NBRNodeFactoryRegistry registry;
  registry.set("rtcp_send", std::make_unique<NBRNetRtcpSendNodeFactory>());
  NBRMessageManager manager;
  NBRGlobalContext context(0);
  context.config().video_report_interval_ms = 5;
  NBRPipelineDescription description{9, 10};
  NBRPipeline pipeline(&registry, &context, "net", &manager, &description);
  context.add_network_pipeline(kSendNodeVideo, true, 2);
  NBRNetworkContext* network = context.find_network_context(kSendNodeVideo);
  network->media_kind = 2;
  network->is_sender = true;
  network->rtcp_ssrcs = {1, 2};
  network->ssrc = 3;
  auto* node = static_cast<NBRNetRtcpSendNode*>(
      pipeline.create_node("rtcp_send", "rtcp_send", nullptr));
  ASSERT_NE(node, nullptr);
  SendNodeTestSink sink;
  ASSERT_TRUE(NBRNode::connect(node, {}, &sink, {}, 0));
  node->set_ports_active(true);
  sink.set_ports_active(true);
  node->set_state(kReady);
  node->set_state(kPlaying);
  node->AddPipeline(kSendNodeVideo);
  for (int i = 0; i < 200; ++i) {
    NBRMessage nack(kSendNack);
    nack.fields().set(3, NbrMessageValue::FromUint32(kSendNodeVideo));
    const uint16_t number = static_cast<uint16_t>(i);
    nack.fields().set(1001, NbrMessageValue::FromData(&number, 2));
    pipeline.send_message(nack);
    if (i % 50 == 0) {
      node->RemovePipeline(kSendNodeVideo, true);
      node->AddPipeline(kSendNodeVideo);
    }
  }
  {
    // The first reports of the senders are due at once; wait for one that
    // came from the queue's thread (no NACK in it).
    std::unique_lock<std::mutex> lock(sink.mutex);
    sink.changed.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const auto& datagram : sink.datagrams) {
        if (SendNodePacketTypes(datagram.octets).front() == 200)
          return true;
      }
      return false;
    });
  }
  pipeline.remove_node(node);
  EXPECT_GE(sink.Count(), 200u);
}

}  // namespace nbr_net_rtcp_send_node_test
}  // namespace nbr
