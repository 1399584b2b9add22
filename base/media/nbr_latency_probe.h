#ifndef BASE_MEDIA_NBR_LATENCY_PROBE_H_
#define BASE_MEDIA_NBR_LATENCY_PROBE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nbr {

// A process-wide recorder of when audio passes the stages of a call's path,
// for latency benchmarks that split a push-to-delivery time into its
// stages. It records nothing until Start; while stopped each probe costs
// one relaxed atomic load. Sample-block probes note the onsets of loud
// audio (a block whose RMS exceeds the threshold after one that did not),
// packet probes note every packet's RTP timestamp. One loudness state per
// stage: meant for a call with one audio stream each way. Any thread may
// call every operation; a mutex guards the record.
namespace latency_probe {

enum class Stage : uint8_t {
  kCapture = 0,         // samples handed to the engine's external recorder
  kEncoderInput,        // samples entering the audio encoder node
  kEncoderOutput,       // packets leaving the encoder (RTP timestamp)
  kJitterBufferInput,   // packets entering the audio jitter buffer
  kJitterBufferOutput,  // packets the jitter buffer hands to the decoder
  kPlayout,             // samples handed out by the external playout
  kCount,
};

struct Event {
  int64_t time_ns = 0;  // steady clock
  Stage stage = Stage::kCapture;
  // The RTP timestamp for packet stages; the index of the first sample above
  // half the threshold in the block for onsets.
  uint32_t value = 0;
};

// Most events one recording keeps (about 24 MB).
constexpr size_t kMaxEvents = size_t{1} << 20;

// Starts a new recording of at most `max_events` events (1 .. kMaxEvents;
// other values give false and leave the probe as it was) with the RMS
// threshold for onsets (16-bit full scale). Earlier events are dropped.
bool Start(size_t max_events, double onset_rms);
// Stops recording and hands over the events in recording order; empty when
// nothing was recorded. When the limit was reached, the later events were
// dropped (logged once per recording).
std::vector<Event> Stop();

namespace internal {
extern std::atomic<bool> g_recording;
void RecordPacket(Stage stage, uint32_t rtp_timestamp);
void RecordBlock(Stage stage, const int16_t* samples, size_t count);
}  // namespace internal

// True while recording: lets a caller skip the work of finding its samples.
inline bool Recording() {
  return internal::g_recording.load(std::memory_order_relaxed);
}
// Notes a packet at `stage` while recording.
inline void NotePacket(Stage stage, uint32_t rtp_timestamp) {
  if (internal::g_recording.load(std::memory_order_relaxed))
    internal::RecordPacket(stage, rtp_timestamp);
}
// Notes an onset in `count` interleaved samples at `stage` while recording;
// null or empty blocks are ignored.
inline void NoteBlock(Stage stage, const int16_t* samples, size_t count) {
  if (internal::g_recording.load(std::memory_order_relaxed))
    internal::RecordBlock(stage, samples, count);
}

}  // namespace latency_probe
}  // namespace nbr

#endif  // BASE_MEDIA_NBR_LATENCY_PROBE_H_
