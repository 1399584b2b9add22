#include "media_engine/rtp_rtcp/nbr_net_rtcp_sender.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "media_engine/rtp_rtcp/bye.h"
#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/extended_reports.h"
#include "media_engine/rtp_rtcp/nack.h"
#include "media_engine/rtp_rtcp/net_feedback.h"
#include "media_engine/rtp_rtcp/receiver_report.h"
#include "media_engine/rtp_rtcp/remb.h"
#include "media_engine/rtp_rtcp/sender_report.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_net_rtcp_sender_test {

constexpr uint32_t kSenderTestPipeline = 7;
constexpr uint32_t kSenderTestOwnSsrc = 0x1111;
constexpr uint32_t kSenderTestSecondSsrc = 0x2222;
constexpr uint32_t kSenderTestRemoteSsrc = 0x9999;
constexpr int64_t kSenderTestStartNs = int64_t{5000} * 1000000000;

class SenderTestClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = kSenderTestStartNs;
};

// One packet of a datagram: its type, format and octets.
struct SenderTestPacket {
  uint8_t type = 0;
  uint8_t fmt = 0;
  std::vector<uint8_t> octets;
};

std::vector<SenderTestPacket> SplitDatagram(const std::vector<uint8_t>& data) {
  std::vector<SenderTestPacket> packets;
  const uint8_t* position = data.data();
  const uint8_t* end = data.data() + data.size();
  while (position < end) {
    CommonHeader header;
    if (!header.Parse(position, static_cast<size_t>(end - position))) {
      ADD_FAILURE() << "datagram does not parse";
      break;
    }
    SenderTestPacket packet;
    packet.type = header.type();
    packet.fmt = header.fmt();
    packet.octets.assign(position, position + header.packet_size());
    packets.push_back(std::move(packet));
    position += header.packet_size();
  }
  return packets;
}

template <typename T>
T ParseSenderTestPacket(const SenderTestPacket& packet) {
  CommonHeader header;
  EXPECT_TRUE(header.Parse(packet.octets.data(), packet.octets.size()));
  T out;
  EXPECT_TRUE(out.Parse(header));
  return out;
}

class RtcpSenderFixture : public ::testing::Test {
 protected:
  RtcpSenderFixture() : context_(0) {}

  // A receiving video pipeline by default; `sending` makes a send one.
  void Configure(bool sending, int32_t media_kind = 2) {
    if (sending) {
      context_.add_network_pipeline(kSenderTestPipeline, true, 2);
    } else if (media_kind == 2) {
      context_.add_video_recv_pipeline(kSenderTestPipeline, true);
    } else {
      context_.add_audio_recv_pipeline(kSenderTestPipeline);
    }
    network_ = context_.find_network_context(kSenderTestPipeline);
    ASSERT_NE(network_, nullptr);
    network_->is_sender = sending;
    network_->media_kind = media_kind;
    network_->clock_rate = media_kind == 2 ? 90000 : 48000;
    network_->rtcp_ssrcs = {kSenderTestOwnSsrc, kSenderTestSecondSsrc};
    network_->ssrc = kSenderTestRemoteSsrc;
    network_->ssrc_list = {0x4444};
    network_->cname = "cname-test";
  }

  std::unique_ptr<NBRNetRtcpSender> MakeSender(int32_t ssrc_index = 0) {
    auto sender = std::make_unique<NBRNetRtcpSender>(
        kSenderTestPipeline, clock_, &context_,
        [this](std::function<void()> task, int64_t delay_ms) {
          scheduled_.emplace_back(std::move(task), delay_ms);
        },
        ssrc_index);
    sender->SetSendCallback([this](const std::vector<uint8_t>& datagram) {
      datagrams_.push_back(datagram);
    });
    return sender;
  }

  std::vector<SenderTestPacket> AllPackets() const {
    std::vector<SenderTestPacket> all;
    for (const auto& datagram : datagrams_) {
      for (SenderTestPacket& packet : SplitDatagram(datagram))
        all.push_back(std::move(packet));
    }
    return all;
  }

  void AdvanceMs(int64_t ms) { clock_->now_ns += ms * 1000000; }

