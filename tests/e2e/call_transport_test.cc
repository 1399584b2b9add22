// The transport nodes and the send-side congestion node inside a call
// between two whole engines through the local service on 127.0.0.1, with
// the publisher's leg through the impairment relay. Alice pushes ffmpeg's
// testsrc2 pictures as external video; the media engine's test taps show
// the encoded frames her packetizer takes, the media packets bob's packet
// recovery node hands on and the encoder rate her send-side node stores.
// E2E_ENGINE_LOG=1 in the environment prints the engines' log.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_test_taps.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "tests/e2e/call_events.h"
#include "tests/e2e/call_support.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/two_engine_call.h"
#include "tests/e2e/video_support.h"
#include "tests/tools/udp_relay/udp_impairment_relay.h"
#include "tools/test_service/server_node.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace e2e {
namespace call_transport_test {

namespace vs = video_support;
using Nal = std::vector<uint8_t>;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 15;
constexpr int kSourcePictures = 30;
// Payload types of the engine's video table: RED, its RTX and kvfec.
constexpr int kRedPayloadType = 101;
constexpr int kRedRtxPayloadType = 102;
constexpr int kFecPayloadType = 103;

// Frames are told apart by their stream and RTP timestamp.
using FrameKey = std::pair<uint32_t, uint32_t>;  // SSRC, RTP timestamp.

// One media packet as bob's recovery node handed it on.
struct ReceivedPacket {
  bool marker = false;
  uint32_t packet_type = 0;  // 4 media, 5 rebuilt by FEC, 6 restored RTX.
  std::vector<uint8_t> payload;
};

// The NAL units of an H.264 frame rebuilt from its RTP packets (RFC 6184:
// single NAL unit packets, STAP-A, FU-A), by sequence number; false with
// the reason when the packets do not make a whole frame (a gap, a
// fragment without its start or end, no marker on the last packet).
bool ReassembleH264(const std::map<int64_t, ReceivedPacket>& packets,
                    std::vector<Nal>* nals,
                    std::string* why) {
  nals->clear();
  if (packets.empty()) {
    *why = "no packet";
    return false;
  }
  int64_t expected = packets.begin()->first;
  bool in_fragment = false;
  for (const auto& entry : packets) {
    if (entry.first != expected) {
      *why = "sequence gap before " + std::to_string(entry.first);
      return false;
    }
    ++expected;
    const std::vector<uint8_t>& p = entry.second.payload;
    if (p.empty()) {
      *why = "empty payload";
      return false;
    }
    const uint8_t type = p[0] & 0x1F;
    if (type == 28) {  // FU-A
      if (p.size() < 2) {
        *why = "short FU-A";
        return false;
      }
      const bool start = (p[1] & 0x80) != 0;
      const bool end = (p[1] & 0x40) != 0;
      if (start == in_fragment) {
        *why = start ? "FU-A start inside a fragment" : "FU-A without start";
        return false;
      }
      if (start) {
        nals->push_back(
            Nal{static_cast<uint8_t>((p[0] & 0xE0) | (p[1] & 0x1F))});
        in_fragment = true;
      }
      nals->back().insert(nals->back().end(), p.begin() + 2, p.end());
      if (end)
        in_fragment = false;
      continue;
    }
    if (in_fragment) {
      *why = "fragment without end";
      return false;
    }
    if (type == 24) {  // STAP-A
      size_t at = 1;
      while (at + 2 <= p.size()) {
        const size_t size = (p[at] << 8) | p[at + 1];
        at += 2;
        if (size == 0 || at + size > p.size()) {
          *why = "bad STAP-A length";
          return false;
        }
        nals->emplace_back(p.begin() + at, p.begin() + at + size);
        at += size;
      }
      if (at != p.size()) {
        *why = "STAP-A trailer";
        return false;
      }
    } else if (type >= 1 && type <= 23) {
      nals->push_back(p);
    } else {
      *why = "NAL type " + std::to_string(type);
      return false;
    }
  }
  if (in_fragment) {
    *why = "frame ends inside a fragment";
    return false;
  }
  if (!packets.rbegin()->second.marker) {
    *why = "no marker on the last packet";
    return false;
  }
  return true;
}

// What the taps saw, from the engines' threads.
class TapRecord {
 public:
  void OnFrame(uint32_t ssrc, uint32_t rtp_timestamp, const nbr::NBRBuffer& f) {
    const nbr::NBREncodedVideoInfo* info = f.encoded_video_info();
    std::vector<Nal> nals;
    const nbr::StreamMemory* stream =
        f.memories().empty() ? nullptr : f.memory(0)->as_stream_memory();
    if (stream) {
      for (const nbr::StreamFragment& fragment : stream->fragments())
        nals.emplace_back(stream->data() + fragment.offset,
                          stream->data() + fragment.offset + fragment.length);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ssrcs_.insert(ssrc);
    const FrameKey key(ssrc, rtp_timestamp);
    if (info && info->codec_type == 0 && !nals.empty() && !sent_.count(key)) {
      sent_[key] = std::move(nals);
      sent_order_.push_back(key);
    } else {
      ++unusable_frames_;
    }
  }

  void OnPacket(const nbr::NBRBuffer& buffer) {
    if (buffer.kind() != nbr::kRtpPacket || !buffer.info())
      return;
    // A packet of our own over a clone of its blocks, written out whole.
    std::unique_ptr<nbr::NBRBuffer> clone = buffer.Clone();
    *clone->packet_info() = *buffer.packet_info();
    const uint32_t packet_type = buffer.packet_info()->packet_type;
    nbr::NBRNetRtpPacket packet(std::move(clone));
    const std::vector<uint8_t> octets = packet.Serialize();
    call_support::RtpPacket rtp;
    if (!call_support::ParseRtp(reinterpret_cast<const char*>(octets.data()),
                                octets.size(), &rtp))
      return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ssrcs_.count(rtp.ssrc) || rtp.payload.empty())
      return;  // Not alice's video, or padding.
    // Sequence numbers unwrapped per stream.
    auto last = last_sequence_.find(rtp.ssrc);
    int64_t sequence = rtp.sequence;
    if (last != last_sequence_.end()) {
      const int16_t delta = static_cast<int16_t>(
          rtp.sequence - static_cast<uint16_t>(last->second));
      sequence = last->second + delta;
    }
    if (last == last_sequence_.end() || sequence > last->second)
      last_sequence_[rtp.ssrc] = sequence;
    else if (sequence < last->second)
      ++late_packets_;  // Fills a gap: resent after a NACK, or rebuilt.
    ReceivedPacket& slot =
        received_[FrameKey(rtp.ssrc, rtp.timestamp)][sequence];
    if (!slot.payload.empty() && slot.payload != rtp.payload)
      ++differing_duplicates_;
    // RTX also carries copies of packets that arrived (the pacer's padding
    // while it probes); a restore counts when it fills a gap.
    if (packet_type == 6 && slot.payload.empty())
      ++rtx_gap_fills_;
    slot.marker = (octets[1] & 0x80) != 0;
    slot.packet_type = packet_type;
    slot.payload = rtp.payload;
    ++packets_by_type_[packet_type];
  }

