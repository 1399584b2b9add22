#include "media_engine/congestion_control/net_sendside_congestioncontroller.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "json/json.h"
#include "media_engine/rtp_rtcp/media_unit_rtp_packet_size.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"
#include "tests/media_engine/congestion_control/cc_test_clock.h"

namespace nbr {
namespace {

constexpr uint32_t kPipeline = 7;
constexpr uint32_t kVideoSsrc = 1111;
constexpr uint32_t kAudioSsrc = 2222;
constexpr uint32_t kRtxSsrc = 3333;
constexpr uint8_t kVideoPt = 96;
constexpr uint8_t kRtxPt = 97;

const RtpExtensionMap kSsccTestMap = {{kRtpExtensionAbsoluteSendTime, 3},
                                      {kRtpExtensionTransportSequenceNumber, 5},
                                      {kRtpExtensionRepairedRtpStreamId, 10},
                                      {kRtpExtensionMid, 11},
                                      {kRtpExtensionStreamEventSessionId, 12}};

// A packet of `size` octets in all, with room for the absolute send time and
// the transport-wide sequence number (the packetizer reserves them) and, when
// asked, for a two-octet repaired stream id and MID.
std::unique_ptr<NBRNetRtpPacket> SsccPacket(uint32_t ssrc,
                                            uint16_t seq,
                                            size_t size = 500,
                                            uint8_t pt = kVideoPt,
                                            int64_t capture_ms = 1,
                                            bool rid_mid_room = false) {
  auto packet = std::make_unique<NBRNetRtpPacket>(
      NBRNetRtpPacket::Create(kSsccTestMap, 1450));
  packet->SetSequenceNumber(seq);
  packet->SetSsrc(ssrc);
  packet->SetPayloadType(pt);
  packet->AllocateExtension(kRtpExtensionAbsoluteSendTime, 3);
  packet->AllocateExtension(kRtpExtensionTransportSequenceNumber, 2);
  if (rid_mid_room) {
    packet->AllocateExtension(kRtpExtensionRepairedRtpStreamId, 2);
    packet->AllocateExtension(kRtpExtensionMid, 2);
  }
  uint8_t* payload = packet->AllocatePayload(size - packet->headers_size());
  for (size_t i = 0; i < size - packet->headers_size(); ++i)
    payload[i] = static_cast<uint8_t>(i);
  packet->info()->capture_time_ms = capture_ms;
  return packet;
}

// One packet handed to the send callback.
struct Sent {
  std::vector<uint8_t> octets;
  int kind = 0;
  int send_type = 0;
  uint32_t pipeline_id = 0;
  int64_t transport_sequence_number = -1;
  uint32_t ssrc = 0;
  uint16_t sequence_number = 0;
  uint8_t payload_type = 0;
  size_t padding = 0;
  std::vector<uint8_t> payload;
  int64_t time_ms = 0;
};

// A network controller that hands out scripted updates and records calls.
class ScriptedNetworkController : public NetworkControllerInterface {
 public:
  void reconfigure(const NetworkControllerConfig&) override {
    calls.push_back("reconfigure");
  }
  CcUpdate on_network_route_change(
      const NetworkRouteChangeNotice& notice) override {
    calls.push_back("route_change");
    last_route_flag = notice.route_flag;
    return route_update;
  }
  CcUpdate on_periodic_tick(CcTime) override { return tick; }
  CcUpdate on_receiver_limit(CcTime now, CcRate limit) override {
    calls.push_back("limit " + std::to_string(now) + " " +
                    std::to_string(limit));
    return CcUpdate();
  }
  CcUpdate on_rtt_update(CcTime now, CcDuration rtt) override {
    calls.push_back("rtt " + std::to_string(now) + " " + std::to_string(rtt));
    return CcUpdate();
  }
  CcUpdate on_packet_sent(SentPacketReport report) override {
    sent_reports.push_back(report);
    return CcUpdate();
  }
  CcUpdate reserved_update_a(int64_t) override { return CcUpdate(); }
  CcUpdate reserved_update_b() override { return CcUpdate(); }
  CcUpdate on_loss_report(CcTime now, int32_t lost, int32_t expected) override {
    calls.push_back("loss " + std::to_string(now) + " " + std::to_string(lost) +
                    " " + std::to_string(expected));
    return CcUpdate();
  }
  CcUpdate on_feedback_report(const FeedbackReport& report) override {
    feedback_reports.push_back(report);
    return feedback_update;
  }
  void on_route_flag_change() override { calls.push_back("flag_change"); }
  std::optional<CcStatisticsReport> get_statistics() override {
    return std::nullopt;
  }
  void reserved_notice() override {}
  void on_remote_loss_info(uint8_t b,
                           uint8_t a,
                           uint8_t c,
                           uint32_t,
                           int64_t) override {
    calls.push_back("plos " + std::to_string(b) + " " + std::to_string(a) +
                    " " + std::to_string(c));
  }

  CcUpdate tick;
  CcUpdate route_update;
  CcUpdate feedback_update;
  std::vector<std::string> calls;
  std::vector<SentPacketReport> sent_reports;
  std::vector<FeedbackReport> feedback_reports;
  uint8_t last_route_flag = 0;
};

struct SsccOptions {
  CongestionControlConfig config;
  PacerOptions pacer;
  StreamOptions stream;
  DesiredBwaConfig bwa;
  int32_t mode = 1;
  bool detector = false;
  bool post_task = true;
};

class SsccFixture : public ::testing::Test {
 protected:
  SsccFixture() { clock_.SetMs(100000); }

  void Build(SsccOptions options = SsccOptions()) {
    options_ = options;
    controller_ = std::make_shared<NetSendSideCongestionController>(
        options.config, options.pacer, options.stream, &clock_, options.bwa,
        RateConstraints(), 0, options.mode, options.detector);
    controller_->SetSendPacketCallback(
        [this](std::unique_ptr<NBRNetRtpPacket> packet, int kind, int type,
               uint32_t pipeline, int64_t tseq) {
          Sent sent;
          sent.octets = packet->Serialize();
          sent.kind = kind;
          sent.send_type = type;
          sent.pipeline_id = pipeline;
          sent.transport_sequence_number = tseq;
          sent.time_ms = clock_.NowMs();
          sent.ssrc = packet->Ssrc();
          sent.sequence_number = packet->SequenceNumber();
          sent.payload_type = packet->PayloadType();
          // The payload as a receiver sees it (an RTX copy's original
          // sequence number included).
          NBRNetRtpPacket parsed = NBRNetRtpPacket::Create(kSsccTestMap, 1450);
          EXPECT_TRUE(parsed.Parse(sent.octets.data(), sent.octets.size()));
          sent.padding = parsed.padding_size();
          sent.payload.assign(parsed.payload(),
                              parsed.payload() + parsed.payload_size());
          sent_.push_back(std::move(sent));
          return packet;
        });
    if (options.post_task) {
      controller_->SetPostTaskCallback(
          [this](std::function<void()> task) { posted_.push_back(task); });
    }
    auto scripted = std::make_unique<ScriptedNetworkController>();
    network_ = scripted.get();
    controller_->SetNetworkControllerForTesting(std::move(scripted));
  }

  void RunPosted() {
    std::vector<std::function<void()>> tasks;
    tasks.swap(posted_);
    for (auto& task : tasks)
      task();
  }

  // Video stream with the transport-wide extension and RTX registered.
  void RegisterVideo(bool rtx = true, int32_t status = 1) {
    controller_->AddStreamExtension(kPipeline, kVideoSsrc,
                                    kRtpExtensionTransportSequenceNumber, 5);
    if (rtx) {
      controller_->SetRtxStatus(kPipeline, kVideoSsrc, status);
      controller_->SetRtxSsrc(kPipeline, kRtxSsrc, kVideoSsrc);
      controller_->SetRtxPayloadType(kPipeline, kRtxPt, kVideoPt);
    }
  }

