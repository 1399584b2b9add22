#include "media_engine/congestion_control/nbr_net_remote_controller_node.h"

#include "base/media/nbr_metrics.h"

#include <deque>
#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"
#include "media_engine/transport/rtp_transport.h"
#include "tests/media_engine/congestion_control/cc_test_clock.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

constexpr uint32_t kNrcPipelineId = 21;
constexpr uint32_t kNrcSsrc = 0x5566;

// Runs posted tasks only when told to.
class NrcQueue : public NBRTaskQueue {
 public:
  bool post_task(std::unique_ptr<NBRQueuedTask> task) override {
    tasks_.push_back(std::move(task));
    return true;
  }
  bool post_delayed_task(std::unique_ptr<NBRQueuedTask> task,
                         uint32_t /*delay_ms*/) override {
    return post_task(std::move(task));
  }
  bool set_priority(int /*level*/) override { return true; }
  bool is_current() override { return true; }
  void RunAll() {
    while (!tasks_.empty()) {
      std::unique_ptr<NBRQueuedTask> task = std::move(tasks_.front());
      tasks_.pop_front();
      if (!task->Run())
        task.release();
    }
  }
  size_t size() const { return tasks_.size(); }

 private:
  std::deque<std::unique_ptr<NBRQueuedTask>> tasks_;
};

// Counts what reaches it, singly and in batches.
class NrcSink : public NBRNode {
 public:
  int32_t on_push(NBRInputPort* /*port*/,
                  std::unique_ptr<NBRBuffer>& buffer) override {
    if (buffer)
      singles.push_back(NBRNetRtpPacket(std::move(buffer)).SequenceNumber());
    return 0;
  }
  int32_t on_push_batch(NBRInputPort* /*port*/,
                        NBRBufferBatch& batch) override {
    batch_sizes.push_back(batch.size());
    if (!batch.empty()) {
      first_in_batch =
          NBRNetRtpPacket(std::move(batch.front())).SequenceNumber();
    }
    batch.clear();
    return 0;
  }
  std::vector<uint16_t> singles;
  std::vector<size_t> batch_sizes;
  uint16_t first_in_batch = 0;
};

class NrcRecorder : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    messages.push_back(message);
    return 0;
  }
  std::vector<NBRMessage> messages;
};

std::unique_ptr<NBRBuffer> NrcPacket(uint16_t seq,
                                     int transport_seq,
                                     int64_t send_ms = -1,
                                     size_t payload = 100) {
  const RtpExtensionMap map{{kRtpExtensionAbsoluteSendTime, 3},
                            {kRtpExtensionTransportSequenceNumber, 5}};
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create(map, 1450);
  packet.SetPayloadType(96);
  packet.SetSequenceNumber(seq);
  packet.SetSsrc(kNrcSsrc);
  if (send_ms >= 0) {
    NBRRtpSpan ext = packet.AllocateExtension(
        kRtpExtensionAbsoluteSendTime, AbsoluteSendTimeExtension::kValueSize);
    AbsoluteSendTimeExtension::Write(
        ext.data, ext.size,
        static_cast<uint32_t>(((send_ms << 18) / 1000) & 0xffffff));
  }
  if (transport_seq >= 0) {
    NBRRtpSpan ext =
        packet.AllocateExtension(kRtpExtensionTransportSequenceNumber, 2);
    TransportSequenceNumberExtension::Write(
        ext.data, ext.size, static_cast<uint16_t>(transport_seq));
  }
  packet.AllocatePayload(payload);
  return packet.Release();
}

class NrcTest : public ::testing::Test {
 protected:
  NrcTest()
      : clock_(std::make_shared<cc_test::CcTestClock>()),
        factory_(clock_),
        context_(0),
        description_{static_cast<int32_t>(kNrcPipelineId), 1},
        pipeline_(&registry_, &context_, "net", &manager_, &description_),
        queue_(std::make_shared<NrcQueue>()) {
    context_.add_network_pipeline(kNrcPipelineId, false, 1);
    network()->ssrc_list = {kNrcSsrc};
    manager_.subscribe(&recorder_, NBRMessageFilter(1004));
    manager_.subscribe(&recorder_, NBRMessageFilter(1005));
    manager_.subscribe(&recorder_, NBRMessageFilter(1013));
  }
  ~NrcTest() override {
    node_.reset();
    RemoteEstimatorProxy::SetFeedbackIntervalDefaults(100, 1.0f);
  }

  NBRNetworkContext* network() {
    return context_.find_network_context(kNrcPipelineId);
  }