  NBRGlobalContext context_;
  NBRNetworkContext* network_ = nullptr;
  std::shared_ptr<SenderTestClock> clock_ = std::make_shared<SenderTestClock>();
  std::vector<std::pair<std::function<void()>, int64_t>> scheduled_;
  std::vector<std::vector<uint8_t>> datagrams_;
};

TEST_F(RtcpSenderFixture, FirstReportAndTheDueWindow) {
  Configure(true);
  auto sender = MakeSender();
  sender->Start();
  ASSERT_EQ(scheduled_.size(), 1u);
  EXPECT_EQ(scheduled_[0].second, 0);
  scheduled_[0].first();  // builds the first report
  ASSERT_EQ(datagrams_.size(), 1u);
  std::vector<SenderTestPacket> packets = SplitDatagram(datagrams_[0]);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].type, SenderReport::kPacketType);
  EXPECT_EQ(packets[1].type, 202);  // SDES
  ASSERT_EQ(scheduled_.size(), 2u);
  const int64_t delay = scheduled_[1].second;
  EXPECT_GE(delay, 500);
  EXPECT_LT(delay, 1500);

  // 101 ms before the report falls due: nothing.
  AdvanceMs(delay - 101);
  sender->Process();
  EXPECT_EQ(datagrams_.size(), 1u);
  EXPECT_EQ(scheduled_.size(), 2u);
  // 99 ms before: the report goes.
  AdvanceMs(2);
  sender->Process();
  EXPECT_EQ(datagrams_.size(), 2u);
  EXPECT_EQ(scheduled_.size(), 3u);
}

TEST_F(RtcpSenderFixture, ReceivingPipelineWaitsARandomisedInterval) {
  Configure(false, 1);
  auto sender = MakeSender();
  // Audio with the quality report switch on and idle switches off: 2000 ms.
  EXPECT_EQ(sender->report_interval_ms(), 2000);
  sender->Start();
  ASSERT_EQ(scheduled_.size(), 1u);
  EXPECT_GE(scheduled_[0].second, 1000);
  EXPECT_LT(scheduled_[0].second, 3000);
  EXPECT_EQ(sender->next_report_time_ns(),
            kSenderTestStartNs + scheduled_[0].second * 1000000);
  EXPECT_TRUE(datagrams_.empty());
}

TEST_F(RtcpSenderFixture, ReportIntervalTable) {
  struct Case {
    int32_t media_kind;
    bool quality;
    bool idle;
    uint16_t expected;
  } cases[] = {
      {1, true, false, 2000}, {1, true, true, 5000},  {1, false, false, 5000},
      {2, true, false, 1000}, {2, false, true, 1000},
  };
  Configure(false, 2);
  for (const Case& c : cases) {
    network_->media_kind = c.media_kind;
    context_.config().net_quality_report_enabled = c.quality;
    context_.config().idle_report_switch_a = c.idle;
    context_.config().idle_report_switch_b = c.idle;
    EXPECT_EQ(MakeSender()->report_interval_ms(), c.expected)
        << c.media_kind << " " << c.quality << " " << c.idle;
  }
}

TEST_F(RtcpSenderFixture, ByeTravelsTwiceInItsOwnCompounds) {
  Configure(true);
  network_->csrc_list = {0xC1, 0xC2};
  auto sender = MakeSender();
  sender->SendBye();
  ASSERT_EQ(datagrams_.size(), 2u);
  for (const auto& datagram : datagrams_) {
    std::vector<SenderTestPacket> packets = SplitDatagram(datagram);
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.back().type, Bye::kPacketType);
    Bye bye = ParseSenderTestPacket<Bye>(packets.back());
    EXPECT_EQ(bye.sender_ssrc(), kSenderTestOwnSsrc);
    EXPECT_EQ(bye.csrcs(), (std::vector<uint32_t>{0xC1, 0xC2}));
  }
}

TEST_F(RtcpSenderFixture, RembBitrateFloor) {
  Configure(false);
  auto sender = MakeSender();
  struct Case {
    int64_t given;
    uint64_t sent;
  } cases[] = {{250000, 300000}, {300002, 300002}};
  for (const Case& c : cases) {
    datagrams_.clear();
    sender->SetRemb(c.given, {1, 2});
    std::vector<SenderTestPacket> packets = AllPackets();
    ASSERT_EQ(packets.size(), 1u);
    Remb remb = ParseSenderTestPacket<Remb>(packets[0]);
    EXPECT_EQ(remb.bitrate_bps(), c.sent);
    EXPECT_EQ(remb.sender_ssrc(), kSenderTestRemoteSsrc);
  }
}

