// The thread proxy of a media stream: every operation, the first-packet
// report included, runs on the primary thread (the signaling thread);
// HasOneRef is answered by the proxy itself. Dropping the last reference
// releases the stream on the primary thread before the release returns. A
// call the primary thread no longer runs answers the empty value of its
// result (pc/proxy.h).
#ifndef PC_MEDIA_STREAM_MEDIA_STREAM_PROXY_H_
#define PC_MEDIA_STREAM_MEDIA_STREAM_PROXY_H_

#include <atomic>
#include <string>
#include <utility>

#include "pc/media_stream/media_stream.h"
#include "pc/proxy.h"

namespace vexo {

class MediaStreamProxyWithInternal
    : public MediaStreamInterface,
      public ProxyWithInternal<MediaStreamInterface> {
 public:
  static rtc::scoped_refptr<MediaStreamInterface> Create(
      rtc::Thread* primary,
      rtc::scoped_refptr<MediaStreamInterface> internal) {
    return rtc::scoped_refptr<MediaStreamInterface>(
        new MediaStreamProxyWithInternal(primary, std::move(internal)));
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

  std::string id() const override {
    return Primary<std::string>(Here("id"),
                                [this] { return internal()->id(); });
  }
  void SetFirstPacketObserver(StreamFirstPacketObserver* observer) override {
    Primary<void>(Here("SetFirstPacketObserver"), [this, observer] {
      internal()->SetFirstPacketObserver(observer);
    });
  }
  AudioTrackVector GetAudioTracks() const override {
    return Primary<AudioTrackVector>(Here("GetAudioTracks"), [this] {
      return internal()->GetAudioTracks();
    });
  }
  VideoTrackVector GetVideoTracks() const override {
    return Primary<VideoTrackVector>(Here("GetVideoTracks"), [this] {
      return internal()->GetVideoTracks();
    });
  }
  rtc::scoped_refptr<AudioTrack> FindAudioTrack(
      const std::string& id) const override {
    return Primary<rtc::scoped_refptr<AudioTrack>>(
        Here("FindAudioTrack"),
        [this, &id] { return internal()->FindAudioTrack(id); });
  }
  rtc::scoped_refptr<VideoTrack> FindVideoTrack(
      const std::string& id) const override {
    return Primary<rtc::scoped_refptr<VideoTrack>>(
        Here("FindVideoTrack"),
        [this, &id] { return internal()->FindVideoTrack(id); });
  }
  bool AddTrack(AudioTrack* track) override {
    return Primary<bool>(Here("AddTrack"),
                         [this, track] { return internal()->AddTrack(track); });
  }
  bool AddTrack(VideoTrack* track) override {
    return Primary<bool>(Here("AddTrack"),
                         [this, track] { return internal()->AddTrack(track); });
  }
  bool RemoveTrack(AudioTrack* track) override {
    return Primary<bool>(Here("RemoveTrack"), [this, track] {
      return internal()->RemoveTrack(track);
    });
  }
  bool RemoveTrack(VideoTrack* track) override {
    return Primary<bool>(Here("RemoveTrack"), [this, track] {
      return internal()->RemoveTrack(track);
    });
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
  void OnFirstPacketArrived(const std::string& track_id,
                            const std::string& kind,
                            int64_t value) override {
    Primary<void>(Here("OnFirstPacketArrived"),
                  [this, &track_id, &kind, value] {
                    internal()->OnFirstPacketArrived(track_id, kind, value);
                  });
  }

 protected:
  MediaStreamProxyWithInternal(
      rtc::Thread* primary,
      rtc::scoped_refptr<MediaStreamInterface> internal)
      : ProxyWithInternal(primary, nullptr, std::move(internal)) {}
  ~MediaStreamProxyWithInternal() override {
    DestroyInternal(Here("~MediaStreamProxyWithInternal"));
  }

 private:
  static rtc::Location Here(const char* operation) {
    return rtc::Location(operation, "media_stream_proxy", 0);
  }

  mutable std::atomic<int> ref_count_{0};
};

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_MEDIA_STREAM_PROXY_H_