  void Create() {
    RemoteNodeCreationRecord record;
    record.pipeline_id = kNrcPipelineId;
    record.rtp_transport = &transport_;
    record.task_queue = queue_;
    std::unique_ptr<NBRNode> made = factory_.create(&record);
    node_.reset(static_cast<NBRNetRemoteControllerNode*>(made.release()));
    node_->set_name(NBRNode::make_indexed_name("NRCC", kNrcPipelineId));
    node_->set_pipeline(&pipeline_);
    NBRNode::connect(node_.get(), {}, &sink_, {}, kLinkPush);
    sink_.set_ports_active(true);
    node_->SetOutputEnabled(true);
  }
  void Play() {
    ASSERT_EQ(0, node_->set_state(kReady));
    ASSERT_EQ(0, node_->set_state(kPlaying));
  }
  void Push(std::unique_ptr<NBRBuffer> packet) {
    node_->on_push(nullptr, packet);
    queue_->RunAll();
  }
  std::vector<NBRMessage> Messages(int32_t type) const {
    std::vector<NBRMessage> out;
    for (const NBRMessage& message : recorder_.messages) {
      if (message.type() == type)
        out.push_back(message);
    }
    return out;
  }
  int64_t Estimate(const NBRMessage& message) const {
    return message.fields().get_int64(1002).value_or(-1);
  }

  std::shared_ptr<cc_test::CcTestClock> clock_;
  NBRNetRemoteControllerNodeFactory factory_;
  NBRGlobalContext context_;
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  NBRPipeline pipeline_;
  std::shared_ptr<NrcQueue> queue_;
  vexo::RtpTransport transport_{true};
  NrcSink sink_;
  NrcRecorder recorder_;
  std::unique_ptr<NBRNetRemoteControllerNode> node_;
};

TEST_F(NrcTest, PacketsOutsidePlayingAreDropped) {
  Create();
  ASSERT_EQ(0, node_->set_state(kReady));
  {
    test::LogCapture log;
    Push(NrcPacket(1, 1));
    EXPECT_TRUE(log.Contains(
        "remote cc node receive packet when pipeline not playing"));
  }
  ASSERT_EQ(0, node_->set_state(kPlaying));
  Push(NrcPacket(2, 2));
  ASSERT_EQ(0, node_->set_state(kPaused));
  Push(NrcPacket(3, 3));
  EXPECT_EQ(sink_.singles, (std::vector<uint16_t>{2}));
  EXPECT_EQ(node_->pending_count(), 0u);
}

TEST_F(NrcTest, InactivePortHoldsTheNewest500) {
  Create();
  Play();
  node_->SetOutputEnabled(false);
  for (int i = 0; i < 600; ++i)
    Push(NrcPacket(static_cast<uint16_t>(i), -1));
  EXPECT_EQ(node_->pending_count(), 500u);
  EXPECT_TRUE(sink_.singles.empty());
  node_->SetOutputEnabled(true);
  Push(NrcPacket(600, -1));
  ASSERT_EQ(sink_.batch_sizes, (std::vector<size_t>{500}));
  EXPECT_EQ(sink_.first_in_batch, 100);
  EXPECT_EQ(sink_.singles, (std::vector<uint16_t>{600}));
  EXPECT_EQ(node_->pending_count(), 0u);
}

// Packets pushed before the queue runs share one task and leave in arrival
// order; a packet after that run posts a fresh task. A node destroyed with
// packets waiting drops them without touching it.
TEST_F(NrcTest, ABurstSharesOneTaskInOrder) {
  Create();
  Play();
  for (uint16_t seq = 10; seq < 15; ++seq) {
    std::unique_ptr<NBRBuffer> packet = NrcPacket(seq, -1);
    node_->on_push(nullptr, packet);
  }
  EXPECT_EQ(queue_->size(), 1u);
  queue_->RunAll();
  EXPECT_EQ(sink_.singles, (std::vector<uint16_t>{10, 11, 12, 13, 14}));
  Push(NrcPacket(15, -1));
  EXPECT_EQ(sink_.singles.back(), 15);
  EXPECT_EQ(queue_->size(), 0u);

  std::unique_ptr<NBRBuffer> late = NrcPacket(16, -1);
  node_->on_push(nullptr, late);
  node_.reset();
  queue_->RunAll();
  EXPECT_EQ(sink_.singles.back(), 15);
}

