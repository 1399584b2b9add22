/*
 * NBRNetVexoVC1VpsSpsPpsTracker: the VexoVC1 counterpart of the H.264
 * parameter-set tracker. It remembers the VPS, SPS and PPS ids a stream has
 * shown in band (falling back to the last in-band SPS and PPS ids), keeps
 * parameter sets supplied out of band and rewrites every packet into
 * octet-stream form. An IRAP picture whose parameter sets are unknown gives
 * kRequestKeyFrame. No lock: called from the node's packet input path only.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_VEXOVC1_VPS_SPS_PPS_TRACKER_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_VEXOVC1_VPS_SPS_PPS_TRACKER_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <vector>

#include "media_engine/video_jitter_buffer/nbr_net_h264_sps_pps_tracker.h"
#include "media_engine/video_jitter_buffer/video_packet.h"

namespace nbr {

class NBRNetVexoVC1VpsSpsPpsTracker {
 public:
  PacketVerdict ConvertPacket(VideoPacket* packet);
  // Out-of-band parameter sets, each with its two-octet NAL header.
  void StoreParameterSets(const std::vector<uint8_t>& vps,
                          const std::vector<uint8_t>& sps,
                          const std::vector<uint8_t>& pps);

 private:
  struct VpsRecord {
    int32_t vps_id = -1;
    std::vector<uint8_t> octets;
  };
  struct SpsRecord {
    int32_t width = -1;
    int32_t height = -1;
    int32_t vps_id = -1;
    std::vector<uint8_t> octets;
  };
  struct PpsRecord {
    int32_t sps_id = -1;
    std::vector<uint8_t> octets;
  };

  std::map<uint32_t, VpsRecord> vps_data_;
  std::map<uint32_t, PpsRecord> pps_data_;
  std::map<uint32_t, SpsRecord> sps_data_;
  uint32_t last_sps_id_ = 0;
  uint32_t last_pps_id_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_VEXOVC1_VPS_SPS_PPS_TRACKER_H_
