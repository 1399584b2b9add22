// The receive half of RtpTransport: parsing, demultiplexing to sinks, the
// pipeline waiting list, stream announcements and unknown-SSRC reports.
// Packet times are given explicitly; the steady and monotonic clocks are one
// injected clock.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media_engine/rtp_rtcp/rtp_extension_type.h"
#include "media_engine/transport/rtp_transport.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace rtp_transport_receive_test {

constexpr uint32_t kSsrcA = 1111;
constexpr uint32_t kSsrcB = 2222;
constexpr uint8_t kMidId = 9;

struct Ext {
  uint8_t id;
  std::vector<uint8_t> value;
};

// An RTP packet with two-byte header extensions (values up to 255 octets).
std::vector<uint8_t> BuildRtp(uint32_t ssrc,
                              uint16_t seq,
                              uint8_t payload_type = 96,
                              const std::vector<Ext>& exts = {}) {
  std::vector<uint8_t> p = {static_cast<uint8_t>(exts.empty() ? 0x80 : 0x90),
                            payload_type,
                            static_cast<uint8_t>(seq >> 8),
                            static_cast<uint8_t>(seq),
                            0,
                            0,
                            0x10,
                            0x00,
                            static_cast<uint8_t>(ssrc >> 24),
                            static_cast<uint8_t>(ssrc >> 16),
                            static_cast<uint8_t>(ssrc >> 8),
                            static_cast<uint8_t>(ssrc)};
  if (!exts.empty()) {
    std::vector<uint8_t> body;
    for (const Ext& e : exts) {
      body.push_back(e.id);
      body.push_back(static_cast<uint8_t>(e.value.size()));
      body.insert(body.end(), e.value.begin(), e.value.end());
    }
    while (body.size() % 4)
      body.push_back(0);
    const size_t words = body.size() / 4;
    p.insert(p.end(), {0x10, 0x00, static_cast<uint8_t>(words >> 8),
                       static_cast<uint8_t>(words)});
    p.insert(p.end(), body.begin(), body.end());
  }
  p.insert(p.end(), {1, 2, 3, 4});  // payload
  return p;
}

void PutBe32(std::vector<uint8_t>* v, uint32_t x) {
  v->insert(v->end(),
            {static_cast<uint8_t>(x >> 24), static_cast<uint8_t>(x >> 16),
             static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x)});
}

// Stream start info: group A then group B, each SSRC, FID SSRC, flags.
Ext StartInfo(uint32_t ssrc_a,
              uint32_t fid_a,
              uint8_t flags_a,
              uint32_t ssrc_b,
              uint32_t fid_b,
              uint8_t flags_b) {
  Ext e{20, {}};
  PutBe32(&e.value, ssrc_a);
  PutBe32(&e.value, fid_a);
  e.value.push_back(flags_a);
  PutBe32(&e.value, ssrc_b);
  PutBe32(&e.value, fid_b);
  e.value.push_back(flags_b);
  return e;
}

Ext StreamId(const std::string& text) {
  return Ext{13, std::vector<uint8_t>(text.begin(), text.end())};
}

Ext Mid(const std::string& text) {
  return Ext{kMidId, std::vector<uint8_t>(text.begin(), text.end())};
}

class RecordingSink : public nbr::RtpPacketSink {
 public:
  void OnRtpPacket(nbr::NBRNetRtpPacket packet) override {
    seqs.push_back(packet.SequenceNumber());
    ssrcs.push_back(packet.Ssrc());
    arrival_ns.push_back(packet.info()->arrival_time_ns);
  }
  bool IsReceivePortActive() const override { return active; }

  bool active = true;
  std::vector<uint16_t> seqs;
  std::vector<uint32_t> ssrcs;
  std::vector<int64_t> arrival_ns;
};

