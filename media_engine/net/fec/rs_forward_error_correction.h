/*
 * The FEC object of one stream: the FEC packet format (header writer and
 * reader), the encoding of a group of media packets into FEC packets, and
 * the decoding of a group's missing media packets on the receiving side.
 *
 * FEC packet payload (after the one RED octet), multi-octet fields
 * big-endian unless noted:
 *   0  0x20 | A (A = protection-mask words - 1, 0..3)
 *   1  header length h = 13 + 4 * A
 *   2  k media packets (1..128)        3  n = k + m
 *   4  index of this FEC packet        5  base sequence number (2)
 *   7  protection length (2)           9  mask words (4 * (A + 1))
 *   h  length parity (2, least significant octet first)
 *   h + 2  parity (protection length octets)
 *
 * One object per generator or receiver; no lock of its own (the owner's lock
 * covers it). Refusals are logged and returned (-1 / false); nothing throws.
 */
#ifndef MEDIA_ENGINE_NET_FEC_RS_FORWARD_ERROR_CORRECTION_H_
#define MEDIA_ENGINE_NET_FEC_RS_FORWARD_ERROR_CORRECTION_H_

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <map>
#include <memory>
#include <vector>

#include "base/rtc/copy_on_write_buffer.h"
#include "media_engine/net/fec/rs_codec.h"
#include "media_engine/net/fec_protection_params.h"

namespace nbr {

constexpr size_t kRsFecMaxPacketLength = 1450;
constexpr int kRsFecMaxMediaPackets = 128;
constexpr size_t kRsFecBaseHeaderLength = 13;
constexpr int kRsFecMaxRate = 765;

// RTP sequence order with wrap-around: a is before b when (b - a) modulo
// 65536 lies in 1..0x7FFF; at exactly 0x8000 the numerically larger is later.
struct RsSeqBefore {
  bool operator()(uint16_t a, uint16_t b) const {
    const uint16_t d = static_cast<uint16_t>(b - a);
    if (d == 0x8000)
      return a < b;
    return d != 0 && d < 0x8000;
  }
};

// Fixed-capacity copy of one packet.
struct RsFecPacketBuffer {
  size_t length = 0;
  uint8_t data[kRsFecMaxPacketLength] = {};
  uint16_t sequence_number = 0;
};

struct RsFecHeader {
  uint8_t octet0 = 0;
  uint8_t header_length = 0;
  uint8_t k = 0;
  uint8_t n = 0;
  uint8_t index = 0;
  uint16_t base = 0;
  uint16_t protection_length = 0;
  uint32_t mask[4] = {};

  int A() const { return octet0 & 3; }
  static bool IsProtected(const RsFecHeader& header, uint16_t seq);
  // The protected sequence numbers, mask word by word, low bit first.
  static std::vector<uint16_t> ProtectSeqs(const RsFecHeader& header);
};

// A received, rebuilt or awaited packet.
struct RsFecReceivedPacket {
  uint16_t sequence_number = 0;
  bool is_fec = false;
  RsFecHeader header;
  int32_t packet_class = 4;  // 4 media, 6 restored from RTX, 5 rebuilt
  int64_t arrival_ms = 0;
  bool finished = false;  // on a group's first FEC packet
  rtc::CopyOnWriteBuffer octets;
  size_t offset = 0;  // of the protected octets (FEC: the FEC header)
};

using RsFecPacketPtr = std::shared_ptr<RsFecReceivedPacket>;
using RsFecMediaMap = std::map<uint16_t, RsFecPacketPtr, RsSeqBefore>;
// A group's FEC packets, sorted by their own sequence numbers.
using RsFecList = std::vector<RsFecPacketPtr>;
using RsFecGroupMap = std::map<uint16_t, RsFecList, RsSeqBefore>;

class RsFecHeaderReader {
 public:
  // Reads the FEC header at `offset` of `size` octets into `packet`. False
  // when the octets cannot hold the header octet 0 announces plus the
  // 2-octet length field, or when the length octet is not 13 + 4 * A.
  static bool ReadHeader(const uint8_t* data,
                         size_t size,
                         size_t offset,
                         RsFecReceivedPacket* packet);
};

class RsFecHeaderWriter {
 public:
  void set_a(uint8_t a) { a_ = a & 3; }
  uint8_t a() const { return a_; }
  size_t HeaderLength() const { return kRsFecBaseHeaderLength + 4 * a_; }
  void Write(uint8_t* out,
             uint8_t index,
             uint8_t k,
             uint8_t n,
             uint16_t base,
             uint16_t protection_length,
             const uint32_t* mask) const;

 private:
  uint8_t a_ = 0;
};

class RsForwardErrorCorrection {
 public:
  RsForwardErrorCorrection();
  explicit RsForwardErrorCorrection(RsKernel kernel);
  ~RsForwardErrorCorrection();

  // ---- encoding ----
  // m for a group of k under `params`; k + m never exceeds 255 (the count
  // octet holds n).
  int NumFecPackets(int k, const FecProtectionParams& params) const;
  size_t FecHeaderLength() const { return writer_.HeaderLength(); }
  // Longest media length of the group; -1 (logged) when refused.
  int MaxMediaPacketLength(
      const std::vector<std::shared_ptr<RsFecPacketBuffer>>& group) const;
  // Encodes one group (ascending sequence order) into FEC buffers appended
  // to `out` in index order. 0 on success, -1 otherwise.
  int EncodeFec(const std::vector<std::shared_ptr<RsFecPacketBuffer>>& group,
                const FecProtectionParams& params,
                std::list<RsFecPacketBuffer*>* out);
  void set_cap1(int cap) { cap1_ = cap; }
  void set_cap2(int cap) { cap2_ = cap; }

  // ---- decoding ----
  static bool IsDecodable(const RsFecMediaMap& media,
                          const RsFecList& group,
                          bool* complete);
  // The decodable group for `last` (an FEC packet's own group, or the groups
  // within 32 before a media packet); its base in `base`.
  static bool FindGroup(const RsFecReceivedPacket& last,
                        const RsFecMediaMap& media,
                        const RsFecGroupMap& groups,
                        uint16_t* base,
                        bool* complete);
  bool RecoverGroup(const RsFecMediaMap& media,
                    RsFecList* group,
                    std::vector<RsFecPacketPtr>* rebuilt);
  bool recoverPacket(const RsFecList& group,
                     const RsFecMediaMap& media,
                     std::vector<RsFecPacketPtr>* rebuilt);

  RsCodec* codec() { return &codec_; }

 private:
  void WriteFecHeaders(size_t count,
                       uint8_t k,
                       uint8_t n,
                       uint16_t base,
                       uint16_t protection_length,
                       const uint32_t* mask);
  int EncodePayloads(
      const std::vector<std::shared_ptr<RsFecPacketBuffer>>& group,
      int m);

  RsFecHeaderWriter writer_;
  int cap1_ = kRsFecMaxRate;
  int cap2_ = kRsFecMaxRate;
  std::vector<std::unique_ptr<RsFecPacketBuffer>> fec_buffers_;
  RsCodec codec_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_FEC_RS_FORWARD_ERROR_CORRECTION_H_
