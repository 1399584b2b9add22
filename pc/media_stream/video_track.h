// The video media-stream track (kind "video") and the common base of video
// track sources.
//
// VideoTrack keeps its own list of sinks and registers each with its source,
// asking for black frames while the track is disabled; its state follows the
// source. The sink operations belong on the worker thread (the track proxy
// carries them there); set_enabled re-registers the sinks there with a
// blocking call. Everything else runs on the signaling thread.
//
// VideoTrackSource holds a state, a remote flag and change observers, and
// passes sinks on to the concrete source that delivers the frames.
#ifndef PC_MEDIA_STREAM_VIDEO_TRACK_H_
#define PC_MEDIA_STREAM_VIDEO_TRACK_H_

#include <string>
#include <vector>

#include "base/rtc/scoped_refptr.h"
#include "base/rtc/thread.h"
#include "pc/media_stream/media_stream_track.h"
#include "pc/media_stream/video_track_source_interface.h"

namespace vexo {

class VideoTrackSource : public Notifier<VideoTrackSourceInterface> {
 public:
  SourceState state() const override { return state_; }
  bool remote() const override { return remote_; }
  bool is_screencast() const override { return false; }
  std::optional<bool> needs_denoising() const override { return std::nullopt; }
  bool GetStats(VideoTrackSourceStats*) override { return false; }
  void* hw_device_context() override { return nullptr; }
  // Passed on unchanged to the concrete source.
  void AddOrUpdateSink(VideoSinkInterface* sink,
                       const VideoSinkWants& wants) override;
  void RemoveSink(VideoSinkInterface* sink) override;
  // Notifies the observers when the state changes.
  void SetState(SourceState new_state);

 protected:
  explicit VideoTrackSource(bool remote) : remote_(remote) {}
  ~VideoTrackSource() override = default;
  // The source that actually delivers frames; null delivers nothing.
  virtual VideoSourceBase* source() = 0;

 private:
  SourceState state_ = SourceState::kInitializing;
  const bool remote_;
};

class VideoTrack : public Notifier<VideoTrackInterface>,
                   public VideoSourceSinkList,
                   public ObserverInterface {
 public:
  // A track without a source (sink operations do nothing) and without a
  // worker thread, for callers that only need its id and first-packet relay.
  static rtc::scoped_refptr<VideoTrack> Create(const std::string& id);
  // `source` is required: null gives null (logged). Registers with the
  // source; the track starts live and enabled whatever the source's state.
  static rtc::scoped_refptr<VideoTrack> Create(
      const std::string& id,
      const rtc::scoped_refptr<VideoTrackSourceInterface>& source,
      rtc::Thread* worker_thread);

  std::string kind() const override { return "video"; }
  std::string id() const override { return id_; }
  bool enabled() const override { return enabled_; }
  // Re-registers every sink with the source (black frames while disabled)
  // on the worker thread, even when the flag does not change; notifies on a
  // change and answers whether it changed.
  bool set_enabled(bool enable) override;
  TrackState state() const override { return state_; }
  void AddOrUpdateSink(VideoSinkInterface* sink,
                       const VideoSinkWants& wants) override;
  void RemoveSink(VideoSinkInterface* sink) override;
  void* hw_device_context() override { return nullptr; }
  void SetFirstPacketReceived(FirstPacketObserver* receiver) override {
    first_packet_receiver_ = receiver;
  }
  void OnFristPacketReceived(int64_t value) override;
  // No new reference.
  VideoTrackSourceInterface* GetSource() const override {
    return source_.get();
  }
  ContentHint content_hint() const override { return content_hint_; }
  void set_content_hint(ContentHint hint) override;

  // The source changed: the track is ended exactly while the source is.
  void OnChanged() override;
  // Tells every registered change observer, in registration order.
  void NotifyChanged() { NotifyObservers(); }

 protected:
  VideoTrack(const std::string& id,
             const rtc::scoped_refptr<VideoTrackSourceInterface>& source,
             rtc::Thread* worker_thread);
  ~VideoTrack() override;

 private:
  void RegisterAllSinks(bool enabled);

  bool enabled_ = true;
  std::string id_;
  TrackState state_ = TrackState::kLive;
  rtc::Thread* const worker_thread_;
  rtc::scoped_refptr<VideoTrackSourceInterface> source_;
  ContentHint content_hint_ = ContentHint::kNone;
  FirstPacketObserver* first_packet_receiver_ = nullptr;
};

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_VIDEO_TRACK_H_
