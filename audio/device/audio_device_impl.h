/*
 * The one object through which the device manager reaches the platform's
 * audio devices: one capture and one render implementation chosen per
 * direction by audio layer (11 the platform AudioUnit devices, 15 the
 * external devices), the device buffer between them and the engine, the
 * runtime statistics, volume controller and enumerator, and the two fake
 * (silent) devices. Directions: 0 playout, 1 recording.
 *
 * Codes: 0 success; -1 failure; -2 bad direction or refused request, or no
 * enumerator; -3 not initialised or no implementation for the direction;
 * other negative values come unchanged from below.
 *
 * The device manager calls it from its device thread, except the two
 * push_external_*_buffer operations (application threads). Those hold
 * `impl_mutex_` for the whole push; the device thread takes it only to
 * replace, remove or delete an implementation and to change the initialised
 * state, so an implementation is never deleted under a push. The device
 * thread reads its own fields without the lock. An implementation's stop()
 * runs without the lock (it may wait for its own audio threads). The buffer
 * observer operations arrive on audio threads and only build and send
 * events to the owner.
 */
#ifndef AUDIO_DEVICE_AUDIO_DEVICE_IMPL_H_
#define AUDIO_DEVICE_AUDIO_DEVICE_IMPL_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>

#include "audio/device/audio_device_buffer.h"
#include "audio/device/audio_device_generic.h"
#include "audio/device/audio_device_parameters.h"
#include "audio/device/mac/audio_device_runtime_stats.h"
#include "audio/device/vexo_audio_device_info.h"

namespace vexo {

class AudioDeviceEventObserver;
class AudioDeviceEnumeratorMac;
class AudioDeviceVolumeControllerMac;
class MuteAudioPusher;
class NullAudioPoller;

// Events the module sends to its owner.
constexpr int32_t kEventFirstRecordedData = 1101;
constexpr int32_t kEventRecordingNoCallback = 1102;
constexpr int32_t kEventFirstPlayoutData = 1201;
constexpr int32_t kEventPlayoutNoCallback = 1202;
constexpr int32_t kEventDeviceReport = 5200;

class AudioDeviceModuleImpl : public AudioDeviceBufferObserver {
 public:
  AudioDeviceModuleImpl(AudioDeviceParameters* config,
                        AudioDeviceEventObserver* owner);
  ~AudioDeviceModuleImpl() override;

  AudioDeviceModuleImpl(const AudioDeviceModuleImpl&) = delete;
  AudioDeviceModuleImpl& operator=(const AudioDeviceModuleImpl&) = delete;

  virtual int32_t active_audio_layer(int32_t direction,
                                     AudioLayer* layer) const;
  virtual int32_t attach_audio_input(AudioInputTransport* transport);
  virtual void dettach_audio_input();
  virtual int32_t attach_audio_output(AudioOutputTransport* transport);
  virtual void dettach_audio_output();
  virtual int32_t init();
  virtual int32_t terminate();
  virtual bool initialized() const;
  virtual int32_t reset_audio_layer(int32_t direction, AudioLayer layer);
  virtual int32_t get_device_count(int32_t direction);
  virtual int32_t get_device_by_index(int32_t direction,
                                      int32_t index,
                                      std::string* name,
                                      std::string* guid);
  virtual int32_t get_device_info(int32_t direction,
                                  const std::string& guid,
                                  VexoAudioDeviceInfo* info);
  virtual int32_t get_device_by_option(int32_t direction,
                                       int32_t option,
                                       std::string* name,
                                       std::string* guid);
  virtual int32_t check_device(int32_t direction, const std::string& id);
  virtual int32_t set_device(int32_t direction, const std::string& guid);
  virtual int32_t start(int32_t direction);
  virtual int32_t stop(int32_t direction);
  virtual bool is_started(int32_t direction) const;
  virtual int32_t start_fake_device(int32_t direction);
  virtual int32_t stop_fake_device(int32_t direction);
  virtual int32_t set_volume(int32_t direction, uint32_t volume);
  virtual int32_t get_volume(int32_t direction, uint32_t* volume);
  virtual int32_t set_mute(int32_t direction, bool mute);
  virtual int32_t get_mute(int32_t direction, bool* mute);
  virtual int32_t volume_is_available(int32_t direction, bool* available);
  virtual int32_t mute_is_available(int32_t direction, bool* available);
  virtual int32_t playout_delay(uint16_t* delay_ms) const;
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
  virtual AudioDeviceParameters* device_config() const;
  virtual int32_t set_value(int32_t direction,
                            int32_t key,
                            const VaeDeviceOptionValue& value);
  virtual void update_info_for_system_event(int32_t direction,
                                            int32_t event_key,
                                            const std::string& device_id);

  // AudioDeviceBufferObserver.
  void on_first_recorded_data(int64_t ms_since_start) override;
  void on_recording_no_callback(int32_t check_period) override;
  void on_first_playout_data(int64_t ms_since_start) override;
  void on_playout_no_callback(int32_t check_period) override;

  AudioDeviceBuffer* audio_buffer() { return &audio_buffer_; }

 protected:
  // Makes the implementation of (direction, layer) and places it with
  // set_capture_impl / set_render_impl; -1 when none can be made.
  // Overridable so that tests can place their own devices.
  virtual int32_t create_platform_generic(int32_t direction, int32_t layer);
  // Place `impl` for the direction (under `impl_mutex_`) and return the one
  // it replaces, for the caller to delete outside the lock.
  std::unique_ptr<AudioRecordGeneric> set_capture_impl(
      std::unique_ptr<AudioRecordGeneric> impl);
  std::unique_ptr<AudioRenderGeneric> set_render_impl(
      std::unique_ptr<AudioRenderGeneric> impl);

 private:
  AudioDeviceGenericBase* impl_for(int32_t direction) const;
  void SendFirstFrameEvents(int32_t direction, int64_t elapsed_ms);
  void SendCheckEvent(int32_t key, int32_t check_period);

  // Held by the pushes for their whole call and by the device thread while it
  // changes `initialized_` or an implementation pointer.
  mutable std::mutex impl_mutex_;
  bool initialized_ = false;
  AudioDeviceBuffer audio_buffer_;
  int32_t capture_layer_ = kUnsetAudioLayer;
  int32_t render_layer_ = kUnsetAudioLayer;
  std::unique_ptr<AudioUnsplitGeneric> unsplit_impl_;
  std::unique_ptr<AudioRecordGeneric> capture_impl_;
  std::unique_ptr<AudioRenderGeneric> render_impl_;
  AudioDeviceParameters* const config_;
  AudioDeviceEventObserver* const owner_;
  std::unique_ptr<NullAudioPoller> null_poller_;
  std::unique_ptr<MuteAudioPusher> mute_pusher_;
  std::unique_ptr<AudioDeviceRuntimeStats> runtime_stats_;
  std::shared_ptr<AudioDeviceVolumeControllerMac> volume_controller_;
  std::shared_ptr<AudioDeviceEnumeratorMac> enumerator_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_AUDIO_DEVICE_IMPL_H_
