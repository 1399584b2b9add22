#include "pc/sdp/media_session.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "base/rtc/base64.h"
#include "base/rtc/rtc_certificate.h"
#include "base/rtc/ssl_identity.h"
#include "pc/sdp/webrtc_sdp.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace media_session_test {

const char kAudioLevel[] = "urn:ietf:params:rtp-hdrext:ssrc-audio-level";
const char kAbsSendTime[] =
    "http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time";
const char kToffset[] = "urn:ietf:params:rtp-hdrext:toffset";
const char kOrientation[] = "urn:3gpp:video-orientation";

AudioCodec Opus() {
  return AudioCodec(111, "opus", 48000, 0, 2);
}

VideoCodec Rtx(int id, int apt) {
  return VideoCodec::MakeRtxCodec(id, apt);
}

std::vector<VideoCodec> EngineVideoCodecs() {
  VideoCodec h264(96, "H264");
  h264.SetParam("profile-level-id", "42e01f");
  h264.AddFeedbackParam("nack");
  h264.AddFeedbackParam("nack", "pli");
  return {h264, Rtx(97, 96), VideoCodec(98, "VP8"), Rtx(99, 98)};
}

// A factory with engine-like capabilities.
class MediaSessionTest : public ::testing::Test {
 protected:
  MediaSessionTest() : factory_(&tdf_) {
    factory_.SetAudioCodecs(
        {Opus(), AudioCodec(0, "PCMU", 8000, 0, 1),
         AudioCodec(13, "CN", 8000, 0, 1)},
        {Opus(), AudioCodec(0, "PCMU", 8000, 0, 1),
         AudioCodec(8, "PCMA", 8000, 0, 1), AudioCodec(13, "CN", 8000, 0, 1)});
    factory_.video_codecs = EngineVideoCodecs();
    factory_.audio_rtp_extensions = {RtpExtension(kAudioLevel, 1),
                                     RtpExtension(kAbsSendTime, 3)};
    factory_.video_rtp_extensions = {RtpExtension(kToffset, 2),
                                     RtpExtension(kAbsSendTime, 5),
                                     RtpExtension(kOrientation, 4)};
  }

  void MakeSecure(TransportDescriptionFactory* tdf) {
    tdf->set_certificate(rtc::RTCCertificate::Create(
        rtc::SSLIdentity::Create("media_session_test", rtc::KT_ECDSA)));
    tdf->set_secure(SEC_ENABLED);
  }

  static MediaSessionOptions AudioVideoOptions(bool bundle) {
    MediaSessionOptions o;
    o.use_bundle = bundle;
    o.sections.emplace_back(MEDIA_TYPE_AUDIO, "audio", MD_SENDRECV, false);
    o.sections.back().AddSender("a1", {"s1"});
    o.sections.emplace_back(MEDIA_TYPE_VIDEO, "video", MD_SENDRECV, false);
    o.sections.back().AddSender("v1", {"s1"});
    return o;
  }

  TransportDescriptionFactory tdf_;
  MediaSessionFactory factory_;
};

// ---------------------------------------------------------------------------
// Used ids.

TEST(UsedIdSetTest, CollisionsCountDownFromTheTop) {
  rtc::test::CapturingLogSink sink;
  UsedIdSet ids(1, 14);
  struct Case {
    int in;
    int out;
  } cases[] = {{1, 1}, {2, 2}, {2, 14},  {14, 13}, {15, 15},
               {0, 0}, {0, 0}, {13, 12}, {5, 5}};
  for (const Case& c : cases) {
    RtpExtension e("u", c.in);
    EXPECT_TRUE(ids.Claim(&e));
    EXPECT_EQ(c.out, e.id) << "in " << c.in;
  }
  EXPECT_TRUE(sink.Contains("Duplicate id found. Reassigning from 2 to 14"));
  EXPECT_FALSE(ids.IsUsed(15));
  EXPECT_FALSE(ids.IsUsed(0));
}

TEST(UsedIdSetTest, ExhaustedRangeLeavesTheItemOut) {
  rtc::test::CapturingLogSink sink;
  UsedIdSet ids(96, 127);
  for (int pt = 96; pt <= 127; ++pt) {
    Codec c(pt, "x", 90000);
    ASSERT_TRUE(ids.Claim(&c));
    EXPECT_EQ(pt, c.id);
  }
  Codec extra(100, "y", 90000);
  EXPECT_FALSE(ids.Claim(&extra));
  EXPECT_EQ(100, extra.id);
  EXPECT_TRUE(sink.Contains("No free id left in range 96-127"));
  EXPECT_FALSE(ids.IsUsed(95));
}

TEST(MergeCodecListsTest, FullPayloadSpaceDropsTheCodecInsteadOfDuplicating) {
  std::vector<VideoCodec> reference;
  for (int i = 0; i < 40; ++i)
    reference.push_back(VideoCodec(96 + (i % 32), "c" + std::to_string(i)));
  std::vector<VideoCodec> out;
  UsedIdSet ids(96, 127);
  MergeCodecLists(reference, &out, &ids);
  ASSERT_EQ(32u, out.size());
  std::set<int> seen;
  for (const VideoCodec& c : out) {
    EXPECT_GE(c.id, 96);
    EXPECT_LE(c.id, 127);
    EXPECT_TRUE(seen.insert(c.id).second) << c.id;
  }
}

// ---------------------------------------------------------------------------
// Codecs.

TEST(MergeCodecListsTest, CollidingPayloadTypesAndRtxAptRewritten) {
  rtc::test::CapturingLogSink sink;
  UsedIdSet ids(96, 127);
  std::vector<VideoCodec> list;
  // Something already took 96.
  MergeCodecLists({VideoCodec(96, "VP9")}, &list, &ids);
  MergeCodecLists(EngineVideoCodecs(), &list, &ids);
  ASSERT_EQ(5u, list.size());
  EXPECT_EQ("VP9", list[0].name);
  EXPECT_EQ(96, list[0].id);
  EXPECT_EQ("H264", list[1].name);
  EXPECT_EQ(127, list[1].id);
  EXPECT_EQ("VP8", list[2].name);
  EXPECT_EQ(98, list[2].id);
  // RTX codecs follow the media codecs and point at their new ids.
  EXPECT_EQ("rtx", list[3].name);
  EXPECT_EQ(97, list[3].id);
  EXPECT_EQ("127", list[3].params["apt"]);
  EXPECT_EQ("98", list[4].params["apt"]);
  EXPECT_TRUE(sink.Contains("Reassigning from 96 to 127"));
}