class RecordingCallback : public RtpDemuxEventCallback {
 public:
  void CreateReceiveStreams(
      const std::vector<ReceiveStreamInfo>& streams) override {
    created.push_back(streams);
  }
  void OnPacketActiveStream(uint32_t ssrc) override { active.push_back(ssrc); }

  std::vector<std::vector<ReceiveStreamInfo>> created;
  std::vector<uint32_t> active;
};

class TestClock : public rtc::ClockInterface {
 public:
  int64_t TimeNanos() const override { return ns; }
  void AdvanceMs(int64_t ms) { ns += ms * 1000000; }
  int64_t ns = 1000000000000;  // away from zero
};

class RtpTransportReceiveTest : public ::testing::Test,
                                public rtc::SignalReceiver {
 protected:
  RtpTransportReceiveTest()
      : previous_clock_(rtc::SetInjectedClock(&clock_)), transport_(true) {
    transport_.SetSteadyClock(&clock_);
    transport_.SetDemuxEventCallback(&callback_);
    transport_.SignalUnknownPacketDropped.connect(
        this, &RtpTransportReceiveTest::OnUnknownDropped);
  }
  ~RtpTransportReceiveTest() override {
    rtc::SetInjectedClock(previous_clock_);
  }

  void OnUnknownDropped() { ++unknown_dropped_; }

  // Delivers a datagram as if it came from the network at `time_ms`.
  void Receive(const std::vector<uint8_t>& packet, int64_t time_ms) {
    transport_.OnReadPacket(nullptr,
                            reinterpret_cast<const char*>(packet.data()),
                            packet.size(), time_ms * 1000, 0);
  }
  void ReceiveUs(const std::vector<uint8_t>& packet, int64_t time_us) {
    transport_.OnReadPacket(nullptr,
                            reinterpret_cast<const char*>(packet.data()),
                            packet.size(), time_us, 0);
  }
  bool AddSsrcSink(uint32_t ssrc, RecordingSink* sink) {
    nbr::RtpDemuxerCriteria criteria;
    criteria.ssrcs.insert(ssrc);
    return transport_.RegisterRtpDemuxerSink(criteria, sink);
  }

  TestClock clock_;
  rtc::ClockInterface* previous_clock_;
  RtpTransport transport_;
  RecordingCallback callback_;
  int unknown_dropped_ = 0;
};

TEST_F(RtpTransportReceiveTest, WithoutWaitingPacketsGoStraightToTheDemuxer) {
  RecordingSink sink;
  sink.active = false;  // readiness does not matter without waiting
  ASSERT_TRUE(AddSsrcSink(kSsrcA, &sink));
  for (bool enabled : {false, true}) {
    transport_.set_transport_enabled(enabled);
    Receive(BuildRtp(kSsrcA, enabled ? 2 : 1), 10);
  }
  EXPECT_EQ((std::vector<uint16_t>{1, 2}), sink.seqs);
  Receive(BuildRtp(kSsrcB, 3), 10);
  EXPECT_EQ(1, unknown_dropped_);
  EXPECT_EQ(1u, transport_.dropped_unknown_packets());
  EXPECT_EQ(0u, transport_.waiting_packet_ssrc_count());
}

TEST_F(RtpTransportReceiveTest, ArrivalTimeFromPacketTime) {
  RecordingSink sink;
  ASSERT_TRUE(AddSsrcSink(kSsrcA, &sink));
  ReceiveUs(BuildRtp(kSsrcA, 1), 1499);
  ReceiveUs(BuildRtp(kSsrcA, 2), 1500);
  ReceiveUs(BuildRtp(kSsrcA, 3), -1);
  EXPECT_EQ((std::vector<int64_t>{1000000, 2000000, 0}), sink.arrival_ns);
}

