/*
 * Sink slots: the place where a producer thread (a decode pipeline, an
 * external-stream node, a pusher of encoded audio) finds the sink that
 * currently takes its frames, while another thread replaces that sink.
 *
 * NBRSinkSlot<Sink> holds a borrowed sink pointer under its own mutex. The
 * producer calls the sink only through `with_sink`, which holds the mutex
 * across the call, so a thread that swaps the sink out with `exchange` knows
 * that, once `exchange` returned, no producer still uses the old sink and it
 * may be released. Sinks must not call back into the same slot.
 *
 * NBREncodedFrameSinkSlot adds the 64-bit value that the slot hands to each
 * sink placed in it (the sink stores it under its own mutex).
 */
#ifndef MEDIA_ENGINE_PIPELINES_NBR_ENCODED_FRAME_SINK_SLOT_H_
#define MEDIA_ENGINE_PIPELINES_NBR_ENCODED_FRAME_SINK_SLOT_H_

#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <utility>

namespace nbr {

template <typename Sink>
class NBRSinkSlot {
 public:
  NBRSinkSlot() = default;
  NBRSinkSlot(const NBRSinkSlot&) = delete;
  NBRSinkSlot& operator=(const NBRSinkSlot&) = delete;

  // Places `sink` (may be null) and returns the previous one, which no
  // `with_sink` call uses any more when this returns.
  Sink* exchange(Sink* sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(sink, sink_);
    return sink;
  }

  // Runs `fn(sink)` under the slot's mutex when a sink is placed; false
  // (and `fn` not called) when the slot is empty.
  template <typename Fn>
  bool with_sink(Fn&& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sink_)
      return false;
    fn(sink_);
    return true;
  }

  bool empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sink_ == nullptr;
  }

 private:
  mutable std::mutex mutex_;
  Sink* sink_ = nullptr;
};

// One encoded video frame as the decode side hands it out; the data is
// borrowed for the duration of the call.
struct NBREncodedVideoFrameView {
  const uint8_t* data = nullptr;
  size_t size = 0;
  int32_t codec_type = 0;
  bool key_frame = false;
  uint32_t rtp_timestamp = 0;
  int32_t width = 0;
  int32_t height = 0;
};

class NBREncodedFrameSink {
 public:
  virtual ~NBREncodedFrameSink() = default;
  virtual void on_encoded_frame(const NBREncodedVideoFrameView& frame) = 0;

  // The slot's value, stored under `mutex()` when the sink is placed.
  std::mutex& mutex() { return mutex_; }
  void set_value_locked(int64_t value) { value_ = value; }
  int64_t value_locked() const { return value_; }

 private:
  std::mutex mutex_;
  int64_t value_ = 0;
};

class NBREncodedFrameSinkSlot : public NBRSinkSlot<NBREncodedFrameSink> {
 public:
  explicit NBREncodedFrameSinkSlot(int64_t value = 0) : value_(value) {}
  int64_t value() const { return value_; }

 private:
  const int64_t value_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PIPELINES_NBR_ENCODED_FRAME_SINK_SLOT_H_