TEST(MergeCodecListsTest, BrokenRtxCodecsAreSkippedWithTheirWarnings) {
  rtc::test::CapturingLogSink sink;
  VideoCodec no_apt(100, "rtx");
  VideoCodec letters(101, "rtx");
  letters.SetParam("apt", "9x");
  VideoCodec dangling(102, "rtx");
  dangling.SetParam("apt", "120");
  UsedIdSet ids(96, 127);
  std::vector<VideoCodec> list;
  MergeCodecLists({VideoCodec(96, "VP8"), no_apt, letters, dangling}, &list,
                  &ids);
  ASSERT_EQ(1u, list.size());
  EXPECT_TRUE(
      sink.Contains("RTX codec rtx is missing an associated payload type."));
  EXPECT_TRUE(sink.Contains(
      "Couldn't convert payload type 9x of RTX codec rtx to an integer."));
  EXPECT_TRUE(
      sink.Contains("Couldn't find associated codec with payload type "
                    "120 for RTX codec rtx."));
}

TEST(NegotiateAnswerCodecsTest, AnswerFollowsOfferPreferenceWithOfferedIds) {
  std::vector<VideoCodec> offered = {Rtx(100, 101), VideoCodec(101, "vp8"),
                                     VideoCodec(102, "H264")};
  offered[2].SetParam("profile-level-id", "42e01f");
  offered[2].AddFeedbackParam("nack");
  std::vector<VideoCodec> out;
  NegotiateAnswerCodecs(EngineVideoCodecs(), offered, &out, false);
  // Our rtx for H264 finds no offered rtx protecting H264 and is left out.
  ASSERT_EQ(3u, out.size());
  EXPECT_EQ(100, out[0].id);  // rtx first, as offered.
  EXPECT_EQ("101", out[0].params["apt"]);
  EXPECT_EQ(101, out[1].id);
  EXPECT_EQ("vp8", out[1].name);  // The offerer's letter case.
  EXPECT_EQ(102, out[2].id);
  // Feedback is intersected with the offer's.
  EXPECT_TRUE(out[2].HasFeedbackParam("nack"));
  EXPECT_FALSE(out[2].HasFeedbackParam("nack", "pli"));
}

TEST(NegotiateH264LimitTest, Table) {
  struct Case {
    const char* local;
    const char* remote;
    bool asym_local;
    bool asym_remote;
    const char* expected;  // nullptr: absent.
  } cases[] = {
      {"108000", "40500", false, false, "40500"},
      {"108000", "40500", true, true, "108000"},
      {"108000", "40500", true, false, "40500"},
      {nullptr, "3600", false, false, "3600"},
      {"8160", "0", false, false, "8160"},
      {nullptr, nullptr, false, false, nullptr},
      {"-5", "3600", false, false, "3600"},
      // A negative remote limit is never written back as a wrapped number.
      {"8160", "-1", false, false, "8160"},
      {nullptr, "-1", false, false, nullptr},
      {" +42abc", nullptr, false, false, "42"},
  };
  for (const Case& c : cases) {
    CodecParameterMap local, remote;
    if (c.local)
      local["max-fs"] = c.local;
    if (c.remote)
      remote["max-fs"] = c.remote;
    if (c.asym_local)
      local["level-asymmetry-allowed"] = "1";
    if (c.asym_remote)
      remote["level-asymmetry-allowed"] = "1";
    CodecParameterMap out = local;
    NegotiateH264Limit("max-fs", local, remote, &out);
    SCOPED_TRACE(std::string(c.local ? c.local : "-") + "/" +
                 (c.remote ? c.remote : "-"));
    if (c.expected) {
      EXPECT_EQ(c.expected, out["max-fs"]);
    } else {
      EXPECT_EQ(0u, out.count("max-fs"));
    }
    EXPECT_EQ(std::string::npos, out["max-fs"].find("4294967295"));
  }
}

TEST(NegotiateAnswerCodecsTest, H264LimitsOnlyWithTheSwitch) {
  VideoCodec ours(96, "H264");
  ours.SetParam("profile-level-id", "42e01f");
  ours.SetParam("max-mbps", "108000");
  VideoCodec theirs(120, "H264");
  theirs.SetParam("profile-level-id", "42e01f");
  theirs.SetParam("max-mbps", "40500");
  theirs.SetParam("max-fs", "3600");
  for (bool limits : {false, true}) {
    std::vector<VideoCodec> out;
    NegotiateAnswerCodecs({ours}, {theirs}, &out, limits);
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(120, out[0].id);
    EXPECT_EQ(limits ? "40500" : "108000", out[0].params["max-mbps"]);
    EXPECT_EQ(limits ? 1u : 0u, out[0].params.count("max-fs"));
  }
}

TEST(NegotiateAnswerCodecsTest, ProfileLevelAnswersOfH264AndVexoVC1) {
  // RFC 6184: we handle level 3.1 (42e01f), the offerer level 1 (42e00a):
  // without level asymmetry on both sides the answer carries level 1.
  VideoCodec ours_h264(96, "H264");
  ours_h264.SetParam("profile-level-id", "42e01f");
  VideoCodec theirs_h264(102, "h264");
  theirs_h264.SetParam("profile-level-id", "42e00a");
  VideoCodec ours_vc1(100, "VexoVC1");
  ours_vc1.SetParam("profile-id", "1");
  ours_vc1.SetParam("level-id", "150");
  VideoCodec theirs_vc1(110, "VexoVC1");
  theirs_vc1.SetParam("profile-id", "1");
  theirs_vc1.SetParam("level-id", "120");
  std::vector<VideoCodec> out;
  NegotiateAnswerCodecs({ours_h264, ours_vc1}, {theirs_vc1, theirs_h264}, &out,
                        false);
  ASSERT_EQ(2u, out.size());
  EXPECT_EQ(110, out[0].id);
  EXPECT_EQ("120", out[0].params["level-id"]);
  EXPECT_EQ(102, out[1].id);
  EXPECT_EQ("h264", out[1].name);
  EXPECT_EQ("42e00a", out[1].params["profile-level-id"]);
  // With level asymmetry on both sides we keep our own level.
  ours_h264.SetParam("level-asymmetry-allowed", "1");
  theirs_h264.SetParam("level-asymmetry-allowed", "1");
  out.clear();
  NegotiateAnswerCodecs({ours_h264}, {theirs_h264}, &out, false);
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ("42e01f", out[0].params["profile-level-id"]);
}

