// The interfaces of media sources: the observer notifier every source and
// track carries, the audio sinks and audio observers of an audio source, and
// the audio source itself. Sources are reference counted and live on the
// signaling thread; other threads reach them through their proxies.
#ifndef PC_MEDIA_STREAM_MEDIA_SOURCE_INTERFACE_H_
#define PC_MEDIA_STREAM_MEDIA_SOURCE_INTERFACE_H_

#include <cstddef>
#include <cstdint>

#include "base/rtc/ref_count.h"
#include "pc/media_stream/audio_options.h"
#include "pc/media_stream/notifier_interface.h"

namespace vexo {

enum class SourceState : int32_t {
  kInitializing = 0,
  kLive = 1,
  kEnded = 2,
  kMuted = 3,
};

// One block of received audio as the audio receiver hands it to its remote
// source: samples (16-bit, may be null), samples per channel, rate in Hz,
// channel count and two values passed through unchanged.
struct AudioSinkData {
  const int16_t* samples = nullptr;
  uint64_t samples_per_channel = 0;
  int32_t sample_rate = 0;
  uint64_t channels = 0;
  int32_t timestamp = 0;
  int32_t extra = 0;
};

// Receives decoded or captured audio: 16-bit samples.
class AudioTrackSinkInterface {
 public:
  virtual void OnData(const void* audio_data,
                      int bits_per_sample,
                      int sample_rate,
                      size_t number_of_channels,
                      size_t number_of_frames) = 0;
  // The whole record, after OnData, for sources that deliver records.
  virtual void OnDataRecord(const AudioSinkData& data) { (void)data; }

 protected:
  virtual ~AudioTrackSinkInterface() = default;
};
// The name the senders, receivers and remote audio source use.
using AudioTrackSink = AudioTrackSinkInterface;

// Told of volume and output-direction changes of a source (the audio RTP
// receiver implements it).
class AudioObserver {
 public:
  virtual void OnSetVolume(double volume) = 0;
  virtual void SetOutputDirection(float x1, float y1, float x2, float y2) = 0;

 protected:
  virtual ~AudioObserver() = default;
};

class AudioSourceInterface : public rtc::RefCountInterface,
                             public NotifierInterface {
 public:
  virtual SourceState state() const = 0;
  virtual bool remote() const = 0;
  virtual void SetVolume(double volume) = 0;
  virtual void RegisterAudioObserver(AudioObserver* observer) = 0;
  virtual void UnregisterAudioObserver(AudioObserver* observer) = 0;
  virtual void AddSink(AudioTrackSinkInterface* sink) = 0;
  virtual void RemoveSink(AudioTrackSinkInterface* sink) = 0;
  // Every field unset unless the source keeps options.
  virtual AudioOptions options() const { return AudioOptions(); }

 protected:
  ~AudioSourceInterface() override = default;
};

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_MEDIA_SOURCE_INTERFACE_H_