  // `node` tells the two engines' send-side nodes apart: both store rates
  // for their video pipelines, bob's without video to send.
  void OnEncoderRate(const void* node, uint32_t rate_bps) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint32_t>& rates = rates_by_node_[node];
    rates.push_back(rate_bps);
    highest_by_node_[node] = std::max(highest_by_node_[node], rate_bps);
  }

  size_t frames_sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_order_.size();
  }
  std::vector<FrameKey> sent_from(size_t first, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<FrameKey> keys;
    for (size_t i = first; i < sent_order_.size() && i < first + count; ++i)
      keys.push_back(sent_order_[i]);
    return keys;
  }
  // Whether bob's packets of `key` make the frame alice's packetizer took;
  // the reason when not.
  bool Equal(const FrameKey& key, std::string* why) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto sent = sent_.find(key);
    auto received = received_.find(key);
    if (sent == sent_.end()) {
      *why = "never sent";
      return false;
    }
    if (received == received_.end()) {
      *why = "no packet reached the recovery node's output";
      return false;
    }
    std::vector<Nal> nals;
    if (!ReassembleH264(received->second, &nals, why))
      return false;
    if (nals != sent->second) {
      *why = "NAL units differ (" + std::to_string(nals.size()) +
             " received, " + std::to_string(sent->second.size()) + " sent)";
      return false;
    }
    return true;
  }
  size_t CountEqual(const std::vector<FrameKey>& keys) {
    size_t equal = 0;
    std::string why;
    for (const FrameKey& key : keys)
      equal += Equal(key, &why) ? 1 : 0;
    return equal;
  }
  std::map<uint32_t, uint64_t> packets_by_type() {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_by_type_;
  }
  uint64_t late_packets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return late_packets_;
  }
  uint64_t rtx_gap_fills() {
    std::lock_guard<std::mutex> lock(mutex_);
    return rtx_gap_fills_;
  }
  uint64_t differing_duplicates() {
    std::lock_guard<std::mutex> lock(mutex_);
    return differing_duplicates_;
  }
  uint64_t unusable_frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return unusable_frames_;
  }
  size_t rate_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return PublisherRates().size();
  }
  // The last encoder rate stored (0 before any).
  uint32_t last_rate() {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::vector<uint32_t>& rates = PublisherRates();
    return rates.empty() ? 0 : rates.back();
  }
  // The mean of the rates stored from refresh `from` on (0 for none).
  double rate_mean_from(size_t from) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::vector<uint32_t>& rates = PublisherRates();
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < rates.size(); ++i, ++n)
      sum += rates[i];
    return n ? sum / n : 0;
  }
  // The largest and smallest rates stored from refresh `from` on.
  std::pair<uint32_t, uint32_t> rate_range_from(size_t from) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::vector<uint32_t>& rates = PublisherRates();
    uint32_t low = UINT32_MAX;
    uint32_t high = 0;
    for (size_t i = from; i < rates.size(); ++i) {
      low = std::min(low, rates[i]);
      high = std::max(high, rates[i]);
    }
    return {low, high};
  }

 private:
  // The publisher's series: the node whose rate rose highest (the
  // subscriber's stays at the start value, having no video to send).
  const std::vector<uint32_t>& PublisherRates() {
    const void* best = nullptr;
    uint32_t highest = 0;
    for (const auto& entry : highest_by_node_) {
      if (best == nullptr || entry.second > highest) {
        best = entry.first;
        highest = entry.second;
      }
    }
    static const std::vector<uint32_t> kNone;
    return best ? rates_by_node_[best] : kNone;
  }

  std::mutex mutex_;
  std::set<uint32_t> ssrcs_;
  std::map<FrameKey, std::vector<Nal>> sent_;
  std::vector<FrameKey> sent_order_;
  std::map<FrameKey, std::map<int64_t, ReceivedPacket>> received_;
  std::map<uint32_t, int64_t> last_sequence_;
  std::map<uint32_t, uint64_t> packets_by_type_;
  uint64_t differing_duplicates_ = 0;
  uint64_t late_packets_ = 0;
  uint64_t rtx_gap_fills_ = 0;
  uint64_t unusable_frames_ = 0;
  std::map<const void*, std::vector<uint32_t>> rates_by_node_;
  std::map<const void*, uint32_t> highest_by_node_;
};

