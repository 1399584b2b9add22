#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sdk/objc/ns_image.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "tests/sdk/objc/dar_evuro_engine_seam.h"
#include "tests/sdk/objc/recording_dar_evuro.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {
namespace {

using namespace vexortc;  // NOLINT: the double overrides engine operations.
using Calls = std::vector<std::string>;

void KeepPlanes(VideoFrameDescription*) {}

// A packed 32-bit picture with its rows `stride` octets apart; pixel (x, y)
// holds x, y, 7, 255.
struct Picture {
  Picture(int width, int height, int stride, int format)
      : octets(static_cast<size_t>(stride) * height) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width && 4 * x + 3 < stride; ++x) {
        uint8_t* pixel = octets.data() + y * stride + 4 * x;
        pixel[0] = static_cast<uint8_t>(x);
        pixel[1] = static_cast<uint8_t>(y);
        pixel[2] = 7;
        pixel[3] = 255;
      }
    }
    description.frame_type = kVideoFrameTypeRawMemory;
    description.pixel_format = format;
    description.plane_data[0] = octets.data();
    description.plane_stride[0] = stride;
    description.width = width;
    description.height = height;
    description.release_callback = &KeepPlanes;
  }
  std::vector<uint8_t> octets;
  VideoFrameDescription description;
};

// Hands out a new frame of `picture` (or none) and records the request.
class PictureRecordingDarEvuro : public objc_test::RecordingDarEvuro {
 public:
  Picture* picture = nullptr;
  IVideoFrame* getThumbnail(ScreenCaptureSourceType type,
                            void* id,
                            int max_width,
                            int max_height) override {
    Note("getThumbnail " + std::to_string(type) + " " +
         std::to_string(reinterpret_cast<intptr_t>(id)) + " " +
         std::to_string(max_width) + "x" + std::to_string(max_height));
    return picture ? buildVideoFrame(picture->description) : nullptr;
  }
  IVideoFrame* getWindowAppIcon(void* id, int width, int height) override {
    Note("getWindowAppIcon " + std::to_string(reinterpret_cast<intptr_t>(id)) +
         " " + std::to_string(width) + "x" + std::to_string(height));
    return picture ? buildVideoFrame(picture->description) : nullptr;
  }
  int pushScreenAudioFrame(IAudioFrame* frame) override {
    Note("pushScreenAudioFrame " + std::to_string(frame->sampleRate()) + " " +
         std::to_string(frame->channel()) + " " +
         std::to_string(frame->dataSize()));
    return static_cast<int>(Answer("pushScreenAudioFrame"));
  }
};

class VexoDarEvuroScreenPicturesTest : public ::testing::Test {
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
  PictureRecordingDarEvuro engine_;
  VexoDAREvuro* video_ = nil;
};

TEST_F(VexoDarEvuroScreenPicturesTest, PicturesAreReadAtTheFramesStride) {
  Picture padded(320, 180, 320 * 4 + 64, kVideoPixelFormatBGRA);
  engine_.picture = &padded;
  NSImage* thumbnail = [video_ getScreenCaptureSourceThumbnail:2
                                                      sourceId:69
                                                      maxWidth:640
                                                     maxHeight:360];
  ASSERT_NE(thumbnail, nil);
  EXPECT_EQ(thumbnail.size.width, 320);
  EXPECT_EQ(thumbnail.size.height, 180);
  EXPECT_EQ(thumbnail.byteOrder, VexoImageByteOrderBGRA);
  ASSERT_EQ([thumbnail.pixels length], 320u * 180 * 4);
  const uint8_t* pixels = static_cast<const uint8_t*>([thumbnail.pixels bytes]);
  // Row 5, column 3 of the tightly packed copy.
  const uint8_t* pixel = pixels + (5 * 320 + 3) * 4;
  EXPECT_EQ(pixel[0], 3);
  EXPECT_EQ(pixel[1], 5);
  EXPECT_EQ(pixel[2], 7);
  EXPECT_EQ(pixel[3], 255);
  NSImage* icon = [video_ getWindowAppIcon:11 width:64 height:64];
  EXPECT_EQ(icon.byteOrder, VexoImageByteOrderRGBA);
  EXPECT_EQ(icon.size.width, 320);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"getThumbnail 2 69 640x360", "getWindowAppIcon 11 64x64"}));
}

TEST_F(VexoDarEvuroScreenPicturesTest, UnreadableOrMissingFramesGiveEmpty) {
  Picture narrow(32, 8, 32 * 4 - 4, kVideoPixelFormatBGRA);
  Picture planar(32, 8, 32 * 4, kVideoPixelFormatI420);
  Picture* pictures[] = {nullptr, &narrow, &planar};
  for (Picture* picture : pictures) {
    engine_.picture = picture;
    NSImage* image = [video_ getScreenCaptureSourceThumbnail:1
                                                    sourceId:1
                                                    maxWidth:32
                                                   maxHeight:8];
    ASSERT_NE(image, nil);
    EXPECT_EQ(image.size.width, 0);
    EXPECT_EQ(image.size.height, 0);
    EXPECT_EQ(image.pixels, nil);
    EXPECT_NE([video_ getWindowAppIcon:1 width:8 height:8], nil);
  }
}

TEST_F(VexoDarEvuroScreenPicturesTest, ScreenAudioPushAndSettings) {
  NSMutableData* samples = [NSMutableData dataWithLength:1920];
  VexoRTCAudioFrame* frame = [[[VexoRTCAudioFrame alloc] init] autorelease];
  frame.buffer = samples;
  frame.samples = 480;
  frame.channel = 2;
  frame.sampleRate = 48000;
  engine_.SetAnswer("pushScreenAudioFrame", -3);
  EXPECT_EQ([video_ pushScreenAudioFrame:frame], -3);
  frame.buffer = [NSData dataWithBytes:[samples bytes] length:1919];
  EXPECT_EQ([video_ pushScreenAudioFrame:frame], -1);
  frame.buffer = nil;
  EXPECT_EQ([video_ pushScreenAudioFrame:frame], -1);
  frame.buffer = samples;
  frame.samples = 0;
  EXPECT_EQ([video_ pushScreenAudioFrame:frame], -1);
  frame.samples = 480;
  frame.channel = -2;
  EXPECT_EQ([video_ pushScreenAudioFrame:frame], -1);
  EXPECT_EQ([video_ pushScreenAudioFrame:nil], -1);

  std::string long_id(600, 'd');
  [video_ startScreenAudioCapture:@(long_id.c_str())];
  [video_ startScreenAudioCapture:nil];
  [video_ stopScreenAudioCapture];
  [video_ setScreenAudioSourceType:0];
  [video_ setScreenAudioStreamIndex:1];
  [video_ setCaptureVolume:1 volume:150];
  EXPECT_EQ(engine_.Calls(),
            (Calls{"pushScreenAudioFrame 48000 2 1920",
                   "startScreenAudioCapture " + std::string(511, 'd'),
                   "startScreenAudioCapture ", "stopScreenAudioCapture",
                   "setScreenAudioSourceType 0", "setScreenAudioStreamIndex 1",
                   "setCaptureVolume 1 150"}));
}

TEST(VexoDarEvuroScreenPicturesNoEngineTest, NoEngineResults) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  EXPECT_EQ([video getScreenCaptureSourceThumbnail:1
                                          sourceId:1
                                          maxWidth:1
                                         maxHeight:1],
            nil);
  EXPECT_EQ([video getWindowAppIcon:1 width:1 height:1], nil);
  EXPECT_EQ([video pushScreenAudioFrame:nil], 0);
}

}  // namespace
}  // namespace vexo
