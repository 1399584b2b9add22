#include "voice/preprocess/va_select_mic_impl.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "voice/aec/live/frame_fifo.h"
#include "voice/base/voice_checks.h"
#include "voice/base/voice_mutex.h"
#include "voice/common/voice_audio_buffer.h"
#include "voice/dsp/dual_mic_combiner.h"

namespace nbr {
namespace {

constexpr float kSelectLevelFloor = 1e-7f;
constexpr float kSilentReference = 1e-5f;
constexpr float kNearEndMargin = 1.4f;
constexpr float kFarEndMargin = 3.1f;
constexpr int32_t kVotesToDecide = 100;
constexpr int32_t kIdleLimit = 101;
constexpr int32_t kStallLimit = 20;

MicLevelRing* CreateLevelRing() {
  MicLevelRing* ring = static_cast<MicLevelRing*>(malloc(sizeof(MicLevelRing)));
  if (ring == nullptr)
    return nullptr;
  ring->data = static_cast<float*>(calloc(kMicSelectRingSize, sizeof(float)));
  if (ring->data == nullptr) {
    free(ring);
    return nullptr;
  }
  ring->write_pos = 0;
  ring->fill = 0;
  return ring;
}

void FreeLevelRing(MicLevelRing* ring) {
  if (ring == nullptr)
    return;
  free(ring->data);
  free(ring);
}

void AppendLevel(MicLevelRing* ring, float level) {
  ring->data[ring->write_pos] = level;
  ring->write_pos = (ring->write_pos + 1) % kMicSelectRingSize;
  if (ring->fill < kMicSelectRingSize)
    ++ring->fill;
}

float RingMean(const MicLevelRing* ring) {
  float sum = 0.0f;
  for (int i = 0; i < kMicSelectRingSize; ++i)
    sum += ring->data[i];
  return sum / kMicSelectRingSize;
}

// The frame level: sqrt(sum of squares + 1e-9) / n, on samples scaled to
// -1..1. The division by n (not by its root) is the selector's measure.
float FrameLevel(const int16_t* samples, int32_t n) {
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double x = samples[i] / 32767.0;
    sum += x * x;
  }
  return static_cast<float>(sqrt(sum + 1e-9) / n);
}

void Vote(int32_t* for_votes, int32_t* other_votes) {
  ++*for_votes;
  if (*other_votes > 0)
    --*other_votes;
}

void Deliver(int16_t* const* channels, int32_t frames, int32_t selected) {
  if (selected == 1)
    memcpy(channels[0], channels[1], sizeof(int16_t) * frames);
}

}  // namespace

MicSelectState* mic_select_state_create() {
  MicSelectState* state =
      static_cast<MicSelectState*>(calloc(1, sizeof(MicSelectState)));
  if (state == nullptr)
    return nullptr;
  state->ring_a = CreateLevelRing();
  state->ring_b = CreateLevelRing();
  state->ring_c = CreateLevelRing();
  if (state->ring_a == nullptr || state->ring_b == nullptr ||
      state->ring_c == nullptr) {
    mic_select_state_free(state);
    return nullptr;
  }
  state->selected_mic = 1;
  return state;
}

void mic_select_state_free(MicSelectState* state) {
  if (state == nullptr)
    return;
  FreeLevelRing(state->ring_a);
  FreeLevelRing(state->ring_b);
  FreeLevelRing(state->ring_c);
  free(state);
}

int32_t select_mic_choose(int16_t* const* channels,
                          const int16_t* reference,
                          int32_t channel_count,
                          int32_t frames,
                          int32_t* switched,
                          MicSelectState* state) {
  if (state == nullptr)
    return 1;
  if (channel_count != 2 || channels == nullptr || reference == nullptr ||
      frames <= 0) {
    if (switched != nullptr)
      *switched = state->switch_flag;
    return 1;
  }
  state->level_0 = FrameLevel(channels[0], frames);
  state->level_1 = FrameLevel(channels[1], frames);
  state->ref_level = FrameLevel(reference, frames);
  AppendLevel(state->ring_a, state->level_0);
  AppendLevel(state->ring_b, state->level_1);
  AppendLevel(state->ring_c, state->ref_level);

  int32_t report = 0;
  if (state->ring_a->fill >= kMicSelectRingSize &&
      state->ring_c->fill >= kMicSelectRingSize) {
    state->mean_a = RingMean(state->ring_a);
    state->mean_b = RingMean(state->ring_b);
    state->prev_mean_ref = state->mean_ref;
    state->mean_ref = RingMean(state->ring_c);

    if (state->mean_ref != state->prev_mean_ref || isnan(state->mean_ref) ||
        isnan(state->prev_mean_ref)) {
      state->stall_count = 0;
    } else if (state->mean_ref > kSilentReference) {
      ++state->stall_count;
    }

    const float a = state->mean_a;
    const float b = state->mean_b;
    bool vote_0 = false;
    bool vote_1 = false;
    if (state->stall_count >= kStallLimit ||
        state->mean_ref < kSilentReference) {
      if (state->stall_count > kStallLimit)
        state->stall_count = kStallLimit;
      // Far end silent: the louder microphone wins.
      vote_0 = b > kSelectLevelFloor && a > kNearEndMargin * b;
      if (vote_0)
        Vote(&state->votes_0, &state->votes_1);
      vote_1 = a > kSelectLevelFloor && b > kNearEndMargin * a;
      if (vote_1)
        Vote(&state->votes_1, &state->votes_0);
    } else {
      // Far end talking: the quieter microphone (less echo) wins.
      vote_0 = a > kSelectLevelFloor && b > kFarEndMargin * a;
      if (vote_0)
        Vote(&state->votes_0, &state->votes_1);
      vote_1 = b > kSelectLevelFloor && a > kFarEndMargin * b;
      if (vote_1)
        Vote(&state->votes_1, &state->votes_0);
    }

    if (vote_0 || vote_1) {
      state->idle_count = 0;
    } else if (state->idle_count < kIdleLimit) {
      ++state->idle_count;
    } else {
      state->votes_0 = 0;
      state->votes_1 = 0;
      state->idle_count = 0;
    }

    int32_t decided = -1;
    if (state->votes_0 >= kVotesToDecide)
      decided = 0;
    else if (state->votes_1 >= kVotesToDecide)
      decided = 1;
    if (decided >= 0) {
      state->switch_flag = decided != state->selected_mic ? 1 : 0;
      state->selected_mic = decided;
      state->votes_0 = 0;
      state->votes_1 = 0;
      report = state->switch_flag;
    }
  }
  Deliver(channels, frames, state->selected_mic);
  if (switched != nullptr)
    *switched = report;
  return 1;
}

