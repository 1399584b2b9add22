#include "media_engine/session/session_description.h"

#include <gtest/gtest.h>

#include "pc/sdp/content_lookup.h"

namespace vexo {
namespace {

TEST(SessionDescriptionTest, Defaults) {
  SessionDescription desc;
  EXPECT_TRUE(desc.contents().empty());
  EXPECT_TRUE(desc.msid_supported());
  EXPECT_EQ(2, desc.msid_signaling());
  EXPECT_FALSE(desc.extmap_allow_mixed());
  VideoMediaDescription video;
  EXPECT_EQ(1, video.kvfec_type);
  EXPECT_EQ(-1, video.rsfec_version);
  EXPECT_EQ(-1, video.bandwidth);
  EXPECT_EQ(MD_SENDRECV, video.direction);
  EXPECT_TRUE(video.connection_address.IsNil());
}

TEST(SessionDescriptionTest, ContentsByName) {
  SessionDescription desc;
  desc.AddContent("0", CONTENT_PROTOCOL_RTP,
                  std::make_unique<AudioMediaDescription>());
  desc.AddContent("0", CONTENT_PROTOCOL_RTP,
                  std::make_unique<VideoMediaDescription>());
  EXPECT_EQ(MEDIA_TYPE_AUDIO, desc.GetContentDescriptionByName("0")->Type());
  EXPECT_TRUE(desc.RemoveContentByName("0"));
  EXPECT_EQ(MEDIA_TYPE_VIDEO, desc.GetContentDescriptionByName("0")->Type());
  EXPECT_TRUE(desc.RemoveContentByName("0"));
  EXPECT_FALSE(desc.RemoveContentByName("0"));
}

TEST(SessionDescriptionTest, ExtmapMixedModeOnAdd) {
  SessionDescription desc;
  auto media = std::make_unique<AudioMediaDescription>();
  media->extmap_mixed_mode = EXTMAP_MIXED_MEDIA;
  desc.AddContent("a", CONTENT_PROTOCOL_RTP, std::move(media));
  EXPECT_EQ(EXTMAP_MIXED_MEDIA,
            desc.GetContentDescriptionByName("a")->extmap_mixed_mode);
  desc.set_extmap_allow_mixed(true);
  EXPECT_EQ(EXTMAP_MIXED_SESSION,
            desc.GetContentDescriptionByName("a")->extmap_mixed_mode);
  auto media2 = std::make_unique<AudioMediaDescription>();
  media2->extmap_mixed_mode = EXTMAP_MIXED_MEDIA;
  desc.AddContent("b", CONTENT_PROTOCOL_RTP, std::move(media2));
  EXPECT_EQ(EXTMAP_MIXED_SESSION,
            desc.GetContentDescriptionByName("b")->extmap_mixed_mode);
}

TEST(SessionDescriptionTest, Groups) {
  SessionDescription desc;
  ContentGroup first("BUNDLE");
  first.AddContentName("a");
  first.AddContentName("a");
  EXPECT_EQ(1u, first.content_names().size());
  EXPECT_FALSE(first.RemoveContentName("x"));
  ContentGroup second("BUNDLE");
  second.AddContentName("b");
  desc.AddGroup(first);
  desc.AddGroup(second);
  EXPECT_EQ("a", *desc.GetGroupByName("BUNDLE")->FirstContentName());
  EXPECT_EQ(2u, desc.GetGroupsByName("BUNDLE").size());
  desc.RemoveGroupByName("BUNDLE");
  EXPECT_EQ("b", *desc.GetGroupByName("BUNDLE")->FirstContentName());
}

TEST(SessionDescriptionTest, CloneIsIndependent) {
  auto desc = std::make_unique<SessionDescription>();
  auto video = std::make_unique<VideoMediaDescription>();
  video->codecs.emplace_back(96, "VP8");
  SimulcastSpec spec;
  spec.send.AddEntry(SimulcastEntry("h", false));
  video->SetSimulcast(spec);
  StreamParams rids;
  rids.rids.emplace_back("r", RidDirection::kReceive);
  video->receive_rid_stream = rids;
  video->connection_address = rtc::SocketAddress("192.0.2.9", 7);
  desc->AddContent("v", CONTENT_PROTOCOL_RTP, std::move(video));
  desc->AddTransport(ContentTransport("v", TransportDescription("u", "p")));
  auto copy = desc->Clone();
  const MediaDescription* source = desc->GetContentDescriptionByName("v");
  desc.reset();
  const VideoMediaDescription* cloned =
      copy->GetContentDescriptionByName("v")->ToVideo();
  ASSERT_TRUE(cloned);
  EXPECT_NE(source, cloned);
  EXPECT_TRUE(cloned->HasSimulcast());
  EXPECT_EQ("r", cloned->receive_rid_stream->rids[0].rid);
  EXPECT_EQ("VP8", cloned->codecs[0].name);
  EXPECT_EQ(7, cloned->connection_address.port());
  EXPECT_EQ("u", copy->GetTransportByName("v")->description.ice_ufrag);

  VideoMediaDescription only_rids;
  only_rids.receive_rid_stream = rids;
  EXPECT_FALSE(only_rids.HasSimulcast());
}

TEST(ContentLookupTest, SkipsContentsWithoutDescription) {
  SessionDescription desc;
  desc.AddContent("none", CONTENT_PROTOCOL_RTP, nullptr);
  desc.AddContent("v", CONTENT_PROTOCOL_RTP,
                  std::make_unique<VideoMediaDescription>());
  EXPECT_EQ("v", GetFirstVideoContent(&desc)->name);
  EXPECT_FALSE(IsDataContent(nullptr));
  EXPECT_FALSE(GetFirstAudioContent(&desc));
  EXPECT_FALSE(GetFirstAudioContent(static_cast<SessionDescription*>(nullptr)));
}

TEST(RtpRecordsTest, Defaults) {
  EXPECT_EQ(std::vector<int>{1}, CryptoOptions().SupportedSrtpSuites());
  CryptoOptions all;
  all.gcm_suites = true;
  all.aes128_sha1_32_suite = true;
  EXPECT_EQ((std::vector<int>{8, 7, 2, 1}), all.SupportedSrtpSuites());
  EXPECT_EQ("INVALID_MODIFICATION",
            ToString(RTCErrorType::INVALID_MODIFICATION));
  RtpEncodingParameters enc;
  EXPECT_EQ(1.0, enc.bitrate_priority);
  EXPECT_TRUE(enc.active);
  EXPECT_FALSE(enc.ssrc);
  RtpParameters params;
  EXPECT_TRUE(params.rtcp.mux);
  EXPECT_FALSE(params.rtcp.reduced_size);
  EXPECT_EQ(3, params.degradation_preference);
  RtcpFeedback fb;
  EXPECT_EQ(RtcpFeedbackType::Ccm, fb.type);
  EXPECT_FALSE(fb.message_type);
  RTCError error(RTCErrorType::SYNTAX_ERROR, "bad");
  RTCError moved(std::move(error));
  EXPECT_STREQ("bad", moved.message());
  EXPECT_STREQ("", error.message());  // NOLINT: moved-from on purpose
}

TEST(RtpExtensionTest, SetsAndFilter) {
  EXPECT_FALSE(
      RtpExtension::IsSupportedForVideo("URN:IETF:PARAMS:RTP-HDREXT:TOFFSET"));
  EXPECT_FALSE(
      RtpExtension::IsSupportedForVideo("urn:ietf:params:rtp-hdrext:toffset "));
  EXPECT_TRUE(RtpExtension::IsSupportedForAudio("urn:nimbra:tarsi"));
  EXPECT_FALSE(RtpExtension::IsSupportedForVideo("urn:nimbra:tarsi"));
  EXPECT_FALSE(RtpExtension::IsEncryptionSupported("urn:nimbra:tarsi"));
  EXPECT_TRUE(RtpExtension::IsSupportedForVideo("urn:3gpp:video-orientation"));
  EXPECT_FALSE(RtpExtension::IsSupportedForAudio("urn:3gpp:video-orientation"));
  std::vector<RtpExtension> in = {RtpExtension("A", 1),
                                  RtpExtension("A", 2, true),
                                  RtpExtension("B", 3), RtpExtension("B", 4)};
  EXPECT_EQ((std::vector<RtpExtension>{RtpExtension("A", 2, true),
                                       RtpExtension("B", 4)}),
            RtpExtension::FilterDuplicateNonEncrypted(in));
  EXPECT_EQ("{uri: A, id: 2, encrypt}", RtpExtension("A", 2, true).ToString());
  EXPECT_EQ(nullptr, RtpExtension::FindByUri({}, "A"));
}

}  // namespace
}  // namespace vexo
