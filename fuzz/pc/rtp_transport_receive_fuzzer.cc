// Datagrams from the network as an RTP transport receives them: classified,
// size-checked, parsed, demultiplexed, held for pipelines that are not built
// yet, flushed and announced. Sinks and the demux callback reach back into
// the transport (registering sinks and pipelines) as the media engine does.
//
// Input: octet 0 holds the configuration (bit 0 wait for pipelines, bit 1
// read stream start info, bit 2 report unknown SSRCs, bit 3 transport
// enabled at start); then records of [control octet][length: 2 octets]
// [datagram]. Control bits: 0 toggles transport enabled, 1 toggles the
// readiness of the sinks, 2 registers a sink for the datagram's SSRC, 3
// unregisters one, 4 advances the steady clock by 1.5 s, 5 sends the datagram
// from the RTCP component; bits 6-7 give the packet time step (0, 1, 500 or
// 1100 ms).
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "base/rtc/time_utils.h"
#include "media_engine/transport/rtp_transport.h"

namespace {

class RtpTransportFuzzClock : public rtc::ClockInterface {
 public:
  int64_t TimeNanos() const override { return ns; }
  int64_t ns = 5000000000;
};

class RtpTransportFuzzSink : public nbr::RtpPacketSink {
 public:
  void OnRtpPacket(nbr::NBRNetRtpPacket packet) override {
    received += packet.size();
  }
  bool IsReceivePortActive() const override { return *active; }
  const bool* active = nullptr;
  size_t received = 0;
};

class RtpTransportFuzzComponent : public vexo::PacketTransport {
 public:
  const std::string& transport_name() const override { return name_; }
  bool writable() const override { return true; }
  std::optional<vexo::NetworkRoute> network_route() const override {
    return std::nullopt;
  }
  int SendPacket(const char*,
                 size_t len,
                 const rtc::PacketOptions&,
                 int) override {
    return static_cast<int>(len);
  }
  int GetError() override { return 0; }

 private:
  std::string name_ = "fuzz";
};

// Builds pipelines for announced streams at once: a sink per announced SSRC
// and the pipeline registration, as the engine does later.
class RtpTransportFuzzCallback : public vexo::RtpDemuxEventCallback {
 public:
  void CreateReceiveStreams(
      const std::vector<vexo::ReceiveStreamInfo>& streams) override {
    for (const vexo::ReceiveStreamInfo& info : streams) {
      if (sinks->size() >= 64)
        return;
      sinks->push_back(std::make_unique<RtpTransportFuzzSink>());
      sinks->back()->active = active;
      nbr::RtpDemuxerCriteria criteria;
      criteria.ssrcs.insert(info.ssrc);
      transport->RegisterRtpDemuxerSink(criteria, sinks->back().get());
      transport->RegisterPipeline(info.ssrc);
    }
  }
  void OnPacketActiveStream(uint32_t) override { ++active_reports; }

  vexo::RtpTransport* transport = nullptr;
  std::vector<std::unique_ptr<RtpTransportFuzzSink>>* sinks = nullptr;
  const bool* active = nullptr;
  size_t active_reports = 0;
};

uint32_t RtpTransportFuzzSsrc(const uint8_t* p, size_t n) {
  if (n < 12)
    return 0;
  return (uint32_t{p[8]} << 24) | (uint32_t{p[9]} << 16) |
         (uint32_t{p[10]} << 8) | p[11];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  RtpTransportFuzzClock clock;
  rtc::ClockInterface* previous = rtc::SetInjectedClock(&clock);
  bool sinks_active = true;
  std::vector<std::unique_ptr<RtpTransportFuzzSink>> sinks;
  {
    vexo::RtpTransport transport(false);
    RtpTransportFuzzComponent rtp, rtcp;
    transport.SetRtpPacketTransport(&rtp);
    transport.SetRtcpPacketTransport(&rtcp);
    transport.SetSteadyClock(&clock);
    RtpTransportFuzzCallback callback;
    callback.transport = &transport;
    callback.sinks = &sinks;
    callback.active = &sinks_active;
    transport.SetDemuxEventCallback(&callback);
    const uint8_t config = data[0];
    transport.SetRtpTransportConfig(config & 1, config & 2, config & 4);
    transport.set_transport_enabled(config & 8);

    static const int64_t kSteps[4] = {0, 1, 500, 1100};
    int64_t time_ms = 1000;
    size_t pos = 1;
    while (pos + 3 <= size) {
      const uint8_t control = data[pos];
      size_t len = (size_t{data[pos + 1]} << 8) | data[pos + 2];
      pos += 3;
      if (len > size - pos)
        len = size - pos;
      const uint8_t* packet = data + pos;
      pos += len;

      if (control & 1)
        transport.set_transport_enabled(!transport.transport_enabled());
      if (control & 2)
        sinks_active = !sinks_active;
      if ((control & 4) && sinks.size() < 64) {
        sinks.push_back(std::make_unique<RtpTransportFuzzSink>());
        sinks.back()->active = &sinks_active;
        nbr::RtpDemuxerCriteria criteria;
        criteria.ssrcs.insert(RtpTransportFuzzSsrc(packet, len));
        transport.RegisterRtpDemuxerSink(criteria, sinks.back().get());
      }
      if ((control & 8) && !sinks.empty())
        transport.UnregisterRtpDemuxerSink(
            sinks[(len ? packet[0] : 0) % sinks.size()].get());
      if (control & 16)
        clock.ns += 1500000000;
      time_ms += kSteps[control >> 6];
      clock.ns += kSteps[control >> 6] * 1000000;
      transport.OnReadPacket((control & 32) ? &rtcp : &rtp,
                             reinterpret_cast<const char*>(packet), len,
                             time_ms * 1000, 0);
    }
  }
  rtc::SetInjectedClock(previous);
  return 0;
}