TEST_F(MediaSessionTest, DerivedAudioListsAndDirections) {
  // send: opus, PCMU, CN; recv: opus, PCMU, PCMA, CN.
  ASSERT_EQ(4u, factory_.all_audio_codecs.size());
  EXPECT_EQ("PCMA", factory_.all_audio_codecs[3].name);
  ASSERT_EQ(3u, factory_.audio_sendrecv_codecs.size());
  struct Case {
    MediaDirection direction;
    size_t count;
  } cases[] = {
      {MD_SENDRECV, 3}, {MD_SENDONLY, 3}, {MD_RECVONLY, 4}, {MD_INACTIVE, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.count,
              factory_.AudioCodecsForOfferDirection(c.direction).size());
  }
  // Answer recvonly to a sendonly offer, and inactive: receive list.
  EXPECT_EQ(
      4u,
      factory_.AudioCodecsForAnswerDirection(MD_SENDONLY, MD_RECVONLY).size());
  EXPECT_EQ(
      4u,
      factory_.AudioCodecsForAnswerDirection(MD_SENDONLY, MD_INACTIVE).size());
}

// ---------------------------------------------------------------------------
// Header extensions.

TEST_F(MediaSessionTest, OfferHeaderExtensionsShareIdsAcrossKinds) {
  factory_.unified_plan = true;
  factory_.video_rtp_extensions.push_back(RtpExtension(kToffset, 13));
  std::vector<RtpExtension> audio, video;
  factory_.BuildOfferHeaderExtensions({}, &audio, &video);
  // Audio first: abs-send-time keeps audio's id 3 in the video list too.
  const RtpExtension* abs_video = RtpExtension::FindByUri(video, kAbsSendTime);
  ASSERT_TRUE(abs_video);
  EXPECT_EQ(3, abs_video->id);
  std::set<int> ids;
  std::map<std::string, int> by_uri;
  for (const auto* list : {&audio, &video}) {
    for (const RtpExtension& e : *list) {
      auto it = by_uri.find(e.uri);
      if (it != by_uri.end()) {
        EXPECT_EQ(it->second, e.id) << e.uri;
      }
      by_uri[e.uri] = e.id;
    }
  }
  for (const auto& kv : by_uri) {
    EXPECT_TRUE(ids.insert(kv.second).second) << kv.first;
    EXPECT_GE(kv.second, 1);
    EXPECT_LE(kv.second, 14);
  }
  EXPECT_TRUE(RtpExtension::FindByUri(audio, RtpExtension::kMidUri));
  // Plan B offers no MID.
  factory_.unified_plan = false;
  audio.clear();
  video.clear();
  factory_.BuildOfferHeaderExtensions({}, &audio, &video);
  EXPECT_FALSE(RtpExtension::FindByUri(audio, RtpExtension::kMidUri));
}

TEST_F(MediaSessionTest, EncryptedCopiesOnlyInAFirstOffer) {
  factory_.encrypted_rtp_header_extensions = true;
  std::unique_ptr<SessionDescription> first =
      factory_.CreateOffer(AudioVideoOptions(false), nullptr);
  ASSERT_TRUE(first);
  const auto& audio =
      first->contents()[0].media_description()->rtp_header_extensions;
  const auto& video =
      first->contents()[1].media_description()->rtp_header_extensions;
  RtpExtension enc_audio, enc_video;
  ASSERT_TRUE(FindByUriAndEncryption(audio, RtpExtension(kAbsSendTime, 0, true),
                                     &enc_audio));
  ASSERT_TRUE(FindByUriAndEncryption(video, RtpExtension(kAbsSendTime, 0, true),
                                     &enc_video));
  EXPECT_EQ(enc_audio.id, enc_video.id);
  EXPECT_NE(3, enc_audio.id);
  // Encrypted copies come after the plain ones.
  EXPECT_FALSE(audio.front().encrypt);
  EXPECT_TRUE(audio.back().encrypt);

  std::unique_ptr<SessionDescription> second =
      factory_.CreateOffer(AudioVideoOptions(false), first.get());
  ASSERT_TRUE(second);
  EXPECT_EQ(audio,
            second->contents()[0].media_description()->rtp_header_extensions);
}

TEST(NegotiateHeaderExtensionsTest, Table) {
  struct Case {
    std::vector<RtpExtension> offered;
    bool prefer_encrypted;
    int id;
    bool encrypt;
  } cases[] = {
      {{RtpExtension("u", 3), RtpExtension("u", 5, true)}, true, 5, true},
      {{RtpExtension("u", 3), RtpExtension("u", 5, true)}, false, 3, false},
      {{RtpExtension("u", 3), RtpExtension("u", 4)}, true, 4, false},
  };
  for (const Case& c : cases) {
    std::vector<RtpExtension> out;
    NegotiateHeaderExtensions({RtpExtension("u", 1)}, c.offered,
                              c.prefer_encrypted, &out);
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(c.id, out[0].id);
    EXPECT_EQ(c.encrypt, out[0].encrypt);
  }
  std::vector<RtpExtension> out;
  NegotiateHeaderExtensions(
      {RtpExtension("B", 1), RtpExtension("A", 2), RtpExtension("C", 3)},
      {RtpExtension("A", 7), RtpExtension("B", 8)}, false, &out);
  ASSERT_EQ(2u, out.size());
  EXPECT_EQ(RtpExtension("B", 8), out[0]);
  EXPECT_EQ(RtpExtension("A", 7), out[1]);
}

// ---------------------------------------------------------------------------
// Protocol rules.

