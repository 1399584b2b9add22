/*
 * NBRBuffer: the unit that moves from node to node. It carries a timestamp
 * (steady-clock nanoseconds), a kind with its info record, shared memory
 * blocks holding the payload, and side data (stage times under
 * four-character keys). One owner at a time; only the blocks are shared, so
 * a clone costs no payload copy.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_BUFFER_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_BUFFER_H_

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "media_engine/framework/nbr_memory.h"
#include "media_engine/rtp_rtcp/rtp_extension_type.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"

namespace nbr {

class NBRRtpPacketRoom;

enum NBRBufferKind : int32_t {
  kRawVideo = 1,
  kEncodedVideo = 2,
  kRawAudio = 3,
  kEncodedAudio = 4,
  kRtpPacket = 5,
  kNetworkPacket = 6,
};

// Four-character side-data key, most significant octet first.
constexpr uint32_t NBRSideDataKey(const char (&k)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(k[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(k[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(k[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(k[3]));
}

constexpr uint32_t vcap = NBRSideDataKey("vcap");
constexpr uint32_t vxin = NBRSideDataKey("vxin");
constexpr uint32_t vinr = NBRSideDataKey("vinr");
constexpr uint32_t vINR = NBRSideDataKey("vINR");
constexpr uint32_t vana = NBRSideDataKey("vana");
constexpr uint32_t vANA = NBRSideDataKey("vANA");
constexpr uint32_t venc = NBRSideDataKey("venc");
constexpr uint32_t nens = NBRSideDataKey("nens");
constexpr uint32_t nENS = NBRSideDataKey("nENS");
constexpr uint32_t nenr = NBRSideDataKey("nenr");
constexpr uint32_t vJBR = NBRSideDataKey("vJBR");
constexpr uint32_t vdec = NBRSideDataKey("vdec");
constexpr uint32_t vDEC = NBRSideDataKey("vDEC");
constexpr uint32_t aCAP = NBRSideDataKey("aCAP");
constexpr uint32_t aenc = NBRSideDataKey("aenc");

// The side values of a buffer by key. A frame carries a handful of them and
// is copied at every stage of a pipeline, so the first kInline values live
// in the map itself and copying them allocates nothing; more move the whole
// list to the heap. Order is that of first insertion.
class NBRSideDataMap {
 public:
  using value_type = std::pair<uint32_t, uint64_t>;
  using iterator = value_type*;
  using const_iterator = const value_type*;
  static constexpr size_t kInline = 8;

  NBRSideDataMap() = default;
  NBRSideDataMap(const NBRSideDataMap& other) { *this = other; }
  NBRSideDataMap(NBRSideDataMap&& other) noexcept { *this = std::move(other); }
  NBRSideDataMap& operator=(const NBRSideDataMap& other) {
    if (this == &other)
      return *this;
    size_ = other.size_;
    if (other.on_heap()) {
      heap_ = other.heap_;
    } else {
      heap_.clear();
      std::copy(other.inline_, other.inline_ + other.size_, inline_);
    }
    return *this;
  }
  NBRSideDataMap& operator=(NBRSideDataMap&& other) noexcept {
    if (this == &other)
      return *this;
    size_ = other.size_;
    heap_ = std::move(other.heap_);
    if (!on_heap())
      std::copy(other.inline_, other.inline_ + other.size_, inline_);
    other.clear();
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    size_ = 0;
    heap_.clear();
  }
  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }
  iterator find(uint32_t key) {
    for (iterator it = begin(); it != end(); ++it) {
      if (it->first == key)
        return it;
    }
    return end();
  }
  const_iterator find(uint32_t key) const {
    for (const_iterator it = begin(); it != end(); ++it) {
      if (it->first == key)
        return it;
    }
    return end();
  }
  size_t count(uint32_t key) const { return find(key) != end() ? 1 : 0; }
  // The value of `key`, inserted as 0 when absent.
  uint64_t& operator[](uint32_t key) {
    iterator it = find(key);
    if (it != end())
      return it->second;
    if (!on_heap() && size_ < kInline) {
      inline_[size_] = {key, 0};
      return inline_[size_++].second;
    }
    if (!on_heap())
      heap_.assign(inline_, inline_ + size_);
    heap_.push_back({key, 0});
    ++size_;
    return heap_.back().second;
  }

 private:
  bool on_heap() const { return !heap_.empty(); }
  value_type* data() { return on_heap() ? heap_.data() : inline_; }
  const value_type* data() const { return on_heap() ? heap_.data() : inline_; }

  value_type inline_[kInline];
  std::vector<value_type> heap_;
  size_t size_ = 0;
};

// Common base of the six info records.
struct NBRBufferInfo {
  virtual ~NBRBufferInfo() = default;
  uint16_t route_tag = 0;
  uint16_t route_subtag = 0;
};

// Kind 1.
struct NBRRawVideoInfo : NBRBufferInfo {
  int32_t pixel_format = 0;
  int32_t width = 0;
  int32_t height = 0;
  int64_t ntp_time_ms = 0;
  int64_t rtp_timestamp = 0;
  int64_t render_time_ms = 0;
  int64_t stream_time = 0;
  int32_t decode_time_offset_ms = 0;
  int32_t presentation_rtp_timestamp = 0;
  int32_t reorder_state = 0;
  int32_t picture_type = 0;
  int32_t video_range = 0;
  int32_t rotation = 0;
  uint8_t* plane_data[3] = {nullptr, nullptr, nullptr};
  int32_t plane_stride[3] = {0, 0, 0};
  int32_t key_frame_value = 0;
  uint8_t analysis_octets[3] = {0, 0, 0};
  // Written by the decode node (with `stream_time`, ms): the size hint the
  // sender put into the key frame's SEI (0 when none).
  uint32_t size_hint_width = 0;
  uint32_t size_hint_height = 0;
  bool size_hint_flag = false;
  // The source analysis of screen frames: whether it ran (valid) and
  // whether it found moving video inside the screen.
  bool source_analysis_valid = false;
  bool has_video_content = false;
  // Written by the quality analysis' low-bitrate rule: the layer's
  // configured size, and whether the frame is to be encoded at the rule's
  // low size.
  int32_t low_bitrate_width = 0;
  int32_t low_bitrate_height = 0;
  bool low_resolution = false;
};

// Layer and dependency descriptor of an encoded video frame.
struct NBRLayerDescriptor {
  uint8_t first_octet = 0;
  uint8_t recovery = 0;
  uint8_t multi_layer = 0;
  uint8_t temporal_layer = 255;
  uint8_t layer_index = 255;
  uint8_t decoder_octet = 0;
  uint8_t flags = 0;
  int64_t frame_number = 0;
  uint8_t octets[16] = {};
  int64_t value = 0;
  std::vector<std::vector<uint8_t>> decode_targets;
  std::vector<int64_t> dependencies;
  int64_t last_value = 0;
};

// The SEI payloads of an encoded-video unit as the receive side parsed
// them: the user-data payload, the frame-information payload (each absent
// when the frame has none) and the other payloads in stream order.
struct NBRSeiMetadata {
  std::shared_ptr<std::vector<uint8_t>> user_data;
  std::shared_ptr<std::vector<uint8_t>> frame_info;
  std::list<std::vector<uint8_t>> others;
};

// Kind 2.
struct NBREncodedVideoInfo : NBRBufferInfo {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t rtp_timestamp = 0;
  int32_t decode_time_offset_ms = 0;
  int64_t frame_time = 0;
  int64_t render_time_ms = 0;
  int64_t ntp_time_ms = 0;
  uint8_t codec_type = 0;
  // Set when the stream asks for generic packetization whatever the codec.
  uint8_t generic_packetization = 0;
  uint8_t encrypted = 0;
  std::shared_ptr<void> shared_attachment;
  int32_t picture_type = 0;
  int32_t rotation = 0;
  // Colour-space preset: 0 unknown, 1 BT.601 limited, 2 BT.601 full,
  // 3 BT.709 limited, 4 BT.709 full.
  int32_t video_range = 0;
  int32_t packetization_value = 0;
  int64_t reserved_value = 0;
  uint8_t reserved_octet = 255;
  int64_t encode_time_ns = 0;
  int64_t receive_value = 0;
  uint8_t receive_octet = 0;
  int32_t quantizer = -1;
  NBRLayerDescriptor layer;
  int32_t key_frame_value = 0;
  // Composition time of the frame (0: none).
  uint32_t composition_time = 0;
  // The frame's record for the frame-descriptor and frame-marking header
  // extensions; its frame_flag_a carries the second frame flag.
  NBRVideoFrameDescriptor frame_descriptor;
  // Video timing: the flags (255: none) and the six deltas in ms (encode
  // start, encode finish, packetization finish, pacer exit, network,
  // network 2).
  uint8_t timing_flags = 255;
  uint16_t timing_deltas[6] = {0, 0, 0, 0, 0, 0};
  // The unit's SEI payloads; absent when the frame carries none or they
  // were not parsed.
  std::shared_ptr<const NBRSeiMetadata> metadata;
  // Written by the video jitter buffer for the decode node: the stream time
  // (ms, -1 unknown), the steady-clock receive time (ns), whether the
  // picture is decoded only as a reference and then dropped, the
  // descriptor value and refresh flag of key frames, and the peak value.
  int64_t stream_time = -1;
  int64_t receive_time_ns = 0;
  bool drop_after_decode = false;
  uint32_t descriptor_value = 0;
  bool refresh_flag = false;
  int32_t peak_value = 0;
};

// Kind 3.
struct NBRRawAudioInfo : NBRBufferInfo {
  int32_t sample_rate = 0;
  int32_t channels = 0;
  int32_t spare_value = 0;
  uint8_t flag = 0;
};

// Kind 4.
struct NBREncodedAudioInfo : NBRBufferInfo {
  int32_t codec_id = 0;
  int32_t sample_rate = 0;
  int32_t channels = 0;
  uint16_t sequence_number = 0;
  uint32_t rtp_timestamp = 0;
  uint8_t voice_flag = 0;
  uint8_t second_flag = 0;
  uint8_t third_flag = 0;
  uint32_t csrcs[8] = {};
  int32_t csrc_count = 0;
  int32_t values[2] = {0, 0};
  int64_t receive_time = 0;
  std::map<std::string, std::string> parameters;
  std::string text;
  uint8_t config_octet = 0;
  int32_t channel_mode = 2;
  // Written by the encoder: the packet's audio level (0 loudest, 127
  // silence), its payload bytes, its redundancy and whether DTX was on.
  uint8_t audio_level = 127;
  int32_t payload_size = 0;
  int32_t redundancy = 0;
  bool dtx_enabled = false;
};

// Kind 5: an RTP packet (NBRNetRtpPacket keeps it in step with the header
// block).
struct NBRRtpPacketInfo : NBRBufferInfo {
  uint32_t ssrc = 0;
  uint8_t payload_type = 255;  // 255: unset
  uint16_t sequence_number = 0;
  int64_t capture_time_ms = 4294967295LL;
  uint32_t timestamp = 0;
  uint32_t media_kind = 0;  // 1 audio, 2 video
  // 1 protection, 2 retransmission, 4 media, 5 rebuilt by FEC, 6 restored
  // from RTX.
  uint32_t packet_type = 0;
  uint8_t frame_importance = 1;
  int64_t transport_packet_id = -1;
  uint32_t pipeline_id = 0;
  uint8_t is_key = 0;
  uint8_t is_sp = 0;
  // 1 audio, 2 video: written by the packetizer, the FEC generator and the
  // transport node. The send history's late-frame rule holds for audio only.
  int32_t mode = 0;
  int64_t arrival_time_ns = 0;
  RtpExtensionMap extension_map;
  size_t extensions_size = 0;
  std::vector<RtpExtensionEntry> extension_entries;
  size_t payload_size = 0;
  size_t payload_offset = 0;
  size_t max_packet_size = 1450;
};

// Kind 6: a raw RTCP datagram.
struct NBRNetworkPacketInfo : NBRBufferInfo {
  NBRNetworkPacketInfo() { pipeline_ids.max_load_factor(1.0f); }
  std::unordered_set<uint32_t> pipeline_ids;
  int64_t receive_time = 0;
};

class NBRBuffer {
 public:
  explicit NBRBuffer(int32_t kind);
  static std::unique_ptr<NBRBuffer> Create(int32_t kind);
  virtual ~NBRBuffer();

  NBRBuffer(NBRBuffer&& other) noexcept;
  NBRBuffer& operator=(NBRBuffer&& other) noexcept;
  NBRBuffer(const NBRBuffer&) = delete;
  NBRBuffer& operator=(const NBRBuffer&) = delete;

  int64_t timestamp_ns() const { return timestamp_ns_; }
  void set_timestamp_ns(int64_t ts) { timestamp_ns_ = ts; }
  int32_t kind() const { return kind_; }
  void set_kind(int32_t kind) { kind_ = kind; }

  // The caller picks the accessor matching the kind; none checks it.
  NBRBufferInfo* info() const { return info_.get(); }
  NBRRawVideoInfo* raw_video_info() const {
    return static_cast<NBRRawVideoInfo*>(info_.get());
  }
  NBREncodedVideoInfo* encoded_video_info() const {
    return static_cast<NBREncodedVideoInfo*>(info_.get());
  }
  NBRRawAudioInfo* raw_audio_info() const {
    return static_cast<NBRRawAudioInfo*>(info_.get());
  }
  NBREncodedAudioInfo* encoded_audio_info() const {
    return static_cast<NBREncodedAudioInfo*>(info_.get());
  }
  NBRRtpPacketInfo* packet_info() const {
    return static_cast<NBRRtpPacketInfo*>(info_.get());
  }
  NBRNetworkPacketInfo* network_info() const {
    return static_cast<NBRNetworkPacketInfo*>(info_.get());
  }

  // A buffer without an info record (kinds outside 1 to 6, or moved from)
  // reads 0 and ignores the setters.
  uint16_t route_tag() const { return info_ ? info_->route_tag : 0; }
  void set_route_tag(uint16_t tag) {
    if (info_)
      info_->route_tag = tag;
  }
  uint16_t route_subtag() const { return info_ ? info_->route_subtag : 0; }
  void set_route_subtag(uint16_t tag) {
    if (info_)
      info_->route_subtag = tag;
  }

  std::vector<std::shared_ptr<NBRMemory>>& memories() { return memories_; }
  const std::vector<std::shared_ptr<NBRMemory>>& memories() const {
    return memories_;
  }
  std::vector<std::shared_ptr<NBRMemory>> take_memories();
  void append_memory(std::unique_ptr<NBRMemory> memory);
  void append_shared_memory(const std::shared_ptr<NBRMemory>& memory);
  // Neither checks the index; callers check memories().size() first.
  NBRMemory* memory(size_t i) const { return memories_[i].get(); }
  std::shared_ptr<NBRMemory>& memory_ref(size_t i) { return memories_[i]; }

  void set_side_data(uint32_t key, uint64_t value) { side_data_[key] = value; }
  // True and the value when present; the out value is untouched otherwise.
  bool find_side_data(uint32_t key, uint64_t* value) const;
  void copy_side_data_from(const NBRSideDataMap& map);
  NBRSideDataMap side_data() const { return side_data_; }
  const NBRSideDataMap& side_data_ref() const { return side_data_; }

  // Same kind, timestamp, side data and (shared) blocks; a default info record.
  std::unique_ptr<NBRBuffer> Clone() const;

  static std::unique_ptr<NBRBufferInfo> CreateInfo(int32_t kind);

  // The packet room (media_engine/rtp_rtcp/nbr_rtp_packet_pool.h) a buffer
  // made for an RTP packet lives in; null for every other buffer.
  virtual NBRRtpPacketRoom* packet_room() const { return nullptr; }

 protected:
  // For subclasses that bring an info record of their own (kept from an
  // earlier buffer) instead of a new one.
  NBRBuffer(int32_t kind, std::unique_ptr<NBRBufferInfo> info);
  // For subclasses that copy an existing info record.
  void set_info(std::unique_ptr<NBRBufferInfo> info) {
    info_ = std::move(info);
  }
  // Gives up the info record; the buffer then has none.
  std::unique_ptr<NBRBufferInfo> take_info() { return std::move(info_); }

 private:
  int64_t timestamp_ns_ = 0;
  int32_t kind_ = 0;
  std::unique_ptr<NBRBufferInfo> info_;
  std::vector<std::shared_ptr<NBRMemory>> memories_;
  NBRSideDataMap side_data_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_BUFFER_H_
