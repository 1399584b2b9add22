#include "media_engine/rtp_rtcp/nbr_net_rtcp_recv_node.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/extended_reports.h"
#include "media_engine/rtp_rtcp/nack.h"
#include "media_engine/rtp_rtcp/nbr_net_rtcp_send_node.h"
#include "media_engine/rtp_rtcp/pli.h"
#include "media_engine/rtp_rtcp/receiver_report.h"
#include "media_engine/rtp_rtcp/report_block.h"
#include "media_engine/rtp_rtcp/rtcp_ntp_time.h"
#include "media_engine/rtp_rtcp/sdes.h"
#include "media_engine/rtp_rtcp/sender_report.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_net_rtcp_recv_node_test {

// Bound pipelines: a video send pipeline with three streams, a video and an
// audio receive pipeline, an audio send pipeline.
constexpr uint32_t kRecvVideoSend = 31;
constexpr uint32_t kRecvVideoRecv = 32;
constexpr uint32_t kRecvAudioRecv = 33;
constexpr uint32_t kRecvAudioSend = 34;
constexpr uint32_t kRecvUnknownSsrc = 0xDEAD;

class RecvTestClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = int64_t{9000} * 1000000000;
};

class RecvTestQueue : public NBRTaskQueue {
 public:
  bool post_task(std::unique_ptr<NBRQueuedTask> task) override {
    tasks.push_back(std::move(task));
    return true;
  }
  bool post_delayed_task(std::unique_ptr<NBRQueuedTask> task,
                         uint32_t) override {
    return post_task(std::move(task));
  }
  bool set_priority(int) override { return true; }
  bool is_current() override { return true; }
  std::vector<std::unique_ptr<NBRQueuedTask>> tasks;
};

// Records the node messages of the types it subscribes to.
class RecvTestJournal : public NBRNode {
 public:
  int32_t on_message(const NBRMessage& message) override {
    messages.push_back(message);
    return 1;
  }
  size_t Count(int32_t type) const {
    size_t count = 0;
    for (const NBRMessage& message : messages)
      count += message.type() == type ? 1 : 0;
    return count;
  }
  std::vector<NBRMessage> messages;
};