// Counts the pictures bob's remote video sink is handed.
class CountingSink : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame*) override {
    ++count_;
    return true;
  }
  int getRenderElapse() override { return 0; }
  int count() const { return count_.load(); }

 private:
  std::atomic<int> count_{0};
};

// Pushes the numbered source pictures into alice's engine at 15 fps.
class Pump {
 public:
  Pump(vexortc::IRtcEngine* engine, const std::vector<vs::Picture>* source)
      : engine_(engine), source_(source), thread_([this] { Run(); }) {}
  ~Pump() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    auto next = std::chrono::steady_clock::now();
    for (int number = 0; !stop_; ++number) {
      vs::Picture p = (*source_)[number % source_->size()];
      vs::StampNumber(&p, number);
      vexortc::VideoFrameDescription d = vs::I420Description(p);
      d.timestamp_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
      // The engine owns a pushed frame.
      if (vexortc::IVideoFrame* frame = buildVideoFrame(d))
        engine_->pushExternalVideoFrame(frame);
      // The pace of a camera, not a wait for a result.
      next += std::chrono::milliseconds(1000 / kFps);
      std::this_thread::sleep_until(next);
    }
  }

  vexortc::IRtcEngine* engine_;
  const std::vector<vs::Picture>* source_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// What a rate-cap run saw: the encoder rates (bit/s) before, during and
