/*
 * NBRNetRtpPacket: the media engine's RTP packet. It is the sole owner of one
 * NBRBuffer of kind 5 whose header (block 0), payload (block 1) and padding
 * (block 2) are separate memory blocks; blocks 0 and 1 may be shared with
 * clones and are copied before they are written. The parsed fields live in
 * the buffer's NBRRtpPacketInfo and are kept in step with the header block.
 *
 * An empty buffer pointer is an invalid packet: every operation then does
 * nothing and returns false, zero, null or an empty span. A failed
 * allocation logs "out of memory in rtp-packt" and makes the packet invalid.
 * One owner at a time; no locking.
 *
 * Create, Parse and CopyFrom take the buffer and the header and payload
 * blocks from a packet room (nbr_rtp_packet_pool.h) when one is free, so a
 * steady stream of packets allocates nothing; the packet and its blocks
 * may be released on any thread.
 */
#ifndef MEDIA_ENGINE_RTP_RTCP_NBR_NET_RTP_PACKET_H_
#define MEDIA_ENGINE_RTP_RTCP_NBR_NET_RTP_PACKET_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"
#include "media_engine/video_frame/video_color_space.h"

namespace nbr {

// Writable or readable octets inside a packet; empty when size is 0.
struct NBRRtpSpan {
  uint8_t* data = nullptr;
  size_t size = 0;
  bool empty() const { return size == 0; }
};

// The flat header description filled by NBRNetRtpPacket::GetHeader.
struct RtpHeaderRecord {
  bool marker = false;
  uint8_t payload_type = 0;
  uint16_t sequence_number = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  uint32_t num_csrcs = 0;
  uint32_t csrcs[15] = {};
  size_t padding_length = 0;
  size_t header_length = 0;
  bool has_transmission_offset = false;
  int32_t transmission_offset = 0;
  bool has_abs_send_time = false;
  uint32_t abs_send_time = 0;
  bool has_transport_sequence_number = false;
  uint16_t transport_sequence_number = 0;
  bool has_audio_level = false;
  bool voice_activity = false;
  uint8_t audio_level = 0;
  bool has_video_rotation = false;
  int32_t video_rotation = 0;
  bool has_video_content_type = false;
  int32_t video_content_type = 0;
  bool has_video_timing = false;
  VideoSendTiming video_timing;
  PlayoutDelay playout_delay;
  char stream_id[kRtpStreamIdMaxLength] = {};
  char repaired_stream_id[kRtpStreamIdMaxLength] = {};
  char mid[kRtpStreamIdMaxLength] = {};
  std::shared_ptr<VideoColorSpace> color_space;
  std::string stream_sync_info;
};

class NBRNetRtpPacket {
 public:
  static constexpr size_t kDefaultMaxPacketSize = 1450;
  static constexpr size_t kHeaderBlockCapacity = 200;
  static constexpr size_t kFixedHeaderSize = 12;
  static constexpr size_t kMaxCsrcs = 15;
  static constexpr size_t kMaxPadding = 255;
  static constexpr uint16_t kOneByteProfile = 0xBEDE;
  static constexpr uint16_t kTwoByteProfile = 0x1000;

  // An invalid packet.
  NBRNetRtpPacket() = default;
  // Takes a kind-5 buffer built by another packet (null or another kind
  // gives an invalid packet).
  explicit NBRNetRtpPacket(std::unique_ptr<NBRBuffer> buffer);
  NBRNetRtpPacket(NBRNetRtpPacket&&) = default;
  NBRNetRtpPacket& operator=(NBRNetRtpPacket&&) = default;
  NBRNetRtpPacket(const NBRNetRtpPacket&) = delete;
  NBRNetRtpPacket& operator=(const NBRNetRtpPacket&) = delete;

  static NBRNetRtpPacket Create(const RtpExtensionMap& extension_map,
                                size_t max_packet_size);
  static NBRNetRtpPacket CreateWithDefaultCapacity(
      const RtpExtensionMap& extension_map);
  static NBRNetRtpPacket Create();