  void InsertVideo(uint16_t seq, size_t size = 500, bool rid_mid = false) {
    controller_->InsertPacket(
        kPipeline, kVideoSsrc, 2, kPacketTypeMedia,
        SsccPacket(kVideoSsrc, seq, size, kVideoPt, clock_.NowMs(), rid_mid),
        false);
  }

  // Runs the pacer until its queue is empty (at most `rounds` steps).
  void DrainPacer(int rounds = 200) {
    auto pacer = controller_->paced_sender();
    ASSERT_TRUE(pacer);
    pacer->SetPacingRates(50000000, 0);
    for (int i = 0; i < rounds && pacer->QueueSizePackets() > 0; ++i) {
      clock_.AdvanceMs(5);
      controller_->PacerProcess();
    }
    EXPECT_EQ(pacer->QueueSizePackets(), 0u);
  }

  SsccOptions NoPacer() {
    SsccOptions options;
    options.pacer.pacer_enable = false;
    return options;
  }

  cc_test::CcTestClock clock_;
  SsccOptions options_;
  std::shared_ptr<NetSendSideCongestionController> controller_;
  ScriptedNetworkController* network_ = nullptr;
  std::vector<Sent> sent_;
  std::vector<std::function<void()>> posted_;
};

TEST(SsccKinds, MediaKindAndPacerClass) {
  struct Case {
    int media_type;
    bool screen;
    int kind;
    int pacer_class;
  } cases[] = {{1, false, 1, 1}, {1, true, 5, 1},  {2, false, 2, 0},
               {2, true, 4, 2},  {3, false, 3, 2}, {3, true, 3, 2},
               {0, false, 0, 2}, {9, true, 0, 2}};
  for (const Case& c : cases) {
    const int kind = MediaKindFromMediaType(c.media_type, c.screen);
    EXPECT_EQ(kind, c.kind) << c.media_type << " " << c.screen;
    EXPECT_EQ(PacerPriorityClass(kind), c.pacer_class) << kind;
  }
}

TEST_F(SsccFixture, ConstructionChoosesThePacer) {
  struct Case {
    std::optional<bool> pacer_enable;
    int32_t mode;
    bool air_play;
    bool detector;
    bool has_pacer;
  } cases[] = {
      {std::nullopt, 1, false, false, true}, {false, 1, false, false, false},
      {true, 3, true, false, false},         {true, 3, true, true, true},
      {true, 3, false, false, true},
  };
  for (const Case& c : cases) {
    SsccOptions options;
    options.pacer.pacer_enable = c.pacer_enable;
    options.mode = c.mode;
    options.config.enable_air_play_up_policy = c.air_play;
    options.detector = c.detector;
    Build(options);
    EXPECT_EQ(controller_->HasPacedSender(), c.has_pacer)
        << c.mode << " " << c.air_play << " " << c.detector;
    if (!c.has_pacer) {
      EXPECT_EQ(controller_->PacerProcess(), 5);
    }
    if (c.has_pacer) {
      auto pacer = controller_->paced_sender();
      EXPECT_EQ(pacer->queue_time_limit_ms(), 2000);
      EXPECT_FLOAT_EQ(pacer->pacing_factor(), 6.0f);
      EXPECT_TRUE(pacer->enable_unique_queue());
      EXPECT_FALSE(pacer->enable_switch_mode());
      // 300 kbit/s, scaled by the configured pacing factor.
      EXPECT_EQ(pacer->pacing_bitrate_kbps(), 1800u);
      EXPECT_EQ(pacer->padding_rate_kbps(), 0);
    }
  }
}

TEST_F(SsccFixture, AllocationSwitchAndDefaults) {
  SsccOptions options;
  Build(options);
  EXPECT_EQ(controller_->allocation_switch(), 1);
  EXPECT_TRUE(controller_->use_video_probe());
  EXPECT_EQ(controller_->retransmission_rtt_ms(), 50);
  EXPECT_EQ(controller_->HistorySizeForKind(kMediaKindVideo), 600);
  EXPECT_EQ(controller_->HistorySizeForKind(kMediaKindOther), 600);
  const std::map<int32_t, int32_t> defaults = {
      {0, 0}, {1, 1}, {2, 0}, {3, 2}, {4, 1}, {5, 2}, {6, 3}, {7, 1}, {8, 3}};
  EXPECT_EQ(controller_->send_priority_map(), defaults);
  controller_->SetSendPriorityTable({});
  EXPECT_EQ(controller_->send_priority_map(), defaults);
  controller_->SetSendPriorityTable({{3, 9}});
  EXPECT_EQ(controller_->send_priority_map(),
            (std::map<int32_t, int32_t>{{3, 9}}));

  options.mode = 3;
  options.config.enable_air_play_up_policy = true;
  Build(options);
  EXPECT_EQ(controller_->allocation_switch(), 0);
  options.config.enable_bwa = 2;
  Build(options);
  EXPECT_EQ(controller_->allocation_switch(), 2);
  options.config.enable_bwa = -1;
  options.mode = 1;
  Build(options);
  EXPECT_EQ(controller_->allocation_switch(), 1);
}

TEST_F(SsccFixture, StreamExtensionsKeepOneTimeStamp) {
  struct Case {
    std::vector<std::pair<uint8_t, int32_t>> registered;
    std::vector<std::pair<uint8_t, int32_t>> kept;
  } cases[] = {
      {{{3, 2}, {5, 4}}, {{5, 4}}},
      {{{5, 4}, {3, 2}}, {{5, 4}}},
      {{{3, 2}, {13, 6}}, {{3, 2}, {13, 6}}},
      {{{14, 6}, {14, 8}}, {{14, 6}}},
  };
  uint32_t ssrc = 1;
  for (const Case& c : cases) {
    Build();
    for (const auto& entry : c.registered)
      controller_->AddStreamExtension(kPipeline, ssrc, entry.first,
                                      entry.second);
    EXPECT_EQ(controller_->stream_extensions(MakeMediaSsrcId(kPipeline, ssrc)),
              c.kept);
    ++ssrc;
  }
}

TEST_F(SsccFixture, DirectSendStampsAbsoluteSendTimeAndTransportNumbers) {
  Build(NoPacer());
  RegisterVideo(false);
  clock_.SetMs(1000);
  InsertVideo(10);
  InsertVideo(11);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0].transport_sequence_number, 1);
  EXPECT_EQ(sent_[1].transport_sequence_number, 2);
  EXPECT_EQ(sent_[0].send_type, kPacketTypeMedia);
  EXPECT_EQ(sent_[0].kind, kMediaKindVideo);
  NBRNetRtpPacket parsed = NBRNetRtpPacket::Create(kSsccTestMap, 1450);
  ASSERT_TRUE(parsed.Parse(sent_[0].octets.data(), sent_[0].octets.size()));
  RtpHeaderRecord header;
  parsed.GetHeader(&header);
  EXPECT_TRUE(header.has_abs_send_time);
  EXPECT_EQ(header.abs_send_time, 262144u);
  EXPECT_TRUE(header.has_transport_sequence_number);
  EXPECT_EQ(header.transport_sequence_number, 1);
  // Still stored for retransmission.
  ASSERT_NE(controller_->media_history(MakeMediaSsrcId(kPipeline, kVideoSsrc)),
            nullptr);
  EXPECT_EQ(controller_->media_history(MakeMediaSsrcId(kPipeline, kVideoSsrc))
                ->StoredCount(),
            2u);
}

TEST_F(SsccFixture, TransportNumbersWrapAfter65535) {
  Build(NoPacer());
  RegisterVideo(false);
  for (int i = 0; i < 65537; ++i)
    InsertVideo(static_cast<uint16_t>(i), 100);
  ASSERT_EQ(sent_.size(), 65537u);
  EXPECT_EQ(sent_[0].transport_sequence_number, 1);
  EXPECT_EQ(sent_[65534].transport_sequence_number, 65535);
  EXPECT_EQ(sent_[65535].transport_sequence_number, 0);
  EXPECT_EQ(sent_[65536].transport_sequence_number, 1);
}

