// Base of every RTCP packet class: the wire length, writing into a caller's
// buffer with flushes of full datagrams, and the feedback bases of RFC 4585.
// Packet objects are plain values used by one thread at a time.
#ifndef MEDIA_ENGINE_RTP_RTCP_RTCP_PACKET_H_
#define MEDIA_ENGINE_RTP_RTCP_RTCP_PACKET_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "base/rtc/copy_on_write_buffer.h"

namespace nbr {

// Receives one finished datagram (a compound fragment).
using RtcpPacketReadyCallback = void (*)(void* context,
                                         const uint8_t* data,
                                         size_t length);

// Largest RTCP datagram the media engine builds.
constexpr size_t kRtcpMaxDatagramSize = 1450;

class RtcpPacket {
 public:
  static constexpr size_t kHeaderLength = 4;

  virtual ~RtcpPacket() = default;

  // Octets on the wire, header and padding included; a multiple of 4.
  virtual size_t BlockLength() const = 0;
  // Writes the packet at *index and advances it by BlockLength(). When the
  // packet does not fit below `max_length` the buffer is flushed to
  // `callback` first; false when it cannot fit into an empty buffer.
  virtual bool Create(uint8_t* packet,
                      size_t* index,
                      size_t max_length,
                      void* context,
                      RtcpPacketReadyCallback callback) const = 0;

  // Builds into datagrams of at most `max_length` (<= 1450) octets handed to
  // `callback`. False when creation failed or nothing was built.
  bool Build(size_t max_length,
             void* context,
             RtcpPacketReadyCallback callback) const;
  // The packet alone, exactly BlockLength() octets.
  rtc::CopyOnWriteBuffer BuildBuffer() const;

  // The length field: (BlockLength() - 4) / 4.
  size_t HeaderLength() const;

 protected:
  RtcpPacket() = default;

  static void CreateHeader(uint8_t count_or_format,
                           uint8_t packet_type,
                           size_t length,
                           uint8_t* buffer,
                           size_t* pos);
  // Hands the octets written so far to `callback`; false when there are
  // none (the packet cannot fit even into an empty buffer).
  static bool OnBufferFull(uint8_t* packet,
                           size_t* index,
                           void* context,
                           RtcpPacketReadyCallback callback);
};

// Common part of the transport-layer (PT 205) and payload-specific (PT 206)
// feedback messages of RFC 4585: sender and media SSRC.
class RtcpFeedbackBase : public RtcpPacket {
 public:
  static constexpr size_t kCommonFeedbackLength = 8;

  uint32_t sender_ssrc() const { return sender_ssrc_; }
  uint32_t media_ssrc() const { return media_ssrc_; }
  void SetSenderSsrc(uint32_t ssrc) { sender_ssrc_ = ssrc; }
  void SetMediaSsrc(uint32_t ssrc) { media_ssrc_ = ssrc; }

 protected:
  // Reads the two SSRCs from payload octets 0-7; the caller checked the size.
  void ParseCommonFeedback(const uint8_t* payload);
  void CreateCommonFeedback(uint8_t* payload) const;

 private:
  uint32_t sender_ssrc_ = 0;
  uint32_t media_ssrc_ = 0;
};

class Rtpfb : public RtcpFeedbackBase {
 public:
  static constexpr uint8_t kPacketType = 205;
};

class Psfb : public RtcpFeedbackBase {
 public:
  static constexpr uint8_t kPacketType = 206;
};

// An ordered list of packets built one after another. The packets are not
// owned and must outlive the build.
class CompoundPacket : public RtcpPacket {
 public:
  CompoundPacket() = default;
  CompoundPacket(const CompoundPacket&) = delete;
  CompoundPacket& operator=(const CompoundPacket&) = delete;

  void Append(const RtcpPacket* packet);
  bool empty() const { return packets_.empty(); }
  size_t size() const { return packets_.size(); }

  size_t BlockLength() const override;
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  std::vector<const RtcpPacket*> packets_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_RTCP_PACKET_H_