TEST(SectionRulesTest, ProtocolTables) {
  EXPECT_TRUE(HasRtpProtocol(""));
  EXPECT_TRUE(HasRtpProtocol("UDP/TLS/RTP/SAVPF"));
  EXPECT_FALSE(HasRtpProtocol("DTLS/SCTP"));
  struct Case {
    MediaType type;
    const char* protocol;
    bool secure;
    bool ok;
  } cases[] = {
      {MEDIA_TYPE_AUDIO, "UDP/TLS/RTP/SAVPF", false, false},
      {MEDIA_TYPE_AUDIO, "UDP/TLS/RTP/SAVPF", true, true},
      {MEDIA_TYPE_VIDEO, "RTP/AVPF", false, true},
      {MEDIA_TYPE_DATA, "SCTP", true, false},
      {MEDIA_TYPE_DATA, "SCTP", false, true},
      {MEDIA_TYPE_DATA, "UDP/DTLS/SCTP", true, true},
      {MEDIA_TYPE_AUDIO, "DTLS/SCTP", true, false},
      {MEDIA_TYPE_AUDIO, "", false, true},
      {MEDIA_TYPE_DATA, "", true, true},
      {MEDIA_TYPE_VIDEO, "rtp/avpf", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.ok, IsAnswerProtocolAcceptable(c.type, c.protocol, c.secure))
        << c.type << " " << c.protocol << " " << c.secure;
  }
  AudioMediaDescription d;
  d.cryptos.push_back(CryptoAttribute(0, "AES_CM_128_HMAC_SHA1_80", "k", ""));
  ChooseRtpProtocol(true, &d);
  EXPECT_EQ("RTP/SAVPF", d.protocol);
  d.cryptos.clear();
  ChooseRtpProtocol(true, &d);
  EXPECT_EQ("UDP/TLS/RTP/SAVPF", d.protocol);
  ChooseRtpProtocol(false, &d);
  EXPECT_EQ("RTP/AVPF", d.protocol);
}

// ---------------------------------------------------------------------------
// SDES.

TEST(SdesTest, KeyLengthsPerSuite) {
  struct Case {
    const char* suite;
    size_t text_length;
    size_t octets;
  } cases[] = {{"AES_CM_128_HMAC_SHA1_80", 40, 30},
               {"AES_CM_128_HMAC_SHA1_32", 40, 30},
               {"AEAD_AES_128_GCM", 40, 28},
               {"AEAD_AES_256_GCM", 60, 44}};
  for (const Case& c : cases) {
    CryptoAttribute a, b;
    ASSERT_TRUE(CreateCryptoAttribute(5, c.suite, &a));
    ASSERT_TRUE(CreateCryptoAttribute(5, c.suite, &b));
    EXPECT_EQ(5, a.tag);
    EXPECT_EQ(c.suite, a.crypto_suite);
    ASSERT_EQ(0u, a.key_params.rfind("inline:", 0));
    std::string key = a.key_params.substr(7);
    EXPECT_EQ(c.text_length, key.size()) << c.suite;
    std::string octets;
    ASSERT_TRUE(
        rtc::Base64::Decode(key, rtc::Base64::DO_STRICT, &octets, nullptr));
    EXPECT_EQ(c.octets, octets.size());
    EXPECT_NE(a.key_params, b.key_params);
    EXPECT_TRUE(a.session_params.empty());
  }
  CryptoAttribute untouched(9, "x", "y", "");
  EXPECT_FALSE(CreateCryptoAttribute(1, "aes_cm_128_hmac_sha1_80", &untouched));
  EXPECT_EQ(9, untouched.tag);
}

TEST(SdesTest, OfferedSuiteListsPerKind) {
  CryptoOptions all;
  all.gcm_suites = true;
  all.aes128_sha1_32_suite = true;
  std::vector<std::string> audio, video, plain;
  GetSupportedAudioSdesCryptoSuiteNames(all, &audio);
  GetSupportedVideoSdesCryptoSuiteNames(all, &video);
  GetSupportedVideoSdesCryptoSuiteNames(CryptoOptions(), &plain);
  EXPECT_EQ((std::vector<std::string>{"AEAD_AES_256_GCM", "AEAD_AES_128_GCM",
                                      "AES_CM_128_HMAC_SHA1_32",
                                      "AES_CM_128_HMAC_SHA1_80"}),
            audio);
  EXPECT_EQ((std::vector<std::string>{"AEAD_AES_256_GCM", "AEAD_AES_128_GCM",
                                      "AES_CM_128_HMAC_SHA1_80"}),
            video);
  EXPECT_EQ(std::vector<std::string>{"AES_CM_128_HMAC_SHA1_80"}, plain);
}

TEST(SdesTest, SelectCryptoTable) {
  struct Case {
    MediaType type;
    std::vector<std::string> offered;
    bool gcm;
    bool short_tag;
    bool bundle;
    const char* expected;  // nullptr: nothing selected.
  } cases[] = {
      {MEDIA_TYPE_AUDIO,
       {"AES_CM_128_HMAC_SHA1_32"},
       false,
       true,
       false,
       "AES_CM_128_HMAC_SHA1_32"},
      {MEDIA_TYPE_AUDIO,
       {"AES_CM_128_HMAC_SHA1_32"},
       false,
       true,
       true,
       nullptr},
      {MEDIA_TYPE_AUDIO,
       {"AES_CM_128_HMAC_SHA1_32"},
       false,
       false,
       false,
       nullptr},
      {MEDIA_TYPE_VIDEO,
       {"AES_CM_128_HMAC_SHA1_32"},
       false,
       true,
       false,
       nullptr},
      {MEDIA_TYPE_VIDEO,
       {"AEAD_AES_128_GCM", "AES_CM_128_HMAC_SHA1_80"},
       true,
       false,
       false,
       "AEAD_AES_128_GCM"},
      {MEDIA_TYPE_VIDEO,
       {"AEAD_AES_128_GCM", "AES_CM_128_HMAC_SHA1_80"},
       false,
       false,
       false,
       "AES_CM_128_HMAC_SHA1_80"},
      {MEDIA_TYPE_AUDIO,
       {"aes_cm_128_hmac_sha1_80"},
       false,
       false,
       false,
       nullptr},
  };
  for (const Case& c : cases) {
    std::unique_ptr<MediaDescription> d;
    if (c.type == MEDIA_TYPE_AUDIO)
      d = std::make_unique<AudioMediaDescription>();
    else
      d = std::make_unique<VideoMediaDescription>();
    int tag = 5;
    for (const std::string& s : c.offered)
      d->cryptos.push_back(CryptoAttribute(tag++, s, "inline:x", ""));
    CryptoOptions options;
    options.gcm_suites = c.gcm;
    options.aes128_sha1_32_suite = c.short_tag;
    CryptoAttribute out;
    bool ok = SelectCrypto(*d, c.bundle, options, &out);
    EXPECT_EQ(c.expected != nullptr, ok);
    if (c.expected && ok) {
      EXPECT_EQ(c.expected, out.crypto_suite);
      // The offered tag is echoed.
      int expected_tag = 5;
      for (const std::string& s : c.offered) {
        if (s == c.expected)
          break;
        ++expected_tag;
      }
      EXPECT_EQ(expected_tag, out.tag);
      EXPECT_NE("inline:x", out.key_params);
    }
  }
}

