#include "pc/rtp/rtp_parameters_conversion.h"

#include <gtest/gtest.h>

#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace rtp_parameters_conversion_test {

RtpCodecParameters Params(MediaType kind,
                          int pt,
                          std::optional<int> clock,
                          std::optional<int> channels) {
  RtpCodecParameters p;
  p.name = "x";
  p.kind = kind;
  p.payload_type = pt;
  p.clock_rate = clock;
  p.num_channels = channels;
  return p;
}

TEST(RtpParametersConversionTest, CodecErrorTable) {
  struct Case {
    bool audio;
    RtpCodecParameters codec;
    RTCErrorType type;
    const char* message;
  } cases[] = {
      {true, Params(MEDIA_TYPE_VIDEO, 96, std::nullopt, std::nullopt),
       RTCErrorType::INVALID_PARAMETER,
       "Can't use video codec with audio sender or receiver."},
      {true, Params(MEDIA_TYPE_AUDIO, 96, 48000, std::nullopt),
       RTCErrorType::INVALID_PARAMETER,
       "Missing number of channels for audio codec."},
      {true, Params(MEDIA_TYPE_AUDIO, 96, 48000, 0),
       RTCErrorType::INVALID_RANGE, "Number of channels must be positive."},
      {true, Params(MEDIA_TYPE_AUDIO, 96, std::nullopt, 2),
       RTCErrorType::INVALID_PARAMETER, "Missing codec clock rate."},
      {true, Params(MEDIA_TYPE_AUDIO, 96, 0, 2), RTCErrorType::INVALID_RANGE,
       "Clock rate must be positive."},
      {true, Params(MEDIA_TYPE_AUDIO, 128, 48000, 2),
       RTCErrorType::INVALID_RANGE, "Invalid payload type: 128"},
      {true, Params(MEDIA_TYPE_AUDIO, -1, 48000, 2),
       RTCErrorType::INVALID_RANGE, "Invalid payload type: -1"},
      {false, Params(MEDIA_TYPE_AUDIO, 96, 90000, std::nullopt),
       RTCErrorType::INVALID_PARAMETER,
       "Can't use audio codec with video sender or receiver."},
      {false, Params(MEDIA_TYPE_VIDEO, 96, 90000, 1),
       RTCErrorType::INVALID_PARAMETER,
       "Video codec shouldn't have num_channels."},
      {false, Params(MEDIA_TYPE_VIDEO, 96, std::nullopt, std::nullopt),
       RTCErrorType::INVALID_PARAMETER, "Missing codec clock rate."},
      {false, Params(MEDIA_TYPE_VIDEO, 96, 48000, std::nullopt),
       RTCErrorType::INVALID_PARAMETER, "Video clock rate must be 90000."},
      {false, Params(MEDIA_TYPE_VIDEO, 128, 90000, std::nullopt),
       RTCErrorType::INVALID_RANGE, "Invalid payload type: 128"},
  };
  rtc::test::CapturingLogSink sink;
  for (const Case& c : cases) {
    RTCError error = c.audio ? ToSessionAudioCodec(c.codec).error()
                             : ToSessionVideoCodec(c.codec).error();
    EXPECT_EQ(c.type, error.type()) << c.message;
    EXPECT_STREQ(c.message, error.message());
  }
  EXPECT_TRUE(sink.Contains("Invalid payload type: 128 (INVALID_RANGE)"));
  EXPECT_TRUE(
      ToSessionAudioCodec(Params(MEDIA_TYPE_AUDIO, 127, 48000, 2)).ok());
}