TEST_F(RtcpSenderFixture, FiveHundredNacksInThreeItems) {
  Configure(false);
  auto sender = MakeSender();
  std::vector<uint16_t> numbers;
  for (int i = 0; i < 500; ++i)
    numbers.push_back(static_cast<uint16_t>(100 + 3 * i));
  sender->SendNack(numbers, false);
  sender->SendNack({7, 8}, true);
  std::vector<SenderTestPacket> packets = AllPackets();
  std::vector<size_t> sizes;
  std::vector<uint32_t> media;
  std::vector<uint16_t> all;
  for (const SenderTestPacket& packet : packets) {
    ASSERT_EQ(packet.type, 205);
    Nack nack = ParseSenderTestPacket<Nack>(packet);
    EXPECT_EQ(nack.sender_ssrc(), kSenderTestOwnSsrc);
    sizes.push_back(nack.packet_ids().size());
    media.push_back(nack.media_ssrc());
    all.insert(all.end(), nack.packet_ids().begin(), nack.packet_ids().end());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{230, 230, 40, 2}));
  EXPECT_EQ(media,
            (std::vector<uint32_t>{kSenderTestRemoteSsrc, kSenderTestRemoteSsrc,
                                   kSenderTestRemoteSsrc, 0x4444}));
  numbers.push_back(7);
  numbers.push_back(8);
  EXPECT_EQ(all, numbers);
  NBRNetworkStatistics* statistics =
      context_.find_network_statistics(kSenderTestPipeline);
  ASSERT_NE(statistics, nullptr);
  EXPECT_EQ(statistics->nack_sent_packets, 4);
  EXPECT_EQ(statistics->nack_total, 500 + 270 + 40 + 2);
  EXPECT_EQ(statistics->nack_last_size, 2);
}

TEST_F(RtcpSenderFixture, RrtrQueueAndDlrrItems) {
  Configure(true);
  auto sender = MakeSender();
  for (uint32_t i = 0; i < 52; ++i)
    sender->OnRrtrReceived(RrtrInfo{i, 1000 + i, 0});
  sender->Start();
  scheduled_[0].first();
  ExtendedReports xr;
  for (const SenderTestPacket& packet : AllPackets()) {
    if (packet.type == ExtendedReports::kPacketType)
      xr = ParseSenderTestPacket<ExtendedReports>(packet);
  }
  ASSERT_EQ(xr.dlrr().sub_blocks().size(), 50u);
  // The 52nd record pushed out the first.
  EXPECT_EQ(xr.dlrr().sub_blocks().front().ssrc, 1u);
  EXPECT_EQ(xr.dlrr().sub_blocks().back().ssrc, 50u);
  // One record is left for the next report.
  datagrams_.clear();
  AdvanceMs(2000);
  sender->Process();
  ExtendedReports next;
  for (const SenderTestPacket& packet : AllPackets()) {
    if (packet.type == ExtendedReports::kPacketType)
      next = ParseSenderTestPacket<ExtendedReports>(packet);
  }
  ASSERT_EQ(next.dlrr().sub_blocks().size(), 1u);
  EXPECT_EQ(next.dlrr().sub_blocks()[0].ssrc, 51u);
}

TEST_F(RtcpSenderFixture, RequestKeysAndExtendedReportFolding) {
  Configure(false);
  auto sender = MakeSender();
  sender->SetSendCallback(nullptr);  // requests only accumulate
  sender->SetStreamBitrates({});     // receiving pipeline: ignored
  EXPECT_FALSE(sender->HasRequest(kXrGroup));
  sender->SendNetFeedback();
  sender->SendNetFeedback();
  EXPECT_TRUE(sender->HasRequest(kNetFeedback));
  sender->OnRrtrReceived(RrtrInfo{1, 2, 3});
  sender->Process();  // no callback: nothing built, nothing scheduled
  EXPECT_TRUE(scheduled_.empty());
  EXPECT_TRUE(datagrams_.empty());
}

