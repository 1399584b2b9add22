/*
 * nimbra::AudioFrameQueue: the mutex-guarded queue of NBRAudioFrame copies
 * through which the voice pre-processor hands far-end frames from its render
 * calls to its capture call, which may run on another thread. Every
 * operation, Configure and the destructor included, takes the queue's
 * mutex; the frames are copies, so callers keep their own frames.
 *
 * A full queue restarts empty on the next Push rather than dropping only the
 * oldest frame. The frames live in a ring of slots that grows, up to the
 * capacity, only when a Push finds every slot taken; a slot keeps its sample
 * buffer from one use to the next, so once the ring has reached the stream's
 * largest fill and each slot has held a frame of the stream's size, Push and
 * Pop allocate nothing. Pop on an empty queue hands out one frame of silence in
 * the configured format (int16, 160 samples of 16 kHz mono until Configure) and
 * raises the underrun flag.
 *
 * (Another, unrelated nbr::AudioFrameQueue of the audio mixing nodes counts
 * frame-memory units.)
 */
#ifndef VOICE_BASE_AUDIO_FRAME_QUEUE_H_
#define VOICE_BASE_AUDIO_FRAME_QUEUE_H_

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "voice/base/nbr_audio_frame.h"

namespace nimbra {

class AudioFrameQueue {
 public:
  // Largest silence frame, in samples over all channels (10 ms of 4-channel
  // 192 kHz audio).
  static constexpr size_t kMaxSilenceSamples = 7680;

  // A capacity of 0 keeps one frame, as 1 does.
  explicit AudioFrameQueue(size_t capacity);
  AudioFrameQueue(const AudioFrameQueue&) = delete;
  AudioFrameQueue& operator=(const AudioFrameQueue&) = delete;
  ~AudioFrameQueue();

  // Appends a copy of `frame`; -1 for a null frame.
  int Push(const nbr::NBRAudioFrame* frame);
  // Moves the oldest frame into `frame`, or silence when the queue is
  // empty; -1 for a null frame.
  int Pop(nbr::NBRAudioFrame* frame);
  // Sets the silence format and drops every queued frame. -1, changing
  // nothing, for a rate a frame cannot carry, channels outside 1..4, no
  // samples, or more than kMaxSilenceSamples samples in all.
  int Configure(size_t samples_per_channel,
                int32_t sample_rate_hz,
                size_t channels);
  // True when the last Pop found the queue empty.
  bool underrun() const { return underrun_.load(std::memory_order_acquire); }
  size_t size() const;

 private:
  const size_t capacity_;
  mutable pthread_mutex_t mutex_;
  // The ring: `count_` frames from slot `head_` on, wrapping at the end.
  std::vector<std::unique_ptr<nbr::NBRAudioFrame>> slots_;
  size_t head_ = 0;
  size_t count_ = 0;
  size_t silence_samples_per_channel_ = 160;
  int32_t silence_sample_rate_hz_ = 16000;
  size_t silence_channels_ = 1;
  // Zeros of the configured silence frame, sized by Configure.
  std::vector<int16_t> silence_;
  std::atomic<bool> underrun_{true};
};

}  // namespace nimbra

#endif  // VOICE_BASE_AUDIO_FRAME_QUEUE_H_
