#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "engine/factory/vexo_rtc_engine_factory.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "tests/sdk/objc/dar_evuro_engine_seam.h"
#include "tests/sdk/objc/recording_dar_evuro.h"
#include "vexortc/vexo_rtc_video_frame.h"

// A local video processor that hands every frame back.
@interface VexoFramesTestProcessor : NSObject
@end
@implementation VexoFramesTestProcessor
- (VexoDAREvuroFrame*)processVideoFrame:(VexoDAREvuroFrame*)frame {
  return frame;
}
@end

namespace vexo {
namespace {

using namespace vexortc;  // NOLINT: the double overrides engine operations.
using Calls = std::vector<std::string>;

// Writes what the pushed frames and the registrations carry into its call
// lines; keeps a copy of the first chroma row of a pushed NV12 buffer.
class FramesRecordingDarEvuro : public objc_test::RecordingDarEvuro {
 public:
  bool pushExternalVideoFrame(IVideoFrame* frame) override {
    int extra = 0;
    int supplementary = 0;
    frame->extraData(&extra);
    frame->supplementaryData(&supplementary);
    auto* buffer = static_cast<nbr::CVPixelBufferRef>(frame->pixelBuffer());
    Note("pushExternalVideoFrame type " + std::to_string(frame->frameType()) +
         " format " + std::to_string(frame->pixelFormat()) + " " +
         std::to_string(frame->width()) + "x" +
         std::to_string(frame->height()) + " rotation " +
         std::to_string(frame->rotation()) + " ms " +
         std::to_string(frame->timestampMs()) + " range " +
         std::to_string(frame->videoRange()) + " extra " +
         std::to_string(extra) + " sup " + std::to_string(supplementary));
    if (buffer) {
      references = nbr::CVPixelBufferGetRetainCount(buffer);
      nbr::CVPixelBufferLockBaseAddress(buffer,
                                        nbr::kCVPixelBufferLock_ReadOnly);
      const uint8_t* luma = static_cast<const uint8_t*>(
          nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, 0));
      const uint8_t* chroma = static_cast<const uint8_t*>(
          nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, 1));
      const size_t width = nbr::CVPixelBufferGetWidth(buffer);
      const size_t luma_pitch =
          nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, 0);
      const size_t chroma_pitch =
          nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, 1);
      if (luma && chroma) {
        last_luma_row.assign(luma + luma_pitch, luma + luma_pitch + width);
        last_chroma_row.assign(chroma + chroma_pitch,
                               chroma + chroma_pitch + width);
      }
      nbr::CVPixelBufferUnlockBaseAddress(buffer,
                                          nbr::kCVPixelBufferLock_ReadOnly);
    }
    // The engine owns a pushed frame.
    frame->release();
    return Answer("pushExternalVideoFrame") != 0;
  }
  void registerVideoFrameObserver(IVideoFrameObserver* observer) override {
    Note(std::string("registerVideoFrameObserver ") +
         (observer ? "bridge" : "null"));
  }
  bool registerLocalEncodedVideoFrameObserver(
      ILocalEncodedVideoFrameObserver* observer) override {
    Note(std::string("registerLocalEncodedVideoFrameObserver ") +
         (observer ? "bridge" : "null"));
    return true;
  }
  int sendSEIMessage(StreamIndex index,
                     const uint8_t* message,
                     int length,
                     int repeat) override {
    Note("sendSEIMessage " + std::to_string(index) + " " +
         std::string(reinterpret_cast<const char*>(message), length) + " " +
         std::to_string(repeat));
    return static_cast<int>(Answer("sendSEIMessage"));
  }

  int references = 0;
  std::vector<uint8_t> last_luma_row;
  std::vector<uint8_t> last_chroma_row;
};

nbr::CVPixelBufferRef MakeBuffer(nbr::OSType type, size_t w, size_t h) {
  nbr::CVPixelBufferRef buffer = nullptr;
  EXPECT_EQ(nbr::CVPixelBufferCreate(nullptr, w, h, type, nullptr, &buffer),
            nbr::kCVReturnSuccess);
  return buffer;
}