// after the cap, and the relay's counts at the end of the capped phase.
struct RateCapFigures {
  uint32_t before_cap = 0;
  double capped_end = 0;
  uint32_t capped_highest = 0;
  vexo_test::UdpRelayCounts capped;
  double uncapped_end = 0;
  uint32_t uncapped_highest = 0;
};

class CallTransportTest : public TwoEngineCall<> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartService());
    source_ = vs::TestSource(kWidth, kHeight, kFps, kSourcePictures);
    ASSERT_EQ(static_cast<size_t>(kSourcePictures), source_.size())
        << "ffmpeg's testsrc2 could not be read (is ffmpeg installed?)";
    auto taps = std::make_shared<nbr::NBRTestTaps>();
    TapRecord* record = &record_;
    taps->packetizer_input = [record](uint32_t, uint32_t ssrc,
                                      uint32_t rtp_timestamp,
                                      const nbr::NBRBuffer& frame) {
      record->OnFrame(ssrc, rtp_timestamp, frame);
    };
    taps->recovery_output = [record](uint32_t, const nbr::NBRBuffer& packet) {
      record->OnPacket(packet);
    };
    taps->video_encoder_rate = [record](const void* node, uint32_t,
                                        uint32_t rate) {
      record->OnEncoderRate(node, rate);
    };
    nbr::NBRSetTestTaps(taps);
    // Counts the FEC and RTX packets the publishers sent. Video leaves in
    // RED: a FEC packet is a RED packet whose block is kvfec.
    local_->service().node()->SetRtpTap([this](const std::string&,
                                               const char* data, size_t size) {
      call_support::RtpPacket rtp;
      if (!call_support::ParseRtp(data, size, &rtp) || rtp.payload.empty())
        return;
      const int type = static_cast<uint8_t>(data[1]) & 0x7F;
      std::lock_guard<std::mutex> lock(sent_mutex_);
      if (type == kRedPayloadType && (rtp.payload[0] & 0x7F) == kFecPayloadType)
        ++fec_sent_;
      else if (type == kRedRtxPayloadType)
        ++rtx_sent_;
    });
    vexo_test::UdpRelayConfig config;
    config.seed = 33;
    // 20 ms each way: a round trip the RTCP reports can measure (loopback
    // alone gives 0 ms, which the send side reads as no measurement).
    config.delay_ms = 20;
    config.server_port = local_->service().endpoints().node_port;
    relay_ = std::make_unique<vexo_test::UdpImpairmentRelay>(config);
    ASSERT_TRUE(relay_->ok());
  }
  void TearDown() override {
    pump_.reset();
    EndCall();
    // The engines are gone: no tap runs any more.
    nbr::NBRSetTestTaps(nullptr);
    relay_.reset();
  }

  // Alice joins through the relay (the access answer she gets names its
  // front port) and publishes pushed video; bob joins directly with a
  // remote video sink and subscribes; the pictures start once he is
  // subscribed and the call is up when he has rendered some.
  void StartCall(const std::string& room) {
    room_ = room;
    local_->service().AnnounceNodePort(relay_->front_port());
    ASSERT_NO_FATAL_FAILURE(JoinAlice());
    local_->service().AnnounceNodePort(0);
    ASSERT_NO_FATAL_FAILURE(JoinBob(0, [this](auto* bob) {
      bob->setRemoteVideoSink(RemoteKey("alice"), &sink_,
                              vexortc::IVideoSink::kI420);
    }));
    ASSERT_NO_FATAL_FAILURE(Publish(alice_, &alice_events_, "alice"));
    ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&bob_events_, "alice"));
    pump_ = std::make_unique<Pump>(alice_, &source_);
    ASSERT_TRUE(WaitUntil([&] { return sink_.count() >= 15; }, 60000))
        << "bob rendered " << sink_.count() << " pictures; alice's packetizer "
        << "took " << record_.frames_sent() << " frames";
  }

  // With the call up: waits for the encoder rate to rise above
  // `before_cap_bps`, caps alice's leg at `cap_bps` (a bottleneck queue of
  // 300 ms) until the relay has carried 20 s of traffic at the cap's rate,
  // then lifts the cap for twice that traffic. A phase's end is the mean of
  // the rates stored while the second half of its traffic went through.
  void RunRateCap(uint32_t before_cap_bps,
                  uint32_t cap_bps,
                  RateCapFigures* figures) {
    const uint64_t phase_octets = cap_bps / 8 * 20;
    ASSERT_TRUE(
        WaitUntil([&] { return record_.last_rate() > before_cap_bps; }, 60000))
        << "the encoder rate stayed at " << record_.last_rate() << " bit/s ("
        << record_.rate_count() << " refreshes)";
    figures->before_cap = record_.last_rate();
    // Runs a phase from the relay's current count; the mean rate of its
    // second half and the highest rate of the whole phase.
    auto phase = [&](uint64_t octets, double* end_mean, uint32_t* highest) {
      const uint64_t start = relay_->counts().to_server_octets;
      const size_t first = record_.rate_count();
      ASSERT_TRUE(WaitUntil(
          [&] {
            return relay_->counts().to_server_octets >= start + octets / 2;
          },
          120000));
      const size_t second_half = record_.rate_count();
      ASSERT_TRUE(WaitUntil(
          [&] { return relay_->counts().to_server_octets >= start + octets; },
          120000));
      *end_mean = record_.rate_mean_from(second_half);
      *highest = record_.rate_range_from(first).second;
    };
    relay_->SetRateCap(cap_bps / 8, 300);
    ASSERT_NO_FATAL_FAILURE(
        phase(phase_octets, &figures->capped_end, &figures->capped_highest));
    figures->capped = relay_->counts();
    relay_->SetRateCap(0, 0);
    // Twice as much traffic: the estimate climbs back from its low.
    ASSERT_NO_FATAL_FAILURE(phase(2 * phase_octets, &figures->uncapped_end,
                                  &figures->uncapped_highest));
    std::printf(
        "encoder rate: %u bit/s before the cap; capped phase ends at a mean "
        "of %.0f (highest %u; %llu datagrams queued, %llu dropped by the "
        "cap); uncapped phase ends at %.0f (highest %u)\n",
        figures->before_cap, figures->capped_end, figures->capped_highest,
        static_cast<unsigned long long>(figures->capped.rate_delayed),
        static_cast<unsigned long long>(figures->capped.rate_dropped),
        figures->uncapped_end, figures->uncapped_highest);
  }

  // The FEC and RTX packets the publishers sent so far.
  uint64_t fec_sent() {
    std::lock_guard<std::mutex> lock(sent_mutex_);
    return fec_sent_;
  }
  uint64_t rtx_sent() {
    std::lock_guard<std::mutex> lock(sent_mutex_);
    return rtx_sent_;
  }

  std::mutex sent_mutex_;
  uint64_t fec_sent_ = 0;
  uint64_t rtx_sent_ = 0;
  std::unique_ptr<vexo_test::UdpImpairmentRelay> relay_;
  TapRecord record_;
  std::vector<vs::Picture> source_;
  CountingSink sink_;
  std::unique_ptr<Pump> pump_;
};