TEST_F(SsccFixture, AudioTransportNumbersNeedTheSwitchOrADetector) {
  struct Case {
    std::optional<bool> audio_tcc;
    bool detector;
    bool registered;
    bool numbered;
  } cases[] = {{std::nullopt, false, true, false},
               {true, false, true, true},
               {std::nullopt, true, true, true},
               {true, false, false, false}};
  for (const Case& c : cases) {
    SsccOptions options = NoPacer();
    options.stream.enable_audio_tcc = c.audio_tcc;
    options.detector = c.detector;
    // Without a pacer the detector keeps none either in this table.
    Build(options);
    if (c.registered) {
      controller_->AddStreamExtension(kPipeline, kAudioSsrc,
                                      kRtpExtensionTransportSequenceNumber, 5);
    }
    sent_.clear();
    controller_->InsertPacket(kPipeline, kAudioSsrc, 1, kPacketTypeMedia,
                              SsccPacket(kAudioSsrc, 1, 120, 111), false);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].transport_sequence_number >= 0, c.numbered)
        << c.detector << " " << c.registered;
    EXPECT_EQ(sent_[0].kind, kMediaKindAudio);
  }
}

TEST_F(SsccFixture, AirPlayModeSendsWithoutStoringUntilTheNextStep) {
  SsccOptions options;
  options.mode = 3;
  options.config.enable_air_play_up_policy = true;
  Build(options);
  ASSERT_FALSE(controller_->HasPacedSender());
  RegisterVideo(false);
  InsertVideo(1);
  EXPECT_EQ(sent_.size(), 1u);
  EXPECT_EQ(controller_->media_history(MakeMediaSsrcId(kPipeline, kVideoSsrc)),
            nullptr);
  controller_->Process(clock_.NowMs());
  EXPECT_EQ(controller_->mode(), 7);
  InsertVideo(2);
  EXPECT_EQ(sent_.size(), 2u);
  ASSERT_NE(controller_->media_history(MakeMediaSsrcId(kPipeline, kVideoSsrc)),
            nullptr);
}

TEST_F(SsccFixture, PacedPacketsLeaveThroughTheHistory) {
  Build();
  RegisterVideo(false);
  controller_->AddPipeline(kPipeline, 1, kMediaKindVideo);
  for (uint16_t seq = 1; seq <= 3; ++seq)
    InsertVideo(seq);
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(controller_->PacerQueuedPackets(), 3);
  DrainPacer();
  ASSERT_EQ(sent_.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent_[i].sequence_number, i + 1);
    EXPECT_EQ(sent_[i].transport_sequence_number, static_cast<int64_t>(i + 1));
  }
  // The posted statistics reach the pipeline's observer on the worker.
  int32_t media = 0, fec = 0, rtx = 0, fec_rtx = 0, padding = 0;
  controller_->GetPipelineSendRates(kPipeline, kVideoSsrc, &media, &fec, &rtx,
                                    &fec_rtx, &padding);
  EXPECT_EQ(media, 0);
  RunPosted();
  clock_.AdvanceMs(100);
  controller_->GetPipelineSendRates(kPipeline, kVideoSsrc, &media, &fec, &rtx,
                                    &fec_rtx, &padding);
  EXPECT_GT(media, 0);
  EXPECT_EQ(rtx, 0);
}

TEST_F(SsccFixture, ClosuresDoNothingOnceTheControllerIsGone) {
  Build();
  RegisterVideo(false);
  controller_->AddPipeline(kPipeline, 1, kMediaKindVideo);
  InsertVideo(1);
  ASSERT_FALSE(posted_.empty());
  std::weak_ptr<NetSendSideCongestionController> weak = controller_;
  controller_.reset();
  // The pending closures do not keep the controller alive...
  EXPECT_TRUE(weak.expired());
  // ...and, run afterwards, neither touch it (the sanitizers watch that)
  // nor send or post anything.
  const size_t sent = sent_.size();
  RunPosted();
  EXPECT_EQ(sent_.size(), sent);
  EXPECT_TRUE(posted_.empty());
}

TEST_F(SsccFixture, RtxCopyCarriesTheOriginalSequenceNumberFirst) {
  Build(NoPacer());
  RegisterVideo(true);
  controller_->SetRepairedRid(kPipeline, kVideoSsrc, "r1");
  controller_->SetMid(kPipeline, kVideoSsrc, "m0");
  const auto start =
      controller_->rtx_sequence_number(MakeMediaSsrcId(kPipeline, kVideoSsrc));
  ASSERT_TRUE(start);
  EXPECT_GE(*start, 1);
  EXPECT_LE(*start, 32767);
  // A second registration keeps the running sequence numbers.
  controller_->SetRtxSsrc(kPipeline, kRtxSsrc, kVideoSsrc);
  EXPECT_EQ(
      controller_->rtx_sequence_number(MakeMediaSsrcId(kPipeline, kVideoSsrc)),
      start);
  InsertVideo(300, 500, true);
  clock_.AdvanceMs(100);
  controller_->OnNackList(kPipeline, kVideoSsrc, {300});
  ASSERT_EQ(sent_.size(), 2u);
  const Sent& rtx = sent_[1];
  EXPECT_EQ(rtx.send_type, kPacketTypeRetransmission);
  EXPECT_EQ(rtx.ssrc, kRtxSsrc);
  EXPECT_EQ(rtx.payload_type, kRtxPt);
  EXPECT_EQ(rtx.sequence_number, *start);
  ASSERT_GE(rtx.payload.size(), 2u);
  EXPECT_EQ(rtx.payload[0], 300 >> 8);
  EXPECT_EQ(rtx.payload[1], 300 & 0xFF);
  EXPECT_EQ(rtx.payload.size(), sent_[0].payload.size() + 2);
  EXPECT_EQ(std::vector<uint8_t>(rtx.payload.begin() + 2, rtx.payload.end()),
            sent_[0].payload);
  NBRNetRtpPacket parsed = NBRNetRtpPacket::Create(kSsccTestMap, 1450);
  ASSERT_TRUE(parsed.Parse(rtx.octets.data(), rtx.octets.size()));
  RtpHeaderRecord header;
  parsed.GetHeader(&header);
  EXPECT_STREQ(header.repaired_stream_id, "r1");
  EXPECT_STREQ(header.mid, "m0");
  EXPECT_EQ(
      controller_->rtx_sequence_number(MakeMediaSsrcId(kPipeline, kVideoSsrc)),
      static_cast<uint16_t>(*start + 1));
}

TEST_F(SsccFixture, RetransmissionWithoutRtxKeepsItsOwnSsrc) {
  Build(NoPacer());
  RegisterVideo(false);
  InsertVideo(40);
  clock_.AdvanceMs(100);
  controller_->OnNackList(kPipeline, kVideoSsrc, {40});
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].send_type, kPacketTypeRetransmission);
  EXPECT_EQ(sent_[1].ssrc, kVideoSsrc);
  EXPECT_EQ(sent_[1].sequence_number, 40);
}

// A retransmission whose RTX copy cannot be built is dropped; the pacer
// keeps sending the packets queued behind it.
TEST_F(SsccFixture, FailedRtxBuildDoesNotStallThePacer) {
  Build();
  controller_->AddStreamExtension(kPipeline, kVideoSsrc,
                                  kRtpExtensionTransportSequenceNumber, 5);
  controller_->SetRtxStatus(kPipeline, kVideoSsrc, 1);  // No RTX SSRC.
  InsertVideo(1);
  DrainPacer();
  ASSERT_EQ(sent_.size(), 1u);
  clock_.AdvanceMs(100);
  controller_->OnNackList(kPipeline, kVideoSsrc, {1});
  InsertVideo(2);
  int32_t octets = -1;
  EXPECT_TRUE(
      controller_->TimeToSendPacket(MakeMediaSsrcId(kPipeline, kVideoSsrc), 1,
                                    0, true, PacingInfo(), &octets, false));
  EXPECT_EQ(octets, 0);
  DrainPacer();
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].sequence_number, 2);
  EXPECT_EQ(sent_[1].send_type, kPacketTypeMedia);
}

