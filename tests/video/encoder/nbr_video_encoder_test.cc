#include "video/encoder/nbr_video_encoder.h"

#include <gtest/gtest.h>

namespace nbr {
namespace {

TEST(CheckEncoderSettingsTest, RejectsMissingAndIncompleteSettings) {
  EXPECT_EQ(CheckEncoderSettings(nullptr), kVideoEncoderNoSettings);

  struct Case {
    int32_t width, height, framerate, bitrate;
    int32_t expected;
  };
  const Case cases[] = {
      {640, 360, 30, 500000, kVideoEncoderOk},
      {0, 360, 30, 500000, kVideoEncoderBadSettings},
      {640, 0, 30, 500000, kVideoEncoderBadSettings},
      {640, 360, 0, 500000, kVideoEncoderBadSettings},
      {640, 360, 30, 0, kVideoEncoderBadSettings},
      {640, 360, -1, 500000, kVideoEncoderBadSettings},
      {640, 360, 30, -5, kVideoEncoderBadSettings},
  };
  for (const Case& c : cases) {
    VideoEncoderSettings s;
    s.width = c.width;
    s.height = c.height;
    s.framerate = c.framerate;
    s.target_bitrate_bps = c.bitrate;
    EXPECT_EQ(CheckEncoderSettings(&s), c.expected)
        << c.width << "x" << c.height << " " << c.framerate << " fps "
        << c.bitrate << " bps";
  }
}

class BareEncoder : public NBRVideoEncoder {
 public:
  int32_t InitEncode(const VideoEncoderSettings&) override { return 0; }
  int32_t Release() override { return 0; }
  int32_t Encode(const NBRVideoFrame*, int32_t) override { return 0; }
  int32_t SetRates(int32_t, int32_t) override { return 0; }
  void GetEncoderInfo(VideoEncoderInfo*) override {}
  int32_t SetParameter(int32_t, const void*, int32_t) override { return 0; }
  NBRVideoEncodedImageCallback* registered() const { return callback(); }
};

class NullCallback : public NBRVideoEncodedImageCallback {
 public:
  int32_t on_encoded_image(std::unique_ptr<NBRBuffer>) override { return 0; }
  void on_encode_error(int32_t) override {}
};

TEST(NBRVideoEncoderTest, LastRegisteredCallbackWins) {
  BareEncoder encoder;
  NullCallback first, second;
  EXPECT_EQ(encoder.RegisterEncodeCompleteCallback(&first), 0);
  EXPECT_EQ(encoder.RegisterEncodeCompleteCallback(&second), 0);
  EXPECT_EQ(encoder.registered(), &second);
  EXPECT_EQ(encoder.SetQp(10, 20), 0);
}

}  // namespace
}  // namespace nbr