TEST(RtpParametersConversionTest, FeedbackBothWays) {
  using T = RtcpFeedbackType;
  using M = RtcpFeedbackMessageType;
  struct Case {
    RtcpFeedback feedback;
    const char* error;  // nullptr: converts.
    const char* id;
    const char* param;
  } cases[] = {
      {RtcpFeedback(T::Ccm), "Missing message type in CCM RtcpFeedback.", "",
       ""},
      {RtcpFeedback(T::Ccm, M::Pli),
       "Invalid message type in CCM RtcpFeedback.", "", ""},
      {RtcpFeedback(T::Ccm, M::Fir), nullptr, "ccm", "fir"},
      {RtcpFeedback(T::Nack), "Missing message type in NACK RtcpFeedback.", "",
       ""},
      {RtcpFeedback(T::Nack, M::Fir),
       "Invalid message type in NACK RtcpFeedback.", "", ""},
      {RtcpFeedback(T::Nack, M::GenericNack), nullptr, "nack", ""},
      {RtcpFeedback(T::Nack, M::Pli), nullptr, "nack", "pli"},
      {RtcpFeedback(T::Remb, M::Pli),
       "Didn't expect message type in REMB RtcpFeedback.", "", ""},
      {RtcpFeedback(T::Remb), nullptr, "goog-remb", ""},
      {RtcpFeedback(T::TransportCc, M::Fir),
       "Didn't expect message type in transport-cc RtcpFeedback.", "", ""},
      {RtcpFeedback(T::TransportCc), nullptr, "transport-cc", ""},
  };
  for (const Case& c : cases) {
    RTCErrorOr<CodecFeedbackParam> r = ToSessionFeedbackParam(c.feedback);
    if (c.error) {
      EXPECT_EQ(RTCErrorType::INVALID_PARAMETER, r.error().type());
      EXPECT_STREQ(c.error, r.error().message());
      continue;
    }
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(c.id, r.value().id());
    EXPECT_EQ(c.param, r.value().param());
    // And back again.
    std::optional<RtcpFeedback> back = ToRtcpFeedback(r.value());
    ASSERT_TRUE(back);
    EXPECT_EQ(c.feedback, *back);
  }

  rtc::test::CapturingLogSink sink;
  VideoCodec codec(96, "VP8");
  codec.feedback_params.Clear();
  for (auto fb :
       {CodecFeedbackParam("nack", ""), CodecFeedbackParam("nack", "pli"),
        CodecFeedbackParam("ccm", "fir"), CodecFeedbackParam("goog-remb", ""),
        CodecFeedbackParam("transport-cc", ""), CodecFeedbackParam("rrtr", ""),
        CodecFeedbackParam("nack", "fir"), CodecFeedbackParam("NACK", "")})
    codec.AddFeedbackParam(fb);
  RtpCodecCapability capability = ToRtpCodecCapability(codec);
  EXPECT_EQ(5u, capability.rtcp_feedback.size());
  EXPECT_TRUE(sink.Contains("Unsupported RTCP feedback type: rrtr"));
  EXPECT_TRUE(
      sink.Contains("Unsupported parameter for NACK RTCP feedback: fir"));
  EXPECT_FALSE(capability.num_channels);
}

TEST(RtpParametersConversionTest, CodecListsAndHeaderExtensions) {
  rtc::test::CapturingLogSink sink;
  std::vector<RtpCodecParameters> two = {
      Params(MEDIA_TYPE_VIDEO, 96, 90000, std::nullopt),
      Params(MEDIA_TYPE_VIDEO, 96, 90000, std::nullopt)};
  auto dup = ToSessionVideoCodecs(two);
  EXPECT_STREQ("Duplicate payload type: 96", dup.error().message());
  two[1].clock_rate = 1;
  EXPECT_STREQ("Video clock rate must be 90000.",
               ToSessionVideoCodecs(two).error().message());
  EXPECT_TRUE(ToSessionAudioCodecs({}).ok());

  struct Case {
    std::vector<int> ids;
    const char* error;
  } cases[] = {{{0}, "Invalid header extension id: 0"},
               {{256}, "Invalid header extension id: 256"},
               {{1, 255}, nullptr},
               {{3, 3}, "Duplicate header extension id: 3"}};
  for (const Case& c : cases) {
    std::vector<RtpExtension> list;
    for (int id : c.ids)
      list.emplace_back("u" + std::to_string(list.size()), id, true);
    auto r = ToSessionHeaderExtensions(list);
    if (c.error) {
      EXPECT_STREQ(c.error, r.error().message());
    } else {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(list, r.value());
    }
  }
}