TEST_F(SsccFixture, TimeToSendPacketForAGonePacketIsTrue) {
  Build();
  int32_t octets = -1;
  EXPECT_TRUE(
      controller_->TimeToSendPacket(MakeMediaSsrcId(kPipeline, kVideoSsrc), 1,
                                    0, false, PacingInfo(), &octets, false));
  EXPECT_EQ(octets, 0);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(SsccFixture, NackListWithRedundancyCopies) {
  Build();
  RegisterVideo(false);
  for (uint16_t seq = 1; seq <= 10; ++seq)
    InsertVideo(seq);
  DrainPacer();
  sent_.clear();
  clock_.AdvanceMs(200);
  controller_->set_allocator_send_flag(true);
  controller_->OnNackList(kPipeline, kVideoSsrc, {5, 6, 7, 8});
  DrainPacer();
  std::vector<uint16_t> order;
  for (const Sent& sent : sent_) {
    EXPECT_EQ(sent.send_type, kPacketTypeRetransmission);
    order.push_back(sent.sequence_number);
  }
  EXPECT_EQ(order, (std::vector<uint16_t>{5, 6, 7, 8, 6, 8}));
}

TEST_F(SsccFixture, NackWithoutPostTaskCallbackIsCountedNowhere) {
  SsccOptions options;
  options.post_task = false;
  Build(options);
  RegisterVideo(false);
  InsertVideo(1);
  DrainPacer();
  clock_.AdvanceMs(200);
  controller_->OnNackList(kPipeline, kVideoSsrc, {1});
  DrainPacer();
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].send_type, kPacketTypeRetransmission);
}

TEST_F(SsccFixture, AirPlayNackGates) {
  struct Case {
    int32_t retran_mode;
    bool screen;
    bool answered;
  } cases[] = {{0, false, false},
               {0, true, false},
               {1, false, false},
               {1, true, true},
               {2, false, true}};
  for (const Case& c : cases) {
    SsccOptions options;
    options.mode = 3;
    options.config.enable_air_play_up_policy = true;
    options.config.retran_mode_in_air_play = c.retran_mode;
    Build(options);
    sent_.clear();
    controller_->InsertPacket(kPipeline, kAudioSsrc, 1, kPacketTypeMedia,
                              SsccPacket(kAudioSsrc, 9, 120, 111), c.screen);
    clock_.AdvanceMs(200);
    controller_->OnNackList(kPipeline, kAudioSsrc, {9});
    EXPECT_EQ(sent_.size(), c.answered ? 2u : 1u)
        << c.retran_mode << " " << c.screen;
  }
}

// The retransmission's priority key is looked up in the send-priority
// table, which gains every missing key it is asked for.
TEST_F(SsccFixture, QueuedRetransmissionKeys) {
  struct Case {
    int media_type;
    bool screen;
    int packet_type;
    int media_key;
    int retransmission_key;
  } cases[] = {{2, false, kPacketTypeMedia, 3, 4},
               {2, false, kPacketTypeFec, 5, 4},
               {1, false, kPacketTypeMedia, 0, 1},
               {2, true, kPacketTypeMedia, 6, 7}};
  for (const Case& c : cases) {
    SsccOptions options;
    options.stream.enable_fec_nack = true;
    Build(options);
    controller_->SetSendPriorityTable({{100, 1}});
    controller_->InsertPacket(kPipeline, kVideoSsrc, c.media_type,
                              c.packet_type, SsccPacket(kVideoSsrc, 1),
                              c.screen);
    EXPECT_EQ(controller_->send_priority_map(),
              (std::map<int32_t, int32_t>{{c.media_key, 0}, {100, 1}}));
    DrainPacer();
    clock_.AdvanceMs(200);
    controller_->OnNackList(kPipeline, kVideoSsrc, {1});
    EXPECT_EQ(controller_->PacerQueuedPackets(), 1);
    EXPECT_EQ(controller_->send_priority_map(),
              (std::map<int32_t, int32_t>{
                  {c.media_key, 0}, {c.retransmission_key, 0}, {100, 1}}))
        << c.media_key;
    sent_.clear();
    DrainPacer();
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].send_type, c.packet_type == kPacketTypeFec
                                      ? kPacketTypeFecRetransmission
                                      : kPacketTypeRetransmission);
  }
}

TEST_F(SsccFixture, PaddingFromHistoryThenPlainPadding) {
  SsccOptions options;
  options.stream.enable_rtppad_for_padding = true;
  Build(options);
  RegisterVideo(true, 3);
  for (uint16_t seq = 1; seq <= 3; ++seq)
    InsertVideo(seq, 1000);
  DrainPacer();
  sent_.clear();
  // Recent, large stored packets go out first, as RTX copies.
  const uint64_t sent = controller_->TimeToSendPadding(2500, PacingInfo());
  EXPECT_GE(sent, 2500u);
  ASSERT_FALSE(sent_.empty());
  EXPECT_EQ(sent_[0].padding, 0u);
  EXPECT_FALSE(sent_[0].payload.empty());
  for (const Sent& padding : sent_) {
    EXPECT_EQ(padding.ssrc, kRtxSsrc);
    EXPECT_EQ(padding.send_type, kPacketTypeRetransmission);
  }
  // Once the stored packets are too old, empty padding packets fill in.
  clock_.AdvanceMs(1000);
  sent_.clear();
  const uint64_t plain = controller_->TimeToSendPadding(500, PacingInfo());
  ASSERT_FALSE(sent_.empty());
  uint64_t octets = 0;
  for (const Sent& padding : sent_) {
    octets += padding.octets.size();
    EXPECT_EQ(padding.ssrc, kRtxSsrc);
    EXPECT_EQ(padding.payload_type, kRtxPt);
    EXPECT_EQ(padding.padding, 224u);
    EXPECT_TRUE(padding.payload.empty());
    EXPECT_NE(padding.octets[0] & 0x20, 0);  // P bit
    EXPECT_EQ(padding.octets.back(), 224);
    EXPECT_GE(padding.transport_sequence_number, 0);
  }
  EXPECT_EQ(plain, octets);
  EXPECT_GE(plain, 500u);
  EXPECT_LT(plain - sent_.back().octets.size(), 500u);
  RunPosted();
  EXPECT_TRUE(controller_->PaddingRate(clock_.NowMs()).has_value());
}

TEST_F(SsccFixture, OldHistoryPaddingWithoutRtpPaddingStillUsesStoredPackets) {
  Build();  // RTP padding not allowed: no age or size limits.
  RegisterVideo(true, 3);
  InsertVideo(1, 200);
  DrainPacer();
  clock_.AdvanceMs(5000);
  sent_.clear();
  EXPECT_GE(controller_->TimeToSendPadding(300, PacingInfo()), 300u);
  ASSERT_FALSE(sent_.empty());
  for (const Sent& padding : sent_)
    EXPECT_EQ(padding.padding, 0u);
}

TEST_F(SsccFixture, PaddingNeedsTheHistoryBit) {
  Build();
  RegisterVideo(true, 1);  // RTX on, padding from history off.
  InsertVideo(1, 1000);
  DrainPacer();
  sent_.clear();
  EXPECT_EQ(controller_->TimeToSendPadding(1000, PacingInfo()), 0u);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(SsccFixture, RtxPayloadTypeMustNotBeNegative) {
  Build(NoPacer());
  controller_->AddStreamExtension(kPipeline, kVideoSsrc,
                                  kRtpExtensionTransportSequenceNumber, 5);
  controller_->SetRtxStatus(kPipeline, kVideoSsrc, 1);
  controller_->SetRtxSsrc(kPipeline, kRtxSsrc, kVideoSsrc);
  controller_->SetRtxPayloadType(kPipeline, -1, kVideoPt);
  InsertVideo(1);
  clock_.AdvanceMs(100);
  controller_->OnNackList(kPipeline, kVideoSsrc, {1});
  EXPECT_EQ(sent_.size(), 1u);  // The RTX copy fails: no payload type.
  controller_->SetRtxPayloadType(kPipeline, 0, kVideoPt);
  clock_.AdvanceMs(100);
  controller_->OnNackList(kPipeline, kVideoSsrc, {1});
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].payload_type, 0);
}

