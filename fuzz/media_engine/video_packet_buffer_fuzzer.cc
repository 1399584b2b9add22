// Feeds packets built from the input to the video packet buffer and the
// video NACK module on a virtual clock. Each record of 8 octets: sequence
// number delta (2), timestamp step (1), flags (1: first, last, key frame,
// codec, kind), NALU types (2), payload size (1), clock step (1). Frames are
// kept for a while and released out of order; ClearTo and padding come from
// the flags too.
#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <memory>
#include <vector>

#include "base/media/nbr_clock.h"
#include "media_engine/estimators/nbr_net_nack_module.h"
#include "media_engine/video_jitter_buffer/nbr_net_packet_buffer.h"

namespace {

class VpbfClock : public nbr::NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = 1000000000;
};

class VpbfSink : public nbr::OnAssembledFrameCallback,
                 public nbr::NackSender,
                 public nbr::KeyFrameRequestSender {
 public:
  void OnAssembledFrame(std::unique_ptr<nbr::AssembledFrame> frame) override {
    frames.push_back(std::move(frame));
    if (frames.size() > 8)
      frames.pop_front();
  }
  void SendNack(const std::vector<uint16_t>&) override {}
  void RequestKeyFrame(bool) override {}
  std::deque<std::unique_ptr<nbr::AssembledFrame>> frames;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto clock = std::make_shared<VpbfClock>();
  VpbfSink sink;
  auto buffer = nbr::PacketBuffer::Create(clock, 16, 64, &sink);
  buffer->SetMaxSize(2048);
  nbr::NBRNetNackModule nack(clock.get(), &sink, &sink);
  nack.SetEarlyNackEnabled(true);
  uint16_t seq = 1000;
  uint32_t ts = 90000;
  for (size_t offset = 0; offset + 8 <= size; offset += 8) {
    const uint8_t* r = data + offset;
    seq = static_cast<uint16_t>(seq + ((r[0] << 8) | r[1]) - 8);
    ts += r[2] * 300u;
    const uint8_t flags = r[3];
    const int32_t codec = (flags >> 3) & 3 ? ((flags >> 3) & 1 ? 3 : 4) : 0;
    nbr::VideoPacket packet;
    packet.seq_num = seq;
    packet.rtp_seq_num = seq;
    packet.timestamp = ts;
    packet.is_first_packet_in_frame = flags & 1;
    packet.is_last_packet_in_frame = flags & 2;
    packet.marker = flags & 2;
    packet.frame_type = (flags & 4) ? 3 : 4;
    packet.codec = codec;
    packet.video_header.codec = codec;
    packet.video_header.is_first_packet_in_frame = flags & 1;
    if (flags & 0x20) {
      packet.video_header.frame_first_seq = static_cast<uint16_t>(seq - r[4]);
      packet.video_header.frame_last_seq = static_cast<uint16_t>(seq + r[5]);
    }
    auto list = std::make_shared<nbr::VideoNaluList>();
    AppendNalu(list.get(), {static_cast<uint8_t>(r[4] & 0x3f), -1, -1, -1, 0});
    AppendNalu(list.get(), {static_cast<uint8_t>(r[5] & 0x3f), -1, -1, -1, 0});
    if (codec == 3)
      packet.video_header.h264 = list;
    else if (codec == 4)
      packet.video_header.vexovc1 = list;
    packet.payload.assign(r[6] % 64, r[6]);
    const int32_t kind = (flags >> 6) == 3 ? 5 : (flags >> 6) + 3;

    nack.OnReceivedPacket(seq, flags & 4, kind,
                          packet.video_header.frame_first_seq,
                          packet.video_header.frame_last_seq);
    if ((flags & 0xc0) == 0x40 && r[7] == 0)
      buffer->PaddingReceived(seq);
    else
      buffer->InsertPacket(&packet, kind);
    clock->now_ns += static_cast<int64_t>(r[7]) * 1000000;
    if (r[7] > 200) {
      nack.SendPendingNacks();
      buffer->ClearTo(static_cast<uint16_t>(seq - r[6]));
      nack.ClearUpTo(static_cast<uint16_t>(seq - r[6]));
    }
    if (r[7] == 255 && !sink.frames.empty())
      sink.frames.erase(sink.frames.begin() + (r[6] % sink.frames.size()));
  }
  // Frames outlive the buffer's owner.
  buffer.reset();
  sink.frames.clear();
  return 0;
}