  bool valid() const { return buffer_ != nullptr; }
  NBRBuffer* buffer() const { return buffer_.get(); }
  std::unique_ptr<NBRBuffer> Release() { return std::move(buffer_); }
  // Null for an invalid packet.
  NBRRtpPacketInfo* info() const;

  // Fixed header.
  bool Marker() const;
  uint8_t PayloadType() const;
  uint16_t SequenceNumber() const;
  uint32_t Timestamp() const;
  uint32_t Ssrc() const;
  void SetMarker(bool marker);
  void SetPayloadType(uint8_t payload_type);
  void SetSequenceNumber(uint16_t sequence_number);
  void SetTimestamp(uint32_t timestamp);
  void SetSsrc(uint32_t ssrc);
  // At most 15; must precede extensions and payload. False when refused.
  bool SetCsrcs(const std::vector<uint32_t>& csrcs);
  std::vector<uint32_t> Csrcs() const;

  size_t headers_size() const;
  size_t payload_size() const;
  size_t padding_size() const;
  // Header + payload + padding.
  size_t size() const;

  const NBRCpuMemory* header_memory() const;
  const NBRCpuMemory* payload_memory() const;
  const NBRCpuMemory* padding_memory() const;
  NBRCpuMemory* mutable_header_memory();
  NBRCpuMemory* mutable_payload_memory();
  void SetHeaderOctet(size_t position, uint8_t value);
  uint8_t* MutableHeaderAt(size_t offset);
  // The payload octets, read-only.
  const uint8_t* payload() const;

  // Payload and padding.
  uint8_t* AllocatePayload(size_t size);
  uint8_t* SetPayloadSize(size_t size);
  bool SetPayloadMemory(const std::shared_ptr<NBRMemory>& memory,
                        size_t offset,
                        size_t size);
  bool SetPayloadMemory(const std::shared_ptr<NBRMemory>& memory);
  bool SetPadding(size_t size);

  // Header extensions.
  NBRRtpSpan AllocateExtension(RtpExtensionType type, size_t length);
  NBRRtpSpan GetExtension(RtpExtensionType type) const;
  uint8_t GetExtensionId(RtpExtensionType type) const;
  bool HasExtension(RtpExtensionType type) const {
    return !GetExtension(type).empty();
  }

  // Whole packet.
  bool Parse(const uint8_t* data, size_t length);
  // Writes size() octets.
  void CopyTo(uint8_t* destination) const;
  std::vector<uint8_t> Serialize() const;
  void CopyFrom(const NBRNetRtpPacket& other);
  void GetHeader(RtpHeaderRecord* header) const;
  bool GetFrameDescriptorInfo(NBRVideoFrameDescriptor* descriptor) const;

  // Redundancy and retransmission.
  void InsertRedHeader(uint8_t red_payload_type);
  bool StripRedHeader();
  void EncapsulateRtx(uint16_t rtx_sequence_number,
                      uint32_t rtx_ssrc,
                      uint8_t rtx_payload_type);
  bool RestoreFromRtx(uint32_t media_ssrc, uint8_t media_payload_type);

  void SetStreamEventSessionId(uint16_t id);
  void SetPacketizationFinishTime(int64_t time_ms);

 private:
  NBRCpuMemory* HeaderBlock() const;
  NBRCpuMemory* PayloadBlock() const;
  // Makes block `index` private; false (packet invalid) when the copy fails.
  bool MakePrivate(size_t index);
  // Replaces the header block by one of at least `capacity` octets.
  bool ReplaceHeaderBlock(size_t capacity);
  void Invalidate();
  NBRRtpSpan AllocateExtensionById(uint8_t id, size_t length);
  void WriteExtensionLength(size_t data_start);
  bool ConvertToTwoByteExtensions(size_t data_start);
  size_t HeaderEnd() const;
  bool GrowHeader(size_t octets);

  std::unique_ptr<NBRBuffer> buffer_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_NBR_NET_RTP_PACKET_H_
