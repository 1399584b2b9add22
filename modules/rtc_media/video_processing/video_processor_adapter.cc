#include "modules/rtc_media/video_processing/video_processor_adapter.h"

#include "base/engine/stop_watch.h"
#include "media_engine/video/nbr_video_frame_check.h"
#include "media_engine/video/video_frame_impl.h"
#include "modules/rtc_media/video_processing/effect_core_logger.h"

namespace vexo {
namespace {

constexpr char kAdapterModule[] = "video_processor_adapter";
constexpr uint32_t kSideDataInputInfo = 0x7678696e;  // "vxin"

}  // namespace

VideoProcessorAdapter::ReaderGuard::ReaderGuard(VideoProcessorAdapter* gate)
    : gate_(gate) {
  std::unique_lock<std::mutex> lock(gate_->mutex_);
  gate_->readers_may_go_.wait(
      lock, [this] { return gate_->waiting_writers_.load() == 0; });
  gate_->active_readers_.fetch_add(1);
}

VideoProcessorAdapter::ReaderGuard::~ReaderGuard() {
  std::lock_guard<std::mutex> lock(gate_->mutex_);
  if (gate_->active_readers_.load() > 0 &&
      gate_->active_readers_.fetch_sub(1) == 1)
    gate_->writers_may_go_.notify_one();
}

int32_t VideoProcessorAdapter::RegisterProcessor(
    vexortc::IVideoProcessor* processor,
    uint32_t required_format) {
  if (processor && required_format > 1)
    return -1;
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_writers_.fetch_add(1);
  writers_may_go_.wait(lock, [this] {
    return active_readers_.load() == 0 && writer_active_.load() == 0;
  });
  writer_active_.store(1);
  processor_ = processor;
  required_format_ = required_format;
  writer_active_.store(0);
  if (waiting_writers_.fetch_sub(1) == 1)
    readers_may_go_.notify_all();
  else
    writers_may_go_.notify_one();
  return 0;
}

vexortc::IVideoProcessor* VideoProcessorAdapter::processor() {
  std::lock_guard<std::mutex> lock(mutex_);
  return processor_;
}

uint32_t VideoProcessorAdapter::required_format() {
  std::lock_guard<std::mutex> lock(mutex_);
  return required_format_;
}

std::unique_ptr<nbr::NBRVideoFrame> VideoProcessorAdapter::Process(
    std::unique_ptr<nbr::NBRVideoFrame>& frame,
    int32_t* error) {
  ReaderGuard reader(this);
  int32_t local_error = 0;
  if (!error)
    error = &local_error;
  *error = 0;
  // Writers only change these while no reader is inside.
  vexortc::IVideoProcessor* processor = nullptr;
  uint32_t format = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    processor = processor_;
    format = required_format_;
  }
  if (!processor || !frame)
    return std::move(frame);

  std::unique_ptr<nbr::NBRVideoFrame> handed;
  if (format != 1 || frame->pixel_format() == nbr::kPixelFormatI420) {
    handed = frame->ShallowCopy();
  } else {
    handed = frame->ToI420(nullptr);
    if (nbr::check_input_video_frame("processframe", handed.get(), true) != 0) {
      EFFECT_LOG(kAdapterModule, 4, "fail to convert frame to i420");
      return std::move(frame);
    }
  }
  if (!handed)
    return std::move(frame);

  auto* given = new VideoFrameImpl(std::move(handed));
  vexortc::IVideoFrame* returned = processor->processVideoFrame(given);
  std::unique_ptr<nbr::NBRVideoFrame> result;
  if (returned) {
    // The answer must be a frame the engine handed out.
    auto* engine_frame = dynamic_cast<VideoFrameImpl*>(returned);
    if (engine_frame)
      result = engine_frame->TakeFrame();
    if (result) {
      uint64_t value = 0;
      if (frame->find_side_data(kSideDataInputInfo, &value))
        result->set_side_data(kSideDataInputInfo, value);
      result->set_timestamp_us(frame->timestamp_us() / 1000 * 1000);
    }
    returned->release();
  }
  if (returned != given)
    given->release();
  return result;
}

std::unique_ptr<VideoHdrProcessor>
VideoHdrProcessorFactory::CreateHdrProcessor() {
  StopWatch watch;
  watch.LogSinceLastPhase("create video hdr processor");
  return nullptr;
}

}  // namespace vexo
