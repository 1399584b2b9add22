// Feeds one RTP payload to the H.264, VexoVC1 and generic depacketizers (the
// first octet chooses the order of a second parse with a fresh object) and
// reads every octet each one hands out.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>

#include "media_engine/rtp_rtcp/nbr_rtp_packetizer.h"

namespace {

void DepacketizeAndTouch(nbr::NBRRtpDepacketizer* depacketizer,
                         const uint8_t* data,
                         size_t size) {
  nbr::NBRDepacketizedPayload out;
  if (!depacketizer->ParsePayload(out, data, size))
    return;
  // The handed-out slice must be readable whole.
  unsigned sum = 0;
  for (size_t i = 0; i < out.payload_length; ++i)
    sum += out.payload[i];
  if (out.payload_length != 0 && out.payload == nullptr)
    abort();
  const nbr::NBRNalCodecHeader* header =
      out.h264_header ? out.h264_header.get() : out.vexovc1_header.get();
  if (header && header->nal_unit_count > nbr::NBRNalCodecHeader::kMaxNalUnits)
    abort();
  (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint8_t codec : {0, 1, 7}) {
    std::unique_ptr<nbr::NBRRtpDepacketizer> depacketizer =
        nbr::CreateDepacketizer(codec);
    DepacketizeAndTouch(depacketizer.get(), data, size);
    // A second payload through the same object (state kept between them).
    if (size > 1)
      DepacketizeAndTouch(depacketizer.get(), data + 1, size - 1);
  }
  return 0;
}
