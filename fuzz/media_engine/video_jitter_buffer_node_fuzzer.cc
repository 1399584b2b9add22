// Drives the video jitter buffer node with RTP packets built from the input
// and pulls between them, on a virtual clock: payload types mapped to H.264,
// VexoVC1, the generic codec and an unknown one; single NAL, aggregation and
// fragment payloads come from the input octets as they are; arrival kinds
// 4, 5 and 6; padding; periodic ticks; the frame-descriptor, frame-marking,
// frame-sequence-range and composition-time extensions. The pipeline has
// network statistics; bit 0 of the first octet switches long-term-reference
// recovery on.
//
// Input: records of
//   op (1): low 2 bits: 0-1 push, 2 pull, 3 tick; bits 2-7 parameters
//   sequence step (1, signed), timestamp step (1, x 1018 when bit 7 of op),
//   payload length (1), extension length (1), then that many payload and
//   extension octets (push only).
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "base/media/nbr_clock.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/video_jitter_buffer/nbr_net_video_jitter_buffer_node.h"

namespace {

class VjbNodeFuzzClock : public nbr::NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = 5000000000;
};

constexpr uint32_t kVjbNodeFuzzPipeline = 9;
constexpr uint8_t kVjbNodeFuzzTypes[4] = {96, 97, 98, 99};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto clock = std::make_shared<VjbNodeFuzzClock>();
  nbr::NBRGlobalContext context(0);
  nbr::NBRMessageManager manager;
  nbr::NBRNodeFactoryRegistry registry;
  nbr::NBRPipelineDescription description{
      static_cast<int32_t>(kVjbNodeFuzzPipeline), 6};
  nbr::NBRPipeline pipeline(&registry, &context, "video", &manager,
                            &description);
  context.add_network_statistics(static_cast<int32_t>(kVjbNodeFuzzPipeline),
                                 false, true);
  if (size > 0 && (data[0] & 1) != 0)
    context.config().enable_ltr = 1;
  nbr::VideoJitterBufferParams settings;
  nbr::NBRNetVideoJitterBufferNode node(nullptr, settings, clock,
                                        [clock](rtc::Event*, int64_t wait_ms) {
                                          clock->now_ns += wait_ms * 1000000;
                                          return false;
                                        });
  node.set_pipeline(&pipeline);
  node.AddPayloadType(96, 3, {});
  node.AddPayloadType(97, 4, {});
  node.AddPayloadType(98, 1, {});
  if (node.set_state(nbr::kReady) != 0 || node.set_state(nbr::kPlaying) != 0)
    return 0;

  uint16_t seq = 1000;
  uint32_t timestamp = 90000;
  size_t pos = 0;
  while (pos + 5 <= size) {
    const uint8_t op = data[pos];
    const int8_t seq_step = static_cast<int8_t>(data[pos + 1]);
    const uint32_t ts_step = data[pos + 2];
    const size_t payload_length = data[pos + 3];
    const size_t extension_length = data[pos + 4] % 16;
    pos += 5;
    // Ticks of the pipeline manager's period.
    clock->now_ns += static_cast<int64_t>(ts_step) * 1018000;
    switch (op & 3) {
      case 0:
      case 1: {
        if (pos + payload_length + extension_length > size)
          return 0;
        seq = static_cast<uint16_t>(seq + seq_step);
        timestamp += (op & 0x80) ? ts_step * 1018u : ts_step;
        nbr::RtpExtensionMap map = {{nbr::kRtpExtensionFrameMarking, 1},
                                    {nbr::kRtpExtensionFrameDescriptor, 2},
                                    {nbr::kRtpExtensionFrameSequenceRange, 3},
                                    {nbr::kRtpExtensionCompositionTime, 4}};
        nbr::NBRNetRtpPacket packet = nbr::NBRNetRtpPacket::Create(map, 1500);
        packet.SetPayloadType(kVjbNodeFuzzTypes[(op >> 2) & 3]);
        packet.SetSequenceNumber(seq);
        packet.SetTimestamp(timestamp);
        packet.SetSsrc(0x1234);
        packet.SetMarker((op & 0x10) != 0);
        if (extension_length > 0) {
          const int kind = (op >> 5) & 3;
          const nbr::RtpExtensionType type =
              kind == 3   ? nbr::kRtpExtensionCompositionTime
              : kind == 1 ? nbr::kRtpExtensionFrameDescriptor
              : kind == 2 ? nbr::kRtpExtensionFrameMarking
                          : nbr::kRtpExtensionFrameSequenceRange;
          nbr::NBRRtpSpan span =
              packet.AllocateExtension(type, extension_length);
          if (span.data) {
            for (size_t i = 0; i < extension_length && i < span.size; ++i)
              span.data[i] = data[pos + payload_length + i];
          }
        }
        if (payload_length > 0) {
          uint8_t* payload = packet.AllocatePayload(payload_length);
          if (payload) {
            for (size_t i = 0; i < payload_length; ++i)
              payload[i] = data[pos + i];
          }
        }
        pos += payload_length + extension_length;
        static const uint32_t kOrigins[4] = {4, 5, 6, 4};
        packet.info()->packet_type = kOrigins[(op >> 5) & 3];
        std::unique_ptr<nbr::NBRBuffer> buffer = packet.Release();
        node.on_push(nullptr, buffer);
        break;
      }
      case 2: {
        nbr::VideoPullRequest request;
        request.peek = (op & 4) != 0;
        request.peek_now = (op & 8) != 0;
        request.keyframe_required = (op & 16) != 0;
        std::unique_ptr<nbr::NBRBuffer> out;
        node.on_pull(nullptr, out, request);
        break;
      }
      default:
        node.OnPeriodicTick();
        break;
    }
  }
  return 0;
}
