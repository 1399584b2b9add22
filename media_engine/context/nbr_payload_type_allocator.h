/*
 * The codec capability tables the media engine offers in session
 * descriptions, and the payload type allocators behind them.
 *
 * NBRAudioPayloadTypeAllocator lives as long as the media engine: formats
 * keep the payload type they got first. NBRVideoPayloadTypeAllocator lives
 * for one list build. Neither is thread-safe; the media engine uses them on
 * its own thread.
 *
 * Payload types never exceed 127 (the RTP field is 7 bits): an allocator
 * that has nothing left answers -1, and a codec that gets no payload type is
 * left out of its list with an error line.
 */
#ifndef MEDIA_ENGINE_CONTEXT_NBR_PAYLOAD_TYPE_ALLOCATOR_H_
#define MEDIA_ENGINE_CONTEXT_NBR_PAYLOAD_TYPE_ALLOCATOR_H_

#include <stdint.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "media_engine/context/nbr_video_codec_config.h"
#include "media_engine/session/codec.h"

namespace nbr {

// Room audio codec ids: 10001 "opus", 10002 "PCMA", 10003 "PCMU",
// 10004 "MP4A-LATM", 10005 "G7221". Exact comparison; 0 for other names.
int32_t audio_codec_id_from_name(const std::string& name);
// The name of a room audio codec id; "Unknown" for any other value.
std::string audio_codec_name_from_id(int32_t id);

// One room audio codec of the engine configuration.
struct NBRRoomAudioCodec {
  int32_t codec_id = 0;
  int32_t sample_rate = 0;
  int32_t channels = 0;
  int32_t bitrate = 0;
  int32_t object_type = 2;
  int32_t latm_mode = 3;  // 3 in-band configuration, 4 out-of-band.
};

// Name (compared without case), clock rate and channel count.
struct NBRAudioFormat {
  std::string name;
  int32_t clock_rate = 0;
  int32_t channels = 0;
  bool operator<(const NBRAudioFormat& o) const;
};

class NBRAudioPayloadTypeAllocator {
 public:
  NBRAudioPayloadTypeAllocator();

  std::optional<int32_t> find_payload_type(const NBRAudioFormat& format) const;
  std::optional<int32_t> find_payload_type(
      const NBRRoomAudioCodec& record) const;
  // The mapped payload type, or a newly allocated and mapped one; -1 when
  // none is left.
  int32_t get_payload_type(const NBRAudioFormat& format);
  int32_t get_payload_type(const NBRRoomAudioCodec& record);
  // The lowest unused value from the next one up, wrapping once from 127
  // to 35; -1 when every value up to 127 is used.
  int32_t allocate_payload_type();

  int32_t red_payload_type() const { return red_payload_type_; }
  int32_t kvfec_payload_type() const { return kvfec_payload_type_; }
  // Allocated and remembered when unset; -1 when none is left.
  int32_t GetRedPayloadType();
  int32_t GetKvfecPayloadType();

 private:
  static constexpr int32_t kMaxPayloadType = 127;
  int32_t next_payload_type_ = 114;
  std::map<NBRAudioFormat, int32_t> formats_;
  std::map<NBRAudioFormat, int32_t> reserved_;
  std::set<int32_t> used_;
  int32_t red_payload_type_ = 122;
  int32_t kvfec_payload_type_ = 121;
  bool wrapped_ = false;
};

// Video codec types: 0 H264, 1 VexoVC1, 5 VexoVC1Scc, 8 vp8, 9 vp9.
struct NBRVideoCodecEntry {
  uint8_t codec_type = 0;
  uint8_t reserved_a = 0;
  uint8_t profile = 0;
  uint8_t reserved_b = 0;
};

class NBRVideoPayloadTypeAllocator {
 public:
  NBRVideoPayloadTypeAllocator();

  // The first mapped payload type of the same codec type.
  std::optional<int32_t> find_payload_type(
      const NBRVideoCodecEntry& entry) const;
  // Found, or allocated and mapped; -1 when none is left.
  int32_t get_payload_type(const NBRVideoCodecEntry& entry);
  // -1 once every value up to 127 is used.
  int32_t allocate_payload_type();
  // The RTX payload type kept for a codec name, if any.
  std::optional<int32_t> rtx_payload_type(const std::string& name) const;

  int32_t GetRedPayloadType();
  int32_t GetKvfecPayloadType();

 private:
  static constexpr int32_t kMaxPayloadType = 127;
  int32_t next_payload_type_ = 96;
  std::map<int32_t, NBRVideoCodecEntry> types_;
  std::map<int32_t, std::string> rtx_;
  std::set<int32_t> used_;
  int32_t red_payload_type_ = 101;
  int32_t kvfec_payload_type_ = 103;
};

// Builders; each answers nothing when no payload type is left.
std::optional<vexo::AudioCodec> build_audio_codec(
    NBRAudioPayloadTypeAllocator* allocator,
    const NBRRoomAudioCodec& record);
std::optional<vexo::AudioCodec> build_audio_rtx_codec(
    NBRAudioPayloadTypeAllocator* allocator,
    const vexo::AudioCodec& codec);
std::optional<vexo::AudioCodec> build_audio_red_codec(
    NBRAudioPayloadTypeAllocator* allocator);
std::optional<vexo::AudioCodec> build_audio_kvfec_codec(
    NBRAudioPayloadTypeAllocator* allocator);
void build_audio_codec_list(const std::vector<NBRRoomAudioCodec>& records,
                            std::vector<vexo::AudioCodec>* output,
                            NBRAudioPayloadTypeAllocator* allocator);

std::optional<vexo::VideoCodec> build_video_codec(
    NBRVideoPayloadTypeAllocator* allocator,
    const NBRVideoCodecEntry& entry,
    const std::string& profile_level_id,
    bool packetization_mode_0);
std::optional<vexo::VideoCodec> build_video_rtx_codec(
    NBRVideoPayloadTypeAllocator* allocator,
    const vexo::VideoCodec& codec);
std::optional<vexo::VideoCodec> build_video_red_codec(
    NBRVideoPayloadTypeAllocator* allocator);
std::optional<vexo::VideoCodec> build_video_kvfec_codec(
    NBRVideoPayloadTypeAllocator* allocator);
void build_video_codec_list(const std::vector<NBRVideoCodecEntry>& entries,
                            std::vector<vexo::VideoCodec>* output,
                            NBRVideoPayloadTypeAllocator* allocator,
                            bool packetization_mode_0,
                            bool distinct_profiles);

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONTEXT_NBR_PAYLOAD_TYPE_ALLOCATOR_H_
