// The FEC receiver fed with received RTP packets built from the input.
// Input: pieces of [2-octet length][RTP packet octets]; every piece is parsed
// as a received packet and handed to the receiver, which then processes and
// gives out what it rebuilt. A piece whose first octet has bit 0 set moves
// the receiver's jitter-buffer progress (DiscardOldGroups) instead.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <memory>

#include "media_engine/net/fec/nbr_net_rs_fec_receiver.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace {

class RsFecReceiverFuzzClock : public nbr::NbrClock {
 public:
  int64_t NowNs() override { return now_ns += 7000000; }
  int64_t now_ns = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Keeps the process-wide field tables alive between inputs. An object,
  // not a pointer to one: an unread static pointer is optimised away and
  // its codec then counts as leaked at exit.
  static nbr::RsCodec fuzz_tables_holder;
  (void)fuzz_tables_holder;
  const nbr::RtpExtensionMap map = {
      {nbr::kRtpExtensionAbsoluteSendTime, 3},
      {nbr::kRtpExtensionTransportSequenceNumber, 5}};
  RsFecReceiverFuzzClock clock;
  // SSRC 0 and 1 are the stream's; FEC payload type 117.
  nbr::NBRNetRsFecReceiver receiver(0, 1, 117, map, false, &clock);
  nbr::RtxRestoreMaps rtx;
  rtx.ssrcs[2] = 1;
  rtx.payload_types[98] = 96;
  size_t pos = 0;
  for (int pieces = 0; pieces < 64 && pos + 2 <= size; ++pieces) {
    const size_t len =
        std::min<size_t>((data[pos] << 8) | data[pos + 1], size - pos - 2);
    const uint8_t* piece = data + pos + 2;
    pos += 2 + len;
    if (len >= 2 && (piece[0] & 1)) {
      receiver.DiscardOldGroups(
          static_cast<uint16_t>(piece[1] << 8 | piece[0]));
      continue;
    }
    nbr::NBRNetRtpPacket packet =
        nbr::NBRNetRtpPacket::CreateWithDefaultCapacity(map);
    if (!packet.Parse(piece, len))
      continue;
    std::unique_ptr<nbr::NBRBuffer> buffer = packet.Release();
    if (!rtx.Restore(&buffer))
      continue;
    receiver.AddReceivedPacket(&buffer);
    receiver.Process();
    receiver.TakeRecoveredPackets();
  }
  return 0;
}