std::vector<uint8_t> RecvTestCompound(
    const std::vector<const RtcpPacket*>& packets) {
  CompoundPacket compound;
  for (const RtcpPacket* packet : packets)
    compound.Append(packet);
  rtc::CopyOnWriteBuffer buffer = compound.BuildBuffer();
  return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

// A raw packet: header with `fmt` and `type`, then the payload words.
std::vector<uint8_t> RecvTestRaw(uint8_t fmt,
                                 uint8_t type,
                                 const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(0x80 | fmt), type, 0,
                              static_cast<uint8_t>(payload.size() / 4)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

void RecvTestPut32(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<uint8_t>(value >> shift));
}

// An APP packet named prefix + report id.
std::vector<uint8_t> RecvTestApp(uint8_t sub_type,
                                 const char* prefix,
                                 uint8_t report_id,
                                 uint32_t ssrc,
                                 const std::vector<uint8_t>& data) {
  std::vector<uint8_t> payload;
  RecvTestPut32(&payload, ssrc);
  payload.push_back(static_cast<uint8_t>(prefix[0]));
  payload.push_back(static_cast<uint8_t>(prefix[1]));
  payload.push_back(static_cast<uint8_t>(prefix[2]));
  payload.push_back(report_id);
  payload.insert(payload.end(), data.begin(), data.end());
  return RecvTestRaw(sub_type, 204, payload);
}

class RtcpRecvNodeFixture : public ::testing::Test {
 protected:
  RtcpRecvNodeFixture()
      : context_(0),
        pipeline_(&registry_, &context_, "net", &manager_, &description_) {
    registry_.set("rtcp_recv", std::make_unique<NBRNetRtcpRecvNodeFactory>());
    context_.add_video_send_pipeline(kRecvVideoSend, 3, 1);
    Bind(kRecvVideoSend, 2, true, {0xA1, 0xA2, 0xA3}, 0xA0);
    context_.add_video_recv_pipeline(kRecvVideoRecv, false);
    context_.add_network_pipeline(kRecvVideoRecv, false, 1);
    Bind(kRecvVideoRecv, 2, false, {0xB1}, 0xB0);
    context_.add_audio_recv_pipeline(kRecvAudioRecv);
    Bind(kRecvAudioRecv, 1, false, {0xC1}, 0xC0);
    context_.add_audio_send_pipeline(kRecvAudioSend);
    Bind(kRecvAudioSend, 1, true, {0xD1}, 0xD0);

    RtcpRecvNodeParams params;
    params.task_queue = queue_;
    params.clock = clock_;
    node_ = static_cast<NBRNetRtcpRecvNode*>(
        pipeline_.create_node("NRtR", "rtcp_recv", &params));
    EXPECT_NE(node_, nullptr);
    for (uint32_t id :
         {kRecvVideoSend, kRecvVideoRecv, kRecvAudioRecv, kRecvAudioSend})
      EXPECT_TRUE(node_->add_pipeline(id));
    node_->set_receiver_report_callback(
        [this](const std::vector<RtcpReportBlockInfo>& blocks, int64_t rtt,
               int64_t, uint32_t max_loss) {
          handed_over_.push_back(blocks);
          handed_rtt_.push_back(rtt);
          handed_max_loss_.push_back(max_loss);
        });
    node_->set_nack_callback(NBRNetRtcpRecvNode::NackCallback(
        [this](uint32_t id, uint32_t, const std::vector<uint16_t>& numbers) {
          nacks_.emplace_back(id, numbers);
        }));
    journal_ = std::make_unique<RecvTestJournal>();
    for (int32_t type : {1006, 1011, 1012, 1014, 1026})
      manager_.subscribe(journal_.get(), NBRMessageFilter(type));
  }

  void Bind(uint32_t id,
            int32_t kind,
            bool sender,
            std::vector<uint32_t> ssrcs,
            uint32_t ssrc) {
    NBRNetworkContext* network = context_.find_network_context(id);
    ASSERT_NE(network, nullptr);
    network->media_kind = kind;
    network->is_sender = sender;
    network->ssrc_list = std::move(ssrcs);
    network->ssrc = ssrc;
  }

  int32_t Process(const std::vector<uint8_t>& octets,
                  std::vector<uint32_t> ids = {kRecvVideoSend, kRecvVideoRecv,
                                               kRecvAudioRecv,
                                               kRecvAudioSend}) {
    std::unique_ptr<NBRBuffer> buffer = NBRBuffer::Create(6);
    for (uint32_t id : ids)
      buffer->network_info()->pipeline_ids.insert(id);
    auto memory = std::make_unique<NBRCpuMemory>(octets.size() + 1);
    memory->append(octets.data(), octets.size());
    buffer->append_memory(std::move(memory));
    return node_->ProcessForTesting(*buffer);
  }

  uint32_t NowCompact() const {
    return CompactNtp(MonotonicUsToNtp(clock_->now_ns / 1000));
  }
  NBRNetworkStatistics* Statistics(uint32_t id) {
    return context_.find_network_statistics(id);
  }

  std::unique_ptr<RecvTestJournal> journal_;
  NBRNodeFactoryRegistry registry_;
  NBRMessageManager manager_;
  NBRGlobalContext context_;
  NBRPipelineDescription description_{9, 10};
  NBRPipeline pipeline_;
  std::shared_ptr<RecvTestQueue> queue_ = std::make_shared<RecvTestQueue>();
  std::shared_ptr<RecvTestClock> clock_ = std::make_shared<RecvTestClock>();
  NBRNetRtcpRecvNode* node_ = nullptr;
  std::vector<std::vector<RtcpReportBlockInfo>> handed_over_;
  std::vector<int64_t> handed_rtt_;
  std::vector<uint32_t> handed_max_loss_;
  std::vector<std::pair<uint32_t, std::vector<uint16_t>>> nacks_;
};

TEST_F(RtcpRecvNodeFixture, FailureCounts) {
  SenderReport report;
  report.SetSenderSsrc(0xB1);
  report.SetPacketCount(10);
  report.SetOctetCount(1000);
  Sdes sdes;
  sdes.AddCName(0xB1, "x");
  const std::vector<uint8_t> system_info = RecvTestApp(8, "SYS", 0, 0xB1, {});
  std::vector<uint8_t> bound = RecvTestCompound({&report, &sdes});
  bound.insert(bound.end(), system_info.begin(), system_info.end());
  EXPECT_EQ(Process(bound), 0);
  report.SetSenderSsrc(kRecvUnknownSsrc);
  EXPECT_EQ(Process(RecvTestCompound({&report, &sdes})), 1);

  const std::vector<uint8_t> feedback_payload(8, 0);
  struct Case {
    uint8_t fmt;
    uint8_t type;
    int32_t failures;
  } cases[] = {{5, 205, 1}, {2, 206, 1}, {0, 210, 1}, {8, 204, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Process(RecvTestRaw(c.fmt, c.type, feedback_payload)), c.failures)
        << int{c.type} << "/" << int{c.fmt};
  }
  // Empty pipeline ids: rejected before any packet is read.
  EXPECT_EQ(Process(bound, {}), -1);
  EXPECT_EQ(Process({}), 0);
}

TEST_F(RtcpRecvNodeFixture, UnknownSsrcSummaryEveryThirtySeconds) {
  SenderReport report;
  report.SetSenderSsrc(kRecvUnknownSsrc);
  report.SetPacketCount(1);
  const std::vector<uint8_t> octets = RecvTestCompound({&report});
  test::LogCapture logs;
  Process(octets);  // counted only
  EXPECT_EQ(logs.Count("receive unknown rtcp: "), 0);
  Process(octets);  // first summary, count kept
  EXPECT_EQ(logs.Count("receive unknown rtcp: 57005( 200:1 ) "), 1);
  clock_->now_ns += int64_t{10000} * 1000000;
  Process(octets);
  EXPECT_EQ(logs.Count("receive unknown rtcp: "), 1);
  clock_->now_ns += int64_t{20001} * 1000000;
  Process(octets);  // accumulated, cleared, counted anew
  EXPECT_EQ(logs.Count("receive unknown rtcp: 57005( 200:3 ) "), 1);
  clock_->now_ns += int64_t{30001} * 1000000;
  Process(octets);
  EXPECT_EQ(logs.Count("receive unknown rtcp: 57005( 200:1 ) "), 2);
}

TEST_F(RtcpRecvNodeFixture, ReportBlockRoundTripTable) {
  struct Case {
    uint32_t compact_difference;
    uint32_t rtt_ms;
  } cases[] = {{32, 1}, {33, 1},           {66, 1},         {98, 1},
               {99, 2}, {65536 * 2, 2000}, {0x80000001u, 1}};
  for (const Case& c : cases) {
    ReportBlock block;
    block.SetMediaSsrc(0xA1);
    block.SetLastSr(NowCompact() - c.compact_difference - 100);
    block.SetDelayLastSr(100);
    block.SetJitter(179);
    block.SetFractionLost(128);
    ReceiverReport report;
    report.SetSenderSsrc(0xA2);
    report.AddReportBlock(block);
    ASSERT_EQ(Process(RecvTestCompound({&report})), 0);
    EXPECT_EQ(Statistics(kRecvVideoSend)->rtt_ms, c.rtt_ms)
        << c.compact_difference;
    EXPECT_EQ(handed_rtt_.back(), c.rtt_ms);
  }
  EXPECT_EQ(Statistics(kRecvVideoSend)->jitter_ms, 1u);
  EXPECT_NEAR(Statistics(kRecvVideoSend)->loss_fraction_precise, 0.50196, 1e-5);
}

TEST_F(RtcpRecvNodeFixture, AudioBlocksAndBlocksWithoutLastSr) {
  NBRAudioSendSubpipelineContext* audio =
      context_.find_audio_send_subpipeline_context(kRecvAudioSend);
  ASSERT_NE(audio, nullptr);
  audio->sample_rate = 48000;
  ReportBlock block;
  block.SetMediaSsrc(0xD1);
  block.SetJitter(480);
  block.SetFractionLost(255);
  block.SetLastSr(NowCompact() - 6553);  // about 100 ms
  ReceiverReport report;
  report.SetSenderSsrc(0x1234);
  report.AddReportBlock(block);
  ASSERT_EQ(Process(RecvTestCompound({&report})), 0);
  EXPECT_EQ(Statistics(kRecvAudioSend)->jitter_ms, 10u);
  EXPECT_EQ(audio->loss_percent, 100u);
  EXPECT_FLOAT_EQ(Statistics(kRecvAudioSend)->loss_fraction, 1.0f);

  // Without a last SR: collected, nothing else changes.
  block.SetLastSr(0);
  block.SetFractionLost(0);
  ReceiverReport second;
  second.SetSenderSsrc(0x1234);
  second.AddReportBlock(block);
  ASSERT_EQ(Process(RecvTestCompound({&second})), 0);
  ASSERT_EQ(handed_over_.size(), 2u);
  EXPECT_EQ(handed_over_[1].size(), 1u);
  EXPECT_EQ(handed_rtt_[1], 0);
  EXPECT_EQ(audio->loss_percent, 100u);
}

TEST_F(RtcpRecvNodeFixture, DlrrRoundTripWithoutThePeersDelay) {
  struct Case {
    uint32_t rtt_ms;
    int64_t without_delay;
  } cases[] = {{3, 0}, {40, 35}};
  for (const Case& c : cases) {
    ExtendedReports xr;
    xr.SetSenderSsrc(0xB1);
    const uint32_t units = c.rtt_ms * 65536 / 1000 + 1;
    xr.AddDlrrItem(DlrrItem(1, NowCompact() - units, 0x00280000));
    ASSERT_EQ(Process(RecvTestCompound({&xr})), 0);
    EXPECT_EQ(Statistics(kRecvVideoRecv)->receiver_rtt_ms.load(), c.rtt_ms);
    EXPECT_EQ(Statistics(kRecvVideoRecv)->receiver_rtt_without_delay_ms.load(),
              c.without_delay);
  }
  // Addressed to another SSRC: nothing changes.
  ExtendedReports other;
  other.SetSenderSsrc(0xB1);
  other.AddDlrrItem(DlrrItem(7, NowCompact() - 65536, 0));
  Process(RecvTestCompound({&other}));
  EXPECT_EQ(Statistics(kRecvVideoRecv)->receiver_rtt_ms.load(), 40);
}

TEST_F(RtcpRecvNodeFixture, RrtrReachesEverySendPipelineInIdOrder) {
  std::vector<uint32_t> called;
  node_->set_rrtr_callback([&](uint32_t id, const RrtrInfo& info) {
    called.push_back(id);
    EXPECT_EQ(info.remote_ssrc, kRecvUnknownSsrc);
  });
  ExtendedReports xr;
  xr.SetSenderSsrc(kRecvUnknownSsrc);
  Rrtr rrtr;
  rrtr.SetNtp(0x0001000200030004ull);
  xr.SetRrtr(rrtr);
  Process(RecvTestCompound({&xr}), {kRecvVideoRecv});
  EXPECT_EQ(called, (std::vector<uint32_t>{kRecvVideoSend, kRecvAudioSend}));
}

TEST_F(RtcpRecvNodeFixture, NackUniqueness) {
  auto nack_of = [](std::vector<uint16_t> numbers) {
    Nack nack;
    nack.SetSenderSsrc(0x5555);
    nack.SetMediaSsrc(0xA1);
    nack.SetPacketIds(std::move(numbers));
    return RecvTestCompound({&nack});
  };
  NBRNetworkStatistics* statistics = Statistics(kRecvVideoSend);
  ASSERT_EQ(Process(nack_of({10, 11, 12})), 0);
  EXPECT_EQ(statistics->unique_nack_requests, 3u);
  EXPECT_EQ(statistics->nack_requests, 3u);
  ASSERT_EQ(Process(nack_of({13})), 0);
  EXPECT_EQ(statistics->unique_nack_requests, 3u);
  EXPECT_EQ(statistics->nack_requests, 4u);
  ASSERT_EQ(Process(nack_of({5})), 0);
  EXPECT_EQ(statistics->unique_nack_requests, 4u);
  EXPECT_EQ(statistics->nack_packets, 3u);
  ASSERT_EQ(nacks_.size(), 3u);
  EXPECT_EQ(nacks_[0].first, kRecvVideoSend);

  // For a receive pipeline: error and no callback.
  Nack receive;
  receive.SetSenderSsrc(0xB1);
  receive.SetMediaSsrc(0xB1);
  receive.SetPacketIds(std::vector<uint16_t>{1});
  test::LogCapture logs;
  EXPECT_EQ(Process(RecvTestCompound({&receive})), 1);
  EXPECT_EQ(nacks_.size(), 3u);
}

TEST_F(RtcpRecvNodeFixture, StreamCountReportWindow) {
  NBRVideoSendSubpipelineContext* video =
      context_.find_video_send_subpipeline_context(kRecvVideoSend);
  ASSERT_NE(video, nullptr);
  auto scp = [&](uint8_t id, uint8_t stat_bit) {
    return Process(RecvTestApp(3, "SCP", id, 0xA1,
                               {static_cast<uint8_t>(stat_bit << 4), 0, 0, 0}));
  };
  struct Case {
    uint8_t id;
    int32_t failures;
  } cases[] = {{10, 0}, {5, 0}, {200, 1}, {100, 0}, {200, 0}, {250, 0}, {3, 0}};
  size_t acks = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(scp(c.id, 1), c.failures) << int{c.id};
    EXPECT_EQ(journal_->Count(kReportAckRequest), ++acks);
  }
  // Stat 1 was sent once (the context started at 0); the same stat again
  // sends nothing.
  EXPECT_EQ(journal_->Count(kOnDemandBitmaskUpdate), 1u);
  EXPECT_EQ(video->last_on_demand_stat, 1u);
}

