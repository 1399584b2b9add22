// The thread proxy of a video track. The sink operations run on the
// secondary thread (the worker thread), every other operation on the
// primary thread (the signaling thread); a caller already on the thread of
// an operation runs it inline, any other caller blocks until it has run.
// HasOneRef is answered by the proxy itself. Dropping the last reference
// releases the track on the primary thread and waits for it. A call the
// thread no longer runs answers the empty value of its result
// (pc/proxy.h).
#ifndef PC_MEDIA_STREAM_VIDEO_TRACK_PROXY_H_
#define PC_MEDIA_STREAM_VIDEO_TRACK_PROXY_H_

#include <atomic>
#include <string>
#include <utility>

#include "pc/media_stream/media_stream_track.h"
#include "pc/media_stream/video_track.h"
#include "pc/media_stream/video_track_source_interface.h"
#include "pc/proxy.h"

namespace vexo {

class VideoTrackProxyWithInternal : public VideoTrackInterface,
                                    public VideoSourceInterface,
                                    public ProxyWithInternal<VideoTrack> {
 public:
  // Null without a track.
  static rtc::scoped_refptr<VideoTrackProxyWithInternal> Create(
      rtc::Thread* primary,
      rtc::Thread* secondary,
      rtc::scoped_refptr<VideoTrack> track) {
    if (!track)
      return nullptr;
    return rtc::scoped_refptr<VideoTrackProxyWithInternal>(
        new VideoTrackProxyWithInternal(primary, secondary, std::move(track)));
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
  void AddOrUpdateSink(VideoSinkInterface* sink,
                       const VideoSinkWants& wants) override {
    Secondary<void>(Here("AddOrUpdateSink"), [this, sink, &wants] {
      // The wishes are copied here, on the secondary thread.
      const VideoSinkWants copy = wants;
      internal()->AddOrUpdateSink(sink, copy);
    });
  }
  void RemoveSink(VideoSinkInterface* sink) override {
    Secondary<void>(Here("RemoveSink"),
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
  VideoTrackSourceInterface* GetSource() const override {
    return Primary<VideoTrackSourceInterface*>(
        Here("GetSource"), [this] { return internal()->GetSource(); });
  }
  ContentHint content_hint() const override {
    return Primary<ContentHint>(Here("content_hint"),
                                [this] { return internal()->content_hint(); });
  }
  void set_content_hint(ContentHint hint) override {
    Primary<void>(Here("set_content_hint"),
                  [this, hint] { internal()->set_content_hint(hint); });
  }
  void* hw_device_context() override {
    return Primary<void*>(Here("hw_device_context"),
                          [this] { return internal()->hw_device_context(); });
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
  VideoTrackProxyWithInternal(rtc::Thread* primary,
                              rtc::Thread* secondary,
                              rtc::scoped_refptr<VideoTrack> track)
      : ProxyWithInternal<VideoTrack>(primary, secondary, std::move(track)) {}
  ~VideoTrackProxyWithInternal() override {
    DestroyInternal(Here("~VideoTrackProxyWithInternal"));
  }

  static rtc::Location Here(const char* operation) {
    return rtc::Location(operation, "media_stream_track_proxy", 0);
  }

  mutable std::atomic<int> ref_count_{0};
};

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_VIDEO_TRACK_PROXY_H_
