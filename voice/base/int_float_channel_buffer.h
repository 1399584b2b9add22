/*
 * IntFloatChannelBuffer: an int16 and a float ChannelBuffer of the same
 * shape (both zeroed at construction), kept in sync on demand. A writing
 * access to one form (ibuf, fbuf) refreshes it from the other when stale and
 * marks the other stale; a reading access (ibuf_const, fbuf_const) refreshes
 * without marking. Float to int16 rounds half away from zero and saturates;
 * int16 to float is exact (no scaling: the float form is in the int16
 * scale). No locks: it belongs to its owner's thread.
 */
#ifndef VOICE_BASE_INT_FLOAT_CHANNEL_BUFFER_H_
#define VOICE_BASE_INT_FLOAT_CHANNEL_BUFFER_H_

#include <stddef.h>
#include <stdint.h>

#include "voice/common/channel_buffer.h"

namespace nimbra {

class IntFloatChannelBuffer {
 public:
  IntFloatChannelBuffer(size_t frames, size_t channels, size_t bands = 1);
  IntFloatChannelBuffer(const IntFloatChannelBuffer&) = delete;
  IntFloatChannelBuffer& operator=(const IntFloatChannelBuffer&) = delete;
  virtual ~IntFloatChannelBuffer();

  virtual ChannelBuffer<int16_t>* ibuf();
  virtual ChannelBuffer<float>* fbuf();
  virtual const ChannelBuffer<int16_t>* ibuf_const() const;
  virtual const ChannelBuffer<float>* fbuf_const() const;
  virtual size_t num_frames() const;
  virtual size_t num_frames_per_band() const;
  // Of the int16 form when it is current, else of the float form.
  virtual size_t num_channels() const;
  virtual void set_num_channels(size_t channels);
  virtual size_t num_bands() const;

 private:
  void RefreshInt() const;
  void RefreshFloat() const;

  // Refreshing is a cache fill, so the const accessors may do it.
  mutable bool ivalid_ = true;
  mutable ChannelBuffer<int16_t> ibuf_;
  mutable bool fvalid_ = true;
  mutable ChannelBuffer<float> fbuf_;
};

}  // namespace nimbra

#endif  // VOICE_BASE_INT_FLOAT_CHANNEL_BUFFER_H_