TEST_F(SsccFixture, PipelinesObserversAndLimiters) {
  Build();
  controller_->AddPipeline(1, 4, kMediaKindScreenAudio);
  auto first = controller_->observer(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->media_type(), kMediaKindAudio);
  controller_->AddPipeline(1, 9, kMediaKindVideo);
  EXPECT_EQ(controller_->observer(1), first);
  EXPECT_EQ(first->content_flag(), 4);
  controller_->SetPipelinePriority(1, 6);
  EXPECT_EQ(first->content_flag(), 6);
  EXPECT_TRUE(controller_->HasRateLimiter(1));
  EXPECT_EQ(controller_->AverageNackResendDelay(1), 0u);
  controller_->RemovePipeline(1);
  EXPECT_FALSE(controller_->observer(1));
  EXPECT_FALSE(controller_->HasRateLimiter(1));
  int32_t rates[5] = {1, 1, 1, 1, 1};
  controller_->GetPipelineSendRates(1, 5, &rates[0], &rates[1], &rates[2],
                                    &rates[3], &rates[4]);
  for (int32_t rate : rates)
    EXPECT_EQ(rate, 0);
}

TEST_F(SsccFixture, RemoveSsrcForgetsTheStreamsRecords) {
  Build();
  RegisterVideo(true);
  InsertVideo(1);
  DrainPacer();
  EXPECT_TRUE(controller_->RemoveSsrc(kPipeline, kVideoSsrc, 0));
  EXPECT_EQ(controller_->media_history(MakeMediaSsrcId(kPipeline, kVideoSsrc)),
            nullptr);
  EXPECT_TRUE(
      controller_->stream_extensions(MakeMediaSsrcId(kPipeline, kVideoSsrc))
          .empty());
  EXPECT_FALSE(controller_->RemoveSsrc(kPipeline, kVideoSsrc, 0));
  // The RTX settings stay for a returning stream.
  EXPECT_TRUE(
      controller_->rtx_sequence_number(MakeMediaSsrcId(kPipeline, kVideoSsrc)));
}

TEST_F(SsccFixture, ReportBlocksGiveLossAndRtt) {
  Build();
  auto block = [](uint32_t source, int32_t lost, uint32_t highest) {
    ReportBlock b;
    b.SetMediaSsrc(source);
    b.SetCumulativeLost(lost);
    b.SetExtHighestSeqNum(highest);
    return b;
  };
  controller_->OnReportBlocks({block(1, 10, 1000), block(2, 0, 5000)}, 80, 2000,
                              0);
  EXPECT_TRUE(network_->calls.empty());  // First blocks: no deltas.
  controller_->OnReportBlocks({block(1, 11, 1050), block(2, 1, 5050)}, 80, 3000,
                              0);
  EXPECT_EQ(network_->calls, (std::vector<std::string>{"rtt 3000000 80000",
                                                       "loss 3000000 2 100"}));
  network_->calls.clear();
  controller_->OnReportBlocks({block(1, 12, 1100)}, 0, 4000, 0);
  EXPECT_TRUE(network_->calls.empty());
  // More lost than expected: nothing.
  controller_->OnReportBlocks({block(1, 100, 1101)}, 80, 5000, 0);
  EXPECT_TRUE(network_->calls.empty());
  EXPECT_EQ(controller_->last_report_block_count(), 2u);
  controller_->ResetRoute();
  EXPECT_EQ(controller_->last_report_block_count(), 0u);
}

TEST_F(SsccFixture, RemoteLossAndReceiverLimitReachTheNetworkController) {
  Build();
  controller_->OnRemoteLossReport(1, 2, 3, 500, 0);
  controller_->OnReceiverBitrateLimit(300000, 700);
  EXPECT_EQ(network_->calls,
            (std::vector<std::string>{"plos 2 1 3", "limit 700000 300000"}));
}

TEST_F(SsccFixture, RouteFlagChangeClearsOnlyOnChange) {
  Build();
  NetworkRouteChangeNotice notice;
  notice.route_flag = 1;
  controller_->OnRouteChanged(notice);
  controller_->OnRouteChanged(notice);
  EXPECT_EQ(network_->calls,
            (std::vector<std::string>{"flag_change", "route_change",
                                      "route_change"}));
  EXPECT_EQ(controller_->route_flag(), 1);
}

TEST_F(SsccFixture, SentNoticesCarryTheTotalSendRate) {
  Build(NoPacer());
  RegisterVideo(false);
  InsertVideo(1);
  ASSERT_EQ(sent_.size(), 1u);
  SentPacketNotice notice(sent_[0].transport_sequence_number, clock_.NowMs());
  notice.info.included_in_feedback = true;
  notice.info.packet_size_octets = 500;
  controller_->OnSentPacket(notice);
  ASSERT_EQ(network_->sent_reports.size(), 1u);
  EXPECT_EQ(network_->sent_reports[0].reserved,
            controller_->total_send_rate_bps());
}

TEST_F(SsccFixture, FeedbackAcknowledgesStoredPackets) {
  Build();
  RegisterVideo(false);
  for (uint16_t seq = 1; seq <= 3; ++seq)
    InsertVideo(seq);
  DrainPacer();
  for (const Sent& sent : sent_) {
    SentPacketNotice notice(sent.transport_sequence_number, clock_.NowMs());
    notice.info.included_in_feedback = true;
    notice.info.packet_size_octets = sent.octets.size();
    controller_->OnSentPacket(notice);
  }
  TransportFeedback feedback;
  const int64_t base_us = 64000 * 10;
  feedback.SetBase(1, base_us);
  ASSERT_TRUE(feedback.AddReceivedPacket(1, base_us + 1000));
  ASSERT_TRUE(feedback.AddReceivedPacket(3, base_us + 3000));
  const rtc::CopyOnWriteBuffer octets = feedback.BuildBuffer();
  controller_->OnTransportFeedbackPacket(
      octets.data(), static_cast<uint32_t>(octets.size()), clock_.NowMs());
  ASSERT_EQ(network_->feedback_reports.size(), 1u);
  std::vector<PacketState> states;
  controller_->media_history(MakeMediaSsrcId(kPipeline, kVideoSsrc))
      ->GetAllPacketStates(&states);
  ASSERT_EQ(states.size(), 3u);
  for (const PacketState& state : states)
    EXPECT_EQ(state.acknowledged, state.sequence_number != 2)
        << state.sequence_number;
  // Garbage and empty buffers are ignored.
  const uint8_t junk[4] = {1, 2, 3, 4};
  controller_->OnTransportFeedbackPacket(junk, 4, clock_.NowMs());
  controller_->OnTransportFeedbackPacket(nullptr, 0, clock_.NowMs());
  EXPECT_EQ(network_->feedback_reports.size(), 1u);
}

// Scripted updates of the periodic step.
class SsccProcessTest : public SsccFixture {
 protected:
  void Tick(int32_t target, int32_t measured_rtt, float fraction_loss) {
    network_->tick = CcUpdate();
    network_->tick.target.target_bitrate_bps = target;
    network_->tick.target.link_quality.measured_rtt_ms = measured_rtt;
    network_->tick.target.link_quality.fraction_loss = fraction_loss;
    controller_->Process(clock_.NowMs());
  }
};

