// Drives the transport feedback adapter and the network controller with
// operations decoded from the input: registered and sent packets, transport
// feedback with arbitrary base numbers, times, status counts and deltas,
// loss reports (negative counts included), round-trip times, receiver limits,
// PLOS values and ticks, under one of four controller configurations.
// Transport feedback also arrives as RTCP octets, parsed by the RTCP layer's
// packet and handed to the adapter as it is.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/media/nbr_clock.h"
#include "media_engine/congestion_control/network_detector.h"
#include "media_engine/congestion_control/nimbra_cc_network_control.h"
#include "media_engine/congestion_control/transport_feedback_adapter.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"

namespace {

class CcFuzzReader {
 public:
  CcFuzzReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() << 8 | U8()); }
  uint32_t U32() { return static_cast<uint32_t>(U16()) << 16 | U16(); }
  std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> out;
    while (n-- > 0 && pos_ < size_)
      out.push_back(data_[pos_++]);
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class CcFuzzClock : public nbr::NbrClock {
 public:
  int64_t NowNs() override { return now_us * 1000; }
  int64_t now_us = 1000000000;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CcFuzzReader in(data, size);
  CcFuzzClock clock;
  nbr::NetworkControllerConfig config;
  const uint8_t flags = in.U8();
  config.cc_config.enable_delaybwe = (flags & 1) != 0;
  config.cc_config.enable_netest = (flags & 2) != 0;
  config.stream_options.enable_active_prober = (flags & 4) != 0;
  config.cc_config.enable_new_active_probe = (flags & 8) != 0;
  config.cc_config.enable_check_max_limit = (flags & 16) != 0;
  config.cc_config.enable_loss_gain = (flags & 32) != 0;
  config.constraints.start_rate = int64_t{in.U32()};
  auto controller = nbr::CreateNimbraCcNetworkControl(config, &clock);
  if (flags & 8)
    controller->reconfigure(config);
  nbr::NetworkDetector detector(config);
  nbr::TransportFeedbackAdapter adapter{nbr::CongestionControlConfig()};
  uint16_t next_sequence = 1;
  int ops = 0;
  while (!in.empty() && ops++ < 2000) {
    clock.now_us += in.U8() * 1000;
    const int64_t now = clock.now_us;
    switch (in.U8() % 8) {
      case 0: {  // A burst of packets, registered and sent.
        const int count = in.U8() % 64;
        const int32_t cluster = static_cast<int8_t>(in.U8());
        for (int i = 0; i < count; ++i) {
          nbr::PacingInfo info(cluster < 0 ? -1 : cluster, 5, 1000);
          info.pacer_value_a = static_cast<int8_t>(in.U8());
          adapter.RegisterPacket(1, next_sequence, in.U16() % 1500, info, now,
                                 0, 1, 4);
          auto report = adapter.HandleSentPacket(
              rtc::SentPacket(next_sequence, now / 1000));
          if (report)
            controller->on_packet_sent(*report);
          next_sequence = static_cast<uint16_t>(next_sequence + 1);
        }
        break;
      }
      case 1: {  // Transport feedback.
        nbr::TransportFeedbackView view;
        view.base_sequence_number = in.U16();
        view.base_time_us = int64_t{in.U32() & 0xFFFFFF} * 64000;
        view.packet_status_count = in.U16();
        const int count = in.U8();
        uint16_t seq = view.base_sequence_number;
        for (int i = 0; i < count; ++i) {
          seq = static_cast<uint16_t>(seq + in.U8() % 4);
          view.received_packets.push_back(
              {seq, static_cast<int16_t>(in.U16())});
          seq = static_cast<uint16_t>(seq + 1);
        }
        auto report = adapter.HandleFeedback(view, now);
        adapter.ExpireOlderThan(now / 1000);
        if (report) {
          controller->on_feedback_report(*report);
          detector.OnFeedback(*report);
        }
        break;
      }
      case 2:
        controller->on_loss_report(now, static_cast<int32_t>(in.U32()),
                                   static_cast<int32_t>(in.U32()));
        break;
      case 3:
        controller->on_rtt_update(now, static_cast<int32_t>(in.U32()));
        break;
      case 4:
        controller->on_receiver_limit(now, static_cast<int32_t>(in.U32()));
        break;
      case 5:
        controller->on_remote_loss_info(in.U8(), 255, in.U8(), 0, now / 1000);
        break;
      case 6:
        controller->on_periodic_tick(now);
        detector.DetectorTick(now / 1000);
        controller->get_statistics();
        break;
      case 7: {
        const uint8_t op = in.U8();
        if (op & 1) {
          controller->on_network_route_change(nbr::NetworkRouteChangeNotice());
        } else if (op & 2) {
          // A transport feedback packet as RTCP octets.
          const std::vector<uint8_t> octets = in.Bytes(in.U8() + 4u * in.U8());
          std::unique_ptr<nbr::TransportFeedback> packet =
              nbr::TransportFeedback::ParseFromBuffer(octets.data(),
                                                      octets.size());
          if (packet) {
            auto report = adapter.HandleFeedback(*packet, now);
            adapter.ExpireOlderThan(now / 1000);
            if (report)
              controller->on_feedback_report(*report);
          }
        } else {
          adapter.Clear();
        }
        break;
      }
    }
  }
  return 0;
}
