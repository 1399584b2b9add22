// Feeds arbitrary input to the video jitter buffer's parameter-set handling:
// the first octet picks the operation, the rest is its input.
//   0: sprop-parameter-sets text
//   1: H.264 and VexoVC1 parameter-set parsers
//   2: out-of-band parameter sets (three length-prefixed parts)
//   3: tracker conversions of a packet: NALU records from the input, then the
//      payload
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "media_engine/video/nbr_h264_sps_pps_parser.h"
#include "media_engine/video/nbr_vexovc1_vps_sps_pps_parser.h"
#include "media_engine/video_jitter_buffer/nbr_net_h264_sprop_parameter_sets.h"
#include "media_engine/video_jitter_buffer/nbr_net_h264_sps_pps_tracker.h"
#include "media_engine/video_jitter_buffer/nbr_net_vexovc1_vps_sps_pps_tracker.h"

namespace {

// Splits `data` into parts, each prefixed by one length octet.
std::vector<std::vector<uint8_t>> VpsfSplit(const uint8_t* data,
                                            size_t size,
                                            size_t parts) {
  std::vector<std::vector<uint8_t>> out;
  size_t offset = 0;
  for (size_t i = 0; i < parts; ++i) {
    if (offset >= size) {
      out.emplace_back();
      continue;
    }
    size_t length = data[offset++];
    if (i + 1 == parts || length > size - offset)
      length = size - offset;
    out.emplace_back(data + offset, data + offset + length);
    offset += length;
  }
  return out;
}

nbr::VideoPacket VpsfPacket(const uint8_t* data, size_t size, int32_t codec) {
  nbr::VideoPacket packet;
  packet.codec = codec;
  packet.video_header.codec = codec;
  auto list = std::make_shared<nbr::VideoNaluList>();
  size_t offset = 0;
  if (offset < size) {
    const uint8_t flags = data[offset++];
    packet.video_header.is_first_packet_in_frame = flags & 1;
    list->packetization_type = (flags & 2) ? 1 : 0;
    const size_t count = (flags >> 2) % 11;
    for (size_t i = 0; i < count && offset + 4 <= size; ++i) {
      nbr::VideoNaluInfo info;
      info.type = data[offset];
      info.vps_id = static_cast<int8_t>(data[offset + 1]);
      info.sps_id = static_cast<int8_t>(data[offset + 2]);
      info.pps_id = static_cast<int8_t>(data[offset + 3]);
      AppendNalu(list.get(), info);
      offset += 4;
    }
  }
  packet.payload.assign(data + offset, data + size);
  if (codec == nbr::kVideoCodecFamilyH264)
    packet.video_header.h264 = list;
  else
    packet.video_header.vexovc1 = list;
  return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const uint8_t op = data[0] & 3;
  // A copy of exactly the input, so that any overread is caught.
  const std::vector<uint8_t> input(data + 1, data + size);
  const uint8_t* p = input.data();
  const size_t n = input.size();
  switch (op) {
    case 0: {
      nbr::NBRNetH264SpropParameterSets sprop;
      sprop.ParseSprop(std::string(input.begin(), input.end()));
      break;
    }
    case 1:
      nbr::H264SpsParser::ParseSps(p, n);
      nbr::H264PpsParser::ParsePps(p, n);
      nbr::VexoVC1VpsParser::ParseVps(p, n);
      nbr::VexoVC1SpsParser::ParseSps(p, n);
      nbr::VexoVC1PpsParser::ParsePps(p, n);
      break;
    case 2: {
      const auto parts = VpsfSplit(p, n, 3);
      nbr::NBRNetH264SpsPpsTracker h264;
      h264.StoreParameterSets(parts[0], parts[1]);
      nbr::NBRNetVexoVC1VpsSpsPpsTracker vexovc1;
      vexovc1.StoreParameterSets(parts[0], parts[1], parts[2]);
      break;
    }
    default: {
      nbr::NBRNetH264SpsPpsTracker h264;
      nbr::NBRNetVexoVC1VpsSpsPpsTracker vexovc1;
      // Twice, so that records of the first pass meet the second.
      for (int pass = 0; pass < 2; ++pass) {
        nbr::VideoPacket a = VpsfPacket(p, n, nbr::kVideoCodecFamilyH264);
        h264.ConvertPacket(&a);
        nbr::VideoPacket b = VpsfPacket(p, n, nbr::kVideoCodecFamilyVexoVC1);
        vexovc1.ConvertPacket(&b);
      }
      break;
    }
  }
  return 0;
}
