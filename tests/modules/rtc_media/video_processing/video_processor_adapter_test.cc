#include "modules/rtc_media/video_processing/video_processor_adapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {
namespace {

// Records what it is given and answers it, null, or another frame.
class RecordingProcessor : public vexortc::IVideoProcessor {
 public:
  enum Answer { kSame, kNull, kForeign };
  explicit RecordingProcessor(Answer answer = kSame) : answer_(answer) {}

  vexortc::IVideoFrame* processVideoFrame(
      vexortc::IVideoFrame* frame) override {
    calls.fetch_add(1);
    std::lock_guard<std::mutex> lock(mutex);
    formats.push_back(frame->pixelFormat());
    if (frame->planeData(0))
      first_luma = frame->planeData(0)[0];
    switch (answer_) {
      case kSame:
        return frame;
      case kNull:
        return nullptr;
      case kForeign:
        return frame->copy();
    }
    return nullptr;
  }

  std::atomic<int> calls{0};
  std::mutex mutex;
  std::vector<int> formats;
  int first_luma = -1;

 private:
  Answer answer_;
};

std::unique_ptr<nbr::NBRVideoFrame> Nv12Frame() {
  std::unique_ptr<nbr::NBRVideoFrame> frame =
      nbr::NBRVideoFrame::CreateNV12(32, 16);
  for (int y = 0; y < 16; ++y)
    std::memset(frame->plane_data(0) + y * frame->stride(0), 90, 32);
  for (int y = 0; y < 8; ++y)
    std::memset(frame->plane_data(1) + y * frame->stride(1), 128, 32);
  frame->set_timestamp_us(5678901);
  return frame;
}

TEST(VideoProcessorAdapterTest, RegistrationChecksTheFormat) {
  VideoProcessorAdapter adapter;
  RecordingProcessor first;
  RecordingProcessor second;
  EXPECT_EQ(adapter.RegisterProcessor(&first, 0), 0);
  EXPECT_EQ(adapter.RegisterProcessor(&first, 1), 0);
  EXPECT_EQ(adapter.RegisterProcessor(&second, 2), -1);
  EXPECT_EQ(adapter.processor(), &first);
  EXPECT_EQ(adapter.required_format(), 1u);
  EXPECT_EQ(adapter.RegisterProcessor(nullptr, 2), 0);
  EXPECT_EQ(adapter.processor(), nullptr);
}

TEST(VideoProcessorAdapterTest, FramesReachTheProcessorInTheAskedFormat) {
  struct Case {
    uint32_t format;
    int seen;
  };
  const Case cases[] = {{0, vexortc::kVideoPixelFormatNV12},
                        {1, vexortc::kVideoPixelFormatI420}};
  for (const Case& c : cases) {
    VideoProcessorAdapter adapter;
    RecordingProcessor processor;
    ASSERT_EQ(adapter.RegisterProcessor(&processor, c.format), 0);
    std::unique_ptr<nbr::NBRVideoFrame> frame = Nv12Frame();
    frame->set_side_data(0x7678696e, 77);  // "vxin"
    int32_t error = 9;
    std::unique_ptr<nbr::NBRVideoFrame> out = adapter.Process(frame, &error);
    ASSERT_TRUE(out) << c.format;
    ASSERT_TRUE(frame) << "the caller keeps a processed input";
    EXPECT_EQ(error, 0);
    EXPECT_EQ(processor.formats, std::vector<int>{c.seen});
    EXPECT_EQ(processor.first_luma, 90);
    EXPECT_EQ(out->timestamp_us(), 5678000);
    uint64_t value = 0;
    EXPECT_TRUE(out->find_side_data(0x7678696e, &value));
    EXPECT_EQ(value, 77u);
  }
}

TEST(VideoProcessorAdapterTest, AnswersOfTheProcessor) {
  {
    VideoProcessorAdapter adapter;
    RecordingProcessor dropping(RecordingProcessor::kNull);
    ASSERT_EQ(adapter.RegisterProcessor(&dropping, 0), 0);
    std::unique_ptr<nbr::NBRVideoFrame> frame = Nv12Frame();
    int32_t error = 9;
    EXPECT_FALSE(adapter.Process(frame, &error));
    EXPECT_EQ(error, 0);
  }
  {
    // Another engine frame: both the answer and the given one are freed
    // (leak checkers see it), the answer's frame comes out.
    VideoProcessorAdapter adapter;
    RecordingProcessor copying(RecordingProcessor::kForeign);
    ASSERT_EQ(adapter.RegisterProcessor(&copying, 0), 0);
    std::unique_ptr<nbr::NBRVideoFrame> frame = Nv12Frame();
    int32_t error = 9;
    std::unique_ptr<nbr::NBRVideoFrame> out = adapter.Process(frame, &error);
    ASSERT_TRUE(out);
    EXPECT_NE(out.get(), frame.get());
    EXPECT_EQ(out->plane_data(0)[0], 90);
  }
}

// Frames that are not processed go back as they are, and the gate is left
// on those early returns too: a registration afterwards does not wait.
TEST(VideoProcessorAdapterTest, PassThroughLeavesTheGate) {
  VideoProcessorAdapter adapter;
  std::unique_ptr<nbr::NBRVideoFrame> frame = Nv12Frame();
  nbr::NBRVideoFrame* original = frame.get();
  int32_t error = 9;
  EXPECT_EQ(adapter.Process(frame, &error).get(), original);
  EXPECT_EQ(error, 0);
  std::unique_ptr<nbr::NBRVideoFrame> empty;
  EXPECT_FALSE(adapter.Process(empty, &error));
  RecordingProcessor processor;
  EXPECT_EQ(adapter.RegisterProcessor(&processor, 0), 0);
  EXPECT_EQ(adapter.RegisterProcessor(nullptr, 0), 0);
}

// Registrations race frames (run under ThreadSanitizer): once the
// processor is removed, it is never called again.
TEST(VideoProcessorAdapterTest, RemovedProcessorIsNotCalledAgain) {
  VideoProcessorAdapter adapter;
  RecordingProcessor processor;
  ASSERT_EQ(adapter.RegisterProcessor(&processor, 1), 0);
  std::atomic<bool> stop{false};
  std::thread frames([&] {
    while (!stop.load()) {
      std::unique_ptr<nbr::NBRVideoFrame> frame = Nv12Frame();
      int32_t error = 0;
      adapter.Process(frame, &error);
    }
  });
  while (processor.calls.load() < 5)
    std::this_thread::yield();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(adapter.RegisterProcessor(&processor, i % 2), 0);
  }
  EXPECT_EQ(adapter.RegisterProcessor(nullptr, 0), 0);
  const int calls = processor.calls.load();
  for (int i = 0; i < 50; ++i)
    std::this_thread::yield();
  EXPECT_EQ(processor.calls.load(), calls);
  stop = true;
  frames.join();
}

TEST(VideoHdrProcessorFactoryTest, MakesNoProcessor) {
  VideoHdrProcessorFactory factory(nullptr);
  EXPECT_EQ(factory.CreateHdrProcessor(), nullptr);
}

}  // namespace
}  // namespace vexo