TEST(VexoDarEvuroPushedCodesTest, FormatsAndMatricesGiveTheirCodes) {
  struct Case {
    nbr::OSType type;
    const char* matrix;  // the attachment, or null
    bool accepted;
    int32_t format;
    int32_t color_space;
  } cases[] = {
      {nbr::kCVPixelFormatType_32ARGB, nullptr, true, 6, 0},
      {nbr::kCVPixelFormatType_32BGRA,
       nbr::kCVImageBufferYCbCrMatrix_ITU_R_709_2, true, 7, 0},
      {nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, nullptr, true, 2,
       1},
      {nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
       nbr::kCVImageBufferYCbCrMatrix_ITU_R_709_2, true, 2, 3},
      {nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
       nbr::kCVImageBufferYCbCrMatrix_ITU_R_601_4, true, 2, 1},
      {nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, nullptr, true, 2,
       2},
      {nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange,
       nbr::kCVImageBufferYCbCrMatrix_ITU_R_709_2, true, 2, 4},
      {nbr::kCVPixelFormatType_420YpCbCr8Planar, nullptr, false, 0, 0},
      {nbr::kCVPixelFormatType_24RGB, nullptr, false, 0, 0},
  };
  for (const Case& c : cases) {
    nbr::CVPixelBufferRef buffer = MakeBuffer(c.type, 16, 16);
    ASSERT_NE(buffer, nullptr);
    if (c.matrix)
      nbr::CVBufferSetAttachment(buffer, nbr::kCVImageBufferYCbCrMatrixKey,
                                 c.matrix);
    int32_t format = 0;
    int32_t color_space = 0;
    EXPECT_EQ(PushedPixelBufferCodes(buffer, &format, &color_space), c.accepted)
        << c.type;
    if (c.accepted) {
      EXPECT_EQ(format, c.format) << c.type;
      EXPECT_EQ(color_space, c.color_space) << c.type;
    }
    nbr::CVPixelBufferRelease(buffer);
  }
  int32_t format = 0;
  int32_t color_space = 0;
  EXPECT_FALSE(PushedPixelBufferCodes(nullptr, &format, &color_space));
}

TEST(VexoDarEvuroPushedCodesTest, TimesInMicroseconds) {
  EXPECT_EQ(PushedFrameTimeUs(CMTimeMake(1000, 1000)), 1000000);
  EXPECT_EQ(PushedFrameTimeUs(CMTimeMake(3, 90000)), 33);
  EXPECT_EQ(PushedFrameTimeUs(CMTimeMake(5, 0)), 0);
  EXPECT_EQ(PushedFrameTimeUs(CMTimeMake(5, -1)), 0);
}

class VexoDarEvuroVideoFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    video_ = [[VexoDAREvuro alloc] init];
    [video_ useEngineForTesting:&engine_];
  }
  void TearDown() override {
    [video_ destroyResource];
    [video_ release];
  }

  ObjcBridgeScope scope_;
  FramesRecordingDarEvuro engine_;
  VexoDAREvuro* video_ = nil;
};

TEST_F(VexoDarEvuroVideoFramesTest, PixelBuffersArePushedWithTheirCodes) {
  nbr::CVPixelBufferRef argb =
      MakeBuffer(nbr::kCVPixelFormatType_32ARGB, 64, 32);
  NSData* extra = [NSData dataWithBytes:"abc" length:3];
  EXPECT_TRUE([video_ pushExternalVideoFrame:argb
                                        time:CMTimeMake(1000, 1000)
                                    rotation:90
                                extendedData:extra
                           supplementaryInfo:nil]);
  nbr::CVPixelBufferRef nv12 =
      MakeBuffer(nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 32, 16);
  EXPECT_TRUE([video_ pushExternalVideoFrame:nv12 time:CMTimeMake(7, 0)]);
  // The engine's refusal is not reported.
  engine_.SetAnswer("pushExternalVideoFrame", 0);
  EXPECT_TRUE([video_ pushExternalVideoFrame:nv12 time:CMTimeMake(1, 1)]);
  nbr::CVPixelBufferRef planar =
      MakeBuffer(nbr::kCVPixelFormatType_420YpCbCr8Planar, 32, 16);
  EXPECT_FALSE([video_ pushExternalVideoFrame:planar time:CMTimeMake(1, 1)]);
  EXPECT_FALSE([video_ pushExternalVideoFrame:nullptr time:CMTimeMake(1, 1)]);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"pushExternalVideoFrame type 1 format 6 64x32 rotation 90 "
                   "ms 1000 range 0 extra 3 sup 0",
                   "pushExternalVideoFrame type 1 format 2 32x16 rotation 0 "
                   "ms 0 range 1 extra 0 sup 0",
                   "pushExternalVideoFrame type 1 format 2 32x16 rotation 0 "
                   "ms 1000 range 1 extra 0 sup 0"}));
  // The built frames are gone: only our references remain.
  EXPECT_EQ(nbr::CVPixelBufferGetRetainCount(argb), 1);
  EXPECT_EQ(nbr::CVPixelBufferGetRetainCount(nv12), 1);
  nbr::CVPixelBufferRelease(argb);
  nbr::CVPixelBufferRelease(nv12);
  nbr::CVPixelBufferRelease(planar);
}

