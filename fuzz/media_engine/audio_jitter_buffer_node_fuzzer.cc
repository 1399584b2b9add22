// Drives the audio jitter buffer node with RTP packets built from the input
// and 10 ms pulls between them, on a virtual clock: payload types of an
// Opus, a PCM and an AAC (half-rate timestamps) codec and an unknown one,
// the audio-level and event-session extensions, arrival kinds 4, 5 and 6,
// padding, messages on the side.
//
// Input: one configuration octet, then records of
//   op (1): low 2 bits: 0-1 push, 2 pull, 3 message; bits 2-7 parameters
//   sequence step (1, signed), timestamp step (2, signed, x 10),
//   payload length (1), padding (1), that many payload octets (push only).
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <array>
#include <memory>

#include "base/media/nbr_clock.h"
#include "media_engine/audio_jitter_buffer/nbr_net_audio_jitter_buffer_node.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace {

class AjbNodeFuzzClock : public nbr::NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = 5000000000;
};

constexpr uint32_t kAjbNodeFuzzPipeline = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  AjbNodeFuzzClock clock;
  nbr::NBRGlobalContext context(0);
  context.add_audio_recv_pipeline(kAjbNodeFuzzPipeline);
  context.add_transport_track_context(kAjbNodeFuzzPipeline);
  const uint8_t flags = data[0];
  nbr::AudioJitterBufferConfig& engine = context.config().audio_jitter_buffer;
  engine.enable_adapt_scale = (flags & 1) != 0;
  engine.enable_quick_respond_histogram = (flags & 2) != 0;
  engine.enable_jb_hold_in_dtx = (flags & 4) != 0;
  engine.jb_rm_duplicates = (flags & 8) != 0;
  engine.enable_multi_check_peak = (flags & 16) != 0;
  engine.force_play_threshold_ms = (flags & 32) ? 200 : 0;
  engine.max_packets_in_buffer = (flags & 64) ? 8 : 150;
  if (flags & 128)
    context.set_channel_profile(4, 1);

  nbr::NBRMessageManager manager;
  nbr::NBRNodeFactoryRegistry registry;
  nbr::NBRPipelineDescription description{
      static_cast<int32_t>(kAjbNodeFuzzPipeline), 1};
  nbr::NBRPipeline pipeline(&registry, &context, "audio", &manager,
                            &description);
  nbr::AudioJitterBufferConfig config;
  config.pipeline_id = kAjbNodeFuzzPipeline;
  nbr::NBRNetAudioJitterBufferNode node(&config, &clock);
  node.set_name("ajb");
  node.set_pipeline(&pipeline);
  nbr::AudioCodecInfo opus;
  opus.codec_id = 10001;
  opus.sample_rate = 48000;
  node.RegisterCodec(111, opus);
  nbr::AudioCodecInfo pcm;
  pcm.codec_id = 10000;
  pcm.sample_rate = 16000;
  node.RegisterCodec(0, pcm);
  nbr::AudioCodecInfo aac;
  aac.codec_id = 10004;
  aac.sample_rate = 48000;
  aac.codec_profile = 29;
  node.RegisterCodec(100, aac);
  if (node.set_state(nbr::kReady) != 0 || node.set_state(nbr::kPlaying) != 0)
    return 0;
  node.SetNackListCallback([](uint32_t, const std::vector<uint16_t>&) {});

  const nbr::RtpExtensionMap map{{nbr::kRtpExtensionAudioLevel, 1},
                                 {nbr::kRtpExtensionStreamEventSessionId, 2},
                                 {nbr::kRtpExtensionDecodingTimestamp, 3}};
  const uint8_t payload_types[4] = {111, 0, 100, 77};
  uint16_t seq = 1000;
  uint32_t ts = 48000;
  uint32_t target = 0;
  size_t pos = 1;
  while (pos + 6 <= size) {
    const uint8_t op = data[pos];
    seq = static_cast<uint16_t>(seq + static_cast<int8_t>(data[pos + 1]));
    const int16_t ts_step =
        static_cast<int16_t>((data[pos + 2] << 8) | data[pos + 3]);
    ts += static_cast<uint32_t>(static_cast<int32_t>(ts_step) * 10);
    const size_t length = data[pos + 4];
    const size_t padding = data[pos + 5];
    pos += 6;
    switch (op & 3) {
      case 0:
      case 1: {
        const size_t take = std::min(length, size - pos);
        nbr::NBRNetRtpPacket packet = nbr::NBRNetRtpPacket::Create(map, 1450);
        packet.SetPayloadType(payload_types[(op >> 2) & 3]);
        packet.SetSequenceNumber(seq);
        packet.SetTimestamp(ts);
        packet.SetSsrc(0x55);
        if (op & 16) {
          nbr::NBRRtpSpan level =
              packet.AllocateExtension(nbr::kRtpExtensionAudioLevel, 1);
          if (level.data)
            level.data[0] = static_cast<uint8_t>(padding);
        }
        if (op & 32) {
          nbr::NBRRtpSpan session = packet.AllocateExtension(
              nbr::kRtpExtensionStreamEventSessionId, 2);
          if (session.data) {
            session.data[0] = 0;
            session.data[1] = static_cast<uint8_t>(op >> 6);
          }
        }
        uint8_t* payload = packet.AllocatePayload(take);
        if (payload && take > 0)
          std::copy(data + pos, data + pos + take, payload);
        if ((op & 64) && padding > 0)
          packet.SetPadding(padding);
        const uint32_t kinds[4] = {4, 5, 6, 4};
        if (packet.info())
          packet.info()->packet_type = kinds[(op >> 6) & 3];
        node.drain_input_queue();
        node.OnPush(nullptr, packet.Release());
        pos += take;
        break;
      }
      case 2: {
        nbr::AudioPullRequest request;
        request.target_timestamp = target;
        request.sync_buffer_samples = (op >> 2) & 1 ? 480 : 0;
        request.dtx = (op & 8) != 0;
        request.payload_extensions = (op & 16) != 0;
        request.time_stretch_samples = (op & 32) ? 160 : 0;
        request.noise_samples = (op & 64) ? 480 : 0;
        std::unique_ptr<nbr::NBRBuffer> out;
        node.GetAudio(nullptr, &out, &request);
        if (out && out->encoded_audio_info())
          target = out->encoded_audio_info()->rtp_timestamp + 960;
        else
          target += 480;
        clock.now_ns += 10000000;
        break;
      }
      default: {
        const int32_t types[4] = {7, 11, 1016, 1017};
        nbr::NBRMessage message(types[(op >> 2) & 3]);
        message.fields().set(
            nbr::kFieldPipelineId,
            nbr::NbrMessageValue::FromUint32(kAjbNodeFuzzPipeline));
        std::array<uint8_t, 20> fingerprint{};
        const size_t take = std::min<size_t>(20, size - pos);
        std::copy(data + pos, data + pos + take, fingerprint.begin());
        message.fields().set(11, nbr::NbrMessageValue::FromUint16(op));
        message.fields().set(
            1015, nbr::NbrMessageValue::FromInt64(ts_step * 10 + 1000));
        message.fields().set(
            1016, nbr::NbrMessageValue::FromInt32(static_cast<int>(length)));
        message.fields().set(
            1017, nbr::NbrMessageValue::FromPointer(fingerprint.data(), 20));
        node.OnMessage(message);
        clock.now_ns += static_cast<int64_t>(padding) * 1000000;
        break;
      }
    }
  }
  node.set_state(nbr::kNull);
  return 0;
}