TEST_F(RtcpRecvNodeFixture, StreamChangeItemsAndRepeatedIds) {
  auto item = [](uint32_t ssrc, uint8_t id, uint8_t reason) {
    std::vector<uint8_t> out;
    RecvTestPut32(&out, ssrc);
    out.push_back(id);
    out.push_back(0x99);
    out.push_back(reason);
    out.push_back(0);
    return out;
  };
  std::vector<uint8_t> two = item(0xB1, 1, 4);
  const std::vector<uint8_t> unbound = item(kRecvUnknownSsrc, 2, 0);
  two.insert(two.end(), unbound.begin(), unbound.end());
  EXPECT_EQ(Process(RecvTestApp(2, "SSC", 7, 0xB1, two)), 1);
  EXPECT_EQ(journal_->Count(kReportAckRequest), 1u);
  EXPECT_EQ(journal_->Count(kStreamChange), 1u);
  EXPECT_TRUE(Statistics(kRecvVideoRecv)->remote_video_decreased);

  // The same id again: no second message; after 17 other ids it is new.
  EXPECT_EQ(Process(RecvTestApp(2, "SSC", 8, 0xB1, item(0xB1, 1, 4))), 0);
  EXPECT_EQ(journal_->Count(kStreamChange), 1u);
  for (uint8_t id = 10; id < 27; ++id)
    Process(RecvTestApp(2, "SSC", 8, 0xB1, item(0xB1, id, 1)));
  EXPECT_EQ(journal_->Count(kStreamChange), 18u);
  Process(RecvTestApp(2, "SSC", 8, 0xB1, item(0xB1, 1, 4)));
  EXPECT_EQ(journal_->Count(kStreamChange), 19u);
}

