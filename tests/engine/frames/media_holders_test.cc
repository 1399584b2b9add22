#include "engine/frames/media_holders.h"

#include <memory>
#include <string>
#include <vector>

#include "base/engine/view_handle_helper.h"
#include "engine/frames/vexo_rtc_encoded_frame.h"
#include "gtest/gtest.h"
#include "tests/base/engine/view_handle_counting.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {
namespace media_holders_test_unit {

class RecordingTransport : public MediaTransport {
 public:
  int SendEncodedAudio(
      const MediaStreamRecord& stream,
      std::unique_ptr<nbr::NBREncodedAudioUnit> unit) override {
    sent.push_back(stream.stream_id);
    return unit ? status : -1;
  }
  int status = 0;
  std::vector<std::string> sent;
};

TEST(EncodedFramePusherTest, NeedsTransportAndLocalMainStream) {
  EncodedFramePusher pusher;
  RecordingTransport transport;
  auto frame = std::make_unique<EncodedAudioFrameImpl>(
      std::make_unique<nbr::NBREncodedAudioUnit>());
  EXPECT_FALSE(pusher.PushEncodedAudioFrame(frame.get()));
  pusher.SetMediaTransport(&transport);
  EXPECT_FALSE(pusher.PushEncodedAudioFrame(frame.get()));
  pusher.SetLocalStream(std::make_shared<const MediaStreamRecord>(
      MakeStreamRecord("screen", "", "", 1)));
  EXPECT_FALSE(pusher.PushEncodedAudioFrame(frame.get()));
  pusher.SetLocalStream(std::make_shared<const MediaStreamRecord>(
      MakeStreamRecord("main", "", "", 0)));
  pusher.ClearLocalStream("other");
  EXPECT_TRUE(pusher.PushEncodedAudioFrame(frame.get()));
  // The unit went to the transport: the frame is empty now.
  EXPECT_FALSE(pusher.PushEncodedAudioFrame(frame.get()));
  EXPECT_EQ(transport.sent, (std::vector<std::string>{"main"}));
  pusher.ClearLocalStream("main");
  EXPECT_FALSE(pusher.PushEncodedVideoFrame(nullptr));
}

class CountingSink : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame* frame) override {
    formats.push_back(frame->pixelFormat());
    return true;
  }
  int getRenderElapse() override { return 7; }
  void release() override { ++released; }
  std::vector<int> formats;
  int released = 0;
};

TEST(VideoSinkHolderTest, SinkReleaseAndI420Delivery) {
  CountingSink first;
  CountingSink second;
  {
    VideoSinkHolder holder(1);
    EXPECT_FALSE(holder.DeliverFrame(nbr::NBRVideoFrame::CreateNV12(16, 16)));
    holder.SetSink(&first);
    holder.SetSink(&first);
    EXPECT_EQ(first.released, 0);
    EXPECT_EQ(holder.GetRenderElapse(), 7);
    EXPECT_TRUE(holder.DeliverFrame(nbr::NBRVideoFrame::CreateNV12(16, 16)));
    EXPECT_TRUE(holder.DeliverFrame(nbr::NBRVideoFrame::CreateI420(16, 16)));
    EXPECT_EQ(first.formats, (std::vector<int>{1, 1}));
    holder.SetSink(&second);
    EXPECT_EQ(first.released, 1);
  }
  EXPECT_EQ(second.released, 1);
  EXPECT_EQ(first.released, 1);
}

TEST(ScreenCaptureContextHolderTest, RetainsForItsLifetime) {
  test::CountingViewHandles counts;
  int context = 0;
  {
    ScreenCaptureContextHolder holder(&context);
    EXPECT_EQ(counts.Count(&context), 1);
    ScreenCaptureContextHolder empty(nullptr);
    EXPECT_EQ(empty.context(), nullptr);
  }
  EXPECT_EQ(counts.Count(&context), 0);
}

}  // namespace media_holders_test_unit
}  // namespace vexo
