// VideoProcessorAdapter: hands every locally captured frame to the
// application's IVideoProcessor, in the format the application asked for
// (0 as captured, 1 I420), and turns its answer back into an engine frame.
// A writer-preferring gate makes a registration wait for the frames in
// flight and keeps new frames out meanwhile, so a replaced processor is
// never called once RegisterProcessor has returned.
//
// VideoHdrProcessorFactory: the HDR stage's factory of the local track; it
// makes no processor on this platform.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_PROCESSOR_ADAPTER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_PROCESSOR_ADAPTER_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "media_engine/video_frame/nbr_video_frame.h"
#include "modules/rtc_media/video_processing/video_effect_interfaces.h"
#include "vexortc/vexo_rtc_video_processor.h"

namespace vexo {

class VideoProcessorAdapter {
 public:
  VideoProcessorAdapter() = default;
  virtual ~VideoProcessorAdapter() = default;
  VideoProcessorAdapter(const VideoProcessorAdapter&) = delete;
  VideoProcessorAdapter& operator=(const VideoProcessorAdapter&) = delete;

  // -1 for a processor with a format above 1 (nothing changes); otherwise
  // the processor (null: processing off) and format replace the current
  // ones once no frame is in flight, and the result is 0.
  int32_t RegisterProcessor(vexortc::IVideoProcessor* processor,
                            uint32_t required_format);

  // The processed frame, or null when the processor dropped it. Without a
  // processor, or when the conversion to I420 fails, `frame` is moved into
  // the result; otherwise the caller keeps it. `error` is set to 0.
  virtual std::unique_ptr<nbr::NBRVideoFrame> Process(
      std::unique_ptr<nbr::NBRVideoFrame>& frame,
      int32_t* error);

  vexortc::IVideoProcessor* processor();
  uint32_t required_format();

 private:
  // Leaves the reader side on every return of Process.
  class ReaderGuard {
   public:
    explicit ReaderGuard(VideoProcessorAdapter* gate);
    ~ReaderGuard();

   private:
    VideoProcessorAdapter* gate_;
  };

  std::mutex mutex_;
  std::condition_variable readers_may_go_;
  std::condition_variable writers_may_go_;
  std::atomic<int32_t> active_readers_{0};
  std::atomic<int32_t> waiting_writers_{0};
  std::atomic<int32_t> writer_active_{0};
  vexortc::IVideoProcessor* processor_ = nullptr;
  uint32_t required_format_ = 0;
};

class VideoHdrProcessorFactory : public VideoHdrFactory {
 public:
  explicit VideoHdrProcessorFactory(std::shared_ptr<void> engine)
      : engine_(std::move(engine)) {}
  std::unique_ptr<VideoHdrProcessor> CreateHdrProcessor() override;

 private:
  std::shared_ptr<void> engine_;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_PROCESSOR_ADAPTER_H_