TEST_F(RtcpSenderFixture, NetworkFeedbackZerosSentOnceThenSuppressed) {
  Configure(false);
  NBRNetworkStatistics* statistics =
      context_.find_network_statistics(kSenderTestPipeline);
  ASSERT_NE(statistics, nullptr);
  auto sender = MakeSender();
  sender->SendNetFeedback();
  EXPECT_TRUE(datagrams_.empty());  // all zero from the start
  statistics->feedback_ratio_a = 0.25f;
  sender->SendNetFeedback();
  ASSERT_EQ(datagrams_.size(), 1u);
  statistics->feedback_ratio_a = 0;
  sender->SendNetFeedback();
  ASSERT_EQ(datagrams_.size(), 2u);  // the return to zero is sent
  sender->SendNetFeedback();
  EXPECT_EQ(datagrams_.size(), 2u);
  EXPECT_FALSE(sender->HasRequest(kNetFeedback));
  NetFeedback first = ParseSenderTestPacket<NetFeedback>(AllPackets()[0]);
  EXPECT_EQ(first.value1(), 25);
}

TEST_F(RtcpSenderFixture, ChannelProfileFiveWithoutMediaSkipsReports) {
  Configure(true);
  context_.set_channel_profile(5, 0);
  auto sender = MakeSender();
  sender->Start();
  scheduled_[0].first();
  EXPECT_TRUE(datagrams_.empty());
  EXPECT_EQ(scheduled_.size(), 2u);  // the schedule goes on
  network_->last_capture_times_ms = {1234, 0};
  AdvanceMs(2000);
  sender->Process();
  ASSERT_EQ(datagrams_.size(), 1u);
  EXPECT_EQ(SplitDatagram(datagrams_[0])[0].type, SenderReport::kPacketType);
}

TEST_F(RtcpSenderFixture, IdleReceiverDropsItsReportButNotItsFeedback) {
  Configure(false);
  context_.config().idle_report_switch_a = true;
  context_.config().idle_report_switch_b = true;
  auto sender = MakeSender();
  sender->SetSendCallback(nullptr);
  sender->SetRemb(500000, {});
  sender->SetSendCallback([this](const std::vector<uint8_t>& datagram) {
    datagrams_.push_back(datagram);
  });
  sender->Start();
  AdvanceMs(scheduled_[0].second);
  scheduled_[0].first();
  std::vector<SenderTestPacket> packets = AllPackets();
  for (const SenderTestPacket& packet : packets)
    EXPECT_NE(packet.type, ReceiverReport::kPacketType);
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(packets[0].type, 206);  // the REMB
}

TEST_F(RtcpSenderFixture, ExtendedSequenceNumberUnwraps) {
  Configure(false);
  auto sender = MakeSender();
  std::vector<uint32_t> reported;
  for (uint16_t seq :
       {uint16_t{65534}, uint16_t{65535}, uint16_t{0}, uint16_t{1}}) {
    network_->receive_statistics.IncomingPacket(seq * 960u, seq, 0, 4, true,
                                                90);
    datagrams_.clear();
    AdvanceMs(1000);
    sender->Start();
    AdvanceMs(scheduled_.back().second);
    scheduled_.back().first();
    for (const SenderTestPacket& packet : AllPackets()) {
      if (packet.type == ReceiverReport::kPacketType) {
        ReceiverReport report = ParseSenderTestPacket<ReceiverReport>(packet);
        ASSERT_EQ(report.report_blocks().size(), 1u);
        // Sent by the local SSRC about the remote stream it receives.
        EXPECT_EQ(kSenderTestOwnSsrc, report.sender_ssrc());
        EXPECT_EQ(kSenderTestRemoteSsrc,
                  report.report_blocks()[0].source_ssrc());
        reported.push_back(report.report_blocks()[0].extended_high_seq_num());
      }
    }
  }
  EXPECT_EQ(reported, (std::vector<uint32_t>{65534, 65535, 65536, 65537}));
}

TEST_F(RtcpSenderFixture, FirstRtpFeedbackOnlyOnReceivingPipelines) {
  Configure(true);
  auto sender = MakeSender();
  sender->SendFirstRtpFeedback();
  EXPECT_TRUE(datagrams_.empty());
  EXPECT_TRUE(scheduled_.empty());
}