TEST_F(NrcTest, AbsSendTimeModeUsesOnlyPacketsWithTheExtension) {
  Create();
  Play();
  EXPECT_FALSE(node_->send_side());
  EXPECT_TRUE(node_->has_estimator());
  EXPECT_FALSE(node_->has_proxy());
  RtpHeaderRecord header;
  header.ssrc = kNrcSsrc;
  EXPECT_FALSE(node_->OnRtpPacket(header, 100, true));
  header.has_abs_send_time = true;
  EXPECT_TRUE(node_->OnRtpPacket(header, 100, true));
  Push(NrcPacket(9, 4));  // No absolute send time: still forwarded.
  EXPECT_EQ(sink_.singles, (std::vector<uint16_t>{9}));
}

TEST_F(NrcTest, EstimateMessagesFollowIntervalDropAndClamps) {
  Create();
  Play();
  const std::vector<uint32_t> ssrcs = {kNrcSsrc};
  node_->OnReceiveBitrateChanged(ssrcs, 1000000);  // Too soon after start.
  EXPECT_TRUE(Messages(1004).empty());
  clock_->AdvanceMs(200);
  node_->OnReceiveBitrateChanged(ssrcs, 1000000);
  ASSERT_EQ(Messages(1004).size(), 1u);
  EXPECT_EQ(Estimate(Messages(1004)[0]), 1000000);
  EXPECT_EQ(Messages(1004)[0].fields().get_uint32(kFieldPipelineId).value_or(0),
            kNrcPipelineId);
  clock_->AdvanceMs(50);
  node_->OnReceiveBitrateChanged(ssrcs, 960000);  // Below 97 %: at once.
  ASSERT_EQ(Messages(1004).size(), 2u);
  EXPECT_EQ(Estimate(Messages(1004)[1]), 960000);
  clock_->AdvanceMs(10);
  node_->OnReceiveBitrateChanged(ssrcs, 990000);  // A rise waits 200 ms.
  EXPECT_EQ(Messages(1004).size(), 2u);
  clock_->AdvanceMs(189);
  node_->OnReceiveBitrateChanged(ssrcs, 990000);
  EXPECT_EQ(Messages(1004).size(), 2u);
  clock_->AdvanceMs(1);
  node_->OnReceiveBitrateChanged(ssrcs, 990000);
  EXPECT_EQ(Messages(1004).size(), 3u);

  struct Case {
    uint32_t estimate;
    int64_t reported;
  } cases[] = {{30000000, 20000000},
               {20000000, 20000000},
               {100000, 200000},
               {200001, 200001}};
  for (const Case& c : cases) {
    clock_->AdvanceMs(200);
    node_->OnReceiveBitrateChanged(ssrcs, c.estimate);
    EXPECT_EQ(Estimate(Messages(1004).back()), c.reported) << c.estimate;
    EXPECT_EQ(context_.remote_estimate_bps.load(), c.estimate);
  }
}

TEST_F(NrcTest, ConfigurationMessageOnlyForThisNode) {
  Create();
  Play();
  NBRMessage other(4000);
  other.fields().set_text(kFieldNodeTag, "NRCC_99");
  EXPECT_EQ(0, node_->on_message(other));
  NBRMessage mine(4000);
  mine.fields().set_text(kFieldNodeTag, node_->name());
  EXPECT_EQ(1, node_->on_message(mine));
  ASSERT_EQ(0, node_->set_state(kPaused));
  EXPECT_EQ(0, node_->on_message(mine));
}