TEST_F(RtcpRecvNodeFixture, PerStreamKeyFrameStamps) {
  NBRVideoSendSubpipelineContext* video =
      context_.find_video_send_subpipeline_context(kRecvVideoSend);
  ASSERT_NE(video, nullptr);
  ASSERT_EQ(video->pli_request_times_ms.size(), 3u);
  const int64_t now_ms = clock_->now_ns / 1000000;
  Pli pli;
  pli.SetSenderSsrc(1);
  pli.SetMediaSsrc(0xA2);
  ASSERT_EQ(Process(RecvTestCompound({&pli})), 0);
  EXPECT_EQ(video->pli_request_times_ms,
            (std::vector<int64_t>{now_ms, now_ms, now_ms}));

  context_.config().per_stream_key_frame = true;
  node_->add_pipeline(kRecvVideoSend);
  clock_->now_ns += 5000000;
  ASSERT_EQ(Process(RecvTestCompound({&pli})), 0);
  EXPECT_EQ(video->pli_request_times_ms,
            (std::vector<int64_t>{now_ms, now_ms + 5, now_ms}));
  // An audio sender refuses.
  pli.SetMediaSsrc(0xD1);
  test::LogCapture logs;
  EXPECT_EQ(Process(RecvTestCompound({&pli})), 1);
  EXPECT_TRUE(logs.Contains("witch meida type is 1"));
}