// At 10 % random loss both ways on alice's leg, every frame her packetizer
// takes in 10 seconds of video (150 frames) comes out of bob's packet
// recovery node whole: its packets, received or made good (resent after
// his NACKs on the video's RTX stream and restored from it; FEC rebuilds
// are counted too), depacketize into NAL units octet-equal to the frame's.
// Frames are matched by SSRC and RTP timestamp.
TEST_F(CallTransportTest, FramesThroughTenPercentLossEqualTheSentOnes) {
  ASSERT_NO_FATAL_FAILURE(StartCall("transport-loss"));
  constexpr size_t kWindow = 150;
  const size_t first = record_.frames_sent();
  const vexo_test::UdpRelayCounts before = relay_->counts();
  relay_->SetImpairment(0.10, 0);
  ASSERT_TRUE(WaitUntil(
      [&] { return record_.frames_sent() >= first + kWindow; }, 60000))
      << "alice's packetizer took " << record_.frames_sent() - first
      << " frames under loss";
  relay_->SetImpairment(0, 0);
  const vexo_test::UdpRelayCounts lossy = relay_->counts();
  const std::vector<FrameKey> window = record_.sent_from(first, kWindow);
  // Bounded: the last losses of the window are resent after it.
  WaitUntil([&] { return record_.CountEqual(window) == window.size(); }, 30000);

  size_t equal = 0;
  std::string failures;
  int listed = 0;
  for (const FrameKey& key : window) {
    std::string why;
    if (record_.Equal(key, &why)) {
      ++equal;
    } else if (listed++ < 10) {
      failures += "frame ts " + std::to_string(key.second) + ": " + why + "\n";
    }
  }
  const std::map<uint32_t, uint64_t> types = record_.packets_by_type();
  auto count_of = [&](uint32_t type) {
    auto it = types.find(type);
    return it == types.end() ? uint64_t{0} : it->second;
  };
  const uint64_t lost = lossy.lost - before.lost;
  std::printf(
      "10 %% loss: relay lost %llu of %llu datagrams; %zu of %zu frames "
      "equal; the service took %llu RTX packets from alice; recovery output: "
      "%llu media packets (%llu of them filling a gap), %llu restored from "
      "RTX (%llu filling a gap), %llu rebuilt by FEC\n",
      static_cast<unsigned long long>(lost),
      static_cast<unsigned long long>(lossy.received - before.received), equal,
      window.size(), static_cast<unsigned long long>(rtx_sent()),
      static_cast<unsigned long long>(count_of(4)),
      static_cast<unsigned long long>(record_.late_packets()),
      static_cast<unsigned long long>(count_of(6)),
      static_cast<unsigned long long>(record_.rtx_gap_fills()),
      static_cast<unsigned long long>(count_of(5)));
  ASSERT_EQ(kWindow, window.size());
  EXPECT_GT(lost, 0u);
  EXPECT_EQ(0u, record_.unusable_frames());
  EXPECT_EQ(0u, record_.differing_duplicates());
  // The losses were made good, not missed by luck: the offers carry the
  // video's RTX stream, so the resends after bob's NACKs come on it and are
  // restored from it.
  EXPECT_GT(record_.rtx_gap_fills(), 0u);
  EXPECT_EQ(window.size(), equal) << failures;
}

