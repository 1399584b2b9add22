/*
 * VASelectMicImpl: the pre-processor's component for two-microphone
 * capture devices.
 *
 * - select_mic_combine_capture merges the two microphone channels of a
 *   capture buffer into channel 0 through a DualMicCombiner (filter set 0,
 *   full scale 32768); channel 1 is left as it was.
 * - select_mic_push_render feeds a mono copy of each far-end frame into a
 *   FrameFifo (480-sample frames, 16 slots, oldest overwritten).
 * - select_mic_process_capture pops one far-end frame per capture frame and
 *   lets select_mic_choose pick, from one-second level means, which
 *   microphone is delivered in channel 0 (MicSelectState).
 *
 * Ownership and threads: the two mutexes are the pre-processor's capture-
 * side and render-side locks, borrowed. The render push holds the render
 * lock, the capture operations the capture lock. Release (and so the
 * destructor) takes the render lock, then the capture lock, clears
 * `inited_` and frees the combiner, the selection state and the FIFO; the
 * operations check `inited_` under their lock, so none reaches a freed
 * part. Release may run more than once and tolerates parts that are
 * already gone.
 *
 * Failure: an operation on a released selector (or one whose parts could
 * not be created) reports a failed check ("inited_") and does nothing;
 * buffers without exactly two channels pass both capture operations
 * unchanged; frames above 2048 samples per channel are refused by the push
 * and the choice (nothing is read past the work buffers). Nothing
 * allocates after construction.
 */
#ifndef VOICE_PREPROCESS_VA_SELECT_MIC_IMPL_H_
#define VOICE_PREPROCESS_VA_SELECT_MIC_IMPL_H_

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

namespace nbr {

class FrameFifo;
class VoiceAudioBuffer;
struct DualMicCombiner;

constexpr int kMicSelectRingSize = 100;

struct MicLevelRing {
  float* data;  // kMicSelectRingSize values
  int32_t write_pos;
  int32_t fill;
};

struct MicSelectState {
  MicLevelRing* ring_a;  // microphone 0
  MicLevelRing* ring_b;  // microphone 1
  MicLevelRing* ring_c;  // far-end reference
  float level_0;
  float level_1;
  float ref_level;
  float mean_a;
  float mean_b;
  float mean_ref;
  float prev_mean_ref;
  int32_t selected_mic;
  int32_t votes_0;
  int32_t votes_1;
  int32_t switch_flag;
  int32_t idle_count;
  int32_t stall_count;
};

// A new state (microphone 1 selected, empty rings), or null when an
// allocation fails.
MicSelectState* mic_select_state_create();
// Frees the rings and the state; null is ignored.
void mic_select_state_free(MicSelectState* state);

// One selection step over `frames` samples of the two channels in
// `channels` and the reference; copies channel 1 into channel 0 while
// microphone 1 is selected. `*switched` (may be null) is 1 when this call
// changed the microphone. Returns 1; with a channel count other than 2 the
// audio is untouched and the stored switch flag is reported.
int32_t select_mic_choose(int16_t* const* channels,
                          const int16_t* reference,
                          int32_t channel_count,
                          int32_t frames,
                          int32_t* switched,
                          MicSelectState* state);

class VASelectMicImpl {
 public:
  static constexpr int kRenderFrameLength = 480;
  static constexpr int kRenderDepth = 8;
  static constexpr size_t kWorkSamples = 2048;

  VASelectMicImpl(pthread_mutex_t* capture_lock, pthread_mutex_t* render_lock);
  virtual ~VASelectMicImpl();
  VASelectMicImpl(const VASelectMicImpl&) = delete;
  VASelectMicImpl& operator=(const VASelectMicImpl&) = delete;

  void select_mic_combine_capture(VoiceAudioBuffer* buffer);
  void select_mic_push_render(VoiceAudioBuffer* buffer);
  void select_mic_process_capture(VoiceAudioBuffer* buffer);

  // Frees the parts under both locks (render lock first).
  void Release();

  bool inited() const { return inited_; }
  const MicSelectState* selection_state() const { return selection_state_; }
  const DualMicCombiner* combiner() const { return combiner_; }
  const FrameFifo* render_fifo() const { return render_fifo_; }

 private:
  pthread_mutex_t* capture_lock_;
  pthread_mutex_t* render_lock_;
  FrameFifo* render_fifo_ = nullptr;
  int16_t render_mono_[kWorkSamples] = {};
  int16_t capture_reference_[kWorkSamples] = {};
  DualMicCombiner* combiner_ = nullptr;
  int32_t expected_channels_ = 2;
  bool inited_ = false;
  MicSelectState* selection_state_ = nullptr;
};

}  // namespace nbr

#endif  // VOICE_PREPROCESS_VA_SELECT_MIC_IMPL_H_