TEST_F(SsccProcessTest, DirectModeAndRetransmissionState) {
  SsccOptions options;
  options.pacer.pacer_switch_mode = true;
  Build(options);
  struct Case {
    int32_t rtt;
    float loss;
    bool direct;
    int64_t kept_rtt;
  } cases[] = {{150, 0.04f, true, 150}, {150, 0.05f, false, 150},
               {0, 0.0f, false, 150},   {10000, 0.0f, false, 150},
               {199, 0.0f, true, 199},  {200, 0.0f, false, 200}};
  for (const Case& c : cases) {
    Tick(500000, c.rtt, c.loss);
    EXPECT_EQ(controller_->direct_mode(), c.direct) << c.rtt << " " << c.loss;
    EXPECT_EQ(controller_->retransmission_rtt_ms(), c.kept_rtt) << c.rtt;
  }
}

TEST_F(SsccProcessTest, FloorRaisesRatesOnlyWithTheRouteFlag) {
  SsccOptions options;
  options.config.rate_floor_bps = 500000;
  Build(options);
  network_->tick = CcUpdate();
  network_->tick.target.target_bitrate_bps = 300000;
  network_->tick.pacing = PacingSection();
  network_->tick.pacing->pacing_rate = 400000;
  controller_->Process(clock_.NowMs());
  // Pacing budgets carry the pacing factor 6.
  EXPECT_EQ(controller_->paced_sender()->pacing_bitrate_kbps(), 2400u);
  NetworkRouteChangeNotice notice;
  notice.route_flag = 1;
  controller_->OnRouteChanged(notice);
  controller_->Process(clock_.NowMs());
  EXPECT_EQ(controller_->paced_sender()->pacing_bitrate_kbps(), 3000u);
}

TEST_F(SsccProcessTest, AllocationSwitchOffKeepsPacingRate) {
  SsccOptions options;
  options.config.enable_bwa = 0;
  Build(options);
  controller_->SetNetworkControllerForTesting(nullptr);
  controller_->Process(clock_.NowMs());
  // The target became 100 Mbit/s, so the pacer got the (zero) pacing rate.
  EXPECT_EQ(controller_->paced_sender()->pacing_bitrate_kbps(), 0u);
}

TEST_F(SsccProcessTest, AudioOnlySendState) {
  SsccOptions options;
  options.config.audio_only_tracking = true;
  Build(options);
  std::vector<int32_t> reported;
  controller_->SetSendStateObserver(
      [&reported](int32_t state) { reported.push_back(state); });
  controller_->ApplyConfiguration(options.config, options.pacer, options.stream,
                                  options.bwa, 1, RateConstraints());
  EXPECT_EQ(controller_->band_thresholds_kbps(),
            (std::array<int32_t, 6>{50, 50, 30, 20, 100, 50}));
  struct Step {
    int32_t kbps;
    int64_t advance_ms;
    int32_t state;
  } steps[] = {
      {25, 0, 0},    {25, 1000, 0},  {25, 1, 1},   // low band held 1001 ms
      {40, 100, 3},                                // middle: 3 at once
      {120, 100, 3}, {120, 1000, 3}, {120, 1, 0},  // high held: back to 0
      {40, 100, 3},                                // middle again
      {80, 100, 3},  {80, 5000, 3},                // below high: stays
  };
  for (const Step& step : steps) {
    clock_.AdvanceMs(step.advance_ms);
    Tick(step.kbps * 1000, 0, 0.0f);
    EXPECT_EQ(controller_->audio_only_send_state(), step.state)
        << step.kbps << " at +" << step.advance_ms;
  }
  EXPECT_EQ(reported, (std::vector<int32_t>{1, 3, 0, 3}));
}

TEST_F(SsccFixture, ReconfigurationRebuildsThePacerAndSwitches) {
  SsccOptions options;
  options.detector = true;
  Build(options);
  ASSERT_TRUE(controller_->HasPacedSender());
  EXPECT_TRUE(controller_->enable_audio_tcc());
  // Before any reconfiguration: the constructor's thresholds.
  EXPECT_EQ(controller_->band_thresholds_kbps(),
            (std::array<int32_t, 6>{50, 20, 20, 20, 100, 50}));

  SsccOptions off = options;
  off.pacer.pacer_enable = false;
  controller_->ApplyConfiguration(off.config, off.pacer, off.stream, off.bwa, 1,
                                  RateConstraints());
  EXPECT_FALSE(controller_->HasPacedSender());
  EXPECT_FALSE(controller_->enable_audio_tcc());

  SsccOptions on = options;
  on.stream.video_resend_copies = 3;
  on.stream.retransmit_limit = 70;
  controller_->ApplyConfiguration(on.config, on.pacer, on.stream, on.bwa, 1,
                                  RateConstraints());
  ASSERT_TRUE(controller_->HasPacedSender());
  auto pacer = controller_->paced_sender();
  // 300 kbit/s set before the configuration: the pacer's own factor 2.5.
  EXPECT_EQ(pacer->pacing_bitrate_kbps(), 750u);
  EXPECT_EQ(pacer->queue_time_limit_ms(), 2000);
  EXPECT_FLOAT_EQ(pacer->pacing_factor(), 6.0f);
  EXPECT_EQ(controller_->resend_copy_counts(), std::make_pair(3, 1));
  EXPECT_EQ(controller_->second_retransmission_limit(), 70);
  EXPECT_EQ(network_->calls.back(), "reconfigure");
}

TEST_F(SsccFixture, HistoryStatisticsPackCountAndSpan) {
  SsccOptions options;
  options.stream.video_history_buffer_size = 1;
  Build(options);
  RegisterVideo(false);
  InsertVideo(1);
  const media_ssrcid key = MakeMediaSsrcId(kPipeline, kVideoSsrc);
  int32_t octets = 0;
  ASSERT_TRUE(controller_->TimeToSendPacket(key, 1, 0, false, PacingInfo(),
                                            &octets, false));
  EXPECT_EQ(octets, 500);
  for (int i = 0; i < 3; ++i) {
    clock_.AdvanceMs(40);
    ASSERT_TRUE(controller_->TimeToSendPacket(key, 1, 0, true, PacingInfo(),
                                              &octets, false));
  }
  ASSERT_EQ(sent_.size(), 4u);
  // The history records a packet's resends when it lets the packet go.
  clock_.AdvanceMs(5000);
  InsertVideo(2);
  InsertVideo(3);
  std::map<media_ssrcid, uint64_t> stats;
  controller_->GetHistoryStatistics(&stats);
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[key], (uint64_t{3} << 32) | 120u);
  controller_->GetHistoryStatistics(nullptr);
}

}  // namespace
}  // namespace nbr

namespace nbr {
namespace {

// Four kinds of thread meet at the controller's locks: the pipeline thread
// (packets), the pacer task, the RTCP side (NACKs, feedback, report blocks)
// and the worker (periodic step, posted closures, registration).
TEST_F(SsccFixture, ThreadsMeetAtTheLocks) {
  SsccOptions options;
  Build(options);
  controller_->SetPostTaskCallback(nullptr);
  RegisterVideo(true, 3);
  controller_->AddPipeline(kPipeline, 1, kMediaKindVideo);
  std::atomic<bool> stop{false};
  std::thread pipeline([&] {
    for (uint16_t seq = 1; seq <= 2000; ++seq) {
      controller_->InsertPacket(
          kPipeline, kVideoSsrc, 2, kPacketTypeMedia,
          SsccPacket(kVideoSsrc, seq, 400, kVideoPt, clock_.NowMs()), false);
    }
    stop = true;
  });
  std::thread pacer([&] {
    while (!stop) {
      clock_.AdvanceMs(1);
      controller_->PacerProcess();
      controller_->TimeToSendPadding(300, PacingInfo());
    }
  });
  std::thread rtcp([&] {
    uint16_t seq = 1;
    while (!stop) {
      controller_->OnNackList(kPipeline, kVideoSsrc,
                              {seq, static_cast<uint16_t>(seq + 1)});
      ReportBlock block;
      block.SetMediaSsrc(9);
      block.SetExtHighestSeqNum(seq * 10u);
      controller_->OnReportBlocks({block}, 50, clock_.NowMs(), 0);
      controller_->OnRemoteLossReport(1, 2, 3, clock_.NowMs(), 0);
      seq = static_cast<uint16_t>(seq + 3);
    }
  });
  std::thread worker([&] {
    while (!stop) {
      controller_->Process(clock_.NowMs());
      std::map<media_ssrcid, uint64_t> stats;
      controller_->GetHistoryStatistics(&stats);
      controller_->SetRtxSsrc(kPipeline, kRtxSsrc, kVideoSsrc);
      controller_->OnSentPacket(SentPacketNotice(1, clock_.NowMs()));
    }
  });
  pipeline.join();
  pacer.join();
  rtcp.join();
  worker.join();
  EXPECT_FALSE(sent_.empty());
}

class ScriptedPacer : public PacedSender {
 public:
  explicit ScriptedPacer(NbrClock* clock) : PacedSender(clock, &sink_) {}