// Held packets are delivered in wrap-around sequence order once the sink is
// ready and the transport enabled.
TEST_F(RtpTransportReceiveTest, HeldPacketsFollowSequenceOrderAcrossTheWrap) {
  struct Case {
    std::vector<uint16_t> arrivals;  // the last one triggers the flush
    std::vector<uint16_t> expected;
  } cases[] = {
      {{0, 65535, 1, 65534, 2}, {65534, 65535, 0, 1, 2}},
      {{65535, 0, 65534, 1}, {65534, 65535, 0, 1}},
      {{3, 1, 2, 0}, {0, 1, 2, 3}},
      // Exactly half the circle apart: the larger number is the newer one.
      {{32768, 0}, {0, 32768}},
      {{0, 32768}, {0, 32768}},
      {{10, 10, 9}, {9, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arrivals));
    RtpTransport transport(true);
    transport.SetSteadyClock(&clock_);
    transport.SetRtpTransportConfig(true, false, false);
    RecordingSink sink;
    nbr::RtpDemuxerCriteria criteria;
    criteria.ssrcs.insert(kSsrcA);
    ASSERT_TRUE(transport.RegisterRtpDemuxerSink(criteria, &sink));
    for (size_t i = 0; i + 1 < c.arrivals.size(); ++i) {
      std::vector<uint8_t> p = BuildRtp(kSsrcA, c.arrivals[i]);
      transport.OnReadPacket(nullptr, reinterpret_cast<const char*>(p.data()),
                             p.size(), 1000 * 100, 0);
    }
    EXPECT_TRUE(sink.seqs.empty());
    EXPECT_EQ(c.arrivals.size() - 1, transport.waiting_packet_count(kSsrcA));
    transport.set_transport_enabled(true);
    std::vector<uint8_t> last = BuildRtp(kSsrcA, c.arrivals.back());
    transport.OnReadPacket(nullptr, reinterpret_cast<const char*>(last.data()),
                           last.size(), 1000 * 100, 0);
    EXPECT_EQ(c.expected, sink.seqs);
    EXPECT_EQ(0u, transport.waiting_packet_ssrc_count());
  }
}

TEST_F(RtpTransportReceiveTest, FlushDeliversEveryReadySsrcAndKeepsTheOthers) {
  transport_.SetRtpTransportConfig(true, false, false);
  RecordingSink sink_a;
  RecordingSink sink_b;
  RecordingSink sink_c;
  sink_c.active = false;
  constexpr uint32_t kSsrcC = 3333;
  constexpr uint32_t kSsrcD = 4444;  // no sink at all
  ASSERT_TRUE(AddSsrcSink(kSsrcA, &sink_a));
  ASSERT_TRUE(AddSsrcSink(kSsrcB, &sink_b));
  ASSERT_TRUE(AddSsrcSink(kSsrcC, &sink_c));
  Receive(BuildRtp(kSsrcB, 7), 100);
  Receive(BuildRtp(kSsrcB, 6), 100);
  Receive(BuildRtp(kSsrcC, 1), 100);
  Receive(BuildRtp(kSsrcD, 1), 100);
  EXPECT_EQ(3u, transport_.waiting_packet_ssrc_count());

  transport_.set_transport_enabled(true);
  // A packet of SSRC A (nothing held for it) flushes B; it is delivered
  // after B's packets, directly.
  Receive(BuildRtp(kSsrcA, 1), 101);
  EXPECT_EQ((std::vector<uint16_t>{6, 7}), sink_b.seqs);
  EXPECT_EQ((std::vector<uint16_t>{1}), sink_a.seqs);
  EXPECT_TRUE(sink_c.seqs.empty());
  EXPECT_EQ(1u, transport_.waiting_packet_count(kSsrcC));
  EXPECT_EQ(1u, transport_.waiting_packet_count(kSsrcD));
  EXPECT_EQ(0u, transport_.waiting_packet_count(kSsrcB));

  // The sink of C becomes ready: its next packet joins the held one.
  sink_c.active = true;
  Receive(BuildRtp(kSsrcC, 0), 102);
  EXPECT_EQ((std::vector<uint16_t>{0, 1}), sink_c.seqs);
  EXPECT_EQ(1u, transport_.waiting_packet_ssrc_count());
  EXPECT_EQ(0, unknown_dropped_);
}

