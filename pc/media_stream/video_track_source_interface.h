// The source behind a video track: its state and kind, change observers,
// and the sinks that receive its frames. The bodies here are those of a
// source that keeps no sinks, observers or statistics.
#ifndef PC_MEDIA_STREAM_VIDEO_TRACK_SOURCE_INTERFACE_H_
#define PC_MEDIA_STREAM_VIDEO_TRACK_SOURCE_INTERFACE_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "base/rtc/ref_count.h"
#include "media_engine/video/video_broadcaster.h"
#include "media_engine/video/video_source_interface.h"
#include "pc/media_stream/media_source_interface.h"

namespace vexo {

// A video source that records its sinks with their wishes, in the order
// added; hw_device_context is left to the derived source.
class VideoSourceSinkList : public VideoSourceInterface {
 public:
  struct SinkPair {
    VideoSinkInterface* sink;
    VideoSinkWants wants;
  };
  // Replaces the wishes of a recorded sink, else appends the pair.
  void AddOrUpdateSink(VideoSinkInterface* sink,
                       const VideoSinkWants& wants) override;
  // Removes every entry of `sink`; an unknown sink changes nothing.
  void RemoveSink(VideoSinkInterface* sink) override;
  const std::vector<SinkPair>& sink_pairs() const { return sink_pairs_; }

 private:
  std::vector<SinkPair> sink_pairs_;
};

// Statistics of a video source.
struct VideoTrackSourceStats {
  int32_t input_width = 0;
  int32_t input_height = 0;
};

class VideoTrackSourceInterface : public rtc::RefCountInterface,
                                  public NotifierInterface,
                                  public VideoSourceInterface {
 public:
  virtual SourceState state() const { return SourceState::kLive; }
  virtual bool remote() const = 0;
  virtual bool is_screencast() const = 0;
  // Unset: no preference.
  virtual std::optional<bool> needs_denoising() const { return std::nullopt; }
  // False when the source keeps no statistics.
  virtual bool GetStats(VideoTrackSourceStats* /*stats*/) { return false; }
  void RegisterObserver(ObserverInterface* /*observer*/) override {}
  void UnregisterObserver(ObserverInterface* /*observer*/) override {}

 protected:
  ~VideoTrackSourceInterface() override = default;
};

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_VIDEO_TRACK_SOURCE_INTERFACE_H_
