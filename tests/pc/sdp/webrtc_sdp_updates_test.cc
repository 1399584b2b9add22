#include <gtest/gtest.h>

#include "pc/sdp/webrtc_sdp.h"

namespace vexo {
namespace {

std::unique_ptr<JsepSessionDescription> Named(const char* audio_name) {
  auto desc = std::make_unique<SessionDescription>();
  auto audio = std::make_unique<AudioMediaDescription>();
  audio->codecs.emplace_back(111, "opus", 48000, 0, 2);
  desc->AddContent(audio_name, CONTENT_PROTOCOL_RTP, std::move(audio));
  desc->AddContent("video", CONTENT_PROTOCOL_RTP,
                   std::make_unique<VideoMediaDescription>());
  desc->AddTransport(
      ContentTransport(audio_name, TransportDescription("u", "p")));
  desc->set_msid_signaling(1);
  return std::make_unique<JsepSessionDescription>(SdpType::kOffer,
                                                  std::move(desc), "1", "1");
}

const MediaDescription* Audio(const JsepSessionDescription& j) {
  return j.description()->contents()[0].description.get();
}

TEST(SdpUpdatesTest, MergeSsrcLines) {
  auto j = Named("audio");
  const std::string text = "a=ssrc:5 cname:x\r\na=ssrc:5 msid:s t\r\n";
  EXPECT_TRUE(MergeSsrcLinesIntoContent(text, j.get(), MEDIA_TYPE_AUDIO,
                                        nullptr, nullptr));
  ASSERT_EQ(1u, Audio(*j)->streams.size());
  EXPECT_EQ("t", Audio(*j)->streams[0].id);
  ASSERT_EQ(1u, Audio(*j)->updated_streams.size());
  EXPECT_EQ(2, j->description()->msid_signaling());
  // A second merge extends the stream and creates nothing.
  EXPECT_TRUE(MergeSsrcLinesIntoContent(text, j.get(), MEDIA_TYPE_AUDIO,
                                        nullptr, nullptr));
  EXPECT_EQ((std::vector<uint32_t>{5, 5}), Audio(*j)->streams[0].ssrcs);
  EXPECT_TRUE(Audio(*j)->updated_streams.empty());
  // An invalid first line: nothing read, the updated list emptied.
  EXPECT_TRUE(MergeSsrcLinesIntoContent("a= x\r\n", j.get(), MEDIA_TYPE_AUDIO,
                                        nullptr, nullptr));
  SdpParseError error;
  EXPECT_FALSE(MergeSsrcLinesIntoContent("a=ssrc:x cname:y\r\n", j.get(),
                                         MEDIA_TYPE_AUDIO, nullptr, &error));
  EXPECT_EQ("Invalid value: x.", error.description);

  auto other = Named("0");
  EXPECT_FALSE(MergeSsrcLinesIntoContent(text, other.get(), MEDIA_TYPE_AUDIO,
                                         nullptr, nullptr));
}

TEST(SdpUpdatesTest, MslabelsOfTheAudioText) {
  auto j = Named("audio");
  EXPECT_TRUE(UpdateStreamsFromSsrcText(j.get(), "", "").empty());
  const std::string audio =
      "a=ssrc:1 cname:c\r\na=ssrc:1 mslabel:m1\r\n"
      "a=ssrc:2 cname:c\r\na=ssrc:2 mslabel:m1\r\n"
      "a=ssrc:3 cname:c\r\na=ssrc:3 mslabel:m2\r\n";
  EXPECT_EQ((std::vector<std::string>{"m1", "m2"}),
            UpdateStreamsFromSsrcText(j.get(), audio, ""));
}

TEST(SdpUpdatesTest, CopyCandidates) {
  auto source = Named("0");
  auto dest = Named("0");
  Candidate a(1, "udp", rtc::SocketAddress("10.0.0.1", 1), 1, "", "", "local",
              0, "a");
  Candidate b(1, "udp", rtc::SocketAddress("10.0.0.2", 2), 1, "", "", "local",
              0, "b");
  JsepIceCandidate ja("0", 0, a), jb("0", 0, b);
  source->AddCandidate(&ja);
  source->AddCandidate(&jb);
  dest->AddCandidate(&jb);
  CopyCandidatesFromDescription(source.get(), "0", dest.get());
  ASSERT_EQ(2u, dest->candidates(0)->count());
  EXPECT_EQ("a", dest->candidates(0)->at(1)->candidate().foundation());
  CopyCandidatesFromDescription(nullptr, "0", dest.get());
  CopyCandidatesFromDescription(source.get(), "missing", dest.get());
  EXPECT_EQ(2u, dest->candidates(0)->count());
}

}  // namespace
}  // namespace vexo
