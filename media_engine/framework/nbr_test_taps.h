/*
 * Test seams of the media engine: process-wide observers an end-to-end test
 * sets to see what nodes inside whole engines handle, where no public
 * observer reaches (the frames a packetizer takes, the packets a packet
 * recovery node hands on, the encoder rate the send-side node stores).
 * Unset, which is all production ever sees, each seam costs one atomic load
 * and changes nothing. Set, a tap is called on the node's own thread, under
 * the node's locks, with what the node handles at that moment: it copies
 * what it needs, never keeps or changes the buffers and never calls back
 * into the engine.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_TEST_TAPS_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_TEST_TAPS_H_

#include <stdint.h>

#include <functional>
#include <memory>

namespace nbr {

class NBRBuffer;

struct NBRTestTaps {
  // An encoded frame a packetizer node took in kPlaying, before it is
  // packetized: its pipeline, its stream's SSRC and the RTP timestamp its
  // packets carry.
  std::function<void(uint32_t pipeline_id,
                     uint32_t ssrc,
                     uint32_t rtp_timestamp,
                     const NBRBuffer& frame)>
      packetizer_input;
  // A media packet (received, restored from RTX or rebuilt by FEC) a packet
  // recovery node hands to its jitter buffer.
  std::function<void(uint32_t pipeline_id, const NBRBuffer& packet)>
      recovery_output;
  // The encoder rate (bit/s) the send-side node's statistics refresh
  // stored for a video pipeline; `node` names the send-side node, which
  // tells the engines of one process apart.
  std::function<
      void(const void* node, uint32_t pipeline_id, uint32_t encoder_rate_bps)>
      video_encoder_rate;
};

// Installs the taps (null removes them). A call already under way finishes
// with the taps it took; no later call sees the previous ones.
void NBRSetTestTaps(std::shared_ptr<const NBRTestTaps> taps);
// The taps in force; null when none is set.
std::shared_ptr<const NBRTestTaps> NBRTestTapsInForce();

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_TEST_TAPS_H_
