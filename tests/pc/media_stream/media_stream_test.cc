#include "pc/media_stream/media_stream.h"

#include <gtest/gtest.h>

#include "media_engine/session/media_types.h"

namespace vexo {
namespace {

struct FirstPackets : public StreamFirstPacketObserver {
  void OnFirstPacketArrived(const std::string& stream_id,
                            const std::string& track_id,
                            const std::string& kind,
                            int64_t value) override {
    seen.push_back(stream_id + "/" + track_id + "/" + kind + "/" +
                   std::to_string(value));
  }
  std::vector<std::string> seen;
};

TEST(MediaStreamTest, FirstPacketRelay) {
  auto stream = MediaStream::Create("s");
  auto audio = AudioTrack::Create("a");
  auto duplicate = AudioTrack::Create("a");
  FirstPackets observer;
  EXPECT_TRUE(stream->AddTrack(audio.get()));
  // Refused, but it now reports to this stream.
  EXPECT_FALSE(stream->AddTrack(duplicate.get()));
  EXPECT_EQ(1u, stream->GetAudioTracks().size());
  audio->OnFirstPacket(5);
  EXPECT_TRUE(observer.seen.empty());
  stream->SetFirstPacketObserver(&observer);
  audio->OnFirstPacket(5);
  duplicate->OnFirstPacket(6);
  EXPECT_EQ((std::vector<std::string>{"s/a/audio/5", "s/a/audio/6"}),
            observer.seen);
  stream->SetFirstPacketObserver(nullptr);
  audio->OnFirstPacket(7);
  EXPECT_EQ(2u, observer.seen.size());

  // Removing a track that is not here still clears its receiver.
  stream->SetFirstPacketObserver(&observer);
  auto stranger = VideoTrack::Create("x");
  stranger->SetFirstPacketReceived(stream.get());
  EXPECT_FALSE(stream->RemoveTrack(stranger.get()));
  stranger->OnFirstPacket(1);
  EXPECT_EQ(2u, observer.seen.size());
  EXPECT_FALSE(stream->RemoveTrack(static_cast<AudioTrack*>(nullptr)));
}

TEST(MediaStreamTest, ObserverReportsAddsAndRemoves) {
  auto stream = MediaStream::Create("s");
  std::vector<std::string> events;
  {
    MediaStreamObserver observer(
        stream,
        [&](AudioTrack* t, MediaStream*) { events.push_back("+a" + t->id()); },
        [&](AudioTrack* t, MediaStream*) { events.push_back("-a" + t->id()); },
        [&](VideoTrack* t, MediaStream*) { events.push_back("+v" + t->id()); },
        [&](VideoTrack* t, MediaStream*) { events.push_back("-v" + t->id()); });
    auto a1 = AudioTrack::Create("1");
    auto a2 = AudioTrack::Create("2");
    auto a3 = AudioTrack::Create("3");
    auto v1 = VideoTrack::Create("1");
    stream->AddTrack(a1.get());
    stream->AddTrack(a2.get());
    stream->AddTrack(a3.get());
    stream->AddTrack(v1.get());  // shares the id with an audio track
    EXPECT_TRUE(stream->RemoveTrack(a2.get()));
    auto tracks = stream->GetAudioTracks();
    ASSERT_EQ(2u, tracks.size());
    EXPECT_EQ("1", tracks[0]->id());
    EXPECT_EQ("3", tracks[1]->id());
  }
  EXPECT_EQ((std::vector<std::string>{"+a1", "+a2", "+a3", "+v1", "-a2"}),
            events);
  // The observer unregistered itself.
  auto a4 = AudioTrack::Create("4");
  stream->AddTrack(a4.get());
  EXPECT_EQ(5u, events.size());
}

TEST(MediaTypesTest, NamesAndPacketChecks) {
  EXPECT_EQ("", SdpTypeToString(static_cast<SdpType>(3)));
  EXPECT_EQ("video", MediaTypeToString(MEDIA_TYPE_VIDEO));
  const uint8_t rtcp[] = {0x80, 200, 0, 6};
  const uint8_t not_rtcp[] = {0x80, 111};
  EXPECT_TRUE(LooksLikeRtcp(rtcp, sizeof(rtcp)));
  EXPECT_FALSE(LooksLikeRtcp(not_rtcp, sizeof(not_rtcp)));
  uint8_t rtp[12] = {0x80, 96, 0x12, 0x34, 0, 0, 0, 0, 0xde, 0xad, 0xbe, 0xef};
  EXPECT_TRUE(LooksLikeRtp(rtp, 12));
  EXPECT_FALSE(LooksLikeRtp(rtp, 11));
  rtp[0] = 0x40;
  EXPECT_FALSE(LooksLikeRtp(rtp, 12));
  int seq = 0;
  uint32_t ssrc = 0;
  EXPECT_TRUE(RtpSequenceNumberOf(rtp, 12, &seq));
  EXPECT_EQ(0x1234, seq);
  EXPECT_TRUE(RtpSsrcOf(rtp, 12, &ssrc));
  EXPECT_EQ(0xdeadbeefu, ssrc);
  EXPECT_FALSE(RtpSsrcOf(nullptr, 12, &ssrc));
  EXPECT_TRUE(IsValidRtpRtcpPacketSize(false, 2048));
  EXPECT_FALSE(IsValidRtpRtcpPacketSize(false, 2049));
  EXPECT_TRUE(IsValidRtpRtcpPacketSize(true, 4));
  EXPECT_FALSE(IsValidRtpRtcpPacketSize(false, 11));
  EXPECT_FALSE(IsValidRtpPayloadType(-1));
  EXPECT_EQ((std::vector<std::string>{"VexoVC1", "VexoVC1Scc", "H264"}),
            DefaultSupportedCodecNames().video);
}

TEST(MediaTypesTest, FailureCallbacksDoNotRecurse) {
  // An observer overriding neither form: the error form reaches the text
  // form, which logs and returns.
  DescriptionFailureCallbacks plain;
  plain.OnFailure(RTCError(RTCErrorType::INTERNAL_ERROR, "boom"));
  plain.OnFailure(std::string("boom"));
  struct TextOnly : DescriptionFailureCallbacks {
    using DescriptionFailureCallbacks::OnFailure;
    void OnFailure(const std::string& e) override { got = e; }
    std::string got;
  } text_only;
  text_only.OnFailure(RTCError(RTCErrorType::SYNTAX_ERROR, "why"));
  EXPECT_EQ("why", text_only.got);
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

TEST(MediaStreamTest, ReferenceCount) {
  auto stream = MediaStream::Create("s");
  EXPECT_TRUE(stream->HasOneReference());
  stream->AddReference();
  EXPECT_FALSE(stream->HasOneReference());
  EXPECT_TRUE(stream->ReleaseReference());
  EXPECT_TRUE(stream->HasOneReference());
}

}  // namespace
}  // namespace vexo
