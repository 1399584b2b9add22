// Video sources fanning frames out to sinks with their wishes (rotation
// applied, black frames, pixel budget, frame-rate cap). VideoBroadcaster
// serialises sink changes, wish recomputation and delivery under its own
// recursive lock, so a sink is never called after its removal has
// returned. AdaptedVideoTrackSource owns an adapter and a broadcaster and
// keeps input statistics under a second lock.
#ifndef MEDIA_ENGINE_VIDEO_VIDEO_BROADCASTER_H_
#define MEDIA_ENGINE_VIDEO_VIDEO_BROADCASTER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/rtc/critical_section.h"
#include "base/rtc/rate_statistics.h"
#include "media_engine/video/video_adapter.h"
#include "media_engine/video/video_frame_buffer.h"

namespace vexo {

struct VideoSinkWants {
  bool rotation_applied = false;
  bool black_frames = false;
  int max_pixel_count = 2147483647;
  std::optional<int> target_pixel_count;
  int max_framerate_fps = 2147483647;
};

class VideoSinkInterface {
 public:
  virtual ~VideoSinkInterface() = default;
  virtual void OnFrame(const VideoFrame& frame) = 0;
  virtual void OnDiscardedFrame() {}
  // An object following the frame; the sink may take it over.
  virtual void OnForwarded(std::unique_ptr<void, void (*)(void*)>* object) {
    (void)object;
  }
};

class VideoSourceBase {
 public:
  virtual ~VideoSourceBase();
  virtual void AddOrUpdateSink(VideoSinkInterface* sink,
                               const VideoSinkWants& wants);
  virtual void RemoveSink(VideoSinkInterface* sink);

 protected:
  struct SinkPair {
    VideoSinkInterface* sink;
    VideoSinkWants wants;
  };
  std::vector<SinkPair> sinks_;
};

class VideoBroadcaster : public VideoSourceBase, public VideoSinkInterface {
 public:
  VideoBroadcaster();
  ~VideoBroadcaster() override;

  void AddOrUpdateSink(VideoSinkInterface* sink,
                       const VideoSinkWants& wants) override;
  void RemoveSink(VideoSinkInterface* sink) override;
  bool frame_wanted() const;
  VideoSinkWants wants() const;
  void OnFrame(const VideoFrame& frame) override;
  // Tells every sink.
  void OnDiscardedFrame() override;
  void ForwardToSinks(std::unique_ptr<void, void (*)(void*)> object);
  int TakeRotationDiscards();

 private:
  void UpdateWants();

  rtc::CriticalSection lock_;
  VideoSinkWants current_wants_;
  rtc::scoped_refptr<I420Buffer> black_frame_buffer_;
  int rotation_discards_ = 0;
};

struct AdaptedSourceStats {
  int input_width = 0;
  int input_height = 0;
  int input_frame_rate = 0;
  int freeze_count = 0;
  int64_t freeze_total_ms = 0;
  int no_sink_drops = 0;
  int rate_drops = 0;
  int rotation_discards = 0;
};

class AdaptedVideoTrackSource {
 public:
  explicit AdaptedVideoTrackSource(int required_alignment = 1);
  virtual ~AdaptedVideoTrackSource();

  // True when the frame is to be delivered, with the crop and output sizes.
  bool AdaptFrame(int width,
                  int height,
                  int64_t time_us,
                  int* out_width,
                  int* out_height,
                  int* crop_width,
                  int* crop_height,
                  int* crop_x,
                  int* crop_y);
  void OnFrame(const VideoFrame& frame);
  void AddOrUpdateSink(VideoSinkInterface* sink, const VideoSinkWants& wants);
  void RemoveSink(VideoSinkInterface* sink);
  bool apply_rotation() const { return broadcaster_.wants().rotation_applied; }
  // False before the first frame; takes and resets the counters.
  bool GetStats(AdaptedSourceStats* stats);

  VideoAdapter* video_adapter() { return &video_adapter_; }

 private:
  void CountInputFrame(int width, int height);
  void OnSinkWantsChanged();

  VideoAdapter video_adapter_;
  rtc::CriticalSection stats_lock_;
  bool valid_ = false;
  int input_width_ = 0;
  int input_height_ = 0;
  int freeze_count_ = 0;
  int64_t freeze_total_ms_ = 0;
  int no_sink_drops_ = 0;
  int64_t previous_frame_ms_ = 0;
  rtc::RateStatistics input_rate_;
  VideoBroadcaster broadcaster_;
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_VIDEO_VIDEO_BROADCASTER_H_