// A malformed datagram ends with the hand-over too: nothing it collected is
// left for the next datagram.
TEST_F(RtcpRecvNodeFixture, MalformedDatagramStillHandsOverItsBlocks) {
  ReportBlock block;
  block.SetMediaSsrc(0xA1);
  ReceiverReport report;
  report.SetSenderSsrc(0xA1);
  report.AddReportBlock(block);
  std::vector<uint8_t> octets = RecvTestCompound({&report});
  octets.push_back(0x80);  // a truncated header
  test::LogCapture logs;
  EXPECT_EQ(Process(octets), -1);
  ASSERT_EQ(handed_over_.size(), 1u);
  EXPECT_EQ(handed_over_[0].size(), 1u);
  EXPECT_EQ(Process({}), 0);
  EXPECT_EQ(handed_over_.size(), 1u);  // nothing left over
}

TEST_F(RtcpRecvNodeFixture, TransportFeedbackHandsOverTheRestOfTheDatagram) {
  std::vector<uint8_t> handed;
  node_->set_transport_feedback_callback(
      [&](const std::vector<uint8_t>& octets, int64_t) { handed = octets; });
  TransportFeedback feedback;
  feedback.SetBase(1, 64000);
  ASSERT_TRUE(feedback.AddReceivedPacket(1, 64250));
  ReportBlock block;
  block.SetMediaSsrc(0xA1);
  ReceiverReport report;
  report.SetSenderSsrc(0xA1);
  report.AddReportBlock(block);
  SenderReport first;
  first.SetSenderSsrc(0xB1);
  const std::vector<uint8_t> octets =
      RecvTestCompound({&first, &feedback, &report});
  ASSERT_EQ(Process(octets), 0);
  const size_t offset = first.BlockLength();
  EXPECT_EQ(handed,
            std::vector<uint8_t>(octets.begin() + offset, octets.end()));
  EXPECT_EQ(handed_over_.size(), 1u);
}

