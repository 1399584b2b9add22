// The send side, readiness, classification of received datagrams, the packet
// hook and the parameters of RtpTransport. The receive half after
// classification (demultiplexing and the waiting list) is tested in
// rtp_transport_receive_test.cc.
#include "media_engine/transport/rtp_transport.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_engine/rtp_rtcp/rtp_extension_type.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace rtp_transport_test {

class FakePacketTransport : public PacketTransport {
 public:
  explicit FakePacketTransport(bool writable) : writable_(writable) {}
  const std::string& transport_name() const override { return name_; }
  bool writable() const override { return writable_; }
  std::optional<NetworkRoute> network_route() const override { return route; }
  int SendPacket(const char* data,
                 size_t len,
                 const rtc::PacketOptions& options,
                 int flags) override {
    if (fail_with_error != 0) {
      error = fail_with_error;
      return -1;
    }
    sent.emplace_back(data, len);
    sent_ids.push_back(options.packet_id);
    sent_flags.push_back(flags);
    return short_send ? static_cast<int>(len) - 1 : static_cast<int>(len);
  }
  int GetError() override { return error; }

  void SetWritable(bool writable) {
    writable_ = writable;
    SignalWritableState(this);
    if (writable)
      SignalReadyToSend(this);
  }
  void Receive(const std::vector<uint8_t>& octets, int64_t time_us = 0) {
    SignalReadPacket(this, reinterpret_cast<const char*>(octets.data()),
                     octets.size(), time_us, 0);
  }

  std::optional<NetworkRoute> route;
  std::vector<std::string> sent;
  std::vector<int64_t> sent_ids;
  std::vector<int> sent_flags;
  int fail_with_error = 0;
  int error = 0;
  bool short_send = false;

 private:
  std::string name_ = "fake";
  bool writable_;
};

class Recorder : public rtc::SignalReceiver {
 public:
  void Attach(RtpTransport* t) {
    t->SignalReadyToSend.connect(this, &Recorder::OnReady);
    t->SignalNetworkRouteChanged.connect(this, &Recorder::OnRoute);
    t->SignalWritableStateChanged.connect(this, &Recorder::OnWritable);
    t->SignalPacketSent.connect(this, &Recorder::OnSent);
    t->SignalRtcpPacketReceived.connect(this, &Recorder::OnRtcp);
  }
  void OnReady(bool ready) { ready_events.push_back(ready); }
  void OnRoute(std::optional<NetworkRoute> route) {
    routes.push_back(route.has_value());
  }
  void OnWritable(bool writable) { writable_events.push_back(writable); }
  void OnSent(const rtc::SentPacket& sent) {
    sent_ids.push_back(sent.packet_id);
  }
  void OnRtcp(rtc::CopyOnWriteBuffer* packet, int64_t time_us) {
    rtcp.emplace_back(packet->cdata<char>(), packet->size());
    rtcp_times.push_back(time_us);
  }
  std::vector<bool> ready_events;
  std::vector<bool> routes;
  std::vector<bool> writable_events;
  std::vector<int64_t> sent_ids;
  std::vector<std::string> rtcp;
  std::vector<int64_t> rtcp_times;
};

// A hook that records what it sees and answers with a scripted list.
class ScriptedHook : public nbr::RtpPacketHook {
 public:
  std::vector<nbr::RtpPacketHookRecord> OnOutgoingPacket(
      nbr::RtpPacketHookRecord record) override {
    outgoing_seen.push_back(record.is_rtcp);
    outgoing_times.push_back(record.packet_time_us);
    return Answer(std::move(record));
  }
  std::vector<nbr::RtpPacketHookRecord> OnIncomingPacket(
      nbr::RtpPacketHookRecord record) override {
    incoming_seen.push_back(record.is_rtcp);
    incoming_times.push_back(record.packet_time_us);
    return Answer(std::move(record));
  }

  // How many copies of each packet to return (0 drops it); with
  // `append_rtcp` an extra RTCP record follows the copies.
  int copies = 1;
  bool append_rtcp = false;
  std::vector<bool> outgoing_seen;
  std::vector<int64_t> outgoing_times;
  std::vector<bool> incoming_seen;
  std::vector<int64_t> incoming_times;