// Alice's leg capped at 300 kbit/s, then uncapped (RunRateCap): the video
// encoder rate her send-side node stores rises above 500 kbit/s before the
// cap, ends the capped phase below the cap, and rises once the cap is gone.
// Without a delay-based estimate (the configuration's default) only loss
// moves the send-side target: up 8 % a second while the reported loss is at
// most 2 %, down only above 10 %. A drop-tail queue shows no loss until it
// overflows, so the target saws around the link's rate in cycles of 6 to 8 s,
// and the encoder rate (the target less the audio's share and the resends'
// budget) swings between a third and 1.2 times the cap. The mean is taken
// over more than one cycle and the cap stands well below the rate before it,
// so that the test judges the controller rather than where in a cycle the
// phase ended.
TEST_F(CallTransportTest, EncoderRateFollowsARateCap) {
  ASSERT_NO_FATAL_FAILURE(StartCall("transport-cap"));
  constexpr uint32_t kCapBps = 300000;
  RateCapFigures figures;
  ASSERT_NO_FATAL_FAILURE(RunRateCap(500000, kCapBps, &figures));
  EXPECT_GT(figures.capped.rate_delayed, 0u);
  EXPECT_LT(figures.capped_end, kCapBps);
  EXPECT_GT(figures.uncapped_end, figures.capped_end);
}

// The room's configuration switches the delay-based estimate on ("tccbwe"
// "enable"), as a service would.
Json::Value DelayBasedRoomConfig() {
  Json::Value tccbwe(Json::objectValue);
  tccbwe["enable"] = true;
  Json::Value vnm(Json::objectValue);
  vnm["tccbwe"] = tccbwe;
  Json::Value members(Json::objectValue);
  members["VNM"] = vnm;
  return members;
}