TEST_F(RtcpSenderFixture, KeyFrameRequestKinds) {
  struct Case {
    bool extended;
    int32_t request_value;
    bool force;
    uint8_t fmt;  // 1 PLI, 4 FIR
  } cases[] = {
      {false, 0, false, 1}, {false, 0, true, 1}, {true, 0, false, 4},
      {true, 5, false, 1},  {true, 5, true, 4},
  };
  Configure(false);
  NBRVideoRecvSubpipelineContext* video =
      context_.find_video_recv_subpipeline_context(kSenderTestPipeline);
  ASSERT_NE(video, nullptr);
  for (const Case& c : cases) {
    context_.config().extended_key_frame_request = c.extended;
    video->key_frame_request_value = c.request_value;
    auto sender = MakeSender();
    datagrams_.clear();
    sender->RequestKeyFrame(c.force);
    std::vector<SenderTestPacket> packets = AllPackets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].type, 206);
    EXPECT_EQ(packets[0].fmt, c.fmt)
        << c.extended << " " << c.request_value << " " << c.force;
  }
}

// The SSRC lists may shrink after a sender exists: a request that needs a
// missing SSRC builds nothing, logs once per kind and is removed.
TEST_F(RtcpSenderFixture, MissingSsrcBuildsNothingForThatRequest) {
  Configure(true);
  auto sender = MakeSender(1);
  network_->rtcp_ssrcs = {kSenderTestOwnSsrc};  // index 1 is gone
  network_->ssrc_list.clear();                  // FEC mode 1
  test::LogCapture logs;
  sender->SendBye();
  EXPECT_TRUE(datagrams_.empty());
  EXPECT_EQ(logs.Count("has no RTCP SSRC 1 for request 16"), 1);
  sender->SetRemb(400000, {});  // needs no own SSRC
  ASSERT_EQ(datagrams_.size(), 1u);
  EXPECT_EQ(AllPackets().size(), 1u);
  // FEC NACKs without a media SSRC are dropped; media NACKs still go.
  datagrams_.clear();
  sender->SendNack({5}, true);
  sender->SendNack({6}, false);
  std::vector<SenderTestPacket> packets = AllPackets();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(ParseSenderTestPacket<Nack>(packets[0]).packet_ids(),
            (std::vector<uint16_t>{6}));
  EXPECT_EQ(logs.Count("has no media SSRC for FEC NACKs"), 1);
}

TEST_F(RtcpSenderFixture, MissingCountersReadZero) {
  Configure(true);
  network_->last_capture_times_ms = {1000};
  network_->last_rtp_timestamps = {90000};
  auto sender = MakeSender();
  sender->Start();
  scheduled_[0].first();
  std::vector<SenderTestPacket> packets = AllPackets();
  ASSERT_FALSE(packets.empty());
  SenderReport report = ParseSenderTestPacket<SenderReport>(packets[0]);
  EXPECT_EQ(report.sender_packet_count(), 0u);
  EXPECT_EQ(report.sender_octet_count(), 0u);
  // 90 per ms since the capture time.
  const uint32_t now_ms = static_cast<uint32_t>(kSenderTestStartNs / 1000000);
  EXPECT_EQ(report.rtp_timestamp(), 90000u + 90u * (now_ms - 1000u));
}

TEST_F(RtcpSenderFixture, TransportFeedbackWithSystemInformation) {
  Configure(false);
  network_->sys_feedback_enabled = true;
  context_.process_cpu_usage = 0.5;
  context_.system_cpu_usage = 900.0;  // capped
  context_.memory_footprint_mb = 123.4;
  auto sender = MakeSender();
  auto feedback = std::make_unique<TransportFeedback>();
  feedback->SetBase(10, 64000);
  ASSERT_TRUE(feedback->AddReceivedPacket(10, 65000));
  sender->SendTransportFeedback(std::move(feedback), true);
  std::vector<SenderTestPacket> packets = AllPackets();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].type, 205);
  EXPECT_EQ(packets[0].fmt, 15);
  EXPECT_EQ(packets[1].type, 204);
  sender->SendTransportFeedback(nullptr, true);
  EXPECT_EQ(AllPackets().size(), 2u);
}

}  // namespace nbr_net_rtcp_sender_test
}  // namespace nbr
