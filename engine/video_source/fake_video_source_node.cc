#include "engine/video_source/fake_video_source_node.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/vexo_basic_task_queue.h"

namespace vexo {

FakeVideoSourceNode::FakeVideoSourceNode(
    std::shared_ptr<VideoInputPipelineState> state)
    : self_(this),
      state_(std::move(state)),
      aligner_(std::make_unique<rtc::TimestampAligner>()),
      queue_(std::make_shared<TaskQueue>(-1, "fake_video_worker_thread")) {
  queue_->Start();
}

FakeVideoSourceNode::~FakeVideoSourceNode() {
  DropPending();
  queue_->Quit();
  queue_->Stop(true);
  // Waits until no frame task runs; later ones do nothing.
  self_.Reset();
  black_frame_.reset();
}

void FakeVideoSourceNode::AddSink(VideoFrameSink* sink) {
  std::lock_guard<std::mutex> lock(sink_mutex_);
  if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end())
    sinks_.push_back(sink);
}

void FakeVideoSourceNode::RemoveSink(VideoFrameSink* sink) {
  std::lock_guard<std::mutex> lock(sink_mutex_);
  auto it = std::find(sinks_.begin(), sinks_.end(), sink);
  if (it != sinks_.end())
    sinks_.erase(it);
}

void FakeVideoSourceNode::DropPending() {
  if (clear_)
    clear_();
  else
    queue_->ClearTasks();
}

int32_t FakeVideoSourceNode::Start(const SeiMessage& message, int32_t count) {
  if (!message || message->empty())
    return 0;
  DropPending();
  if (count <= 0)
    return 0;
  int32_t n = count <= kMaxFrames - 1 ? count : kMaxFrames;
  for (int32_t i = 0; i < n; ++i) {
    std::function<void()> task =
        self_.Guard([this, message] { FrameTask(message); });
    if (poster_)
      poster_(i * kFrameIntervalNs, std::move(task));
    else
      queue_->PostDelayedTask(VEXO_FROM_HERE, i * kFrameIntervalNs,
                              std::move(task), -1);
  }
  return n;
}

void FakeVideoSourceNode::Stop() {
  DropPending();
  // The black frame belongs to the queue's thread; release it there.
  queue_->PostTask(VEXO_FROM_HERE,
                   self_.Guard([this] { black_frame_.reset(); }));
}

void FakeVideoSourceNode::ResetTimestamps() {
  // Translation runs on the queue's thread: reset there.
  queue_->PostTask(VEXO_FROM_HERE, self_.Guard([this] {
    aligner_ = std::make_unique<rtc::TimestampAligner>();
  }));
}

void FakeVideoSourceNode::FrameTask(const SeiMessage& message) {
  if (!black_frame_) {
    black_frame_ = nbr::NBRVideoFrame::CreateI420(kSize, kSize);
    if (black_frame_) {
      for (int plane = 0; plane < 3; ++plane) {
        const int32_t rows = plane == 0 ? kSize : kSize / 2;
        const int32_t width = plane == 0 ? kSize : kSize / 2;
        for (int32_t row = 0; row < rows; ++row) {
          std::memset(black_frame_->plane_data(plane) +
                          row * black_frame_->stride(plane),
                      plane == 0 ? 0 : 0x80, width);
        }
      }
    }
  }
  state_->statistics.sei_attachments.fetch_add(1);
  running_timestamp_us_ += kFrameIntervalNs / 1000;
  int64_t timestamp =
      aligner_->TranslateTimestamp(running_timestamp_us_, MonotonicNowUs());
  if (!black_frame_)
    return;
  // The walk holds the sink mutex: once RemoveSink returns, the sink gets
  // no further frame.
  std::lock_guard<std::mutex> lock(sink_mutex_);
  for (VideoFrameSink* sink : sinks_) {
    std::unique_ptr<nbr::NBRVideoFrame> frame = black_frame_->ShallowCopy();
    frame->set_native_handle(message);
    frame->set_timestamp_us(timestamp);
    sink->OnFrame(&frame);
  }
}

}  // namespace vexo
