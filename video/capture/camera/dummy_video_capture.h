// A capture source without a device (device id "fake_video_capture"): once
// started it makes grey 4:2:0 frames on its own timer, the luma level
// changing from frame to frame, so the capture and send path runs without a
// camera. It reports no capture events.
#ifndef VIDEO_CAPTURE_CAMERA_DUMMY_VIDEO_CAPTURE_H_
#define VIDEO_CAPTURE_CAMERA_DUMMY_VIDEO_CAPTURE_H_

#include <atomic>
#include <memory>

#include "media_engine/video/video_capture_source.h"

namespace nbr {
class NBRFramePool;
}

namespace vexo {

class RepeatingTimer;
class TaskQueue;

class DummyVideoCapture : public VideoCaptureSource {
 public:
  DummyVideoCapture();
  ~DummyVideoCapture() override;

  int register_source_callback(NBRVideoSourceCallback* callback) override;
  int deregister_source_callback(NBRVideoSourceCallback* callback) override;
  int init(void* context) override;
  int start(const NBRVideoCaptureCapability* capability) override;
  int stop() override;
  int uninit() override;
  int set_event_observer(NBRVideoCaptureEventObserver* observer) override;

  // One run of the timer's frame step, on the calling thread.
  void RunFrameStepForTesting() { FrameStep(); }
  // The timer's interval of the last start; 0 before one.
  int interval_ms_for_testing() const { return interval_ms_; }
  const NBRVideoCaptureCapability& capability_for_testing() const {
    return capability_;
  }
  bool started() const { return started_.load(); }

 private:
  void FrameStep();

  std::shared_ptr<TaskQueue> task_queue_;
  std::unique_ptr<RepeatingTimer> timer_;
  std::unique_ptr<nbr::NBRFramePool> frame_pool_;
  int32_t frame_counter_ = 0;
  NBRVideoCaptureCapability capability_;
  NBRVideoSourceCallback* callback_ = nullptr;
  std::atomic<bool> started_{false};
  int interval_ms_ = 0;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_CAMERA_DUMMY_VIDEO_CAPTURE_H_
