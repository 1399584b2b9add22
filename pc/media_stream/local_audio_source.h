// The audio source that the peer connection factory hands out: always live,
// never remote, keeping the options it was made with and a list of audio
// sinks. Audio does not flow through it (the media engine captures and sends
// audio); it exists so that audio tracks can be built over a source.
// The sink list has its own lock; everything else is written only at
// creation and destruction.
#ifndef PC_MEDIA_STREAM_LOCAL_AUDIO_SOURCE_H_
#define PC_MEDIA_STREAM_LOCAL_AUDIO_SOURCE_H_

#include <atomic>
#include <mutex>
#include <vector>

#include "base/rtc/scoped_refptr.h"
#include "pc/media_stream/media_source_interface.h"

namespace vexo {

class LocalAudioSource : public AudioSourceInterface {
 public:
  static rtc::scoped_refptr<LocalAudioSource> Create(
      const AudioOptions& options);

  void AddRef() const override;
  rtc::RefCountReleaseStatus Release() const override;
  bool HasOneRef() const { return ref_count_.load() == 1; }

  SourceState state() const override { return SourceState::kLive; }
  bool remote() const override { return false; }
  void SetVolume(double) override {}
  void RegisterAudioObserver(AudioObserver*) override {}
  void UnregisterAudioObserver(AudioObserver*) override {}
  // Refused with an error line unless the source is live; duplicates kept.
  void AddSink(AudioTrackSinkInterface* sink) override;
  // Removes every entry equal to `sink`.
  void RemoveSink(AudioTrackSinkInterface* sink) override;
  AudioOptions options() const override { return options_; }
  void RegisterObserver(ObserverInterface* observer) override;
  // Removes the first entry equal to `observer`.
  void UnregisterObserver(ObserverInterface* observer) override;

  // Hands the audio to every sink in registration order, under the lock.
  void DeliverAudio(const void* audio_data,
                    int bits_per_sample,
                    int sample_rate,
                    size_t number_of_channels,
                    size_t number_of_frames);

 protected:
  explicit LocalAudioSource(const AudioOptions& options);
  ~LocalAudioSource() override;

 private:
  std::vector<ObserverInterface*> observers_;
  AudioOptions options_;
  std::mutex sink_mutex_;
  std::vector<AudioTrackSinkInterface*> sinks_;
  std::atomic<int32_t> state_{static_cast<int32_t>(SourceState::kLive)};
  mutable std::atomic<int> ref_count_{0};
};

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_LOCAL_AUDIO_SOURCE_H_
