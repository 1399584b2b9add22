// The thread proxy of an audio track: every operation, the audio sinks and
// the change observers included, runs on the primary thread (the signaling
// thread), inline when the caller is on it. HasOneRef is answered by the
// proxy itself. Dropping the last reference releases the track on the
// primary thread and waits for it. A call the primary thread no longer
// runs answers the empty value of its result (pc/proxy.h).
#ifndef PC_MEDIA_STREAM_AUDIO_TRACK_PROXY_H_
#define PC_MEDIA_STREAM_AUDIO_TRACK_PROXY_H_

#include <atomic>
#include <string>
#include <utility>

#include "pc/media_stream/media_stream_track.h"
#include "pc/proxy.h"

namespace vexo {

class AudioTrackProxyWithInternal
    : public AudioTrackInterface,
      public ProxyWithInternal<AudioTrackInterface> {
 public:
  // Null without a track.
  static rtc::scoped_refptr<AudioTrackProxyWithInternal> Create(
      rtc::Thread* primary,
      rtc::scoped_refptr<AudioTrackInterface> track) {
    if (!track)
      return nullptr;
    return rtc::scoped_refptr<AudioTrackProxyWithInternal>(
        new AudioTrackProxyWithInternal(primary, std::move(track)));
  }

  void AddRef() const override {
    ref_count_.fetch_add(1, std::memory_order_relaxed);
  }
  rtc::RefCountReleaseStatus Release() const override {
    if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
      return rtc::RefCountReleaseStatus::kDroppedLastRef;
    }
    return rtc::RefCountReleaseStatus::kOtherRefsRemained;
  }
  bool HasOneRef() const { return ref_count_.load() == 1; }

  std::string kind() const override {
    return Primary<std::string>(Here("kind"),
                                [this] { return internal()->kind(); });
  }
  std::string id() const override {
    return Primary<std::string>(Here("id"),
                                [this] { return internal()->id(); });
  }
  bool enabled() const override {
    return Primary<bool>(Here("enabled"),
                         [this] { return internal()->enabled(); });
  }
  bool set_enabled(bool enable) override {
    return Primary<bool>(Here("set_enabled"), [this, enable] {
      return internal()->set_enabled(enable);
    });
  }
  TrackState state() const override {
    return Primary<TrackState>(Here("state"),
                               [this] { return internal()->state(); });
  }
  AudioSourceInterface* GetSource() const override {
    return Primary<AudioSourceInterface*>(
        Here("GetSource"), [this] { return internal()->GetSource(); });
  }
  void AddSink(AudioTrackSinkInterface* sink) override {
    Primary<void>(Here("AddSink"), [this, sink] { internal()->AddSink(sink); });
  }
  void RemoveSink(AudioTrackSinkInterface* sink) override {
    Primary<void>(Here("RemoveSink"),
                  [this, sink] { internal()->RemoveSink(sink); });
  }
  void SetFirstPacketReceived(FirstPacketObserver* receiver) override {
    Primary<void>(Here("SetFirstPacketReceived"), [this, receiver] {
      internal()->SetFirstPacketReceived(receiver);
    });
  }
  void OnFristPacketReceived(int64_t value) override {
    Primary<void>(Here("OnFristPacketReceived"),
                  [this, value] { internal()->OnFristPacketReceived(value); });
  }
  bool GetSignalLevel(int* level) override {
    return Primary<bool>(Here("GetSignalLevel"), [this, level] {
      return internal()->GetSignalLevel(level);
    });
  }
  rtc::scoped_refptr<AudioProcessorInterface> GetAudioProcessor() override {
    return Primary<rtc::scoped_refptr<AudioProcessorInterface>>(
        Here("GetAudioProcessor"),
        [this] { return internal()->GetAudioProcessor(); });
  }
  void RegisterObserver(ObserverInterface* observer) override {
    Primary<void>(Here("RegisterObserver"),
                  [this, observer] { internal()->RegisterObserver(observer); });
  }
  void UnregisterObserver(ObserverInterface* observer) override {
    Primary<void>(Here("UnregisterObserver"), [this, observer] {
      internal()->UnregisterObserver(observer);
    });
  }

 private:
  AudioTrackProxyWithInternal(rtc::Thread* primary,
                              rtc::scoped_refptr<AudioTrackInterface> track)
      : ProxyWithInternal<AudioTrackInterface>(primary,
                                               nullptr,
                                               std::move(track)) {}
  ~AudioTrackProxyWithInternal() override {
    DestroyInternal(Here("~AudioTrackProxyWithInternal"));
  }

  static rtc::Location Here(const char* operation) {
    return rtc::Location(operation, "media_stream_track_proxy", 0);
  }

  mutable std::atomic<int> ref_count_{0};
};

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_AUDIO_TRACK_PROXY_H_
