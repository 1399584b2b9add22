/*
 * NBRNetH264SpsPpsTracker remembers which H.264 parameter sets a received
 * stream has shown in band (per id, with the picture size of an SPS), keeps
 * those supplied out of band, and rewrites every depacketized packet into
 * octet-stream form (start codes, STAP-A split into its NAL units). The first
 * packet of a key frame whose parameter sets came out of band gets them in
 * front. No lock: the video jitter buffer node calls it from its packet
 * input path only.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_H264_SPS_PPS_TRACKER_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_H264_SPS_PPS_TRACKER_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <vector>

#include "media_engine/video_jitter_buffer/video_packet.h"

namespace nbr {

enum class PacketVerdict : int32_t {
  kInsert = 0,           // the packet was rewritten; insert it
  kDrop = 1,             // malformed aggregation packet; discard it
  kRequestKeyFrame = 2,  // no decodable key frame from what is known
};

class NBRNetH264SpsPpsTracker {
 public:
  // On kInsert the packet's payload is the rewritten buffer; otherwise the
  // packet is unchanged.
  PacketVerdict ConvertPacket(VideoPacket* packet);
  // Out-of-band parameter sets, each with its NAL header.
  void StoreParameterSets(const std::vector<uint8_t>& sps,
                          const std::vector<uint8_t>& pps);

 private:
  struct PpsRecord {
    int32_t sps_id = -1;
    std::vector<uint8_t> octets;
  };
  struct SpsRecord {
    int32_t width = -1;
    int32_t height = -1;
    std::vector<uint8_t> octets;
  };

  std::map<uint32_t, PpsRecord> pps_data_;
  std::map<uint32_t, SpsRecord> sps_data_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_H264_SPS_PPS_TRACKER_H_
