/*
 * NBRNetRsFecGenerator: the sending side of one protected stream. Each media
 * packet is copied, wrapped in a one-block RED header in place, and kept
 * until a group closes (by default at the end of every frame); each group
 * gets m FEC packets (RED-wrapped, FEC payload type inside) from the
 * Reed-Solomon code.
 *
 * No lock of its own: the FEC generator node calls it under its mutex.
 * Refusals cost only the FEC of the group concerned; media always continues
 * (wrapped when taken, unwrapped otherwise).
 */
#ifndef MEDIA_ENGINE_NET_FEC_NBR_NET_RS_FEC_GENERATOR_H_
#define MEDIA_ENGINE_NET_FEC_NBR_NET_RS_FEC_GENERATOR_H_

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <map>
#include <memory>

#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/net/fec/rs_forward_error_correction.h"
#include "media_engine/net/fec_protection_params.h"
#include "media_engine/rtp_rtcp/rtp_extension_type.h"

namespace nbr {

class NBRNetRsFecGenerator {
 public:
  // SSRC with all bits set, no extension map.
  NBRNetRsFecGenerator();
  NBRNetRsFecGenerator(const RtpExtensionMap& extension_map,
                       uint32_t ssrc,
                       bool transport_wide);
  virtual ~NBRNetRsFecGenerator();

  // 1 when the packet was taken into a group (it is now RED-wrapped), 0
  // otherwise (the packet is handed back unchanged).
  virtual int AddPacket(std::unique_ptr<NBRBuffer>* packet);
  // Closes ready groups into FEC packets; returns the media packets still
  // pending, or 0.
  virtual int GenerateFec(bool flush);
  virtual std::list<std::unique_ptr<NBRBuffer>> TakeFecPackets();
  virtual void SetRedPayloadType(uint8_t payload_type);
  virtual void SetFecPayloadType(uint8_t payload_type);
  virtual int MaxPacketOverhead() const { return 13; }
  virtual void SetMaxFecRate(int rate);
  virtual void SetFecParameters(const FecProtectionParams& params);
  // Current FEC header length plus the 2-octet length field (15 to 27).
  virtual int PacketOverhead() const;
  virtual void Reset();
  virtual void SetMaxGroupSize(size_t size);

  const FecProtectionParams& params() const { return params_; }
  size_t pending_count() const { return pending_.size(); }
  size_t group_size() const { return group_size_; }

 private:
  bool FecOff() const;
  // Wraps one FEC buffer into an RTP packet on the output list; false on an
  // allocation failure (generation stops).
  bool EmitFecPacket(const RsFecPacketBuffer& fec);

  RsForwardErrorCorrection fec_;
  RtpExtensionMap extension_map_;
  uint32_t ssrc_ = 0xFFFFFFFF;
  bool transport_wide_ = true;
  uint16_t fec_sequence_ = 0;
  std::map<uint16_t, std::shared_ptr<RsFecPacketBuffer>, RsSeqBefore> pending_;
  std::list<std::unique_ptr<NBRBuffer>> output_;
  // Packet-info fields of the most recent media packet.
  uint16_t route_tag_ = 0;
  uint16_t route_subtag_ = 0;
  int64_t capture_time_ms_ = 0;
  int64_t timestamp_ns_ = 0;
  uint32_t media_kind_ = 0;
  FecProtectionParams params_;
  size_t group_size_ = 8;
  int frame_counter_ = 0;
  uint8_t red_payload_type_ = 255;
  uint8_t fec_payload_type_ = 255;
  size_t header_length_ = 12;
  int memory_failures_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_FEC_NBR_NET_RS_FEC_GENERATOR_H_
