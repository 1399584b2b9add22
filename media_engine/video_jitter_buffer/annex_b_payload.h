// Writes the NAL units of one received RTP payload in Annex B form, as the
// parameter-set trackers hand them to the decoder.
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_ANNEX_B_PAYLOAD_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_ANNEX_B_PAYLOAD_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nbr {

void AppendAnnexBStartCode(std::vector<uint8_t>* out);

// With `aggregation_header_size` 0 the payload is one unit, preceded by a
// start code when it opens a frame. Otherwise the payload is an aggregation:
// after its header each unit follows a two-octet length and gets a start
// code; a length is read only while both of its octets are there. False when
// a length runs past the payload.
bool AppendAnnexBPayload(const uint8_t* data,
                         size_t size,
                         size_t aggregation_header_size,
                         bool first_in_frame,
                         std::vector<uint8_t>* out);

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_ANNEX_B_PAYLOAD_H_
