// The two-thread proxy of a video track source: the sink operations run on
// the secondary thread (the worker thread, where frames are delivered),
// everything else on the primary thread (the signaling thread). HasOneRef is
// answered by the proxy itself. A call the owning thread no longer runs
// answers the empty value of its result (pc/proxy.h).
#ifndef PC_MEDIA_STREAM_VIDEO_TRACK_SOURCE_PROXY_H_
#define PC_MEDIA_STREAM_VIDEO_TRACK_SOURCE_PROXY_H_

#include <atomic>
#include <optional>
#include <utility>

#include "pc/media_stream/video_track_source_interface.h"
#include "pc/proxy.h"

namespace vexo {

class VideoTrackSourceProxyWithInternal
    : public VideoTrackSourceInterface,
      public ProxyWithInternal<VideoTrackSourceInterface> {
 public:
  static rtc::scoped_refptr<VideoTrackSourceProxyWithInternal> Create(
      rtc::Thread* primary,
      rtc::Thread* secondary,
      rtc::scoped_refptr<VideoTrackSourceInterface> internal) {
    return rtc::scoped_refptr<VideoTrackSourceProxyWithInternal>(
        new VideoTrackSourceProxyWithInternal(primary, secondary,
                                              std::move(internal)));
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

  SourceState state() const override {
    return Primary<SourceState>(Here("state"),
                                [this] { return internal()->state(); });
  }
  bool remote() const override {
    return Primary<bool>(Here("remote"),
                         [this] { return internal()->remote(); });
  }
  bool is_screencast() const override {
    return Primary<bool>(Here("is_screencast"),
                         [this] { return internal()->is_screencast(); });
  }
  std::optional<bool> needs_denoising() const override {
    return Primary<std::optional<bool>>(Here("needs_denoising"), [this] {
      return internal()->needs_denoising();
    });
  }
  bool GetStats(VideoTrackSourceStats* stats) override {
    return Primary<bool>(Here("GetStats"),
                         [this, stats] { return internal()->GetStats(stats); });
  }
  void* hw_device_context() override {
    return Primary<void*>(Here("hw_device_context"),
                          [this] { return internal()->hw_device_context(); });
  }
  void AddOrUpdateSink(VideoSinkInterface* sink,
                       const VideoSinkWants& wants) override {
    Secondary<void>(Here("AddOrUpdateSink"), [this, sink, &wants] {
      VideoSinkWants copy = wants;
      internal()->AddOrUpdateSink(sink, copy);
    });
  }
  void RemoveSink(VideoSinkInterface* sink) override {
    Secondary<void>(Here("RemoveSink"),
                    [this, sink] { internal()->RemoveSink(sink); });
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

 protected:
  VideoTrackSourceProxyWithInternal(
      rtc::Thread* primary,
      rtc::Thread* secondary,
      rtc::scoped_refptr<VideoTrackSourceInterface> internal)
      : ProxyWithInternal(primary, secondary, std::move(internal)) {}
  ~VideoTrackSourceProxyWithInternal() override {
    DestroyInternal(Here("~VideoTrackSourceProxyWithInternal"));
  }

 private:
  static rtc::Location Here(const char* operation) {
    return rtc::Location(operation, "video_track_source_proxy", 0);
  }

  mutable std::atomic<int> ref_count_{0};
};

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_VIDEO_TRACK_SOURCE_PROXY_H_