// The same cap with the delay-based estimate on: the transport-wide
// feedback shows the bottleneck's queue growing, and the estimate backs off
// before the queue overflows, so the cap drops few of the datagrams it
// queues (loss alone lets the queue overflow in every cycle: a fifth to a
// quarter of them dropped, against 4 to 6 % with the delay-based estimate),
// and the encoder rate still ends below the cap and rises after it.
TEST_F(CallTransportTest, DelayBasedEstimateBacksOffBeforeTheQueueOverflows) {
  local_->service().node()->SetJoinConfig(DelayBasedRoomConfig());
  ASSERT_NO_FATAL_FAILURE(StartCall("transport-delay-cap"));
  constexpr uint32_t kCapBps = 300000;
  RateCapFigures figures;
  ASSERT_NO_FATAL_FAILURE(RunRateCap(500000, kCapBps, &figures));
  ASSERT_GT(figures.capped.rate_delayed, 0u);
  EXPECT_LT(figures.capped.rate_dropped * 100 / figures.capped.rate_delayed,
            15u);
  EXPECT_LT(figures.capped_end, kCapBps);
  EXPECT_GT(figures.uncapped_end, figures.capped_end);
}

// The room's configuration switches video FEC on as a service would: at
// most 3 FEC packets per media packet from the generator
// ("max_video_fec_times") and from the allocation ("bwa_video_fec_cap").
Json::Value VideoFecRoomConfig() {
  Json::Value rtx_fec(Json::objectValue);
  rtx_fec["max_video_fec_times"] = 3;
  Json::Value bwa(Json::objectValue);
  bwa["bwa_video_fec_cap"] = 3;
  Json::Value vnm(Json::objectValue);
  vnm["rtx_fec"] = rtx_fec;
  vnm["desired_bwa"] = bwa;
  Json::Value members(Json::objectValue);
  members["VNM"] = vnm;
  return members;
}

// With video FEC configured, at 10 % random loss both ways on alice's leg
// her FEC generator sends FEC packets and bob's packet recovery node
// rebuilds lost packets from them; every frame of 10 seconds of video still
// comes out whole and equal to the sent one. (The loss is 10 %, not 5 %: the
// allocation gives no FEC below 5 % reported loss.) The resends come on the
// video's RTX stream, so the receiver reports on the media stream show the
// loss that the allocation sizes FEC by.
TEST_F(CallTransportTest, FecRebuildsLostPacketsWhenConfigured) {
  local_->service().node()->SetJoinConfig(VideoFecRoomConfig());
  ASSERT_NO_FATAL_FAILURE(StartCall("transport-fec"));
  constexpr size_t kWindow = 150;
  const size_t first = record_.frames_sent();
  relay_->SetImpairment(0.10, 0);
  ASSERT_TRUE(WaitUntil(
      [&] { return record_.frames_sent() >= first + kWindow; }, 60000))
      << "alice's packetizer took " << record_.frames_sent() - first
      << " frames under loss";
  relay_->SetImpairment(0, 0);
  const std::vector<FrameKey> window = record_.sent_from(first, kWindow);
  WaitUntil([&] { return record_.CountEqual(window) == window.size(); }, 30000);
  const std::map<uint32_t, uint64_t> types = record_.packets_by_type();
  auto count_of = [&](uint32_t type) {
    auto it = types.find(type);
    return it == types.end() ? uint64_t{0} : it->second;
  };
  std::printf(
      "10 %% loss with FEC: %zu of %zu frames equal; the service took %llu "
      "FEC and %llu RTX packets from alice; recovery output: %llu media "
      "packets "
      "(%llu of them filling a gap), %llu restored from RTX (%llu filling a "
      "gap), %llu rebuilt by FEC\n",
      record_.CountEqual(window), window.size(),
      static_cast<unsigned long long>(fec_sent()),
      static_cast<unsigned long long>(rtx_sent()),
      static_cast<unsigned long long>(count_of(4)),
      static_cast<unsigned long long>(record_.late_packets()),
      static_cast<unsigned long long>(count_of(6)),
      static_cast<unsigned long long>(record_.rtx_gap_fills()),
      static_cast<unsigned long long>(count_of(5)));
  EXPECT_GT(fec_sent(), 0u);
  EXPECT_GT(count_of(5), 0u);
  EXPECT_EQ(0u, record_.differing_duplicates());
  EXPECT_EQ(window.size(), record_.CountEqual(window));
}

}  // namespace call_transport_test
}  // namespace e2e
