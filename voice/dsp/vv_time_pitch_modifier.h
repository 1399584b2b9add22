/*
 * VVTimePitchModifier: changes the pitch (whole semitones, -12..12) and the
 * playback speed (percent; 50..200 take effect) of 16-bit interleaved
 * frames in place, over the phase vocoder, so that every processed frame
 * leaves as exactly 10 ms (rate / 100 samples per channel). A frame must
 * bring get_input_length() samples per channel: speed / 100 times the
 * output length, rounded.
 *
 * Made only by create_vv_time_pitch_modifier(), which never returns an
 * uninitialised instance. Reconfiguring with the same rate and channel
 * count keeps the vocoder and its history (only pitch and speed change);
 * another rate or channel count rebuilds it. A refused configuration keeps
 * the previous one working; a failed rebuild leaves the instance passing
 * frames through untouched until a configuration succeeds. A speed outside
 * 50..200 is not refused, the previous speed stays in force.
 *
 * Threads: tpm_init_with_config(), tpm_process_frame(), reset() and the
 * destructor are serialised by the instance's own mutex, so a node may
 * reconfigure from its configuration thread while its audio thread
 * processes. get_config(), get_input_length() and get_current_state() take
 * no lock; each value they return is read atomically (a get_config() that
 * overlaps a reconfiguration may mix fields of both).
 */
#ifndef VOICE_DSP_VV_TIME_PITCH_MODIFIER_H_
#define VOICE_DSP_VV_TIME_PITCH_MODIFIER_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "voice/base/nbr_audio_frame.h"
#include "voice/dsp/phase_vocoder.h"

namespace nbr {

struct VVTimePitchConfig {
  int32_t sample_rate = 48000;  // Hz, at least 100
  int32_t channel_num = 1;
  int32_t pitch_shift = 0;              // semitones, -12..12
  int32_t speed_rate_percentage = 100;  // 100 = normal speed

  bool operator==(const VVTimePitchConfig& o) const {
    return sample_rate == o.sample_rate && channel_num == o.channel_num &&
           pitch_shift == o.pitch_shift &&
           speed_rate_percentage == o.speed_rate_percentage;
  }
  bool operator!=(const VVTimePitchConfig& o) const { return !(*this == o); }
};

class VVTimePitchModifier {
 public:
  virtual ~VVTimePitchModifier() = default;
  // 0, or -1 (logged) for a refused configuration or a failed rebuild.
  virtual int32_t tpm_init_with_config(const VVTimePitchConfig& config) = 0;
  // Copies the last accepted configuration; 0.
  virtual int32_t get_config(VVTimePitchConfig* config) const = 0;
  // Samples per channel a frame must carry; 0.
  virtual int32_t get_input_length(int32_t* length) const = 0;
  // 0 (the frame untouched when not initialised), or -1 (logged, frame
  // untouched) for a frame of another shape.
  virtual int32_t tpm_process_frame(NBRAudioFrame* frame) = 0;
  // Pitch in semitones and speed factor the vocoder ran with last; 0.
  virtual int32_t get_current_state(float* pitch, float* speed) const = 0;
  // Clears the vocoder's history; 0.
  virtual int32_t reset() = 0;
};

class VVTimePitchModifierImpl : public VVTimePitchModifier {
 public:
  VVTimePitchModifierImpl();
  ~VVTimePitchModifierImpl() override;
  VVTimePitchModifierImpl(const VVTimePitchModifierImpl&) = delete;
  VVTimePitchModifierImpl& operator=(const VVTimePitchModifierImpl&) = delete;

  int32_t tpm_init_with_config(const VVTimePitchConfig& config) override;
  int32_t get_config(VVTimePitchConfig* config) const override;
  int32_t get_input_length(int32_t* length) const override;
  int32_t tpm_process_frame(NBRAudioFrame* frame) override;
  int32_t get_current_state(float* pitch, float* speed) const override;
  int32_t reset() override;

  int32_t output_length() const { return output_length_.load(); }
  bool initialized() const { return initialized_.load(); }

 private:
  void ReleaseCore();
  void StoreConfig(const VVTimePitchConfig& config);
  void ApplyPitchAndSpeed(const VVTimePitchConfig& config);

  std::mutex mutex_;
  std::atomic<int32_t> sample_rate_{48000};
  std::atomic<int32_t> channel_num_{1};
  std::atomic<int32_t> pitch_shift_{0};
  std::atomic<int32_t> speed_rate_percentage_{100};
  std::atomic<float> current_pitch_{0.0f};
  std::atomic<float> current_speed_{1.0f};
  std::atomic<bool> initialized_{false};
  std::atomic<int32_t> input_length_{480};
  std::atomic<int32_t> output_length_{480};
  // Guarded by mutex_.
  PhaseVocoder* core_ = nullptr;
  // channel_num x 2 x output_length floats, planar, input and output.
  std::vector<float> buffers_;
  std::vector<float*> channel_pointers_;
};

// A modifier initialised with `config`, or null (logged "init tpm failed"
// with the result) when the initialisation fails.
std::unique_ptr<VVTimePitchModifier> create_vv_time_pitch_modifier(
    const VVTimePitchConfig& config);

}  // namespace nbr

#endif  // VOICE_DSP_VV_TIME_PITCH_MODIFIER_H_
