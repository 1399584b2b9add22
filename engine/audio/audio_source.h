// The capture sources of a local audio track. A source wraps at most one
// capture input stream of the audio engine, the engine's per-source options
// and the engine's external-device switches for its stream index (kind 0
// main, 1 screen). The internal source captures from the device (the
// microphone for the main stream, the system's output for the screen
// stream); the external source carries audio the application pushes in or
// pulls out. A source knows nothing of rooms or streams: its track tells it
// what to do, on the worker queue.
#ifndef ENGINE_AUDIO_AUDIO_SOURCE_H_
#define ENGINE_AUDIO_AUDIO_SOURCE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/engine/vae_audio_engine.h"
#include "audio/engine/vae_engine_options.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace vexo {

// The audio engine's device face as the sources use it.
using IVexoAudioDeviceControl = IVexoAudioEngineDevice;

// An object the track's creator may hand the sources: when present, the
// push, pull and external-device switches go to it instead of the engine.
class AudioCaptureDelegate {
 public:
  virtual ~AudioCaptureDelegate() = default;
  virtual void SetCaptureFlag(bool value) = 0;
  virtual bool SetSourceType(int32_t type) = 0;
  virtual bool SetRenderType(int32_t type) = 0;
  virtual bool PushAudioFrame(vexortc::IAudioFrame* frame) = 0;
  virtual bool PullAudioFrame(vexortc::IAudioFrame* frame) = 0;
};

// The audio-properties record of one source.
struct AudioSourceProperties {
  int32_t kind = 0;
  int32_t linear_volume = 0;  // 0..255
  int32_t volume_db = -127;   // -127..0
  uint8_t spectrum[1028] = {0};
  int32_t vad = 0;
};

// The audio engine's level figures the properties are computed from.
struct AudioSourceEngineStats {
  double capture_level = 0;         // on the 16-bit sample scale
  double pushed_capture_level = 0;  // of the external recording device
  double screen_capture_level = 0;
  bool has_spectrum = false;
  uint8_t spectrum[1028] = {0};
  int32_t vad = 0;
};
// Fills the record; false when the engine has no figures.
using AudioSourceStatsReader = std::function<bool(AudioSourceEngineStats*)>;

class VexoAudioEngineImp;

// The reader of the audio engine's capture figures (level, spectrum, voice
// activity) that the audio manager gives its sources. It holds the engine
// weakly and answers false once the engine is gone or cannot run its
// worker thread; it waits for that thread, so it is called on the
// worker queue, never on the audio engine's own threads.
AudioSourceStatsReader MakeAudioPropertiesReader(
    std::weak_ptr<VexoAudioEngineImp> engine);

// Input-stream options the sources set.
enum AudioSourceStreamOption : int32_t {
  kStreamOptMixScreenAudio = 10004,
  kStreamOptNeedsRecordingDevice = 10012,
};

class AudioSource {
 public:
  AudioSource(const EngineContextRef& context,
              int32_t kind,
              IVexoAudioEngine* engine,
              AudioCaptureDelegate* delegate);
  virtual ~AudioSource();
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  // Kind 0: engine option 31; kind 1: option 33. Other kinds do nothing
  // and return the kind; 0 otherwise.
  virtual int32_t SetVolume(int32_t volume);
  // Engine option 30; a value outside -12..12 first raises warning -5011.
  virtual void SetPitch(int32_t semitones);
  virtual bool IsInternal() const = 0;
  virtual void RegisterPermissionCheck() {}
  // To the capture delegate when there is one; false otherwise.
  virtual bool PushExternalAudioFrame(vexortc::IAudioFrame* frame);
  virtual bool PullExternalAudioFrame(vexortc::IAudioFrame* frame);

  // Makes the input stream on first use; a main source's stream starts.
  void Start();
  // Stops and drops the stream, except a main source whose capture is on.
  void Stop();
  bool IsStarted() const { return started_; }
  std::shared_ptr<VexoAudioInputStream> GetInputStream() const {
    return stream_;
  }
  // Screen source only (-1 for the main one): the engine's answer.
  int32_t setAudioShareDevice(const std::string& device_id);
  // Screen source only: 0 when already so, else the engine's answer.
  int32_t EnableScreenCapture(bool enable);
  // Main source only: whether screen audio is mixed into its stream
  // (index 0).
  void ApplyScreenAudioStreamIndex(int32_t index);
  // -1 over 255 octets, -2 without data, -3 before Start, -5 without a
  // stream, else the stream's answer.
  int32_t SendStreamSyncInfo(const uint8_t* data,
                             int32_t length,
                             const vexortc::StreamSycnInfoConfig* info);
  bool GetAudioProperties(AudioSourceProperties* out);
  void NotifyCaptureDelegate(bool value);
  void SetStatsReader(AudioSourceStatsReader reader) {
    stats_reader_ = std::move(reader);
  }
  int32_t kind() const { return kind_; }
  bool active() const { return active_; }

 protected:
  // The stream, held so that its last holder destroys it through the
  // engine; null when the engine makes none.
  std::shared_ptr<VexoAudioInputStream> MakeStream(const char* name);
  void ApplyStreamFormat(VexoAudioInputStream* stream);
  bool MixesScreenAudio() const {
    return screen_index_set_ && screen_index_ == 0;
  }
  void PublishWarning(int32_t warn, const char* location);
  // The engine buffer record of a public frame (pcm16).
  static VaeAudioBuffer BufferOf(uint8_t* data,
                                 size_t length,
                                 int32_t sample_rate,
                                 int32_t channels);

  EngineContextRef context_;
  IVexoAudioEngine* const engine_;
  AudioCaptureDelegate* const delegate_;
  std::shared_ptr<VexoAudioInputStream> stream_;
  const int32_t kind_;
  bool screen_index_set_ = false;
  int32_t screen_index_ = 0;
  bool active_ = false;
  bool started_ = false;
  AudioSourceStatsReader stats_reader_;
};

// Audio the application pushes in (main: recording; screen: screen audio)
// or pulls out (main: playout), through the engine's external devices.
class ExternalAudioSource : public AudioSource {
 public:
  ExternalAudioSource(const EngineContextRef& context,
                      int32_t kind,
                      IVexoAudioEngine* engine,
                      AudioCaptureDelegate* delegate);
  bool IsInternal() const override { return false; }
  bool PushExternalAudioFrame(vexortc::IAudioFrame* frame) override;
  bool PullExternalAudioFrame(vexortc::IAudioFrame* frame) override;
  // Type 0 switches the engine's recording (playout) to the external
  // device, any other back to the platform device; false when refused.
  bool SetSourceType(int32_t type);
  bool SetRenderType(int32_t type);
  // Screen source only: -1 for a null frame, another kind or no engine.
  int32_t PushScreenAudioFrame(vexortc::IAudioFrame* frame);
  int32_t PushScreenAudioPcm(const int16_t* data,
                             int32_t samples_per_channel,
                             int32_t ignored,
                             int32_t channels,
                             int32_t sample_rate);
};

}  // namespace vexo

#endif  // ENGINE_AUDIO_AUDIO_SOURCE_H_
