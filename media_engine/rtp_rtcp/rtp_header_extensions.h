// Header-extension types known to the media engine and the value formats of
// each (the element framing belongs to NBRNetRtpPacket). Parse functions
// return false and leave the output unchanged when the value length or
// content is wrong; write functions fill exactly the octets the caller
// allocated. None of them logs.
#ifndef MEDIA_ENGINE_RTP_RTCP_RTP_HEADER_EXTENSIONS_H_
#define MEDIA_ENGINE_RTP_RTCP_RTP_HEADER_EXTENSIONS_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "media_engine/rtp_rtcp/rtp_extension_type.h"
#include "media_engine/video_frame/video_color_space.h"

namespace nbr {

// Longest stream id, repaired stream id or MID value.
constexpr size_t kRtpStreamIdMaxLength = 128;

struct VideoSendTiming {
  uint8_t flags = 0;
  uint16_t encode_start_delta_ms = 0;
  uint16_t encode_finish_delta_ms = 0;
  uint16_t packetization_finish_delta_ms = 0;
  uint16_t pacer_exit_delta_ms = 0;
  uint16_t network_timestamp_delta_ms = 0;
  uint16_t network2_timestamp_delta_ms = 0;
  bool operator==(const VideoSendTiming& o) const;
};

struct PlayoutDelay {
  int32_t min_ms = -1;
  int32_t max_ms = -1;
};

struct StreamStartInfoGroup {
  uint32_t value_a = 0;
  uint32_t value_b = 0;
  uint8_t bits_a = 0;  // 3 bits
  uint8_t bits_b = 0;  // 3 bits
  uint8_t bits_c = 0;  // 2 bits
};

struct StreamStartInfo {
  StreamStartInfoGroup first;
  StreamStartInfoGroup second;
};

struct FrameSequenceRange {
  uint16_t first_sequence_number = 0;
  uint16_t last_sequence_number = 0;
};

// The frame record shared by the frame-descriptor and frame-marking
// extensions.
struct NBRVideoFrameDescriptor {
  bool start_of_frame = false;
  bool end_of_frame = false;
  bool from_frame_marking = false;
  bool frame_flag_a = false;
  bool frame_flag_b = false;
  bool frame_flag_c = false;
  uint8_t temporal_layer_id = 255;
  uint8_t layer_id = 255;
  uint8_t descriptor_kind = 0;
  int64_t frame_number = 0;
  std::vector<uint8_t> kind1_list;
  uint64_t kind2_number = 0;
  std::vector<std::vector<uint8_t>> kind5_lists;
  uint16_t marking_counters[3] = {0, 0, 0};
  uint8_t pattern_size = 0;
  bool has_sequence_number = false;
  uint16_t sequence_number = 0;
};

// Value functions, one namespace-like struct per extension type.
struct TransmissionOffsetExtension {
  static constexpr size_t kValueSize = 3;
  static bool Parse(const uint8_t* data, size_t size, int32_t* value);
  static bool Write(uint8_t* data, size_t size, int32_t value);
};

struct AudioLevelExtension {
  static constexpr size_t kValueSize = 1;
  static bool Parse(const uint8_t* data,
                    size_t size,
                    bool* voice_activity,
                    uint8_t* level);
  static bool Write(uint8_t* data,
                    size_t size,
                    bool voice_activity,
                    uint8_t level);
};

struct AbsoluteSendTimeExtension {
  static constexpr size_t kValueSize = 3;
  static bool Parse(const uint8_t* data, size_t size, uint32_t* value);
  static bool Write(uint8_t* data, size_t size, uint32_t value);
};

struct VideoOrientationExtension {
  static constexpr size_t kValueSize = 1;
  // Rotation in degrees (0, 90, 180, 270).
  static bool Parse(const uint8_t* data, size_t size, int32_t* degrees);
  static bool Write(uint8_t* data, size_t size, int32_t degrees);
};

struct TransportSequenceNumberExtension {
  static constexpr size_t kValueSize = 2;
  static bool Parse(const uint8_t* data, size_t size, uint16_t* value);
  static bool Write(uint8_t* data, size_t size, uint16_t value);
};

struct PlayoutDelayExtension {
  static constexpr size_t kValueSize = 3;
  static bool Parse(const uint8_t* data, size_t size, PlayoutDelay* value);
  static bool Write(uint8_t* data, size_t size, const PlayoutDelay& value);
};

struct VideoContentTypeExtension {
  static constexpr size_t kValueSize = 1;
  static bool Parse(const uint8_t* data, size_t size, uint8_t* value);
  static bool Write(uint8_t* data, size_t size, uint8_t value);
};

struct VideoTimingExtension {
  static constexpr size_t kValueSize = 13;
  static constexpr size_t kPacketizationFinishOffset = 5;
  static bool Parse(const uint8_t* data, size_t size, VideoSendTiming* value);
  static bool Write(uint8_t* data, size_t size, const VideoSendTiming& value);
};

// 32-bit values: decoding timestamp and reference frame timestamp.
struct Uint32Extension {
  static constexpr size_t kValueSize = 4;
  static bool Parse(const uint8_t* data, size_t size, uint32_t* value);
  static bool Write(uint8_t* data, size_t size, uint32_t value);
};

struct CompositionTimeExtension {
  static constexpr size_t kValueSize = 3;
  static bool Parse(const uint8_t* data, size_t size, uint32_t* value);
  static bool Write(uint8_t* data, size_t size, uint32_t value);
};

// RTP stream id, repaired stream id and MID.
struct StreamIdExtension {
  static bool Parse(const uint8_t* data, size_t size, std::string* value);
  // Into a 128-octet array; values longer than the array count as absent.
  static bool ParseToArray(const uint8_t* data,
                           size_t size,
                           char (&value)[kRtpStreamIdMaxLength]);
  static size_t ValueSize(const std::string& value) { return value.size(); }
  static bool Write(uint8_t* data, size_t size, const std::string& value);
};

struct FrameSequenceRangeExtension {
  static constexpr size_t kValueSize = 4;
  static bool Parse(const uint8_t* data,
                    size_t size,
                    FrameSequenceRange* value);
  static bool Write(uint8_t* data,
                    size_t size,
                    const FrameSequenceRange& value);
};

struct FrameTypeExtension {
  static constexpr size_t kValueSize = 1;
  static bool Parse(const uint8_t* data, size_t size, uint8_t* value);
  static bool Write(uint8_t* data, size_t size, uint8_t value);
};

struct StreamSyncInfoExtension {
  static bool Parse(const uint8_t* data, size_t size, std::string* value);
  static bool Write(uint8_t* data, size_t size, const std::string& value);
};

struct StreamEventSessionIdExtension {
  static constexpr size_t kValueSize = 2;
  static bool Parse(const uint8_t* data, size_t size, uint16_t* value);
  static bool Write(uint8_t* data, size_t size, uint16_t value);
};

struct StreamStartInfoExtension {
  static constexpr size_t kValueSize = 18;
  static bool Parse(const uint8_t* data, size_t size, StreamStartInfo* value);
  static bool Write(uint8_t* data, size_t size, const StreamStartInfo& value);
};

// The HDR metadata of a colour space as twelve floats in extension order.
struct ColorSpaceHdrValues {
  float luminance_max = 0;
  float luminance_min = 0;
  float primaries[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // r, g, b x/y
  float white_point[2] = {0, 0};
  float max_content_light_level = 0;
  float max_frame_average_light_level = 0;
};
HdrMetadata HdrMetadataFromValues(const ColorSpaceHdrValues& values);
ColorSpaceHdrValues HdrValuesFromMetadata(const HdrMetadata& metadata);

struct ColorSpaceExtension {
  static constexpr size_t kValueSizeWithoutHdr = 4;
  static constexpr size_t kValueSizeWithHdr = 28;
  static bool Parse(const uint8_t* data, size_t size, VideoColorSpace* value);
  static size_t ValueSize(const VideoColorSpace& value);
  static bool Write(uint8_t* data, size_t size, const VideoColorSpace& value);
};

struct FrameMarkingExtension {
  static constexpr size_t kShortSize = 1;
  static constexpr size_t kLongSize = 10;
  static bool Parse(const uint8_t* data,
                    size_t size,
                    NBRVideoFrameDescriptor* value);
  static size_t ValueSize(const NBRVideoFrameDescriptor& value);
  static bool Write(uint8_t* data,
                    size_t size,
                    const NBRVideoFrameDescriptor& value);
};

struct FrameDescriptorExtension {
  static bool Parse(const uint8_t* data,
                    size_t size,
                    NBRVideoFrameDescriptor* value);
  // 0 when the descriptor cannot be written (kind 3 or above 5, an empty
  // kind-1 list, the kind-2 number 0).
  static size_t ValueSize(const NBRVideoFrameDescriptor& value,
                          bool with_sequence_number);
  static bool Write(uint8_t* data,
                    size_t size,
                    const NBRVideoFrameDescriptor& value,
                    bool with_sequence_number);
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_RTP_HEADER_EXTENSIONS_H_
