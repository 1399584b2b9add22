/*
 * The gain-control interface that the analog gain manager drives, and the
 * microphone-volume store it reads and writes.
 *
 * Result codes: 0 success, -1 an AGC core call failed (or the operation is
 * not available), -6 a bad parameter, -11 the analog level was not given.
 */
#ifndef VOICE_AGC_GAIN_CONTROL_H_
#define VOICE_AGC_GAIN_CONTROL_H_

#include <stdint.h>

namespace nimbra {

enum GainControlResult : int32_t {
  kGainControlOk = 0,
  kGainControlCoreError = -1,
  kGainControlBadParameter = -6,
  kGainControlLevelNotGiven = -11,
};

class GainControl {
 public:
  virtual int32_t set_enabled(bool enable) = 0;
  virtual bool enabled() const = 0;
  virtual int32_t set_analog_level(int32_t level) = 0;
  virtual int32_t analog_level() const = 0;
  // 0 adaptive analog, 1 adaptive digital, 2 fixed digital.
  virtual int32_t set_mode(int32_t mode) = 0;
  virtual int32_t mode() const = 0;
  // dB below full scale, 0..31.
  virtual int32_t set_target_level(int32_t level) = 0;
  virtual int32_t target_level() const = 0;
  // dB, 0..90.
  virtual int32_t set_compression_gain(int32_t gain) = 0;
  virtual int32_t compression_gain() const = 0;
  virtual int32_t set_limiter_enabled(bool enable) = 0;
  virtual bool limiter_enabled() const = 0;
  // 0 <= minimum <= maximum <= 65535.
  virtual int32_t set_level_limits(int32_t minimum, int32_t maximum) = 0;
  virtual int32_t level_minimum() const = 0;
  virtual int32_t level_maximum() const = 0;
  virtual bool saturation_warning() const = 0;
  virtual ~GainControl() {}
};

class MicVolumeAccess {
 public:
  virtual ~MicVolumeAccess() {}
  virtual void set_mic_volume(int32_t volume) = 0;
  virtual int32_t mic_volume() const = 0;
};

}  // namespace nimbra

#endif  // VOICE_AGC_GAIN_CONTROL_H_