 private:
  class NullSink : public PacingSink {
   public:
    bool time_to_send_packet(uint64_t,
                             uint16_t,
                             int64_t,
                             bool,
                             const PacingInfo&,
                             int32_t*,
                             bool) override {
      return true;
    }
    uint64_t time_to_send_padding(uint64_t, const PacingInfo&) override {
      return 0;
    }
  } sink_;
};

class AudioResendFixture : public ::testing::Test {
 protected:
  AudioResendFixture()
      : history_(&clock_, CongestionControlConfig(), 4, false, 1),
        pacer_(&clock_),
        limiter_(500) {
    clock_.SetMs(10000);
    history_.SetStorePacketsStatus(1, 40, false);
  }
  std::unique_ptr<AudioResendScheduler> Make() {
    return std::make_unique<AudioResendScheduler>(&pacer_, &history_, 0,
                                                  &limiter_, settings_, 42);
  }
  // Stores and sends one audio packet at the current time.
  void SendAudio(uint16_t seq) {
    history_.Put(SsccPacket(kAudioSsrc, seq, 120, 111, clock_.NowMs()), 1,
                 std::nullopt, 0, 0);
    ASSERT_TRUE(history_.GetPacketAndSetSendTime(seq, false));
  }

  cc_test::CcTestClock clock_;
  RtpPacketHistory history_;
  ScriptedPacer pacer_;
  NbrRateLimiter limiter_;
  ResilienceParameterSet settings_;
};

TEST_F(AudioResendFixture, NackAnswersInsideTheAgeWindow) {
  auto scheduler = Make();
  EXPECT_EQ(scheduler->max_age_ms(), 400);
  EXPECT_EQ(scheduler->rtt_threshold_ms(), 400);
  // Maximum resends 2 (the smaller limit), 3 copies, maximum age 300 ms.
  scheduler->UpdateFromAllocation(5, (uint64_t{300} << 32) | 3, 2, 0);
  scheduler->SetRtt(120);
  EXPECT_EQ(scheduler->NackCopies(), 3);
  struct Case {
    int64_t age;
    bool answered;
  } cases[] = {{110, false}, {111, true}, {299, true}, {300, false}};
  for (const Case& c : cases)
    EXPECT_EQ(scheduler->ShouldAnswerNack(1000, 1000 + c.age), c.answered)
        << c.age;
  // At or above the threshold the age limit grows by 100 ms.
  scheduler->SetRtt(400);
  EXPECT_TRUE(scheduler->ShouldAnswerNack(1000, 1000 + 399));
  EXPECT_FALSE(scheduler->ShouldAnswerNack(1000, 1000 + 400));
}

TEST_F(AudioResendFixture, ResendQueuesRecentUnacknowledgedPackets) {
  auto scheduler = Make();
  SendAudio(1);
  clock_.AdvanceMs(20);
  EXPECT_EQ(scheduler->Resend(clock_.NowMs()), 0);  // Inert until enabled.
  scheduler->UpdateFromAllocation(2, 1, 2, clock_.NowMs());
  // Packet 1 was first sent before the scheduler was enabled.
  EXPECT_EQ(scheduler->Resend(clock_.NowMs()), 0);
  SendAudio(2);
  SendAudio(3);
  history_.MarkPacketAcked(3);
  EXPECT_EQ(scheduler->Resend(clock_.NowMs()), 0);  // Sent under 15 ms ago.
  clock_.AdvanceMs(15);
  EXPECT_EQ(scheduler->Resend(clock_.NowMs()), 120);
  EXPECT_EQ(pacer_.QueueSizePackets(), 1u);
  clock_.AdvanceMs(300);
  EXPECT_EQ(scheduler->Resend(clock_.NowMs()), 0);  // Left the window.
  // Without a pacer nothing is queued.
  scheduler->SetPacedSender(nullptr);
  SendAudio(4);
  clock_.AdvanceMs(20);
  EXPECT_EQ(scheduler->Resend(clock_.NowMs()), 0);
}

}  // namespace
}  // namespace nbr

