// Drives the send-side congestion controller with operations decoded from
// the input, as the network hands them in: NACK lists with arbitrary
// numbers, transport feedback octets, report blocks with arbitrary counters,
// PLOS values, receiver limits and acknowledged-frame lists, between packets
// of two streams (one with RTX), pacer steps, padding requests and periodic
// steps on a virtual clock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/media/nbr_clock.h"
#include "media_engine/congestion_control/net_sendside_congestioncontroller.h"

namespace {

class SsccFuzzReader {
 public:
  SsccFuzzReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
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

class SsccFuzzClock : public nbr::NbrClock {
 public:
  int64_t NowNs() override { return now_ms_ * 1000000; }
  void AdvanceMs(int64_t ms) { now_ms_ += ms; }
  int64_t NowMs() const { return now_ms_; }

 private:
  int64_t now_ms_ = 50000;
};

const nbr::RtpExtensionMap kSsccFuzzMap = {
    {nbr::kRtpExtensionAbsoluteSendTime, 3},
    {nbr::kRtpExtensionTransportSequenceNumber, 5}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SsccFuzzReader in(data, size);
  SsccFuzzClock clock;
  nbr::StreamOptions stream;
  stream.enable_rtppad_for_padding = (in.U8() & 1) != 0;
  stream.enable_fec_nack = (in.U8() & 1) != 0;
  auto controller = std::make_shared<nbr::NetSendSideCongestionController>(
      nbr::CongestionControlConfig(), nbr::PacerOptions(), stream, &clock,
      nbr::DesiredBwaConfig(), nbr::RateConstraints(), 0, 1, false);
  std::vector<std::function<void()>> posted;
  controller->SetPostTaskCallback(
      [&posted](std::function<void()> task) { posted.push_back(task); });
  controller->SetSendPacketCallback(
      [](std::unique_ptr<nbr::NBRNetRtpPacket> packet, int, int, uint32_t,
         int64_t) { return packet; });
  for (uint32_t pipeline = 1; pipeline <= 2; ++pipeline) {
    controller->AddPipeline(pipeline, 1, nbr::kMediaKindVideo);
    controller->AddStreamExtension(
        pipeline, 100, nbr::kRtpExtensionTransportSequenceNumber, 5);
  }
  controller->SetRtxStatus(1, 100, 3);
  controller->SetRtxSsrc(1, 200, 100);
  controller->SetRtxPayloadType(1, 97, 96);

  uint16_t seq = 0;
  while (!in.empty()) {
    const uint8_t op = in.U8();
    const uint32_t pipeline = 1 + (op >> 7);
    switch (op % 10) {
      case 0: {
        auto packet = std::make_unique<nbr::NBRNetRtpPacket>(
            nbr::NBRNetRtpPacket::Create(kSsccFuzzMap, 1450));
        packet->SetSequenceNumber(seq++);
        packet->SetSsrc(100);
        packet->SetPayloadType(96);
        packet->AllocateExtension(nbr::kRtpExtensionAbsoluteSendTime, 3);
        packet->AllocateExtension(nbr::kRtpExtensionTransportSequenceNumber, 2);
        packet->AllocatePayload(1 + in.U8() * 4);
        packet->info()->capture_time_ms = clock.NowMs();
        const int type =
            (in.U8() & 1) ? nbr::kPacketTypeFec : nbr::kPacketTypeMedia;
        controller->InsertPacket(pipeline, 100, 1 + in.U8() % 3, type,
                                 std::move(packet), (in.U8() & 1) != 0);
        break;
      }
      case 1: {
        std::vector<uint16_t> list;
        for (uint8_t n = in.U8() % 32; n > 0; --n)
          list.push_back(in.U16());
        controller->OnNackList(pipeline, in.U8() & 1 ? 100 : in.U32(), list);
        break;
      }
      case 2: {
        std::vector<uint8_t> octets = in.Bytes(in.U16() % 512);
        controller->OnTransportFeedbackPacket(
            octets.empty() ? nullptr : octets.data(),
            static_cast<uint32_t>(octets.size()), clock.NowMs());
        break;
      }
      case 3: {
        std::vector<nbr::ReportBlock> blocks(in.U8() % 4);
        for (nbr::ReportBlock& block : blocks) {
          block.SetMediaSsrc(in.U8());
          block.SetCumulativeLost(static_cast<int32_t>(in.U32() >> 8));
          block.SetExtHighestSeqNum(in.U32());
        }
        controller->OnReportBlocks(blocks, in.U16(), clock.NowMs(), in.U32());
        break;
      }
      case 4:
        controller->OnRemoteLossReport(in.U8(), in.U8(), in.U8(), clock.NowMs(),
                                       in.U32());
        controller->OnReceiverBitrateLimit(in.U32(), clock.NowMs());
        break;
      case 5: {
        std::vector<uint16_t> frames;
        for (uint8_t n = in.U8() % 4; n > 0; --n)
          frames.push_back(in.U16());
        controller->PruneAcknowledged(pipeline, 100, frames, in.U16());
        break;
      }
      case 6:
        clock.AdvanceMs(in.U8());
        controller->PacerProcess();
        break;
      case 7:
        controller->TimeToSendPadding(in.U16(), nbr::PacingInfo());
        break;
      case 8:
        for (auto& task : posted)
          task();
        posted.clear();
        controller->Process(clock.NowMs());
        break;
      default:
        controller->OnSentPacket(
            nbr::SentPacketNotice(in.U16(), clock.NowMs()));
        break;
    }
  }
  return 0;
}
