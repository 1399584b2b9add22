// Simulated cameras, a recording frame sink and event observer, and an
// engine log recorder for the camera tests.
#ifndef TESTS_VIDEO_CAPTURE_CAMERA_CAMERA_TEST_SUPPORT_H_
#define TESTS_VIDEO_CAPTURE_CAMERA_CAMERA_TEST_SUPPORT_H_

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "media_engine/video/video_capture_source.h"
#include "video/capture/camera/av_foundation.h"

namespace vexo {
namespace camera_test {

struct CaptureEvent {
  std::string kind;
  int32_t code = 0;
  int32_t sub_code = 0;
  std::string text;
  bool operator==(const CaptureEvent& o) const {
    return kind == o.kind && code == o.code && sub_code == o.sub_code &&
           text == o.text;
  }
};

inline std::ostream& operator<<(std::ostream& os, const CaptureEvent& e) {
  return os << e.kind << "(" << e.code << ", " << e.sub_code << ", \"" << e.text
            << "\")";
}

class RecordingObserver : public NBRVideoCaptureEventObserver {
 public:
  void on_capture_started() override { Add({"started", 0, 0, ""}); }
  void on_capture_stopped() override { Add({"stopped", 0, 0, ""}); }
  void on_capture_error(int32_t code,
                        int32_t sub_code,
                        const std::string& text) override {
    Add({"error", code, sub_code, text});
  }
  void on_capture_paused(int32_t reason) override {
    Add({"paused", reason, 0, ""});
  }
  void on_capture_resumed() override { Add({"resumed", 0, 0, ""}); }
  void on_capture_log(int32_t, const std::string&, bool) override {}

  std::vector<CaptureEvent> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  void Add(const CaptureEvent& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  std::mutex mutex_;
  std::vector<CaptureEvent> events_;
};

class RecordingSink : public NBRVideoSourceCallback {
 public:
  void on_frame(std::unique_ptr<nbr::NBRVideoFrame>* frame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(std::move(*frame));
  }
  std::vector<std::unique_ptr<nbr::NBRVideoFrame>> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(frames_);
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<nbr::NBRVideoFrame>> frames_;
};

// Records engine log lines while alive.
class LogRecorder {
 public:
  struct Line {
    int32_t severity;
    std::string tag;
    std::string file;
    std::string function;
    std::string text;
  };
  LogRecorder() {
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation& location,
                            const std::string& function,
                            const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back({severity, tag, location.file(), function, text});
    });
  }
  ~LogRecorder() { SetEngineLogSink(nullptr); }
  std::vector<Line> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  bool Has(const std::string& text) {
    for (const Line& line : lines()) {
      if (line.text == text)
        return true;
    }
    return false;
  }
  int Count(const std::string& text) {
    int n = 0;
    for (const Line& line : lines())
      n += line.text == text ? 1 : 0;
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<Line> lines_;
};

inline AVCaptureDeviceFormat Format(int w,
                                    int h,
                                    uint32_t code,
                                    std::vector<AVFrameRateRange> ranges) {
  AVCaptureDeviceFormat format;
  format.width = w;
  format.height = h;
  format.media_subtype = code;
  format.videoSupportedFrameRateRanges = std::move(ranges);
  return format;
}

constexpr uint32_t k420v = 875704438;
constexpr uint32_t k420f = 875704422;

inline std::shared_ptr<AVCaptureDevice> MakeCamera(
    const std::string& id,
    std::vector<AVCaptureDeviceFormat> formats = {},
    const std::string& model = "UVC Camera VendorID_1133 ProductID_2093") {
  if (formats.empty()) {
    formats = {Format(640, 480, k420v, {MakeAVFrameRateRange(1, 30)}),
               Format(1280, 720, k420v, {MakeAVFrameRateRange(1, 30)})};
  }
  return std::make_shared<AVCaptureDevice>(
      id, "Camera " + id, model, AVMediaType::kVideo, std::move(formats));
}

// Runs what is queued on `queue` up to now (several rounds, for tasks that
// post further tasks).
inline void Flush(const std::shared_ptr<TaskQueue>& queue, int rounds = 3) {
  for (int i = 0; i < rounds; ++i)
    queue->PostTaskAndWait(VEXO_FROM_HERE, [] {});
}

}  // namespace camera_test
}  // namespace vexo

#endif  // TESTS_VIDEO_CAPTURE_CAMERA_CAMERA_TEST_SUPPORT_H_
