// Received FEC and media packets built from the input, fed to the FEC header
// reader and the group decoding. Input: pieces of [2-octet length][octets];
// a piece whose first octet is odd is an FEC packet (RED octet, FEC header,
// length field, parity), otherwise an RTP media packet.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "media_engine/net/fec/rs_forward_error_correction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Keeps the process-wide field tables alive between inputs. An object,
  // not a pointer to one: an unread static pointer is optimised away and
  // its codec then counts as leaked at exit.
  static nbr::RsCodec fuzz_tables_holder;
  (void)fuzz_tables_holder;
  nbr::RsFecMediaMap media;
  nbr::RsFecGroupMap groups;
  nbr::RsFecPacketPtr last;
  uint16_t fec_seq = 0;
  size_t pos = 0;
  for (int pieces = 0; pieces < 16 && pos + 2 <= size; ++pieces) {
    const size_t len =
        std::min<size_t>((data[pos] << 8) | data[pos + 1], size - pos - 2);
    const uint8_t* piece = data + pos + 2;
    pos += 2 + len;
    if (len < 2)
      continue;
    auto record = std::make_shared<nbr::RsFecReceivedPacket>();
    if (piece[0] & 1) {
      record->is_fec = true;
      record->offset = 1;
      record->sequence_number = ++fec_seq;
      record->octets = rtc::CopyOnWriteBuffer(piece, len);
      if (!nbr::RsFecHeaderReader::ReadHeader(piece, len, 1, record.get()))
        continue;
      nbr::RsFecList& list = groups[record->header.base];
      list.push_back(record);
    } else {
      if (len < 4)
        continue;
      record->sequence_number =
          static_cast<uint16_t>((piece[2] << 8) | piece[3]);
      record->octets = rtc::CopyOnWriteBuffer(piece, len);
      media[record->sequence_number] = record;
    }
    last = record;
  }
  if (!last)
    return 0;
  nbr::RsForwardErrorCorrection fec;
  uint16_t base = 0;
  bool complete = false;
  if (nbr::RsForwardErrorCorrection::FindGroup(*last, media, groups, &base,
                                               &complete)) {
    std::vector<nbr::RsFecPacketPtr> rebuilt;
    fec.RecoverGroup(media, &groups[base], &rebuilt);
  }
  for (auto& entry : groups) {
    std::vector<nbr::RsFecPacketPtr> rebuilt;
    bool unused = false;
    if (nbr::RsForwardErrorCorrection::IsDecodable(media, entry.second,
                                                   &unused))
      fec.RecoverGroup(media, &entry.second, &rebuilt);
  }
  return 0;
}