TEST_F(VexoDarEvuroVideoFramesTest, RawNv12FramesAreCopiedRowByRow) {
  const int stride = 16;
  const int height = 4;
  NSMutableData* data = [NSMutableData dataWithLength:stride * height * 3 / 2];
  uint8_t* bytes = static_cast<uint8_t*>([data mutableBytes]);
  for (int i = 0; i < stride * height * 3 / 2; ++i)
    bytes[i] = static_cast<uint8_t>(i);
  VexoDAREvuroFrame* frame = [[[VexoDAREvuroFrame alloc] init] autorelease];
  frame.format = 8;
  frame.strideInPixels = stride;
  frame.height = height;
  frame.dataBuf = data;
  frame.time = CMTimeMake(2, 1);
  frame.rotation = 180;
  EXPECT_TRUE([video_ pushExternalVexoVideoFrame:frame]);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"pushExternalVideoFrame type 1 format 2 16x4 rotation 180 "
                   "ms 2000 range 1 extra 0 sup 0"}));
  // Ours and the built frame's reference while the engine looked.
  EXPECT_EQ(engine_.references, 2);
  ASSERT_EQ(engine_.last_luma_row.size(), 16u);
  EXPECT_EQ(engine_.last_luma_row[0], 16);    // luma row 1
  EXPECT_EQ(engine_.last_chroma_row[0], 80);  // chroma row 1: 64 + 16

  engine_.ClearCalls();
  frame.dataBuf = [NSData dataWithBytes:bytes
                                 length:stride * height * 3 / 2 - 1];
  EXPECT_FALSE([video_ pushExternalVexoVideoFrame:frame]);
  frame.dataBuf = nil;
  EXPECT_FALSE([video_ pushExternalVexoVideoFrame:frame]);
  frame.dataBuf = data;
  frame.strideInPixels = 0;
  EXPECT_FALSE([video_ pushExternalVexoVideoFrame:frame]);
  // Other formats push textureBuf, here none.
  frame.format = 0;
  EXPECT_FALSE([video_ pushExternalVexoVideoFrame:frame]);
  EXPECT_TRUE(engine_.Calls().empty());
}

TEST_F(VexoDarEvuroVideoFramesTest, ObserversReplaceTheirBridgesOnTheQueue) {
  NSObject* observer = [[[NSObject alloc] init] autorelease];
  EXPECT_TRUE([video_ setVideoFrameObserver:nil]);
  EXPECT_TRUE([video_ setVideoFrameObserver:observer]);
  EXPECT_TRUE([video_ setVideoFrameObserver:observer]);
  EXPECT_TRUE([video_ setVideoFrameObserver:nil]);
  [video_ registerLocalEncodedVideoFrameObserver:observer];
  [video_ registerLocalEncodedVideoFrameObserver:nil];
  RunOnEngineMsgQueue(
      ^{
      },
      true);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"registerVideoFrameObserver null",
                   "registerVideoFrameObserver bridge",
                   "registerVideoFrameObserver null",
                   "registerVideoFrameObserver bridge",
                   "registerVideoFrameObserver null",
                   "registerVideoFrameObserver null",
                   "registerLocalEncodedVideoFrameObserver bridge",
                   "registerLocalEncodedVideoFrameObserver null"}));
}

TEST_F(VexoDarEvuroVideoFramesTest, SeiGoesToTheMainOrScreenStream) {
  engine_.SetAnswer("sendSEIMessage", -2);
  NSData* message = [NSData dataWithBytes:"sei" length:3];
  EXPECT_EQ([video_ sendSEIMessage:5 andMessage:message andRepeatCount:2], -2);
  EXPECT_EQ([video_ sendSEIMessage:0 andMessage:message andRepeatCount:0], -2);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"sendSEIMessage 1 sei 2", "sendSEIMessage 0 sei 0"}));
  // A double has no engine context: the processor is refused.
  VexoFramesTestProcessor* processor =
      [[[VexoFramesTestProcessor alloc] init] autorelease];
  VexoDAREvuroPreprocessorConfig* config =
      [[[VexoDAREvuroPreprocessorConfig alloc] init] autorelease];
  EXPECT_EQ([video_ registerLocalVideoProcessor:processor withConfig:config],
            -1);
}

TEST(VexoDarEvuroVideoFramesNoEngineTest, NoEngineResults) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  nbr::CVPixelBufferRef argb = MakeBuffer(nbr::kCVPixelFormatType_32ARGB, 8, 8);
  EXPECT_FALSE([video setVideoFrameObserver:video]);
  EXPECT_FALSE([video pushExternalVideoFrame:argb time:CMTimeMake(1, 1)]);
  EXPECT_FALSE([video pushExternalVexoVideoFrame:nil]);
  EXPECT_EQ([video sendSEIMessage:0 andMessage:nil andRepeatCount:0], 0);
  EXPECT_EQ([video registerLocalVideoProcessor:nil withConfig:nil], -1);
  [video registerLocalEncodedVideoFrameObserver:video];
  nbr::CVPixelBufferRelease(argb);
}

// With the process's engine: a processor needs a config.
TEST(VexoDarEvuroVideoFramesEngineTest, ProcessorNeedsAConfig) {
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [VexoDAREvuro createDAREvuro:@"objc-frames"
                                            delegate:nil
                                          parameters:nil];
  ASSERT_NE([video darEvuro], nullptr);
  VexoFramesTestProcessor* processor =
      [[[VexoFramesTestProcessor alloc] init] autorelease];
  EXPECT_EQ([video registerLocalVideoProcessor:processor withConfig:nil], -1);
  VexoDAREvuroPreprocessorConfig* config =
      [[[VexoDAREvuroPreprocessorConfig alloc] init] autorelease];
  config.required_pixel_format = 1;
  EXPECT_EQ([video registerLocalVideoProcessor:processor withConfig:config], 0);
  EXPECT_EQ([video registerLocalVideoProcessor:nil withConfig:nil], 0);
  [VexoDAREvuro destroy];
}

}  // namespace
}  // namespace vexo