VASelectMicImpl::VASelectMicImpl(pthread_mutex_t* capture_lock,
                                 pthread_mutex_t* render_lock)
    : capture_lock_(capture_lock), render_lock_(render_lock) {
  selection_state_ = mic_select_state_create();
  render_fifo_ = new FrameFifo(kRenderFrameLength, kRenderDepth,
                               sizeof(int16_t), true, false, false);
  combiner_ = combiner_create();
  if (combiner_ != nullptr)
    combiner_set_param(combiner_, 0, 32768.0f);
  // A part that could not be made leaves the selector unusable: every
  // operation then reports the failed "inited_" check.
  inited_ = selection_state_ != nullptr && render_fifo_->valid() &&
            combiner_ != nullptr;
}

VASelectMicImpl::~VASelectMicImpl() {
  Release();
  delete render_fifo_;
  render_fifo_ = nullptr;
}

void VASelectMicImpl::Release() {
  nimbra::ScopedMutexLock render(render_lock_);
  nimbra::ScopedMutexLock capture(capture_lock_);
  inited_ = false;
  combiner_free(combiner_);
  combiner_ = nullptr;
  mic_select_state_free(selection_state_);
  selection_state_ = nullptr;
  delete render_fifo_;
  render_fifo_ = nullptr;
}

void VASelectMicImpl::select_mic_combine_capture(VoiceAudioBuffer* buffer) {
  nimbra::ScopedMutexLock lock(capture_lock_);
  if (!VOICE_CHECK(inited_) || buffer == nullptr)
    return;
  if (buffer->ChannelCount() != static_cast<size_t>(expected_channels_))
    return;
  float* const* channels = buffer->FullBandF();
  combiner_process(combiner_, channels, channels[0], buffer->FrameCount());
}

void VASelectMicImpl::select_mic_push_render(VoiceAudioBuffer* buffer) {
  nimbra::ScopedMutexLock lock(render_lock_);
  if (!VOICE_CHECK(inited_) || buffer == nullptr)
    return;
  const size_t n = buffer->FrameCount();
  if (n == 0 || n > kWorkSamples)
    return;
  const size_t c = buffer->ChannelCount();
  const int16_t* const* channels = buffer->FullBandI16Const();
  for (size_t i = 0; i < n; ++i) {
    int32_t sum = 0;
    for (size_t ch = 0; ch < c; ++ch)
      sum += channels[ch][i];
    render_mono_[i] =
        c > 0 ? static_cast<int16_t>(sum / static_cast<int32_t>(c)) : 0;
  }
  render_fifo_->Push(render_mono_, static_cast<int>(n));
}

void VASelectMicImpl::select_mic_process_capture(VoiceAudioBuffer* buffer) {
  nimbra::ScopedMutexLock lock(capture_lock_);
  if (!VOICE_CHECK(inited_) || buffer == nullptr)
    return;
  const size_t n = buffer->FrameCount();
  if (n > kWorkSamples)
    return;
  // The FIFO zeroes the frame before filling it: an empty FIFO gives
  // silence. Samples past its 480 stay zero.
  memset(capture_reference_, 0, sizeof(capture_reference_));
  render_fifo_->Pop(capture_reference_, kRenderFrameLength);
  const int32_t ret =
      select_mic_choose(buffer->FullBandI16(), capture_reference_,
                        static_cast<int32_t>(buffer->ChannelCount()),
                        static_cast<int32_t>(n), nullptr, selection_state_);
  VOICE_CHECK(ret == 1);
}

}  // namespace nbr
