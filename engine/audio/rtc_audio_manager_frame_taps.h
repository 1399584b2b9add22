// Audio of the audio engine handed to the application and the local
// recorder:
//
// - AudioObserverStream: an input stream of the engine's audio engine (slot
//   13) with itself as the stream's sink. It taps the captured, played,
//   mixed or screen-captured audio and passes every buffer, as a raw frame,
//   to the engine's frame data observer, or, as an encoded frame, to an
//   encoded-frame consumer (the recorder). It has a stream exactly while it
//   is started, has the consumer its mode needs and a format of at least
//   1 Hz and 1 channel.
// - AudioProcessFilter: an audio filter handing each buffer, as a public
//   frame, to the application's local audio processor.
// - AudioFrameProcessorFilter: an audio filter handing each buffer to the
//   application's audio frame processor as recorded, played or remote
//   users' audio.
//
// The callbacks run on audio engine threads, the setters on the worker
// queue; each object's mutex guards its consumer pointers and serialises
// the callbacks with the setters. The audio engine is called without it.
#ifndef ENGINE_AUDIO_RTC_AUDIO_MANAGER_FRAME_TAPS_H_
#define ENGINE_AUDIO_RTC_AUDIO_MANAGER_FRAME_TAPS_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "audio/vexo_audio_aux_types.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/media/vae_audio_types.h"
#include "engine/audio/rtc_audio_device_test.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "vexortc/vexo_rtc_audio_processor.h"
#include "vexortc/vexo_rtc_encoded_frame.h"

namespace vexo {

// Calls and busy time of a callback between two reads.
class CallbackRateCounter {
 public:
  struct Rates {
    int32_t calls_per_second = 0;
    int32_t busy_ratio = 0;  // busy ms per elapsed ms, integer division
  };
  CallbackRateCounter();
  void Add(int32_t elapsed_ms);
  // The rates since the previous read (or construction); resets.
  void Read(Rates* out);

 private:
  std::atomic<int32_t> count_{0};
  std::atomic<int32_t> total_ms_{0};
  int64_t since_ms_;
};

// What takes the encoded frames of a mode-1 observer stream.
class AudioEncodedFrameConsumer {
 public:
  virtual ~AudioEncodedFrameConsumer() = default;
  virtual void OnEncodedAudioFrame(
      int32_t kind,
      const vexortc::IEncodedAudioFrame& frame) = 0;
};

enum AudioObserverStreamType : int32_t {
  kAudioObserverCapture = 0,
  kAudioObserverPlayback = 1,
  kAudioObserverMixed = 2,
  kAudioObserverScreenCapture = 3,
  kAudioObserverRecorder = 4,
};

class AudioObserverStream : public VexoAudioInputStreamSink {
 public:
  // `mode` 0 raw frames to the frame observer, 1 encoded frames (aac) to
  // the encoded consumer.
  AudioObserverStream(const EngineContextRef& context,
                      const std::string& name,
                      int32_t type,
                      int32_t mode);
  ~AudioObserverStream() override;
  AudioObserverStream(const AudioObserverStream&) = delete;
  AudioObserverStream& operator=(const AudioObserverStream&) = delete;

  // From the audio engine's stream thread; always 0.
  int32_t on_push_audio_buffer(VexoAudioInputStream* stream,
                               const VaeAudioBuffer& buffer) override;
  // Null closes the stream; a consumer given while started opens it.
  void SetFrameObserver(IAudioFrameTap* observer);
  void SetEncodedConsumer(AudioEncodedFrameConsumer* consumer);
  // A changed format reopens the stream at the next open.
  void SetFormat(int32_t sample_rate, int32_t channels);
  // Mode 1 only: the first format field after the frame length.
  void SetFormatA(int32_t value);
  void Start();
  void Stop();

  bool has_stream() const;
  bool started() const { return started_; }
  const std::string& name() const { return name_; }
  int32_t type() const { return type_; }

 private:
  void OpenStream();
  void CloseStream();

  const int32_t type_;
  const int32_t mode_;
  int32_t format_a_ = 1;
  int32_t format_b_ = 2;
  const std::string name_;
  mutable std::mutex mutex_;
  int32_t sample_rate_ = 0;
  int32_t channels_ = 0;
  IAudioFrameTap* frame_observer_ = nullptr;
  AudioEncodedFrameConsumer* encoded_consumer_ = nullptr;
  VexoAudioInputStream* stream_ = nullptr;
  EngineContextRef context_;
  bool started_ = false;
  bool format_changed_ = false;
};

// The figures a filter adds to the statistics.
struct AudioFilterStats {
  int32_t calls_per_second = 0;
  int32_t busy_ratio = 0;
};

class AudioProcessFilter : public IVexoAudioFilter {
 public:
  // The format the processor wants; -1 and -1 (as produced) without one.
  AudioProcessFilter(vexortc::IAudioProcessor* processor,
                     vexortc::AudioFormat format);
  ~AudioProcessFilter() override;
  int32_t process_audio_buffer(::VexoAudioStreamBuffer* buffer) override;
  void ReadStats(AudioFilterStats* out);
  int32_t sample_rate() const { return sample_rate_; }
  int32_t channels() const { return channels_; }

 private:
  int32_t sample_rate_;
  int32_t channels_;
  vexortc::IAudioProcessor* processor_;
  std::mutex mutex_;
  CallbackRateCounter counter_;
};

enum AudioFrameProcessorMode : int32_t {
  kProcessRecordAudio = 0,
  kProcessPlaybackAudio = 1,
  kProcessRemoteUserAudio = 2,
};

class AudioFrameProcessorFilter : public IVexoAudioFilter {
 public:
  AudioFrameProcessorFilter(vexortc::IAudioFrameProcessor* processor,
                            vexortc::AudioFormat format,
                            int32_t mode,
                            const EngineContextRef& context);
  ~AudioFrameProcessorFilter() override;
  // The processor's result; -1 for a mode it has no operation for; 0
  // without a processor.
  int32_t process_audio_buffer(::VexoAudioStreamBuffer* buffer) override;
  void ReadStats(AudioFilterStats* out);
  int32_t mode() const { return mode_; }
  int32_t sample_rate() const { return sample_rate_; }
  int32_t channels() const { return channels_; }

 private:
  int32_t sample_rate_;
  int32_t channels_;
  const int32_t mode_;
  vexortc::IAudioFrameProcessor* processor_;
  std::mutex mutex_;
  CallbackRateCounter counter_;
  EngineContextRef context_;
};

}  // namespace vexo

#endif  // ENGINE_AUDIO_RTC_AUDIO_MANAGER_FRAME_TAPS_H_
