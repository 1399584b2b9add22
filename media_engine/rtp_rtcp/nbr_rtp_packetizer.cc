#include "media_engine/rtp_rtcp/nbr_rtp_packetizer.h"

#include <algorithm>

#include "media_engine/rtp_rtcp/rtp_format_h264.h"
#include "media_engine/rtp_rtcp/rtp_format_vexovc1.h"
#include "media_engine/rtp_rtcp/rtp_format_video_generic.h"
#include "media_engine/video/nbr_video_stream_memory.h"

namespace nbr {

std::vector<int32_t> SplitPayloadEvenly(int32_t payload_len,
                                        const NBRPacketizerLimits& limits) {
  std::vector<int32_t> result;
  if (payload_len < 0)
    return result;
  if (limits.max_payload_len >=
          int64_t{limits.single_packet_reduction} + payload_len &&
      limits.split_target_octets == 0) {
    result.push_back(payload_len);
    return result;
  }
  if (limits.max_payload_len <= limits.first_packet_reduction ||
      limits.max_payload_len <= limits.last_packet_reduction) {
    return result;
  }
  int64_t total = int64_t{payload_len} + limits.first_packet_reduction +
                  limits.last_packet_reduction;
  int64_t n = (total + limits.max_payload_len - 1) / limits.max_payload_len;
  if (limits.split_target_octets == 0) {
    if (n == 1)
      n = 2;
  } else {
    n = std::max<int64_t>(n, limits.split_min_packets);
    n = std::min<int64_t>(
        n, static_cast<int64_t>(static_cast<uint64_t>(payload_len) /
                                limits.split_target_octets));
    n = std::max<int64_t>(n, 2);
  }
  if (n > payload_len)
    return result;
  int64_t per = total / n;
  int64_t larger = total % n;
  int64_t remaining = payload_len;
  int64_t left = n;
  bool grown = false;
  bool first = true;
  while (remaining > 0 && left > 0) {
    if (!grown && left == larger) {
      ++per;
      grown = true;
    }
    int64_t piece = per;
    if (first) {
      piece = per > limits.first_packet_reduction + 1
                  ? per - limits.first_packet_reduction
                  : 1;
      first = false;
    }
    piece = std::min(piece, remaining);
    if (left == 2 && piece == remaining)
      --piece;
    result.push_back(static_cast<int32_t>(piece));
    remaining -= piece;
    --left;
  }
  return result;
}

std::unique_ptr<NBRRtpPacketizer> CreatePacketizer(const NBRBuffer& frame,
                                                   NBRPacketizerLimits limits) {
  const NBREncodedVideoInfo* info = frame.encoded_video_info();
  const NBRMemory* first = frame.memories().empty() ? nullptr : frame.memory(0);
  const StreamMemory* stream = first ? first->as_stream_memory() : nullptr;
  const NBRCpuMemory* block = first ? first->as_cpu_memory() : nullptr;
  const uint8_t* data =
      stream ? stream->data() : (block ? block->data() : nullptr);
  size_t size = stream ? stream->size() : (block ? block->size() : 0);
  std::vector<std::pair<size_t, size_t>> fragments;
  if (stream) {
    fragments.reserve(stream->fragments().size());
    for (const StreamFragment& fragment : stream->fragments())
      fragments.emplace_back(fragment.offset, fragment.length);
  }
  int32_t frame_type = info ? info->picture_type : 0;
  bool generic = info == nullptr || info->generic_packetization != 0;
  uint8_t codec = info ? info->codec_type : 255;
  if (!generic && codec == 0) {
    return std::make_unique<NBRH264Packetizer>(data, size, fragments, limits);
  }
  if (!generic && (codec == 1 || codec == 5)) {
    // Always non-interleaved, whatever the limits ask.
    limits.packetization_mode = NonInterleaved;
    return std::make_unique<NBRVexoVC1Packetizer>(data, size, fragments,
                                                  limits);
  }
  return std::make_unique<NBRGenericVideoPacketizer>(data, size, std::nullopt,
                                                     frame_type, limits);
}

std::unique_ptr<NBRRtpDepacketizer> CreateDepacketizer(uint8_t codec) {
  if (codec == 0)
    return std::make_unique<NBRH264Depacketizer>();
  if (codec == 1)
    return std::make_unique<NBRVexoVC1Depacketizer>();
  return std::make_unique<NBRGenericVideoDepacketizer>();
}

}  // namespace nbr