// ---------------------------------------------------------------------------
// Streams.

TEST(StreamsTest, SsrcGroupsForSimRtxAndFlexfec) {
  rtc::test::CapturingLogSink sink;
  LocalSenderOptions one;
  one.track_id = "t";
  one.simulcast_layer_count = 1;
  one.content_type = 2;
  StreamParams s = CreateSsrcStream(one, "cn", {}, true, true);
  ASSERT_EQ(3u, s.ssrcs.size());
  ASSERT_EQ(2u, s.ssrc_groups.size());
  EXPECT_EQ(SsrcGroup("FID", {s.ssrcs[0], s.ssrcs[1]}), s.ssrc_groups[0]);
  EXPECT_EQ(SsrcGroup("FEC-FR", {s.ssrcs[0], s.ssrcs[2]}), s.ssrc_groups[1]);
  EXPECT_EQ(2, s.content_type);
  EXPECT_EQ("cn", s.cname);

  LocalSenderOptions three = one;
  three.simulcast_layer_count = 3;
  StreamParams sim = CreateSsrcStream(three, "cn", {s}, true, true);
  ASSERT_EQ(6u, sim.ssrcs.size());
  EXPECT_EQ("SIM", sim.ssrc_groups[0].semantics);
  EXPECT_EQ(std::vector<uint32_t>(sim.ssrcs.begin(), sim.ssrcs.begin() + 3),
            sim.ssrc_groups[0].ssrcs);
  ASSERT_EQ(4u, sim.ssrc_groups.size());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(SsrcGroup("FID", {sim.ssrcs[i], sim.ssrcs[3 + i]}),
              sim.ssrc_groups[1 + i]);
  }
  EXPECT_TRUE(sink.Contains("Our FlexFEC implementation only supports"));
  std::set<uint32_t> all(s.ssrcs.begin(), s.ssrcs.end());
  for (uint32_t ssrc : sim.ssrcs) {
    EXPECT_NE(0u, ssrc);
    EXPECT_TRUE(all.insert(ssrc).second);
  }
}

TEST(StreamsTest, AddSenderStreamsReuseRidsAndSctp) {
  struct Case {
    std::vector<const char*> codecs;
    size_t ssrcs;
  } cases[] = {{{"VP8"}, 1},
               {{"VP8", "RTX"}, 2},
               {{"VP8", "FlexFEC-03"}, 2},
               {{"VP8", "kvfec"}, 1},
               {{"VP8", "flexfec"}, 1}};
  for (const Case& c : cases) {
    VideoMediaDescription d;
    int pt = 96;
    for (const char* name : c.codecs)
      d.codecs.push_back(VideoCodec(pt++, name));
    std::vector<StreamParams> current;
    MediaSectionOptions section;
    section.AddSender("t", {"s"});
    AddSenderStreams(section.senders, "cn", &current, &d);
    ASSERT_EQ(1u, d.streams.size());
    EXPECT_EQ(c.ssrcs, d.streams[0].ssrcs.size()) << c.codecs.back();
  }

  // Renegotiation keeps SSRCs, refreshes stream ids; a group id blocks reuse.
  StreamParams old;
  old.id = "t";
  old.ssrcs = {1234};
  old.set_stream_ids({"old"});
  StreamParams grouped = old;
  grouped.groupid = "g";
  grouped.ssrcs = {99};
  std::vector<StreamParams> current = {grouped, old};
  VideoMediaDescription d;
  MediaSectionOptions section;
  section.AddSender("t", {"new"});
  AddSenderStreams(section.senders, "cn", &current, &d);
  ASSERT_EQ(1u, d.streams.size());
  EXPECT_EQ(std::vector<uint32_t>{1234}, d.streams[0].ssrcs);
  EXPECT_EQ("new", current[1].first_stream_id());
  EXPECT_EQ(2u, current.size());

  // SCTP sections: none, and only with the exact protocol names.
  for (const char* protocol : {"DTLS/SCTP", "dtls/sctp"}) {
    DataMediaDescription data;
    data.protocol = protocol;
    std::vector<StreamParams> cur;
    AddSenderStreams(section.senders, "cn", &cur, &data);
    EXPECT_EQ(std::string(protocol) == "DTLS/SCTP" ? 0u : 1u, cur.size());
  }

  // RIDs: two or more are signalled and fill the simulcast fields.
  MediaSectionOptions rid_section;
  SimulcastEntryList layers;
  layers.AddEntry(SimulcastEntry("h", false));
  layers.AddEntry(SimulcastEntry("l", false));
  rid_section.AddSenderInternal("r", {"s"},
                                {RidDescription("h", RidDirection::kSend),
                                 RidDescription("l", RidDirection::kSend)},
                                layers, 2);
  VideoMediaDescription rd;
  std::vector<StreamParams> cur;
  AddSenderStreams(rid_section.senders, "cn", &cur, &rd);
  AddSimulcastToDescription(rid_section, &rd);
  ASSERT_EQ(1u, rd.streams.size());
  EXPECT_TRUE(rd.streams[0].ssrcs.empty());
  EXPECT_EQ(2u, rd.streams[0].rids.size());
  ASSERT_TRUE(rd.receive_rid_stream.has_value());
  EXPECT_TRUE(rd.receive_rid_stream->rids.empty());
  EXPECT_EQ(layers, rd.simulcast.send);
}