TEST_F(RtpTransportReceiveTest, HeldFifoIsBoundedBySizeAndAge) {
  transport_.SetRtpTransportConfig(true, false, false);
  rtc::test::CapturingLogSink log;
  for (int i = 0; i < 512; ++i)
    Receive(BuildRtp(kSsrcA, static_cast<uint16_t>(i)), 100);
  EXPECT_EQ(512u, transport_.waiting_packet_count(kSsrcA));
  EXPECT_FALSE(log.Contains("drop packet as packet too old"));
  Receive(BuildRtp(kSsrcA, 512), 100);
  EXPECT_EQ(512u, transport_.waiting_packet_count(kSsrcA));
  EXPECT_EQ(1,
            log.Count("drop packet as packet too old, ssrc: 1111, count: 1"));

  // Age: 1000 ms older than the newest arrival stays, 1001 ms goes.
  Receive(BuildRtp(kSsrcB, 1), 5000);
  Receive(BuildRtp(kSsrcB, 2), 6000);
  EXPECT_EQ(2u, transport_.waiting_packet_count(kSsrcB));
  Receive(BuildRtp(kSsrcB, 3), 6001);
  EXPECT_EQ(2u, transport_.waiting_packet_count(kSsrcB));
  EXPECT_EQ(1,
            log.Count("drop packet as packet too old, ssrc: 2222, count: 1"));
}

TEST_F(RtpTransportReceiveTest, FlushDropsStalePackets) {
  transport_.SetRtpTransportConfig(true, false, false);
  RecordingSink sink;
  ASSERT_TRUE(AddSsrcSink(kSsrcA, &sink));
  Receive(BuildRtp(kSsrcA, 1), 1000);
  Receive(BuildRtp(kSsrcA, 2), 1500);
  transport_.set_transport_enabled(true);
  rtc::test::CapturingLogSink log;
  Receive(BuildRtp(kSsrcA, 3), 2001);
  EXPECT_EQ((std::vector<uint16_t>{2, 3}), sink.seqs);
  EXPECT_EQ(1, log.Count("drop packet as packet too old1111, count: 1"));
}

TEST_F(RtpTransportReceiveTest, AtMostOneHundredSsrcsAreHeld) {
  transport_.SetRtpTransportConfig(true, false, false);
  RecordingSink ready_sink;
  ASSERT_TRUE(AddSsrcSink(5, &ready_sink));
  for (uint32_t ssrc = 1; ssrc <= 100; ++ssrc)
    Receive(BuildRtp(ssrc, 1), 100);
  EXPECT_EQ(100u, transport_.waiting_packet_ssrc_count());
  // SSRC 5's sink is ready, but the transport is off: the 101st SSRC is not
  // held, the flush keeps everything, and the packet is an unknown drop.
  Receive(BuildRtp(500, 1), 100);
  EXPECT_EQ(100u, transport_.waiting_packet_ssrc_count());
  EXPECT_EQ(0u, transport_.waiting_packet_count(500));
  EXPECT_EQ(1, unknown_dropped_);
  // With the transport on, the flush from a new SSRC delivers SSRC 5.
  transport_.set_transport_enabled(true);
  Receive(BuildRtp(501, 1), 100);
  EXPECT_EQ((std::vector<uint16_t>{1}), ready_sink.seqs);
  EXPECT_EQ(99u, transport_.waiting_packet_ssrc_count());
  EXPECT_EQ(2, unknown_dropped_);
}

