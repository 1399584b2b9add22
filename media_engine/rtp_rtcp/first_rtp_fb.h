// First RTP feedback (RTPFB FMT 19, the system's own): the first RTP packet
// of a stream arrived, and whether the stream is video.
#ifndef MEDIA_ENGINE_RTP_RTCP_FIRST_RTP_FB_H_
#define MEDIA_ENGINE_RTP_RTCP_FIRST_RTP_FB_H_

#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {

class FirstRtpFb : public Rtpfb {
 public:
  static constexpr uint8_t kFeedbackMessageType = 19;

  bool Parse(const CommonHeader& packet);
  void SetFirstFlags(uint8_t v) { first_flags_ = v; }
  void SetIsVideo(uint8_t v) { is_video_ = v; }
  void SetFirstValue(uint16_t v) { first_value_ = v; }
  uint8_t first_flags() const { return first_flags_; }
  uint8_t is_video() const { return is_video_; }
  uint16_t first_value() const { return first_value_; }

  size_t BlockLength() const override { return 16; }
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  uint8_t first_flags_ = 0;
  uint8_t is_video_ = 0;
  uint16_t first_value_ = 0;
};

struct QosFeedbackInfo {
  uint32_t sender_ssrc = 0;
  uint32_t media_ssrc = 0;
  int32_t media_bitrate_kbps = 0;
  int32_t code_high = 0;
  int32_t rate_a = 0;
  int32_t rate_b = 0;
  int32_t values[4] = {0, 0, 0, 0};
  uint32_t media_target_bitrate_kbps = 0;
};

// QoS feedback (RTPFB FMT 17 "qos-fb-sender" and 18 "qos-fb-subscribe"):
// received only; little-endian rate fields and compressed rate codes.
class QosFeedback : public Rtpfb {
 public:
  static constexpr uint8_t kSenderFormat = 17;
  static constexpr uint8_t kSubscribeFormat = 18;

  bool Parse(const CommonHeader& packet);
  QosFeedbackInfo info() const { return info_; }

  // Never built.
  size_t BlockLength() const override { return 0; }
  bool Create(uint8_t*,
              size_t*,
              size_t,
              void*,
              RtcpPacketReadyCallback) const override {
    return false;
  }

 private:
  QosFeedbackInfo info_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_FIRST_RTP_FB_H_