TEST_F(RtcpRecvNodeFixture, PostedDatagramsAndTheInputPort) {
  auto push = [&](const std::vector<uint8_t>& octets) {
    std::unique_ptr<NBRBuffer> buffer = NBRBuffer::Create(6);
    buffer->network_info()->pipeline_ids.insert(kRecvVideoSend);
    auto memory = std::make_unique<NBRCpuMemory>(octets.size());
    memory->append(octets.data(), octets.size());
    buffer->append_memory(std::move(memory));
    EXPECT_EQ(node_->on_push(nullptr, buffer), 0);
    EXPECT_EQ(buffer, nullptr);
  };
  ReportBlock block;
  block.SetMediaSsrc(0xA1);
  ReceiverReport report;
  report.SetSenderSsrc(0xA1);
  report.AddReportBlock(block);
  const std::vector<uint8_t> octets = RecvTestCompound({&report});
  push(octets);
  ASSERT_EQ(queue_->tasks.size(), 1u);
  queue_->tasks[0]->Run();  // not playing: dropped
  EXPECT_TRUE(handed_over_.empty());
  ASSERT_EQ(node_->set_state(kReady), 0);
  ASSERT_EQ(node_->set_state(kPlaying), 0);
  push(octets);
  queue_->tasks[1]->Run();
  EXPECT_EQ(handed_over_.size(), 1u);

  NBRInputPort* port = node_->create_input_port({});
  ASSERT_NE(port, nullptr);
  test::LogCapture logs;
  node_->remove_input_port(port);
  EXPECT_TRUE(
      logs.Contains("release rtcp receive port before set state to null"));
  EXPECT_EQ(node_->input_ports().size(), 1u);

  // A task that runs after the node is gone drops its datagram.
  push(octets);
  pipeline_.remove_node(node_);
  node_ = nullptr;
  queue_->tasks[2]->Run();
  EXPECT_EQ(handed_over_.size(), 1u);
}

