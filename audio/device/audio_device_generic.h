/*
 * The interfaces through which the device module drives one platform's
 * capture and playout devices, with the default bodies an implementation
 * inherits for what it does not support: each default logs "Not supported
 * on this platform" (debug) and answers 0, -1, false or an empty text.
 *
 * Directions: 0 playout, 1 recording. Every implementation keeps two
 * non-owning pointers for its life: the device manager's configuration
 * record, which it reads, and the owner to which it reports events.
 */
#ifndef AUDIO_DEVICE_AUDIO_DEVICE_GENERIC_H_
#define AUDIO_DEVICE_AUDIO_DEVICE_GENERIC_H_

#include <stdint.h>

#include <string>

#include "audio/device/audio_device_parameters.h"
#include "audio/device/vae_device_option_value.h"
#include "base/media/vae_audio_types.h"

namespace vexo {

class AudioDeviceBuffer;
class AudioDeviceEventObserver;

// Shared part of the record and render interfaces.
class AudioDeviceGenericBase {
 public:
  AudioDeviceGenericBase(AudioDeviceParameters* config,
                         AudioDeviceEventObserver* owner)
      : config_(config), owner_(owner) {}
  virtual ~AudioDeviceGenericBase() = default;

  AudioDeviceGenericBase(const AudioDeviceGenericBase&) = delete;
  AudioDeviceGenericBase& operator=(const AudioDeviceGenericBase&) = delete;

  virtual int32_t active_audio_layer(int32_t* layer) const = 0;
  virtual int32_t set_device(int32_t direction, const std::string& guid);
  virtual std::string current_device_id() const;
  virtual int32_t check_device(int32_t direction, const std::string& id);
  virtual int32_t start(int32_t direction) = 0;
  virtual int32_t stop(int32_t direction) = 0;
  virtual bool is_started(int32_t direction) const = 0;

  AudioDeviceParameters* device_config() const { return config_; }
  AudioDeviceEventObserver* owner() const { return owner_; }

 private:
  AudioDeviceParameters* const config_;
  AudioDeviceEventObserver* const owner_;
};

// One capture (recording) device implementation.
class AudioRecordGeneric : public AudioDeviceGenericBase {
 public:
  using AudioDeviceGenericBase::AudioDeviceGenericBase;

  virtual int32_t set_value(int32_t key, const VaeDeviceOptionValue& value);
  virtual bool capture_processing_query_1() const;
  virtual bool capture_processing_query_2() const;
  virtual bool capture_processing_query_3() const;
  virtual int32_t capture_processing_switch_1(bool enable);
  virtual int32_t capture_processing_switch_2(bool enable);
  virtual int32_t capture_processing_switch_3(bool enable);
  virtual void attach_audio_buffer(AudioDeviceBuffer* buffer) = 0;
  virtual void on_notification();
  // The application's PCM frame handed in as recorded audio.
  virtual int32_t push_external_audio_buffer(VaeAudioBuffer* frame,
                                             int64_t* result);
};

// One playout (render) device implementation.
class AudioRenderGeneric : public AudioDeviceGenericBase {
 public:
  using AudioDeviceGenericBase::AudioDeviceGenericBase;

  virtual int32_t playout_delay(uint16_t* delay_ms) const = 0;
  virtual int32_t set_value(int32_t key, const VaeDeviceOptionValue& value);
  virtual void attach_audio_buffer(AudioDeviceBuffer* buffer) = 0;
  virtual void on_notification();
  // The application's frame filled with playout PCM.
  virtual int32_t push_external_audio_buffer(VaeAudioBuffer* frame,
                                             int64_t* result);
};

// One implementation for both directions, told apart by the direction
// argument. The module keeps a place for one and falls back to it; nothing
// creates one.
class AudioUnsplitGeneric : public AudioDeviceGenericBase {
 public:
  using AudioDeviceGenericBase::AudioDeviceGenericBase;

  virtual int32_t playout_delay(uint16_t* delay_ms) const = 0;
  virtual int32_t set_value(int32_t key, const VaeDeviceOptionValue& value);
  virtual bool capture_processing_query_1() const;
  virtual bool capture_processing_query_2() const;
  virtual bool capture_processing_query_3() const;
  virtual int32_t capture_processing_switch_1(bool enable);
  virtual int32_t capture_processing_switch_2(bool enable);
  virtual int32_t capture_processing_switch_3(bool enable);
  virtual int32_t push_external_record_buffer(VaeAudioBuffer* frame,
                                              int64_t* result);
  virtual int32_t push_external_playout_buffer(VaeAudioBuffer* frame,
                                               int64_t* result);
  virtual void attach_audio_buffer(AudioDeviceBuffer* buffer) = 0;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_AUDIO_DEVICE_GENERIC_H_
