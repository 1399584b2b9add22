#include "media_engine/session/codec.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(CodecTest, PayloadAndNameRule) {
  EXPECT_TRUE(Codec(96, "h264", 90000).MatchesCodec(Codec(100, "H264", 90000)));
  EXPECT_FALSE(Codec(0, "PCMU", 8000).MatchesCodec(Codec(8, "PCMU", 8000)));
  EXPECT_TRUE(Codec(0, "PCMU", 8000).MatchesCodec(Codec(0, "other", 8000)));
  // A static id on one side only: the ids decide.
  EXPECT_FALSE(Codec(95, "x", 0).MatchesCodec(Codec(96, "x", 0)));
}

TEST(CodecTest, AudioMatchIsAsymmetric) {
  struct Case {
    AudioCodec self;
    AudioCodec other;
    bool match;
  } cases[] = {
      // The argument's clockrate 0 matches any clockrate; not the reverse.
      {AudioCodec(111, "opus", 48000, 0, 2), AudioCodec(111, "opus", 0, 0, 2),
       true},
      {AudioCodec(111, "opus", 0, 0, 2), AudioCodec(111, "opus", 48000, 0, 2),
       false},
      {AudioCodec(111, "opus", 48000, 0, 0),
       AudioCodec(111, "opus", 48000, 0, 1), true},
      {AudioCodec(111, "opus", 48000, 0, 1),
       AudioCodec(111, "opus", 48000, 0, 2), false},
      {AudioCodec(111, "opus", 48000, 0, 1),
       AudioCodec(111, "opus", 48000, 32000, 1), true},
      {AudioCodec(111, "opus", 48000, 64000, 1),
       AudioCodec(111, "opus", 48000, 32000, 1), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.match, c.self.MatchesCodec(c.other)) << c.self.ToString();
}

TEST(CodecTest, Mp4aLatmObjectRule) {
  AudioCodec a(96, "MP4A-LATM", 90000, 0, 1);
  AudioCodec b(97, "MP4A-LATM", 90000, 0, 1);
  a.SetParam("object", "2");
  b.SetParam("object", "5");
  EXPECT_FALSE(a.MatchesCodec(b));
  b.RemoveParam("object");
  EXPECT_TRUE(a.MatchesCodec(b));
  AudioCodec lower(96, "mp4a-latm", 90000, 0, 1);
  AudioCodec lower2(97, "mp4a-latm", 90000, 0, 1);
  lower.SetParam("object", "2");
  lower2.SetParam("object", "5");
  EXPECT_TRUE(lower.MatchesCodec(lower2));
}

TEST(CodecTest, VideoDefaultsAndH264Match) {
  VideoCodec h264(96, "h264");
  std::string mode;
  ASSERT_TRUE(h264.GetParam("packetization-mode", &mode));
  EXPECT_EQ("1", mode);
  EXPECT_TRUE(VideoCodec().params.empty());

  VideoCodec no_mode(0, "");
  no_mode.name = "H264";
  no_mode.id = 100;
  VideoCodec mode0(101, "H264");
  mode0.SetParam("packetization-mode", "0");
  VideoCodec mode1(102, "H264");
  EXPECT_TRUE(no_mode.MatchesCodec(mode0));
  EXPECT_FALSE(no_mode.MatchesCodec(mode1));
  // Different profiles never match.
  VideoCodec baseline(103, "H264");
  baseline.SetParam("profile-level-id", "42001f");
  EXPECT_FALSE(mode1.MatchesCodec(baseline));
}

TEST(CodecTest, FeedbackParams) {
  Codec c(96, "VP8", 90000);
  c.AddFeedbackParam(CodecFeedbackParam("nack", ""));
  c.AddFeedbackParam(CodecFeedbackParam("NACK", ""));
  c.AddFeedbackParam(CodecFeedbackParam("", "x"));
  EXPECT_EQ(1u, c.feedback_params.params().size());
  Codec pli(97, "VP8", 90000);
  pli.AddFeedbackParam(CodecFeedbackParam("nack", "pli"));
  EXPECT_FALSE(CodecHasNack(pli));
  EXPECT_TRUE(CodecHasNack(c));
  c.AddFeedbackParam(CodecFeedbackParam("transport-cc", ""));
  c.AddFeedbackParam(CodecFeedbackParam("frame-ack", ""));
  Codec other(96, "VP8", 90000);
  other.AddFeedbackParam(CodecFeedbackParam("FRAME-ACK", ""));
  other.AddFeedbackParam(CodecFeedbackParam("nack", ""));
  c.IntersectFeedbackParams(other);
  ASSERT_EQ(2u, c.feedback_params.params().size());
  EXPECT_EQ("nack", c.feedback_params.params()[0].id());
  EXPECT_TRUE(CodecHasFrameAck(c));
  EXPECT_FALSE(CodecHasTransportCc(c));
}

TEST(CodecTest, IntegerParams) {
  Codec c;
  int value = 7;
  c.SetParam("a", "2147483648");
  EXPECT_FALSE(c.GetParam("a", &value));
  c.SetParam("a", "12x");
  EXPECT_FALSE(c.GetParam("a", &value));
  c.SetParam("a", "-12");
  EXPECT_TRUE(c.GetParam("a", &value));
  EXPECT_EQ(-12, value);
}

TEST(CodecTest, CheckFormat) {
  EXPECT_FALSE(VideoCodec(128, "VP8").CheckFormat());
  EXPECT_FALSE(VideoCodec(-1, "VP8").CheckFormat());
  VideoCodec c(96, "VP8");
  c.SetParam("x-google-min-bitrate", 300);
  c.SetParam("x-google-max-bitrate", 200);
  EXPECT_FALSE(c.CheckFormat());
  c.SetParam("x-google-max-bitrate", "high");
  EXPECT_TRUE(c.CheckFormat());
  VideoCodec red(97, "red");
  red.SetParam("x-google-min-bitrate", 300);
  red.SetParam("x-google-max-bitrate", 200);
  EXPECT_TRUE(red.CheckFormat());
}

TEST(CodecTest, KindsAndTextForms) {
  EXPECT_EQ(VideoCodec::Kvfec, VideoCodec(100, "KVFEC").GetCodecKind());
  EXPECT_EQ(VideoCodec::Rtx, VideoCodec::MakeRtxCodec(97, 96).GetCodecKind());
  EXPECT_EQ("AudioCodec[111:opus:48000:0:2]",
            AudioCodec(111, "opus", 48000, 0, 2).ToString());
  EXPECT_EQ("VideoCodec[96:VP8]", VideoCodec(96, "VP8").ToString());
  EXPECT_EQ(255u, VideoCodec(96, std::string(300, 'x')).ToString().size());
  RtpCodecParameters p =
      AudioCodec(111, "opus", 48000, 0, 2).ToRtpCodecParameters();
  EXPECT_EQ(MEDIA_TYPE_AUDIO, p.kind);
  EXPECT_EQ(2, *p.num_channels);
  EXPECT_EQ(48000, *p.clock_rate);
  EXPECT_EQ(MEDIA_TYPE_VIDEO,
            VideoCodec(96, "VP8").ToRtpCodecParameters().kind);
}

TEST(CodecTest, DropCodecsAbovePriority) {
  std::vector<VideoCodec> codecs = {
      VideoCodec(96, "VexoVC1"), VideoCodec::MakeRtxCodec(97, 96),
      VideoCodec(98, "H264"),    VideoCodec::MakeRtxCodec(99, 98),
      VideoCodec(100, "VP8"),    VideoCodec::MakeRtxCodec(101, 55)};
  DropCodecsAbovePriority("H264", &codecs);
  std::vector<int> ids;
  for (const auto& c : codecs)
    ids.push_back(c.id);
  EXPECT_EQ((std::vector<int>{98, 99, 100, 101}), ids);
  std::vector<VideoCodec> unchanged = codecs;
  DropCodecsAbovePriority("unknown", &unchanged);
  EXPECT_EQ(codecs.size(), unchanged.size());
}

}  // namespace
}  // namespace vexo