// ---------------------------------------------------------------------------
// Whole offers and answers.

TEST_F(MediaSessionTest, SecureBundleOfferAndAnswer) {
  MakeSecure(&tdf_);
  factory_.unified_plan = true;
  MediaSessionOptions options = AudioVideoOptions(true);
  options.sections.emplace_back(MEDIA_TYPE_DATA, "data", MD_SENDRECV, false);
  options.data_channel_kind = 2;
  std::unique_ptr<SessionDescription> offer =
      factory_.CreateOffer(options, nullptr);
  ASSERT_TRUE(offer);
  ASSERT_EQ(3u, offer->contents().size());
  EXPECT_EQ("UDP/TLS/RTP/SAVPF",
            offer->contents()[0].media_description()->protocol);
  EXPECT_EQ("DTLS/SCTP", offer->contents()[2].media_description()->protocol);
  EXPECT_EQ(CONTENT_PROTOCOL_SCTP, offer->contents()[2].protocol);
  EXPECT_TRUE(offer->contents()[0].media_description()->cryptos.empty());
  const ContentGroup* bundle = offer->GetGroupByName("BUNDLE");
  ASSERT_TRUE(bundle);
  EXPECT_EQ((std::vector<std::string>{"audio", "video", "data"}),
            bundle->content_names());
  const TransportDescription& t0 = offer->transports()[0].description;
  for (const ContentTransport& t : offer->transports()) {
    EXPECT_EQ(t0.ice_ufrag, t.description.ice_ufrag);
    EXPECT_EQ(t0.ice_pwd, t.description.ice_pwd);
    EXPECT_EQ(CONNECTIONROLE_ACTPASS, t.description.connection_role);
    EXPECT_TRUE(t.description.identity_fingerprint);
  }
  EXPECT_EQ(3, offer->msid_signaling());
  // Payload types unique across the offer's dynamic range.
  std::set<int> pts;
  for (const auto& c :
       offer->contents()[0].media_description()->ToAudio()->codecs)
    if (c.id >= 96) {
      EXPECT_TRUE(pts.insert(c.id).second);
    }
  for (const auto& c :
       offer->contents()[1].media_description()->ToVideo()->codecs)
    if (c.id >= 96) {
      EXPECT_TRUE(pts.insert(c.id).second) << c.ToString();
    }
  // Streams carry FID groups because video has rtx.
  const StreamParams& vs = offer->contents()[1].media_description()->streams[0];
  EXPECT_EQ(2u, vs.ssrcs.size());
  EXPECT_EQ("FID", vs.ssrc_groups[0].semantics);

  // The other side answers (passive role preferred in section 1).
  TransportDescriptionFactory remote_tdf;
  MakeSecure(&remote_tdf);
  MediaSessionFactory remote(&remote_tdf);
  remote.unified_plan = true;
  remote.SetAudioCodecs({Opus()}, {Opus()});
  remote.video_codecs = {VideoCodec(120, "VP8"), Rtx(121, 120)};
  remote.video_rtp_extensions = {RtpExtension(kAbsSendTime, 7)};
  MediaSessionOptions answer_options = options;
  answer_options.sections[0].direction = MD_RECVONLY;
  std::unique_ptr<SessionDescription> answer =
      remote.CreateAnswer(offer.get(), answer_options, nullptr);
  ASSERT_TRUE(answer);
  ASSERT_EQ(3u, answer->contents().size());
  const ContentGroup* answer_bundle = answer->GetGroupByName("BUNDLE");
  ASSERT_TRUE(answer_bundle);
  EXPECT_EQ(3u, answer_bundle->content_names().size());
  EXPECT_EQ(MD_RECVONLY, answer->contents()[0].media_description()->direction);
  const auto& vcodecs =
      answer->contents()[1].media_description()->ToVideo()->codecs;
  ASSERT_EQ(2u, vcodecs.size());
  // Offered payload types, offer order, apt pointing at the offered VP8.
  EXPECT_EQ("VP8", vcodecs[0].name);
  EXPECT_EQ(98, vcodecs[0].id);
  EXPECT_EQ(99, vcodecs[1].id);
  EXPECT_EQ("98", vcodecs[1].params.at("apt"));
  // Header extensions keep the offerer's ids.
  const auto& ext =
      answer->contents()[1].media_description()->rtp_header_extensions;
  const RtpExtension* abs = RtpExtension::FindByUri(ext, kAbsSendTime);
  ASSERT_TRUE(abs);
  EXPECT_EQ(3, abs->id);
  for (const ContentTransport& t : answer->transports())
    EXPECT_EQ(CONNECTIONROLE_ACTIVE, t.description.connection_role);
  EXPECT_EQ(1, answer->msid_signaling());
}