// A send node wired into a receive node of another engine context, both on
// their own queue threads.
TEST(RtcpNodesWiringTest, SendNodeIntoReceiveNode) {
  constexpr uint32_t kWiredPipeline = 40;
  constexpr uint32_t kWiredLocalSsrc = 0x91;
  NBRNodeFactoryRegistry registry;
  registry.set("rtcp_send", std::make_unique<NBRNetRtcpSendNodeFactory>());
  registry.set("rtcp_recv", std::make_unique<NBRNetRtcpRecvNodeFactory>());
  NBRPipelineDescription description{9, 10};

  // Receiving side of the media: sends receiver reports.
  NBRMessageManager send_manager;
  NBRGlobalContext send_context(0);
  send_context.config().video_report_interval_ms = 10;
  NBRPipeline send_pipeline(&registry, &send_context, "a", &send_manager,
                            &description);
  send_context.add_network_pipeline(kWiredPipeline, false, 1);
  NBRNetworkContext* local = send_context.find_network_context(kWiredPipeline);
  local->media_kind = 2;
  local->rtcp_ssrcs = {kWiredLocalSsrc};
  local->ssrc = 0x81;

  // Sending side of the media: its send pipeline carries that SSRC.
  NBRMessageManager recv_manager;
  NBRGlobalContext recv_context(0);
  NBRPipeline recv_pipeline(&registry, &recv_context, "b", &recv_manager,
                            &description);
  recv_context.add_network_pipeline(kWiredPipeline, true, 1);
  NBRNetworkContext* remote = recv_context.find_network_context(kWiredPipeline);
  remote->media_kind = 2;
  remote->is_sender = true;
  remote->ssrc_list = {0x81};
  remote->ssrc = kWiredLocalSsrc;

  auto* receiver = static_cast<NBRNetRtcpRecvNode*>(
      recv_pipeline.create_node("NRtR", "rtcp_recv", nullptr));
  auto* sender = static_cast<NBRNetRtcpSendNode*>(
      send_pipeline.create_node("rtcp_send", "rtcp_send", nullptr));
  ASSERT_NE(receiver, nullptr);
  ASSERT_NE(sender, nullptr);
  std::mutex mutex;
  std::condition_variable changed;
  size_t blocks = 0;
  receiver->set_receiver_report_callback(
      [&](const std::vector<RtcpReportBlockInfo>& list, int64_t, int64_t,
          uint32_t) {
        std::lock_guard<std::mutex> lock(mutex);
        blocks += list.size();
        changed.notify_all();
      });
  receiver->add_pipeline(kWiredPipeline);
  ASSERT_TRUE(NBRNode::connect(sender, {}, receiver, {}, 0));
  sender->set_ports_active(true);
  receiver->set_ports_active(true);
  receiver->set_state(kReady);
  receiver->set_state(kPlaying);
  sender->set_state(kReady);
  sender->set_state(kPlaying);
  sender->AddPipeline(kWiredPipeline);
  for (int i = 0; i < 50; ++i) {
    NBRMessage nack(kSendNack);
    nack.fields().set(3, NbrMessageValue::FromUint32(kWiredPipeline));
    const uint16_t number = static_cast<uint16_t>(i);
    nack.fields().set(1001, NbrMessageValue::FromData(&number, 2));
    send_pipeline.send_message(nack);
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(20),
                     [&] { return blocks >= 3; });
    EXPECT_GE(blocks, 3u);
  }
  send_pipeline.remove_node(sender);
  recv_pipeline.remove_node(receiver);
}

}  // namespace nbr_net_rtcp_recv_node_test
}  // namespace nbr