// The transport-wide numbers of the received packets fill the engine-wide
// receive loss window (300 numbers once 20 more have passed); its loss is
// the report's receive loss. The clock is moved to the steady clock's time,
// which the window compares its newest arrival with.
TEST_F(NrcTest, TransportNumbersFillTheEngineReceiveLossWindow) {
  struct Case {
    const char* name;
    int first;              // first transport-wide number
    int count;              // numbers sent
    int lose_every;         // every n-th number is lost (0: none)
    bool lose_all_but_two;  // only the first and the last arrive
    int expected;
  };
  const Case cases[] = {
      {"no packets", 0, 0, 0, false, 0},
      {"too few for the window", 100, 200, 0, false, 0},
      {"no loss", 100, 400, 0, false, 0},
      {"5 %", 100, 400, 20, false, 5},
      {"5 % across the 16-bit wrap", 65400, 400, 20, false, 5},
      {"everything lost", 100, 400, 0, true, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NBRGlobalContext context(0);
    context.add_network_pipeline(kNrcPipelineId, false, 1);
    context.find_network_context(kNrcPipelineId)->ssrc_list = {kNrcSsrc};
    context.find_network_context(kNrcPipelineId)->transport_cc_enabled = true;
    context.find_network_context(kNrcPipelineId)->transport_cc_feedback = true;
    NBRMessageManager manager;
    NBRPipeline pipeline(&registry_, &context, "net", &manager, &description_);
    clock_->SetMs(NbrSteadyNowMs());
    RemoteNodeCreationRecord record;
    record.pipeline_id = kNrcPipelineId;
    record.rtp_transport = &transport_;
    record.task_queue = queue_;
    std::unique_ptr<NBRNode> made = factory_.create(&record);
    auto* node = static_cast<NBRNetRemoteControllerNode*>(made.get());
    node->set_pipeline(&pipeline);
    ASSERT_EQ(0, node->set_state(kReady));
    ASSERT_EQ(0, node->set_state(kPlaying));
    for (int i = 0; i < c.count; ++i) {
      const bool last = i + 1 == c.count;
      if (c.lose_all_but_two && i != 0 && !last)
        continue;
      if (c.lose_every > 0 && i % c.lose_every == c.lose_every - 1 && !last)
        continue;
      std::unique_ptr<NBRBuffer> packet =
          NrcPacket(static_cast<uint16_t>(i), (c.first + i) % 65536, -1, 100);
      node->on_push(nullptr, packet);
      queue_->RunAll();
      clock_->AdvanceMs(1);
    }
    EXPECT_EQ(c.expected,
              static_cast<int>(context.network_statistics_group()
                                   .receive_loss_window.LossPercent()));
    ASSERT_EQ(0, node->set_state(kPaused));
    ASSERT_EQ(0, node->set_state(kNull));
  }
}

TEST_F(NrcTest, SendSideUsesSharedProxyAndSendsFeedback) {
  network()->transport_cc_enabled = true;
  network()->transport_cc_feedback = true;
  context_.config().net_feedback_interval = 300;
  Create();
  Play();
  EXPECT_TRUE(node_->send_side());
  EXPECT_TRUE(node_->has_proxy());
  EXPECT_FALSE(node_->has_estimator());
  EXPECT_EQ(factory_.shared_proxy_count(), 1u);

  Push(NrcPacket(1, 700));
  clock_->AdvanceMs(50);
  Push(NrcPacket(2, 701));
  clock_->AdvanceMs(100);
  Push(NrcPacket(3, 703));
  const std::vector<NBRMessage> sent = Messages(1005);
  ASSERT_EQ(sent.size(), 1u);
  const NbrMessageValue* data = sent[0].fields().find(1004);
  ASSERT_NE(data, nullptr);
  std::unique_ptr<TransportFeedback> feedback =
      TransportFeedback::ParseFromBuffer(
          static_cast<const uint8_t*>(data->AsData()), data->size());
  ASSERT_NE(feedback, nullptr);
  EXPECT_EQ(feedback->BaseSequence(), 700);
  EXPECT_EQ(feedback->PacketStatusCount(), 4);
  EXPECT_EQ(feedback->ReceivedPackets().size(), 3u);
  EXPECT_EQ(feedback->media_ssrc(), kNrcSsrc);
  EXPECT_TRUE(context_.receive_sequence_tracker.ReceivedAt(701).has_value());
  EXPECT_FALSE(context_.receive_sequence_tracker.ReceivedAt(702).has_value());
  EXPECT_EQ(sink_.singles.size(), 3u);

  // Status notices every 300 ms.
  EXPECT_TRUE(Messages(1013).empty());
  clock_->AdvanceMs(151);
  Push(NrcPacket(4, 704));
  EXPECT_EQ(Messages(1013).size(), 1u);

  ASSERT_EQ(0, node_->set_state(kPaused));
  EXPECT_FALSE(node_->has_proxy());
  EXPECT_EQ(factory_.shared_proxy_count(), 0u);
  test::LogCapture log;
  RtpHeaderRecord header;
  header.has_transport_sequence_number = true;
  EXPECT_FALSE(node_->OnRtpPacket(header, 100, true));
  EXPECT_TRUE(log.Contains("remote estimator proxy is null state is kPaused"));
}

TEST_F(NrcTest, SendSideWithoutFeedbackSwitchUsesPrivateProxy) {
  network()->transport_cc_enabled = true;
  Create();
  Play();
  EXPECT_TRUE(node_->has_proxy());
  EXPECT_EQ(factory_.shared_proxy_count(), 0u);
  RtpHeaderRecord header;
  EXPECT_FALSE(node_->OnRtpPacket(header, 100, true));  // No sequence number.
}

}  // namespace
}  // namespace nbr