namespace nbr {
namespace {

std::string SsccRun(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return out;
  char buffer[1024];
  while (fgets(buffer, sizeof(buffer), pipe))
    out += buffer;
  pclose(pipe);
  return out;
}

// Output packets written into a capture with text2pcap and read back by
// tshark's RTP dissector.
Json::Value SsccDissect(const std::vector<std::vector<uint8_t>>& packets) {
  const std::string dir = ::testing::TempDir() + std::to_string(getpid()) + "_";
  const std::string text = dir + "sscc_trace.txt";
  const std::string pcap = dir + "sscc_trace.pcap";
  {
    std::ofstream f(text);
    for (const auto& octets : packets) {
      for (size_t i = 0; i < octets.size(); ++i) {
        if (i % 16 == 0) {
          char offset[32];
          std::snprintf(offset, sizeof(offset), "%s%06zx", i ? "\n" : "", i);
          f << offset;
        }
        char hex[8];
        std::snprintf(hex, sizeof(hex), " %02x", octets[i]);
        f << hex;
      }
      f << "\n";
    }
  }
  EXPECT_EQ(0, std::system(("text2pcap -q -u 5000,5004 '" + text + "' '" +
                            pcap + "' >/dev/null 2>&1")
                               .c_str()));
  const std::string json = SsccRun(
      "tshark -r '" + pcap +
      "' -d udp.port==5004,rtp -T json -e rtp.ssrc -e rtp.seq -e rtp.p_type "
      "-e rtp.padding -e rtp.padding.count -e rtp.payload "
      "-e rtp.ext.rfc5285.id -e rtp.ext.rfc5285.data -e _ws.malformed "
      "2>/dev/null");
  std::remove(text.c_str());
  std::remove(pcap.c_str());
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream stream(json);
  EXPECT_TRUE(Json::parseFromStream(builder, stream, &root, &errors))
      << errors << json;
  return root;
}

// The extension data of `id` in a dissected packet, "" when absent.
std::string SsccExtension(const Json::Value& layers, int id) {
  const Json::Value& ids = layers["rtp.ext.rfc5285.id"];
  const Json::Value& data = layers["rtp.ext.rfc5285.data"];
  for (Json::ArrayIndex i = 0; i < ids.size() && i < data.size(); ++i) {
    if (ids[i].asString() == std::to_string(id))
      return data[i].asString();
  }
  return "";
}

std::string SsccField(const Json::Value& layers, const char* name) {
  return layers[name].size() > 0 ? layers[name][0].asString() : "";
}

TEST_F(SsccFixture, WireOutputReadByTshark) {
  ASSERT_EQ(
      0, std::system(
             "command -v tshark >/dev/null && command -v text2pcap >/dev/null"))
      << "tshark or text2pcap missing: install the Debian package 'tshark' "
         "(bash scripts/install_deps.sh)";
  SsccOptions options;
  options.stream.enable_rtppad_for_padding = true;
  Build(options);
  RegisterVideo(true, 1);
  controller_->SetRepairedRid(kPipeline, kVideoSsrc, "r1");
  controller_->SetMid(kPipeline, kVideoSsrc, "m0");
  const uint16_t rtx_start =
      *controller_->rtx_sequence_number(MakeMediaSsrcId(kPipeline, kVideoSsrc));
  clock_.SetMs(990);
  InsertVideo(65535, 500, true);
  InsertVideo(0, 500, true);
  DrainPacer();
  ASSERT_EQ(sent_.size(), 2u);
  ASSERT_EQ(sent_[0].time_ms, 1000);
  clock_.AdvanceMs(100);
  controller_->OnNackList(kPipeline, kVideoSsrc, {65535});
  DrainPacer();
  ASSERT_EQ(sent_.size(), 3u);
  clock_.AdvanceMs(1000);
  controller_->TimeToSendPadding(200, PacingInfo());
  ASSERT_EQ(sent_.size(), 4u);

  std::vector<std::vector<uint8_t>> packets;
  for (const Sent& sent : sent_)
    packets.push_back(sent.octets);
  const Json::Value root = SsccDissect(packets);
  ASSERT_EQ(root.size(), 4u);
  std::vector<Json::Value> layers;
  for (const Json::Value& packet : root) {
    layers.push_back(packet["_source"]["layers"]);
    EXPECT_FALSE(layers.back().isMember("_ws.malformed"));
  }
  // First transmissions: absolute send time 262144 (0x040000) at 1000 ms and
  // transport-wide numbers from 1.
  EXPECT_EQ(SsccField(layers[0], "rtp.seq"), "65535");
  EXPECT_EQ(SsccExtension(layers[0], 3), "040000");
  EXPECT_EQ(SsccExtension(layers[0], 5), "0001");
  EXPECT_EQ(SsccExtension(layers[1], 5), "0002");
  // The RTX copy: its SSRC, payload type and sequence number, the original
  // sequence number in front of the payload, MID and repaired stream id.
  char ssrc[16];
  std::snprintf(ssrc, sizeof(ssrc), "0x%08x", kRtxSsrc);
  EXPECT_EQ(SsccField(layers[2], "rtp.ssrc"), ssrc);
  EXPECT_EQ(SsccField(layers[2], "rtp.p_type"), std::to_string(kRtxPt));
  EXPECT_EQ(SsccField(layers[2], "rtp.seq"), std::to_string(rtx_start));
  EXPECT_EQ(SsccField(layers[2], "rtp.payload").substr(0, 4), "ffff");
  EXPECT_EQ(SsccExtension(layers[2], 10), "7231");  // "r1"
  EXPECT_EQ(SsccExtension(layers[2], 11), "6d30");  // "m0"
  EXPECT_EQ(SsccExtension(layers[2], 5), "0003");
  // Plain padding: the padding bit and a count of 224, as the next RTX
  // packet of the stream.
  EXPECT_EQ(SsccField(layers[3], "rtp.padding"), "1");
  EXPECT_EQ(SsccField(layers[3], "rtp.padding.count"), "224");
  EXPECT_EQ(SsccField(layers[3], "rtp.ssrc"), ssrc);
  EXPECT_EQ(SsccField(layers[3], "rtp.seq"),
            std::to_string(static_cast<uint16_t>(rtx_start + 1)));
  EXPECT_EQ(SsccExtension(layers[3], 5), "0004");
}

TEST_F(SsccFixture, WireTransportNumbersWrapReadByTshark) {
  ASSERT_EQ(0, std::system("command -v tshark >/dev/null && command -v "
                           "text2pcap >/dev/null"))
      << "tshark or text2pcap missing: install the Debian package 'tshark'";
  Build(NoPacer());
  RegisterVideo(false);
  for (int i = 0; i < 65534; ++i)
    InsertVideo(static_cast<uint16_t>(i), 100);
  sent_.clear();
  InsertVideo(1000, 100);
  InsertVideo(1001, 100);
  const Json::Value root = SsccDissect({sent_[0].octets, sent_[1].octets});
  ASSERT_EQ(root.size(), 2u);
  EXPECT_EQ(SsccExtension(root[0]["_source"]["layers"], 5), "ffff");
  EXPECT_EQ(SsccExtension(root[1]["_source"]["layers"], 5), "0000");
}

}  // namespace
}  // namespace nbr

namespace nbr {
namespace {

TEST_F(SsccFixture, FrameStatisticsFollowTheSendingPath) {
  SsccOptions options;
  options.config.frame_statistic_enable = 1;
  options.config.allow_history_frame_control = 1;
  Build(options);
  RegisterVideo(false);
  const media_ssrcid key = MakeMediaSsrcId(kPipeline, kVideoSsrc);
  InsertVideo(1);
  ASSERT_NE(controller_->frame_statistic(key), nullptr);
  ASSERT_NE(controller_->history_frame_ctl(key), nullptr);
  EXPECT_EQ(controller_->frame_statistic(key)->FrameCount(), 1u);
  DrainPacer();
  clock_.AdvanceMs(60);
  controller_->OnNackList(kPipeline, kVideoSsrc, {1});
  DrainPacer();
  ASSERT_EQ(sent_.size(), 2u);
  const uint32_t delay =
      static_cast<uint32_t>(sent_[1].time_ms - sent_[0].time_ms);
  EXPECT_GE(delay, 60u);
  clock_.AdvanceMs(1001);
  // One NACK answer, `delay` after the first send-out.
  EXPECT_EQ(controller_->AverageNackResendDelay(kPipeline), delay);
  EXPECT_EQ(controller_->AverageNackResendDelay(kPipeline + 1), 0u);

  std::map<media_ssrcid, FrameControlStatistics> stats;
  controller_->GetFrameControlStatistics(&stats);
  ASSERT_EQ(stats.count(key), 1u);
  EXPECT_EQ(stats[key].nack_resend_delay_ms, delay);
  stats.clear();
  clock_.AdvanceMs(1999);
  controller_->GetFrameControlStatistics(&stats);
  EXPECT_TRUE(stats.empty());
  clock_.AdvanceMs(1);
  controller_->GetFrameControlStatistics(&stats);
  EXPECT_EQ(stats.size(), 1u);

  EXPECT_TRUE(controller_->RemoveSsrc(kPipeline, kVideoSsrc, 0));
  EXPECT_EQ(controller_->frame_statistic(key), nullptr);
  EXPECT_EQ(controller_->history_frame_ctl(key), nullptr);
}

TEST_F(SsccFixture, AudioStreamsKeepNoFrameStatistics) {
  SsccOptions options = NoPacer();
  options.config.frame_statistic_enable = 1;
  Build(options);
  controller_->InsertPacket(kPipeline, kAudioSsrc, 1, kPacketTypeMedia,
                            SsccPacket(kAudioSsrc, 1, 120, 111), false);
  EXPECT_EQ(
      controller_->frame_statistic(MakeMediaSsrcId(kPipeline, kAudioSsrc)),
      nullptr);
}

// A reconfiguration makes the allocator a new strategy; the allocation
// parameters of the new configuration (here the FEC caps) reach that
// strategy, not the one it replaced, and a later reconfiguration keeps
// them too.
TEST_F(SsccFixture,
       ReconfigurationHandsTheAllocationParametersToTheNewStrategy) {
  SsccOptions options;
  Build(options);
  ASSERT_NE(nullptr, controller_->allocator());
  ASSERT_NE(nullptr, controller_->allocator()->strategy());
  EXPECT_EQ(0, controller_->allocator()->strategy()->params().video_fec_cap);
  SsccOptions fec = options;
  fec.stream.bwa_video_fec_cap = 3;
  fec.stream.bwa_audio_fec_cap = 2;
  for (int pass = 0; pass < 2; ++pass) {
    controller_->ApplyConfiguration(fec.config, fec.pacer, fec.stream, fec.bwa,
                                    1, RateConstraints());
    const BwaStrategy* strategy = controller_->allocator()->strategy();
    ASSERT_NE(nullptr, strategy) << pass;
    EXPECT_EQ(3, strategy->params().video_fec_cap) << pass;
    EXPECT_EQ(2, strategy->params().audio_fec_cap) << pass;
  }
}

}  // namespace
}  // namespace nbr