TEST_F(MediaSessionTest, SdesOfferUsesCryptoAndBundleUpdates) {
  factory_.sdes_policy = SdesPolicy::Required;
  MediaSessionOptions options = AudioVideoOptions(true);
  options.crypto_options.gcm_suites = true;
  std::unique_ptr<SessionDescription> offer =
      factory_.CreateOffer(options, nullptr);
  ASSERT_TRUE(offer);
  const MediaDescription* audio = offer->contents()[0].media_description();
  EXPECT_EQ("RTP/SAVPF", audio->protocol);
  // The BUNDLE update keeps the suites common to both sections.
  std::vector<std::string> suites;
  for (const CryptoAttribute& c : audio->cryptos)
    suites.push_back(c.crypto_suite);
  EXPECT_EQ((std::vector<std::string>{"AEAD_AES_256_GCM", "AEAD_AES_128_GCM",
                                      "AES_CM_128_HMAC_SHA1_80"}),
            suites);
  EXPECT_EQ(audio->cryptos, offer->contents()[1].media_description()->cryptos);

  // Renegotiation keeps the keys.
  std::unique_ptr<SessionDescription> again =
      factory_.CreateOffer(options, offer.get());
  ASSERT_TRUE(again);
  EXPECT_EQ(audio->cryptos, again->contents()[0].media_description()->cryptos);

  // An SDES answer echoes one offered tag and suite.
  MediaSessionFactory remote(&tdf_);
  remote.sdes_policy = SdesPolicy::Required;
  remote.SetAudioCodecs({Opus()}, {Opus()});
  remote.video_codecs = EngineVideoCodecs();
  std::unique_ptr<SessionDescription> answer =
      remote.CreateAnswer(offer.get(), AudioVideoOptions(true), nullptr);
  ASSERT_TRUE(answer);
  const auto& ac = answer->contents()[0].media_description()->cryptos;
  ASSERT_EQ(1u, ac.size());
  EXPECT_EQ("AES_CM_128_HMAC_SHA1_80", ac[0].crypto_suite);
  EXPECT_EQ(2, ac[0].tag);

  // Required SDES and an offer without crypto: the answer fails.
  for (SessionContent& c : offer->contents())
    c.media_description()->cryptos.clear();
  EXPECT_FALSE(
      remote.CreateAnswer(offer.get(), AudioVideoOptions(true), nullptr));
}

TEST(BundleTest, CryptoUpdateWithDisjointSuites) {
  for (bool fingerprints : {false, true}) {
    SessionDescription d;
    const char* suites[] = {"AES_CM_128_HMAC_SHA1_80", "AEAD_AES_128_GCM"};
    ContentGroup group("BUNDLE");
    for (int i = 0; i < 2; ++i) {
      auto m = std::make_unique<AudioMediaDescription>();
      m->protocol = "RTP/SAVPF";
      m->cryptos.push_back(CryptoAttribute(0, suites[i], "inline:k", ""));
      std::string name = "m" + std::to_string(i);
      d.AddContent(name, CONTENT_PROTOCOL_RTP, std::move(m));
      TransportDescription t("u" + std::to_string(i), "p" + std::to_string(i));
      if (fingerprints) {
        uint8_t digest[32] = {1};
        t.identity_fingerprint =
            std::make_unique<rtc::SSLFingerprint>("sha-256", digest, 32);
      }
      d.AddTransport(ContentTransport(name, t));
      group.AddContentName(name);
    }
    EXPECT_EQ(fingerprints, UpdateCryptoParamsForBundle(group, &d));
    if (fingerprints) {
      EXPECT_TRUE(d.contents()[0].media_description()->cryptos.empty());
      EXPECT_TRUE(d.contents()[1].media_description()->cryptos.empty());
    }
    EXPECT_TRUE(UpdateTransportInfoForBundle(group, &d));
    EXPECT_EQ("u0", d.transports()[1].description.ice_ufrag);
    EXPECT_EQ("p0", d.transports()[1].description.ice_pwd);
  }
}

TEST_F(MediaSessionTest, AnswerWithoutBundleCarriesEmptyGroup) {
  std::unique_ptr<SessionDescription> offer =
      factory_.CreateOffer(AudioVideoOptions(true), nullptr);
  ASSERT_TRUE(offer);
  std::unique_ptr<SessionDescription> answer =
      factory_.CreateAnswer(offer.get(), AudioVideoOptions(false), nullptr);
  ASSERT_TRUE(answer);
  const ContentGroup* group = answer->GetGroupByName("BUNDLE");
  ASSERT_TRUE(group);
  EXPECT_TRUE(group->content_names().empty());
  EXPECT_NE(answer->transports()[0].description.ice_ufrag,
            answer->transports()[1].description.ice_ufrag);
}

TEST_F(MediaSessionTest, StoppedSectionsAndRejections) {
  MediaSessionOptions options = AudioVideoOptions(true);
  options.sections[0].stopped = true;
  options.sections[1].stopped = true;
  std::unique_ptr<SessionDescription> offer =
      factory_.CreateOffer(options, nullptr);
  ASSERT_TRUE(offer);
  EXPECT_FALSE(offer->HasGroup("BUNDLE"));
  EXPECT_TRUE(offer->contents()[0].rejected);

  // Data with data_channel_kind 0 is rejected but keeps its transport.
  MediaSessionOptions with_data = AudioVideoOptions(false);
  with_data.sections.emplace_back(MEDIA_TYPE_DATA, "data", MD_SENDRECV, false);
  with_data.data_channel_kind = 1;
  std::unique_ptr<SessionDescription> data_offer =
      factory_.CreateOffer(with_data, nullptr);
  ASSERT_TRUE(data_offer);
  EXPECT_EQ(30720, data_offer->contents()[2].media_description()->bandwidth);
  rtc::test::CapturingLogSink sink;
  with_data.data_channel_kind = 0;
  std::unique_ptr<SessionDescription> answer =
      factory_.CreateAnswer(data_offer.get(), with_data, nullptr);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->contents()[2].rejected);
  EXPECT_TRUE(answer->GetTransportByName("data"));
  EXPECT_TRUE(sink.Contains("Data is not supported in the answer."));

  // Options that do not line up with the offer are refused, not overread.
  MediaSessionOptions short_options = AudioVideoOptions(false);
  EXPECT_FALSE(factory_.CreateAnswer(data_offer.get(), short_options, nullptr));
  EXPECT_FALSE(factory_.CreateAnswer(nullptr, with_data, nullptr));
}