TEST_F(RtpTransportReceiveTest, UnknownDropLogIsThinnedAfter499) {
  rtc::test::CapturingLogSink log;
  for (int i = 0; i < 702; ++i)
    Receive(BuildRtp(kSsrcA, static_cast<uint16_t>(i)), 100);
  EXPECT_EQ(702u, transport_.dropped_unknown_packets());
  EXPECT_EQ(702, unknown_dropped_);
  EXPECT_EQ(499 + 3, log.Count("drop unknown packet, ssrc: 1111, total "
                               "dropped packets: "));
  for (int n : {1, 499, 501, 601, 701}) {
    EXPECT_TRUE(log.Contains("total dropped packets: " + std::to_string(n)))
        << n;
  }
  for (int n : {500, 502, 600, 702}) {
    EXPECT_FALSE(log.Contains("total dropped packets: " + std::to_string(n)))
        << n;
  }
}

TEST_F(RtpTransportReceiveTest, AnnouncementAsksForBothStreams) {
  transport_.SetRtpTransportConfig(true, true, false);
  // Group A: audio with high bits 5, middle bits 0; group B: video with
  // middle bits 3.
  const uint8_t flags_a = (5 << 5) | 1;
  const uint8_t flags_b = (3 << 2) | 2;
  rtc::test::CapturingLogSink log;
  Receive(BuildRtp(kSsrcA, 1, 96,
                   {StreamId("cam"),
                    StartInfo(10, 11, flags_a, 20, 21, flags_b), Ext{7, {1}}}),
          100);
  ASSERT_EQ(1u, callback_.created.size());
  const std::vector<ReceiveStreamInfo>& s = callback_.created[0];
  ASSERT_EQ(2u, s.size());
  // Group B first.
  EXPECT_EQ(20u, s[0].ssrc);
  EXPECT_EQ(21u, s[0].next_ssrc);
  EXPECT_EQ(21u, s[0].fid_ssrc);
  EXPECT_EQ(2, s[0].media_kind);
  EXPECT_EQ(0, s[0].high_bits);
  EXPECT_TRUE(s[0].middle_bits_set);
  EXPECT_FALSE(s[0].middle_bits_clear);
  EXPECT_EQ(10u, s[1].ssrc);
  EXPECT_EQ(11u, s[1].next_ssrc);
  EXPECT_EQ(11u, s[1].fid_ssrc);
  EXPECT_EQ(1, s[1].media_kind);
  EXPECT_EQ(5, s[1].high_bits);
  EXPECT_FALSE(s[1].middle_bits_set);
  EXPECT_TRUE(s[1].middle_bits_clear);
  for (const ReceiveStreamInfo& info : s) {
    EXPECT_EQ("cam", info.stream_id);
    EXPECT_TRUE(info.content_type_present);
  }
  EXPECT_EQ(2u, transport_.waiting_ssrc_count());
  EXPECT_TRUE(log.Contains("start to wait pipeline to build, wait ssrc: 20"));
  EXPECT_TRUE(log.Contains("start to wait pipeline to build, wait ssrc: 10"));
  // The packet itself is held: no sink yet.
  EXPECT_EQ(1u, transport_.waiting_packet_count(kSsrcA));

  // The same announcement again: no second request while it is pending.
  Receive(
      BuildRtp(kSsrcA, 2, 96,
               {StreamId("cam"), StartInfo(10, 11, flags_a, 20, 21, flags_b)}),
      200);
  EXPECT_EQ(1u, callback_.created.size());
}

