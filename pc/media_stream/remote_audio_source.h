// The audio source behind a remote audio track: made by the audio RTP
// receiver (on the worker thread), which registers itself as an audio
// observer. The source fans volume and output-direction changes out to its
// audio observers in registration order. Only the sinks are locked: the
// receive side delivers audio to them on another thread; the observer lists
// are touched on the owning thread only.
#ifndef PC_MEDIA_STREAM_REMOTE_AUDIO_SOURCE_H_
#define PC_MEDIA_STREAM_REMOTE_AUDIO_SOURCE_H_

#include <atomic>
#include <vector>

#include "base/rtc/critical_section.h"
#include "base/rtc/message_queue.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/thread.h"
#include "pc/media_stream/media_source_interface.h"

namespace vexo {

class RemoteAudioSource : public AudioSourceInterface,
                          public rtc::MessageHandler {
 public:
  static rtc::scoped_refptr<RemoteAudioSource> Create(
      rtc::Thread* worker_thread);

  void AddRef() const override;
  rtc::RefCountReleaseStatus Release() const override;
  bool HasOneRef() const { return ref_count_.load() == 1; }

  SourceState state() const override {
    return static_cast<SourceState>(state_.load());
  }
  bool remote() const override { return true; }
  // Calls OnSetVolume on every audio observer, once per entry.
  void SetVolume(double volume) override;
  // No duplicate check.
  void RegisterAudioObserver(AudioObserver* observer) override;
  // Removes every entry equal to `observer`.
  void UnregisterAudioObserver(AudioObserver* observer) override;
  // Refused with an error line unless the source is live.
  void AddSink(AudioTrackSinkInterface* sink) override;
  void RemoveSink(AudioTrackSinkInterface* sink) override;
  void RegisterObserver(ObserverInterface* observer) override;
  // Removes the first entry equal to `observer` only.
  void UnregisterObserver(ObserverInterface* observer) override;

  // Calls SetOutputDirection on every audio observer with the first pair,
  // then the second pair.
  void SetOutputDirection(float x1, float y1, float x2, float y2);

  rtc::Thread* main_thread() const { return main_thread_; }
  rtc::Thread* worker_thread() const { return worker_thread_; }

  // One record from the receive side: under the sink lock, every sink gets
  // OnData (16 bits per sample) and then OnDataRecord, in list order.
  void OnData(const AudioSinkData& data);
  // The receive side's tap went away (any thread): posts the end of the
  // source to the main thread, keeping the source alive until it is handled
  // or dropped.
  void OnAudioChannelGone();

  // The posted end: clears the sinks, ends the source and notifies.
  void OnMessage(rtc::Message* message) override;

 protected:
  explicit RemoteAudioSource(rtc::Thread* worker_thread);
  ~RemoteAudioSource() override;

 private:
  std::vector<ObserverInterface*> observers_;
  rtc::Thread* const main_thread_;
  rtc::Thread* const worker_thread_;
  std::vector<AudioObserver*> audio_observers_;
  rtc::CriticalSection sink_lock_;
  std::vector<AudioTrackSink*> sinks_;
  std::atomic<int32_t> state_{static_cast<int32_t>(SourceState::kLive)};
  mutable std::atomic<int> ref_count_{0};
};

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_REMOTE_AUDIO_SOURCE_H_