// An offered section without a codec this side can take is rejected as
// RFC 3264 and JSEP ask: port 0, the offered formats (so the format list
// and its rtpmap lines stay valid), inactive, no streams; it leaves the
// BUNDLE group and the other sections are answered as usual.
TEST_F(MediaSessionTest, SectionWithoutCommonCodecIsRejected) {
  MakeSecure(&tdf_);
  factory_.unified_plan = true;
  VideoCodec red(100, "red");
  VideoCodec ulpfec(102, "ulpfec");
  struct Case {
    const char* what;
    std::vector<AudioCodec> audio;
    std::vector<VideoCodec> video;
    bool audio_rejected;
    bool video_rejected;
  } cases[] = {
      {"video codec unknown here",
       {Opus()},
       {VideoCodec(100, "AV1X"), Rtx(101, 100)},
       false,
       true},
      {"video only red, rtx and ulpfec",
       {Opus()},
       {red, Rtx(101, 100), ulpfec},
       false,
       true},
      {"audio codec unknown here",
       {AudioCodec(9, "G722", 8000, 0, 1)},
       {VideoCodec(100, "VP8")},
       true,
       false},
      {"audio only comfort noise and dtmf",
       {AudioCodec(13, "CN", 8000, 0, 1),
        AudioCodec(126, "telephone-event", 8000, 0, 1)},
       {VideoCodec(100, "VP8")},
       true,
       false},
      {"both taken", {Opus()}, {VideoCodec(100, "VP8")}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransportDescriptionFactory remote_tdf;
    MakeSecure(&remote_tdf);
    MediaSessionFactory remote(&remote_tdf);
    remote.unified_plan = true;
    remote.SetAudioCodecs(c.audio, c.audio);
    remote.video_codecs = c.video;
    MediaSessionOptions options = AudioVideoOptions(true);
    options.sections.emplace_back(MEDIA_TYPE_DATA, "data", MD_SENDRECV, false);
    options.data_channel_kind = 2;
    std::unique_ptr<SessionDescription> offer =
        remote.CreateOffer(options, nullptr);
    ASSERT_TRUE(offer);
    rtc::test::CapturingLogSink sink;
    std::unique_ptr<SessionDescription> answer =
        factory_.CreateAnswer(offer.get(), options, nullptr);
    ASSERT_TRUE(answer);
    ASSERT_EQ(3u, answer->contents().size());
    const bool rejected[] = {c.audio_rejected, c.video_rejected, false};
    std::vector<std::string> bundled;
    for (size_t i = 0; i < 3; ++i) {
      const SessionContent& content = answer->contents()[i];
      SCOPED_TRACE(content.name);
      EXPECT_EQ(rejected[i], content.rejected);
      if (!rejected[i]) {
        bundled.push_back(content.name);
        continue;
      }
      const MediaDescription* d = content.media_description();
      EXPECT_EQ(MD_INACTIVE, d->direction);
      EXPECT_TRUE(d->streams.empty());
      EXPECT_TRUE(d->rtp_header_extensions.empty());
      std::vector<int> offered_ids, answered_ids;
      const MediaDescription* o = offer->contents()[i].media_description();
      if (o->ToAudio()) {
        for (const AudioCodec& codec : o->ToAudio()->codecs)
          offered_ids.push_back(codec.id);
        for (const AudioCodec& codec : d->ToAudio()->codecs)
          answered_ids.push_back(codec.id);
      } else {
        for (const VideoCodec& codec : o->ToVideo()->codecs)
          offered_ids.push_back(codec.id);
        for (const VideoCodec& codec : d->ToVideo()->codecs)
          answered_ids.push_back(codec.id);
      }
      EXPECT_FALSE(offered_ids.empty());
      EXPECT_EQ(offered_ids, answered_ids);
      EXPECT_TRUE(sink.Contains("No offered codec of section '" + content.name +
                                "' is supported"));
    }
    const ContentGroup* bundle = answer->GetGroupByName("BUNDLE");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundled, bundle->content_names());
    // Both ends say how large a data channel message they take.
    EXPECT_EQ(
        kSctpMaxReceivedMessageSize,
        offer->contents()[2].media_description()->ToData()->max_message_size);
    EXPECT_EQ(
        kSctpMaxReceivedMessageSize,
        answer->contents()[2].media_description()->ToData()->max_message_size);

    // The written answer: port 0 and an rtpmap line for every format of a
    // rejected section's m= line.
    JsepSessionDescription jsep(SdpType::kAnswer, std::move(answer), "1", "1");
    const std::string text = SdpSerialize(jsep);
    for (size_t i = 0; i < 2; ++i) {
      const std::string kind = i == 0 ? "audio" : "video";
      const size_t m = text.find("m=" + kind + " ");
      ASSERT_NE(std::string::npos, m);
      const std::string mline = text.substr(m, text.find("\r\n", m) - m);
      EXPECT_EQ(rejected[i], mline.rfind("m=" + kind + " 0 ", 0) == 0) << mline;
      std::istringstream fields(mline);
      std::string field;
      for (int f = 0; f < 3; ++f)
        fields >> field;
      while (fields >> field) {
        EXPECT_NE(std::string::npos, text.find("a=rtpmap:" + field + " ", m))
            << field << " in " << mline;
      }
    }
  }
}

TEST_F(MediaSessionTest, MsidSignalingOfAnswers) {
  std::unique_ptr<SessionDescription> offer =
      factory_.CreateOffer(AudioVideoOptions(false), nullptr);
  ASSERT_TRUE(offer);
  struct Case {
    bool unified;
    int offered;
    int expected;
  } cases[] = {{true, 0, 3}, {true, 3, 1}, {true, 2, 2}, {false, 3, 2}};
  for (const Case& c : cases) {
    factory_.unified_plan = c.unified;
    offer->set_msid_signaling(c.offered);
    std::unique_ptr<SessionDescription> answer =
        factory_.CreateAnswer(offer.get(), AudioVideoOptions(false), nullptr);
    ASSERT_TRUE(answer);
    EXPECT_EQ(c.expected, answer->msid_signaling());
  }
}

TEST_F(MediaSessionTest, VadOffStripsComfortNoiseAnyCase) {
  factory_.audio_recv_codecs.push_back(AudioCodec(14, "cn", 16000, 0, 1));
  factory_.audio_send_codecs.push_back(AudioCodec(14, "cn", 16000, 0, 1));
  factory_.ComputeAudioCodecs();
  MediaSessionOptions options = AudioVideoOptions(false);
  options.voice_activity_detection = false;
  std::unique_ptr<SessionDescription> offer =
      factory_.CreateOffer(options, nullptr);
  ASSERT_TRUE(offer);
  for (const AudioCodec& c :
       offer->contents()[0].media_description()->ToAudio()->codecs)
    EXPECT_FALSE(c.name == "cn" || c.name == "CN") << c.name;
}

}  // namespace media_session_test
}  // namespace vexo