TEST_F(RtpTransportReceiveTest, AnnouncementNeedsAValidStreamId) {
  struct Case {
    const char* name;
    std::vector<Ext> exts;
    bool announced;
    bool content_type;
  } cases[] = {
      {"valid", {StreamId("s"), StartInfo(1, 2, 1, 3, 4, 2)}, true, false},
      {"empty id", {Ext{13, {}}, StartInfo(1, 2, 1, 3, 4, 2)}, false, false},
      {"id starts with zero",
       {Ext{13, {0, 'a'}}, StartInfo(1, 2, 1, 3, 4, 2)},
       false,
       false},
      {"no stream id", {StartInfo(1, 2, 1, 3, 4, 2)}, false, false},
      {"no start info", {StreamId("s")}, false, false},
      {"short start info",
       {StreamId("s"), Ext{20, std::vector<uint8_t>(17, 1)}},
       false,
       false},
      {"content type 63",
       {StreamId("s"), StartInfo(1, 2, 1, 3, 4, 2), Ext{7, {63}}},
       true,
       true},
      {"content type 64",
       {StreamId("s"), StartInfo(1, 2, 1, 3, 4, 2), Ext{7, {64}}},
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RtpTransport transport(true);
    transport.SetSteadyClock(&clock_);
    RecordingCallback callback;
    transport.SetDemuxEventCallback(&callback);
    transport.SetRtpTransportConfig(false, true, false);
    std::vector<uint8_t> p = BuildRtp(kSsrcA, 1, 96, c.exts);
    transport.OnReadPacket(nullptr, reinterpret_cast<const char*>(p.data()),
                           p.size(), 0, 0);
    ASSERT_EQ(c.announced ? 1u : 0u, callback.created.size());
    if (c.announced) {
      EXPECT_EQ(c.content_type, callback.created[0][0].content_type_present);
    }
  }
}

TEST_F(RtpTransportReceiveTest, AnnouncementAgainAfterTheSinkLeaves) {
  transport_.SetRtpTransportConfig(false, true, true);
  const std::vector<Ext> exts = {StreamId("v"),
                                 StartInfo(10, 11, 2, 20, 21, 2)};
  Receive(BuildRtp(kSsrcA, 1, 96, exts), 100);
  ASSERT_EQ(1u, callback_.created.size());
  // SSRC A itself was never announced: it is reported as active.
  EXPECT_EQ((std::vector<uint32_t>{kSsrcA}), callback_.active);
  // Announced and pending: packets of SSRC 20 are not reported.
  callback_.active.clear();
  Receive(BuildRtp(20, 1), 100);
  EXPECT_TRUE(callback_.active.empty());

  // The announced SSRC 20 gets its pipeline and sink, which later leaves at
  // T; a new announcement of it counts from T + 1001 on.
  RecordingSink sink;
  ASSERT_TRUE(AddSsrcSink(20, &sink));
  transport_.RegisterPipeline(20);
  EXPECT_EQ(1u, transport_.waiting_ssrc_count());
  int64_t t_ms = rtc::TimeMillis();
  EXPECT_TRUE(transport_.UnregisterRtpDemuxerSink(&sink));
  Receive(BuildRtp(kSsrcA, 2, 96, exts), t_ms + 1000);
  EXPECT_EQ(1u, callback_.created.size());
  Receive(BuildRtp(kSsrcA, 3, 96, exts), t_ms + 1001);
  EXPECT_EQ(2u, callback_.created.size());
  // Pending again: no third request.
  Receive(BuildRtp(kSsrcA, 4, 96, exts), t_ms + 5000);
  EXPECT_EQ(2u, callback_.created.size());

  // Once its sink leaves again (at T2), packets of SSRC 20 are reported
  // from T2 + 2001 on.
  ASSERT_TRUE(AddSsrcSink(20, &sink));
  clock_.AdvanceMs(10000);
  t_ms = rtc::TimeMillis();
  EXPECT_TRUE(transport_.UnregisterRtpDemuxerSink(&sink));
  callback_.active.clear();
  Receive(BuildRtp(20, 2), t_ms + 2000);
  EXPECT_TRUE(callback_.active.empty());
  Receive(BuildRtp(20, 3), t_ms + 2001);
  EXPECT_EQ((std::vector<uint32_t>{20}), callback_.active);
}

TEST_F(RtpTransportReceiveTest, WaitingSsrcsExpireOnTheSteadyClock) {
  transport_.SetRtpTransportConfig(false, true, false);
  Receive(
      BuildRtp(kSsrcA, 1, 96, {StreamId("v"), StartInfo(10, 11, 2, 20, 21, 2)}),
      100);
  EXPECT_EQ(2u, transport_.waiting_ssrc_count());
  rtc::test::CapturingLogSink log;
  transport_.RegisterPipeline(10);
  EXPECT_TRUE(
      log.Contains("regist pipeline from init, waiting number is 2 regist "
                   "ssrc: 10"));
  transport_.RegisterPipeline(10);  // no longer waiting: nothing
  EXPECT_EQ(1, log.Count("regist pipeline from init"));
  EXPECT_EQ(1u, transport_.waiting_ssrc_count());

  clock_.AdvanceMs(2000);
  Receive(BuildRtp(kSsrcA, 2), 100);
  EXPECT_EQ(1u, transport_.waiting_ssrc_count());
  clock_.AdvanceMs(1);
  Receive(BuildRtp(kSsrcA, 3), 100);
  EXPECT_EQ(0u, transport_.waiting_ssrc_count());
  EXPECT_TRUE(log.Contains(
      "wait pipeline init too log, waiting number is 1 remove ssrc: 20"));
}

TEST_F(RtpTransportReceiveTest, AnnouncedSsrcWithASinkDoesNotWait) {
  transport_.SetRtpTransportConfig(false, true, false);
  RecordingSink sink;
  ASSERT_TRUE(AddSsrcSink(20, &sink));
  Receive(
      BuildRtp(kSsrcA, 1, 96, {StreamId("v"), StartInfo(0, 1, 2, 20, 21, 2)}),
      100);
  ASSERT_EQ(1u, callback_.created.size());
  // 20 has a sink; 0 waits all the same.
  EXPECT_EQ(1u, transport_.waiting_ssrc_count());
  transport_.RegisterPipeline(0);
  EXPECT_EQ(0u, transport_.waiting_ssrc_count());
}

TEST_F(RtpTransportReceiveTest, FirstPacketLogEvictsTheSmallestSsrc) {
  rtc::test::CapturingLogSink log;
  for (uint32_t ssrc = 1; ssrc <= 51; ++ssrc)
    Receive(BuildRtp(ssrc, 1), 1000);
  EXPECT_EQ(51, log.Count("++++rtp transport recv ssrc: "));
  // 1 was evicted and logs again; 2 is still known.
  Receive(BuildRtp(2, 2), 1500);
  Receive(BuildRtp(1, 2), 1500);
  EXPECT_EQ(52, log.Count("++++rtp transport recv ssrc: "));
  EXPECT_EQ(2, log.Count("++++rtp transport recv ssrc: 1, tsp: "));
  EXPECT_TRUE(
      log.Contains("++++rtp transport recv ssrc: 1, tsp: 4096, seq: "
                   "2, len: 16, transport enabled: "));
  // After the first 2000 ms nothing more is logged.
  Receive(BuildRtp(999, 1), 3000);
  EXPECT_EQ(0, log.Count("++++rtp transport recv ssrc: 999"));
}

TEST_F(RtpTransportReceiveTest, UnparsablePacketIsDropped) {
  // Extension bit set but the extension block runs past the end.
  std::vector<uint8_t> p = BuildRtp(kSsrcA, 1);
  p[0] |= 0x10;
  rtc::test::CapturingLogSink log;
  Receive(p, 100);
  EXPECT_TRUE(log.Contains(
      "Failed to parse the incoming RTP packet before demuxing. Drop it."));
  EXPECT_EQ(0, unknown_dropped_);
}

TEST_F(RtpTransportReceiveTest, DemuxBySsrcMidAndPayloadType) {
  std::vector<std::pair<uint8_t, int32_t>> map =
      transport_.header_extension_registrations();
  map.emplace_back(nbr::kRtpExtensionMid, kMidId);
  transport_.UpdateRtpHeaderExtensionMap(map);

  RecordingSink by_ssrc, by_mid, by_pt;
  nbr::RtpDemuxerCriteria c1;
  c1.ssrcs = {kSsrcA};
  nbr::RtpDemuxerCriteria c2;
  c2.mid = "a";
  nbr::RtpDemuxerCriteria c3;
  c3.payload_types = {100};
  ASSERT_TRUE(transport_.RegisterRtpDemuxerSink(c1, &by_ssrc));
  ASSERT_TRUE(transport_.RegisterRtpDemuxerSink(c2, &by_mid));
  ASSERT_TRUE(transport_.RegisterRtpDemuxerSink(c3, &by_pt));

  struct Case {
    const char* name;
    uint32_t ssrc;
    uint8_t pt;
    std::vector<Ext> exts;
    RecordingSink* expected;
  } cases[] = {
      {"bound ssrc", kSsrcA, 96, {}, &by_ssrc},
      {"mid a", 5000, 96, {Mid("a")}, &by_mid},
      {"unknown mid on a bound ssrc", kSsrcA, 96, {Mid("b")}, nullptr},
      {"ssrc remembered with mid a", 5000, 96, {}, &by_mid},
      {"payload type alone routes nothing", 6000, 100, {}, nullptr},
      {"unbound ssrc", 7000, 96, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before[3] = {by_ssrc.seqs.size(), by_mid.seqs.size(),
                              by_pt.seqs.size()};
    const int dropped_before = unknown_dropped_;
    Receive(BuildRtp(c.ssrc, 1, c.pt, c.exts), 100);
    EXPECT_EQ(before[0] + (c.expected == &by_ssrc), by_ssrc.seqs.size());
    EXPECT_EQ(before[1] + (c.expected == &by_mid), by_mid.seqs.size());
    EXPECT_EQ(before[2], by_pt.seqs.size());
    EXPECT_EQ(dropped_before + (c.expected == nullptr), unknown_dropped_);
  }
}

TEST_F(RtpTransportReceiveTest, SinkRegistrationReplacesAndReports) {
  RecordingSink first, second;
  ASSERT_TRUE(AddSsrcSink(kSsrcA, &first));
  // Registering again moves the sink to its new criteria.
  ASSERT_TRUE(AddSsrcSink(kSsrcB, &first));
  Receive(BuildRtp(kSsrcA, 1), 100);
  Receive(BuildRtp(kSsrcB, 2), 100);
  EXPECT_EQ((std::vector<uint16_t>{2}), first.seqs);

  rtc::test::CapturingLogSink log;
  EXPECT_FALSE(AddSsrcSink(kSsrcB, &second));
  EXPECT_TRUE(log.Contains("Failed to register the sink for RTP demuxer."));
  EXPECT_FALSE(transport_.UnregisterRtpDemuxerSink(&second));
  EXPECT_TRUE(log.Contains("Failed to unregister the sink for RTP demuxer."));
  EXPECT_TRUE(transport_.UnregisterRtpDemuxerSink(&first));
  Receive(BuildRtp(kSsrcB, 3), 100);
  EXPECT_EQ((std::vector<uint16_t>{2}), first.seqs);
}

TEST_F(RtpTransportReceiveTest, DestructionFreesHeldPackets) {
  auto transport = std::make_unique<RtpTransport>(true);
  transport->SetRtpTransportConfig(true, false, false);
  std::vector<uint8_t> p = BuildRtp(kSsrcA, 1);
  for (int i = 0; i < 3; ++i) {
    transport->OnReadPacket(nullptr, reinterpret_cast<const char*>(p.data()),
                            p.size(), 0, 0);
  }
  EXPECT_EQ(3u, transport->waiting_packet_count(kSsrcA));
  transport.reset();  // the sanitizer builds check that nothing leaks
}

}  // namespace rtp_transport_receive_test
}  // namespace vexo