 private:
  std::vector<nbr::RtpPacketHookRecord> Answer(
      nbr::RtpPacketHookRecord record) {
    std::vector<nbr::RtpPacketHookRecord> out;
    for (int i = 0; i < copies; ++i)
      out.push_back(record);
    if (append_rtcp) {
      const uint8_t bye[8] = {0x81, 203, 0, 1, 0, 0, 0, 9};
      out.push_back(nbr::RtpPacketHookRecord{
          rtc::CopyOnWriteBuffer(bye, sizeof(bye)), rtc::PacketOptions(), 0,
          true, record.packet_time_us});
    }
    return out;
  }
};

std::string Text(const std::vector<uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

const std::vector<uint8_t> kRtcpSr = {0x80, 200, 0, 1, 0, 0, 0, 2};

TEST(RtpTransportTest, DefaultHeaderExtensionMapAndParameters) {
  RtpTransport t(true);
  std::vector<std::pair<uint8_t, int32_t>> expected = {
      {nbr::kRtpExtensionAudioLevel, 1},
      {nbr::kRtpExtensionRtpStreamId, 13},
      {nbr::kRtpExtensionStreamStartInfo, 20},
      {nbr::kRtpExtensionTransmissionTimeOffset, 2},
      {nbr::kRtpExtensionAbsoluteSendTime, 3},
      {nbr::kRtpExtensionVideoRotation, 4},
      {nbr::kRtpExtensionFrameMarking, 10},
      {nbr::kRtpExtensionTransportSequenceNumber, 5},
      {nbr::kRtpExtensionPlayoutDelay, 6},
      {nbr::kRtpExtensionVideoContentType, 7},
      {nbr::kRtpExtensionVideoTiming, 8},
      {nbr::kRtpExtensionColorSpace, 12}};
  EXPECT_EQ(expected, t.header_extension_registrations());
  RtpTransportParameters p = t.GetParameters();
  EXPECT_TRUE(p.rtcp.mux);
  EXPECT_FALSE(p.rtcp.ssrc);
  EXPECT_EQ(-1, p.keepalive.timeout_interval_ms);
  EXPECT_EQ(20, p.keepalive.payload_type);
  EXPECT_FALSE(t.IsReadyToSend());
  EXPECT_FALSE(t.IsSrtpActive());
  EXPECT_FALSE(t.wait_pipeline());
  EXPECT_FALSE(t.stream_start_info());
  EXPECT_FALSE(t.report_unknown_ssrc());
  EXPECT_FALSE(t.transport_enabled());
  EXPECT_TRUE(t.SetSrtpSendKey(CryptoAttribute()).ok());
  EXPECT_TRUE(t.SetSrtpReceiveKey(CryptoAttribute()).ok());
}

TEST(RtpTransportTest, ReadinessWithMux) {
  RtpTransport t(true);
  Recorder rec;
  rec.Attach(&t);
  FakePacketTransport rtp(true);
  rtp.route = NetworkRoute();
  t.SetRtpPacketTransport(&rtp);
  EXPECT_EQ(std::vector<bool>{true}, rec.ready_events);
  EXPECT_EQ(std::vector<bool>{true}, rec.routes);
  // Same transport again: nothing; a further ready report: nothing.
  t.SetRtpPacketTransport(&rtp);
  rtp.SignalReadyToSend(&rtp);
  EXPECT_EQ(std::vector<bool>{true}, rec.ready_events);
  // An RTCP component changes nothing while RTCP is multiplexed.
  FakePacketTransport rtcp(false);
  t.SetRtcpPacketTransport(&rtcp);
  t.SetRtcpPacketTransport(nullptr);
  EXPECT_EQ(std::vector<bool>{true}, rec.ready_events);
  EXPECT_TRUE(t.IsReadyToSend());
  // Removing RTP: no route, not ready.
  t.SetRtpPacketTransport(nullptr);
  EXPECT_EQ((std::vector<bool>{true, false}), rec.ready_events);
  EXPECT_FALSE(rec.routes.back());
  // The old transport's events no longer reach the transport.
  rtp.SignalReadyToSend(&rtp);
  EXPECT_EQ(2u, rec.ready_events.size());
}

TEST(RtpTransportTest, ReadinessWithoutMuxNeedsRtcp) {
  RtpTransport t(false);
  Recorder rec;
  rec.Attach(&t);
  FakePacketTransport rtp(true);
  FakePacketTransport rtcp(false);
  t.SetRtpPacketTransport(&rtp);
  t.SetRtcpPacketTransport(&rtcp);
  EXPECT_TRUE(rec.ready_events.empty());
  EXPECT_FALSE(t.IsReadyToSend());
  rtcp.SetWritable(true);
  EXPECT_EQ(std::vector<bool>{true}, rec.ready_events);
  EXPECT_EQ(std::vector<bool>{true}, rec.writable_events);
  // Replacing RTP by a transport that is not writable: not ready.
  FakePacketTransport other(false);
  t.SetRtpPacketTransport(&other);
  EXPECT_EQ((std::vector<bool>{true, false}), rec.ready_events);
  other.SetWritable(true);
  EXPECT_EQ((std::vector<bool>{true, false, true}), rec.ready_events);
}

TEST(RtpTransportTest, MuxCanBeSwitchedOnButNotOff) {
  RtpTransport on(true);
  on.SetRtcpMuxEnabled(false);
  EXPECT_TRUE(on.rtcp_mux_enabled());

  // Built without mux, negotiated to mux: ready with the RTP component
  // alone, and RTCP goes out on it once the RTCP component is dropped.
  RtpTransport t(false);
  Recorder rec;
  rec.Attach(&t);
  FakePacketTransport rtp(true);
  FakePacketTransport rtcp(false);
  t.SetRtpPacketTransport(&rtp);
  t.SetRtcpPacketTransport(&rtcp);
  EXPECT_FALSE(t.IsReadyToSend());
  t.SetRtcpMuxEnabled(true);
  EXPECT_TRUE(t.rtcp_mux_enabled());
  EXPECT_EQ(std::vector<bool>{true}, rec.ready_events);
  t.SetRtcpPacketTransport(nullptr);
  EXPECT_TRUE(t.IsReadyToSend());
  rtc::CopyOnWriteBuffer packet(std::string("abcdefgh"));
  EXPECT_TRUE(t.SendRtcpPacket(&packet, rtc::PacketOptions(), 0));
  EXPECT_EQ(1u, rtp.sent.size());
  t.SetRtcpMuxEnabled(false);
  EXPECT_TRUE(t.rtcp_mux_enabled());
}

TEST(RtpTransportTest, WritableStateCombinesComponents) {
  struct Case {
    bool mux;
    bool rtp_writable;
    bool with_rtcp;
    bool rtcp_writable;
    bool expected;
  } cases[] = {
      {true, true, true, false, true},   {true, false, true, true, false},
      {false, true, true, false, false}, {false, true, false, false, true},
      {false, true, true, true, true},   {false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.mux << c.rtp_writable << c.with_rtcp << c.rtcp_writable);
    RtpTransport t(c.mux);
    Recorder rec;
    rec.Attach(&t);
    FakePacketTransport rtp(c.rtp_writable);
    FakePacketTransport rtcp(c.rtcp_writable);
    t.SetRtpPacketTransport(&rtp);
    if (c.with_rtcp)
      t.SetRtcpPacketTransport(&rtcp);
    rtp.SignalWritableState(&rtp);
    ASSERT_EQ(1u, rec.writable_events.size());
    EXPECT_EQ(c.expected, rec.writable_events[0]);
    EXPECT_EQ(c.rtp_writable, t.IsWritable(false));
    const bool rtcp_component_writable =
        c.mux ? c.rtp_writable : (c.with_rtcp && c.rtcp_writable);
    EXPECT_EQ(rtcp_component_writable, t.IsWritable(true));
  }
}

TEST(RtpTransportTest, SendChoosesComponent) {
  for (bool mux : {true, false}) {
    SCOPED_TRACE(mux);
    RtpTransport t(mux);
    FakePacketTransport rtp(true);
    FakePacketTransport rtcp(true);
    rtc::CopyOnWriteBuffer packet(std::string("abcdefghijkl"));
    rtc::PacketOptions options;
    // Nothing attached: refused.
    EXPECT_FALSE(t.SendRtpPacket(&packet, options, 0));
    t.SetRtpPacketTransport(&rtp);
    t.SetRtcpPacketTransport(&rtcp);
    EXPECT_TRUE(t.SendRtpPacket(&packet, options, 1));
    EXPECT_TRUE(t.SendRtcpPacket(&packet, options, 2));
    EXPECT_EQ(mux ? 2u : 1u, rtp.sent.size());
    EXPECT_EQ(mux ? 0u : 1u, rtcp.sent.size());
    EXPECT_EQ(1, rtp.sent_flags[0]);
    // A short send counts as failure.
    rtp.short_send = true;
    EXPECT_FALSE(t.SendRtpPacket(&packet, options, 0));
  }
}

TEST(RtpTransportTest, EnotconnAfterSuccessClearsReadiness) {
  RtpTransport t(true);
  Recorder rec;
  rec.Attach(&t);
  FakePacketTransport rtp(true);
  t.SetRtpPacketTransport(&rtp);
  rtc::CopyOnWriteBuffer packet(std::string("abcdefghijkl"));
  rtc::PacketOptions options;
  rtc::test::CapturingLogSink log;

  // Before any success: no change, no log.
  rtp.fail_with_error = ENOTCONN;
  EXPECT_FALSE(t.SendRtpPacket(&packet, options, 0));
  EXPECT_TRUE(t.IsReadyToSend());
  EXPECT_FALSE(log.Contains("Got ENOTCONN from transport."));

  rtp.fail_with_error = 0;
  EXPECT_TRUE(t.SendRtpPacket(&packet, options, 0));
  // Another error after a success: nothing either.
  rtp.fail_with_error = EAGAIN;
  EXPECT_FALSE(t.SendRtpPacket(&packet, options, 0));
  EXPECT_TRUE(t.IsReadyToSend());

  rtp.fail_with_error = ENOTCONN;
  EXPECT_FALSE(t.SendRtpPacket(&packet, options, 0));
  EXPECT_FALSE(t.IsReadyToSend());
  EXPECT_EQ((std::vector<bool>{true, false}), rec.ready_events);
  EXPECT_EQ(1, log.Count("Got ENOTCONN from transport."));
  // The flag was cleared: a second ENOTCONN logs nothing more.
  EXPECT_FALSE(t.SendRtpPacket(&packet, options, 0));
  EXPECT_EQ(1, log.Count("Got ENOTCONN from transport."));
  // The transport recovers with its next ready-to-send report.
  rtp.fail_with_error = 0;
  rtp.SignalReadyToSend(&rtp);
  EXPECT_TRUE(t.IsReadyToSend());
}

TEST(RtpTransportTest, ClassifiesAndSizeChecksReceivedPackets) {
  struct Case {
    const char* name;
    std::vector<uint8_t> octets;
    bool from_rtcp_component;
    bool rtcp_expected;
    const char* log;
  } cases[] = {
      {"sender report", kRtcpSr, false, true, nullptr},
      {"rtcp type 223 (bits 10)", {0x80, 223, 0, 1}, false, true, nullptr},
      {"11 octets of rtp-like data", std::vector<uint8_t>(11, 0x80), false,
       false, nullptr},
      {"3-octet rtcp",
       {0x80, 200, 0},
       false,
       false,
       "Dropping incoming RTCP packet: wrong size=3"},
      {"anything from the rtcp component",
       {0x00, 0x01, 0x02, 0x03},
       true,
       true,
       nullptr},
      {"short from the rtcp component",
       {0x00, 0x01},
       true,
       false,
       "Dropping incoming RTCP packet: wrong size=2"},
      {"version 1 (second octet not rtcp)",
       {0x40, 0x10, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0},
       false,
       false,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RtpTransport t(false);
    Recorder rec;
    rec.Attach(&t);
    FakePacketTransport rtp(true);
    FakePacketTransport rtcp(true);
    t.SetRtpPacketTransport(&rtp);
    t.SetRtcpPacketTransport(&rtcp);
    rtc::test::CapturingLogSink log;
    (c.from_rtcp_component ? rtcp : rtp).Receive(c.octets, 77);
    if (c.rtcp_expected) {
      ASSERT_EQ(1u, rec.rtcp.size());
      EXPECT_EQ(Text(c.octets), rec.rtcp[0]);
      EXPECT_EQ(77, rec.rtcp_times[0]);
    } else {
      EXPECT_TRUE(rec.rtcp.empty());
    }
    if (c.log) {
      EXPECT_TRUE(log.Contains(c.log));
    } else {
      EXPECT_FALSE(log.Contains("Dropping incoming"));
    }
  }
}

TEST(RtpTransportTest, RtpSizeLimits) {
  for (size_t size : {size_t{2048}, size_t{2049}}) {
    SCOPED_TRACE(size);
    RtpTransport t(true);
    FakePacketTransport rtp(true);
    t.SetRtpPacketTransport(&rtp);
    std::vector<uint8_t> octets(size, 0);
    octets[0] = 0x80;
    octets[1] = 96;
    rtc::test::CapturingLogSink log;
    rtp.Receive(octets);
    const std::string dropped =
        "Dropping incoming RTP packet: wrong size=" + std::to_string(size);
    EXPECT_EQ(size > 2048, log.Contains(dropped));
    // A 2048-octet packet reaches the demuxer (no sink: an unknown drop).
    EXPECT_EQ(size > 2048 ? 0u : 1u, t.dropped_unknown_packets());
  }
}

TEST(RtpTransportTest, HookOnSendPath) {
  struct Case {
    int copies;
    bool append_rtcp;
    bool rtcp_send;
    size_t rtp_sends;
    size_t rtcp_sends;
  } cases[] = {
      {0, false, false, 0, 0},
      {1, false, false, 1, 0},
      {2, false, true, 0, 2},
      {1, true, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.copies << " " << c.append_rtcp << " " << c.rtcp_send);
    RtpTransport t(false);
    Recorder rec;
    rec.Attach(&t);
    FakePacketTransport rtp(true);
    FakePacketTransport rtcp(true);
    t.SetRtpPacketTransport(&rtp);
    t.SetRtcpPacketTransport(&rtcp);
    ScriptedHook hook;
    hook.copies = c.copies;
    hook.append_rtcp = c.append_rtcp;
    t.SetPacketHook(&hook);
    EXPECT_EQ(&hook, t.packet_hook());
    rtc::CopyOnWriteBuffer packet(std::string("abcdefghijkl"));
    rtc::PacketOptions options;
    options.packet_id = 42;
    const bool ok = c.rtcp_send ? t.SendRtcpPacket(&packet, options, 1)
                                : t.SendRtpPacket(&packet, options, 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::vector<bool>{c.rtcp_send}, hook.outgoing_seen);
    EXPECT_EQ(std::vector<int64_t>{0}, hook.outgoing_times);
    // Reported once with the caller's id; the sends carry id -1.
    EXPECT_EQ(std::vector<int64_t>{42}, rec.sent_ids);
    EXPECT_EQ(c.rtp_sends, rtp.sent.size());
    EXPECT_EQ(c.rtcp_sends, rtcp.sent.size());
    for (int64_t id : rtp.sent_ids)
      EXPECT_EQ(-1, id);
    for (int64_t id : rtcp.sent_ids)
      EXPECT_EQ(-1, id);
  }
}

TEST(RtpTransportTest, HookSendFailsWhenAnyRecordFails) {
  RtpTransport t(false);
  FakePacketTransport rtp(true);
  t.SetRtpPacketTransport(&rtp);  // no RTCP component
  ScriptedHook hook;
  hook.append_rtcp = true;
  t.SetPacketHook(&hook);
  rtc::CopyOnWriteBuffer packet(std::string("abcdefghijkl"));
  EXPECT_FALSE(t.SendRtpPacket(&packet, rtc::PacketOptions(), 0));
  // The RTP record went out all the same.
  EXPECT_EQ(1u, rtp.sent.size());
}

TEST(RtpTransportTest, HookOnReceivePath) {
  RtpTransport t(true);
  Recorder rec;
  rec.Attach(&t);
  FakePacketTransport rtp(true);
  t.SetRtpPacketTransport(&rtp);
  ScriptedHook hook;
  t.SetPacketHook(&hook);

  hook.copies = 2;
  rtp.Receive(kRtcpSr, 1234);
  EXPECT_EQ(std::vector<bool>{true}, hook.incoming_seen);
  EXPECT_EQ(std::vector<int64_t>{1234}, hook.incoming_times);
  EXPECT_EQ(2u, rec.rtcp.size());

  // The hook drops the packet: nothing is received.
  hook.copies = 0;
  rtp.Receive(kRtcpSr, 1);
  EXPECT_EQ(2u, rec.rtcp.size());

  // An RTP packet whose hook answer carries an RTCP record: the RTCP record
  // is raised as RTCP.
  hook.copies = 1;
  hook.append_rtcp = true;
  std::vector<uint8_t> rtp_packet = {0x80, 96, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2};
  rtp.Receive(rtp_packet, 99);
  EXPECT_EQ(3u, rec.rtcp.size());
  EXPECT_EQ(99, rec.rtcp_times.back());
  EXPECT_EQ(1u, t.dropped_unknown_packets());

  // Without a hook the packets go straight through.
  t.SetPacketHook(nullptr);
  rtp.Receive(kRtcpSr, 5);
  EXPECT_EQ(4u, rec.rtcp.size());
  EXPECT_EQ(3u, hook.incoming_seen.size());
}

TEST(RtpTransportTest, SetParameters) {
  struct Case {
    const char* name;
    bool start_mux;
    bool new_mux;
    int64_t keepalive_interval;
    uint8_t keepalive_pt;
    const char* cname;
    RTCErrorType expected;
    const char* expected_cname;
  } cases[] = {
      {"empty cname keeps", true, true, -1, 20, "", RTCErrorType::NONE, "old"},
      {"new cname", true, true, -1, 20, "new", RTCErrorType::NONE, "new"},
      {"mux off refused", true, false, -1, 20, "new",
       RTCErrorType::INVALID_STATE, "old"},
      {"keep-alive pt refused", true, true, -1, 21, "new",
       RTCErrorType::INVALID_MODIFICATION, "old"},
      {"keep-alive interval refused", true, true, 100, 20, "new",
       RTCErrorType::INVALID_MODIFICATION, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RtpTransport t(true);
    RtpTransportParameters start;
    start.rtcp.cname = "old";
    start.rtcp.mux = c.start_mux;
    ASSERT_TRUE(t.SetParameters(start).ok());
    RtpTransportParameters p;
    p.rtcp.mux = c.new_mux;
    p.rtcp.cname = c.cname;
    p.rtcp.ssrc = 7;
    p.keepalive.timeout_interval_ms = c.keepalive_interval;
    p.keepalive.payload_type = c.keepalive_pt;
    rtc::test::CapturingLogSink log;
    RTCError e = t.SetParameters(p);
    EXPECT_EQ(c.expected, e.type());
    EXPECT_EQ(c.expected_cname, t.GetParameters().rtcp.cname);
    if (c.expected == RTCErrorType::INVALID_STATE) {
      EXPECT_STREQ("Disabling RTCP muxing is not allowed.", e.message());
      EXPECT_TRUE(log.Contains(
          "Disabling RTCP muxing is not allowed. (INVALID_STATE)"));
    }
    if (c.expected == RTCErrorType::INVALID_MODIFICATION) {
      EXPECT_TRUE(
          log.Contains("RTP keep-alive parameters not supported by this "
                       "channel. (INVALID_MODIFICATION)"));
    }
    EXPECT_EQ(c.expected == RTCErrorType::NONE,
              t.GetParameters().rtcp.ssrc.has_value());
  }
}

TEST(RtpTransportTest, RtcpComponentRouteAndEventsEnd) {
  RtpTransport t(false);
  Recorder rec;
  rec.Attach(&t);
  FakePacketTransport rtcp(true);
  rtcp.route = NetworkRoute();
  t.SetRtcpPacketTransport(&rtcp);
  EXPECT_EQ(std::vector<bool>{true}, rec.routes);
  t.SetRtcpPacketTransport(nullptr);
  EXPECT_EQ((std::vector<bool>{true, false}), rec.routes);
  rtcp.Receive(kRtcpSr);
  EXPECT_TRUE(rec.rtcp.empty());
  // A route change of an attached transport is passed on.
  FakePacketTransport rtp(true);
  t.SetRtpPacketTransport(&rtp);
  rtp.SignalNetworkRouteChanged(NetworkRoute());
  EXPECT_TRUE(rec.routes.back());
  rtp.SignalSentPacket(&rtp, rtc::SentPacket(5, 6));
  EXPECT_EQ(std::vector<int64_t>{5}, rec.sent_ids);
}

TEST(RtpTransportTest, TransportEnabledLogsItsAddress) {
  RtpTransport t(true);
  rtc::test::CapturingLogSink log;
  t.set_transport_enabled(true);
  EXPECT_TRUE(t.transport_enabled());
  EXPECT_TRUE(log.Contains("set_transport_enabled: "));
  EXPECT_TRUE(log.Contains(", to: "));
  t.set_transport_enabled(false);
  EXPECT_FALSE(t.transport_enabled());
}

}  // namespace rtp_transport_test
}  // namespace vexo