TEST(RtpParametersConversionTest, StreamParamsAndEncodings) {
  RtpEncodingParameters e;
  e.ssrc = 1000;
  e.rtx = RtpRtxParameters(1001);
  auto r = ToSessionStreamParams({e});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(1u, r.value().size());
  EXPECT_EQ((std::vector<uint32_t>{1000, 1001}), r.value()[0].ssrcs);
  EXPECT_EQ(SsrcGroup("FID", {1000, 1001}), r.value()[0].ssrc_groups[0]);
  std::vector<RtpEncodingParameters> back = ToRtpEncodings(r.value());
  ASSERT_EQ(1u, back.size());
  EXPECT_EQ(1000u, *back[0].ssrc);
  EXPECT_EQ(1001u, *back[0].rtx->ssrc);

  EXPECT_TRUE(ToSessionStreamParams({RtpEncodingParameters()}).value().empty());
  EXPECT_EQ(RTCErrorType::UNSUPPORTED_PARAMETER,
            ToSessionStreamParams({e, e}).error().type());
  RtpEncodingParameters rtx_only;
  rtx_only.rtx = RtpRtxParameters(5);
  EXPECT_STREQ(
      "Setting an RTX SSRC explicitly while leaving the primary SSRC unset "
      "is not currently supported.",
      ToSessionStreamParams({rtx_only}).error().message());
  EXPECT_EQ(0u, *ToRtpEncodings({StreamParams()})[0].ssrc);
}

TEST(RtpParametersConversionTest, CapabilitiesKeepOneRtxAndListFec) {
  std::vector<VideoCodec> codecs = {
      VideoCodec(96, "VexoVC1"),    VideoCodec::MakeRtxCodec(97, 96),
      VideoCodec(98, "H264"),       VideoCodec::MakeRtxCodec(99, 98),
      VideoCodec(100, "red"),       VideoCodec(101, "kvfec"),
      VideoCodec(102, "flexfec-03")};
  RtpCapabilities caps =
      ToRtpCapabilities(codecs, {RtpExtension("urn:x", 4, true)});
  std::vector<std::string> names;
  for (const RtpCodecCapability& c : caps.codecs)
    names.push_back(c.name);
  EXPECT_EQ((std::vector<std::string>{"VexoVC1", "rtx", "H264", "red", "kvfec",
                                      "flexfec-03"}),
            names);
  EXPECT_TRUE(caps.codecs[1].parameters.empty());
  EXPECT_EQ(97, *caps.codecs[1].preferred_payload_type);
  EXPECT_EQ(
      (std::vector<FecMechanism>{FecMechanism::Red, FecMechanism::RedAndKvfec,
                                 FecMechanism::Flexfec}),
      caps.fec);
  ASSERT_EQ(1u, caps.header_extensions.size());
  EXPECT_EQ(4, *caps.header_extensions[0].preferred_id);
  EXPECT_FALSE(caps.header_extensions[0].preferred_encrypt);
  EXPECT_TRUE(
      ToRtpCapabilities(std::vector<VideoCodec>{VideoCodec(1, "kvfec")}, {})
          .fec.empty());
  RtpCapabilities audio = ToRtpCapabilities(
      std::vector<AudioCodec>{AudioCodec(111, "opus", 48000, 0, 2)}, {});
  EXPECT_EQ(2, *audio.codecs[0].num_channels);
  EXPECT_EQ(48000, *audio.codecs[0].clock_rate);
}

}  // namespace rtp_parameters_conversion_test
}  // namespace vexo
