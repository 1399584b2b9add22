// The video jitter buffer node's audio binding: set up from its settings,
// then moved by the A/V sync bind message of the media engine and by the
// pipeline manager's audio pipeline messages.
#include "media_engine/video_jitter_buffer/nbr_net_video_jitter_buffer_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "media_engine/framework/nbr_avsync_bind_message.h"
#include "media_engine/pipelines/nbr_video_decode_pipeline.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/pipelines/pipeline_test_support.h"

namespace nbr {
namespace {

constexpr uint32_t kJbVideoId = 21;
constexpr uint32_t kJbAudioId = 5;
constexpr uint32_t kJbOtherAudioId = 6;

TEST(AvsyncBindMessageTest, FieldsAndReading) {
  NBRAvsyncBindMessage message(5, 9, true);
  EXPECT_EQ(message.type(), 1028);
  EXPECT_EQ(message.sender(), nullptr);
  EXPECT_EQ(message.fields().get_uint32(3), 5u);
  EXPECT_EQ(message.fields().get_uint32(3005), 9u);
  EXPECT_EQ(message.fields().get_bool(3011), true);
  NBRAvsyncBindMessage::Fields read = NBRAvsyncBindMessage::Read(message);
  EXPECT_EQ(read.audio_track_id, 5u);
  EXPECT_EQ(read.video_track_id, 9u);
  EXPECT_EQ(read.bind, true);
  // A field of another kind reads as missing.
  NBRMessage other(1028);
  other.fields().set(3, NbrMessageValue::FromBool(true));
  read = NBRAvsyncBindMessage::Read(other);
  EXPECT_FALSE(read.audio_track_id.has_value());
  EXPECT_FALSE(read.video_track_id.has_value());
  EXPECT_FALSE(read.bind.has_value());
}

class VideoJitterBufferAvSyncTest : public ::testing::Test {
 protected:
  VideoJitterBufferAvSyncTest() {
    env_.context.add_video_recv_pipeline(kJbVideoId, false);
    env_.context.add_audio_recv_pipeline(kJbAudioId);
    env_.context.add_audio_recv_pipeline(kJbOtherAudioId);
    config_ = std::make_shared<NBRVideoDecodePipelineConfig>(kJbVideoId);
  }
  NBRNetVideoJitterBufferNode* Build(int32_t audio_pipeline_id) {
    config_->av_sync_audio_pipeline_id = audio_pipeline_id;
    decode_ = std::make_unique<NBRVideoDecodePipeline>(
        &env_.registry, &env_.context, "video_decode_pipeline_21",
        &env_.manager, config_);
    auto* jb = dynamic_cast<NBRNetVideoJitterBufferNode*>(
        test::FindChild(*decode_, "NVJb"));
    if (jb)
      jb->set_state(kReady);
    return jb;
  }
  void Send(const NBRMessage& message) { env_.manager.dispatch(message); }
  static NBRMessage PipelineMessage(int32_t type,
                                    uint32_t audio,
                                    uint32_t video = 0) {
    NBRMessage message(type);
    message.fields().set(3, NbrMessageValue::FromUint32(audio));
    message.fields().set(9, NbrMessageValue::FromUint32(5));
    if (type == 4)
      message.fields().set(3005, NbrMessageValue::FromUint32(video));
    return message;
  }

  test::PipelineEnv env_;
  std::shared_ptr<NBRVideoDecodePipelineConfig> config_;
  std::unique_ptr<NBRVideoDecodePipeline> decode_;
};

TEST_F(VideoJitterBufferAvSyncTest, SetupBindsToTheConfiguredAudio) {
  test::LogCapture log(rtc::LS_INFO);
  NBRNetVideoJitterBufferNode* jb = Build(kJbAudioId);
  ASSERT_NE(jb, nullptr);
  ASSERT_NE(jb->av_sync(), nullptr);
  EXPECT_TRUE(jb->av_sync()->bound());
  EXPECT_EQ(jb->av_sync()->audio_pipeline_id(), kJbAudioId);
  decode_.reset();
  jb = Build(0);
  ASSERT_NE(jb, nullptr);
  EXPECT_FALSE(jb->av_sync()->bound());
  EXPECT_TRUE(log.Contains("no sync for video jitter buffer"));
}

TEST_F(VideoJitterBufferAvSyncTest, BindMessagesMoveTheBinding) {
  NBRNetVideoJitterBufferNode* jb = Build(kJbAudioId);
  ASSERT_NE(jb, nullptr);
  VideoAvSync* sync = jb->av_sync();
  const struct {
    uint32_t audio;
    uint32_t video;
    bool bind;
    uint32_t bound_to;
    uint32_t saved;
  } kSteps[] = {
      // Another video's binding that names neither side: not ours.
      {kJbOtherAudioId, 33, true, kJbAudioId, VideoAvSync::kUnbound},
      // Our video follows another audio; the first audio is remembered.
      {kJbOtherAudioId, kJbVideoId, true, kJbOtherAudioId, kJbAudioId},
      // The unbind before a re-bind carries video id 0 and restores.
      {kJbOtherAudioId, 0, false, kJbAudioId, VideoAvSync::kUnbound},
      {kJbOtherAudioId, kJbVideoId, true, kJbOtherAudioId, kJbAudioId},
      // An explicit unbind names our video.
      {kJbOtherAudioId, kJbVideoId, false, kJbAudioId, VideoAvSync::kUnbound},
      // Another video takes our audio: we let it go.
      {kJbAudioId, 40, true, 0, kJbAudioId},
  };
  int step = 0;
  for (const auto& s : kSteps) {
    SCOPED_TRACE(step++);
    Send(NBRAvsyncBindMessage(s.audio, s.video, s.bind));
    EXPECT_EQ(sync->audio_pipeline_id(), s.bound_to);
    EXPECT_EQ(sync->saved_audio_pipeline_id(), s.saved);
  }
}

TEST_F(VideoJitterBufferAvSyncTest, AudioPipelineMessages) {
  NBRNetVideoJitterBufferNode* jb = Build(kJbAudioId);
  ASSERT_NE(jb, nullptr);
  VideoAvSync* sync = jb->av_sync();
  // A track added for another video changes nothing.
  Send(PipelineMessage(4, kJbOtherAudioId, 99));
  EXPECT_EQ(sync->audio_pipeline_id(), kJbAudioId);
  Send(PipelineMessage(4, kJbOtherAudioId, kJbVideoId));
  EXPECT_EQ(sync->audio_pipeline_id(), kJbOtherAudioId);
  EXPECT_TRUE(sync->bound());
  // The removal of another audio pipeline changes nothing; of ours unbinds.
  Send(PipelineMessage(2, kJbAudioId));
  EXPECT_TRUE(sync->bound());
  Send(PipelineMessage(2, kJbOtherAudioId));
  EXPECT_FALSE(sync->bound());
  // Messages without the jitter buffer mark are not taken.
  NBRMessage unmarked(4);
  unmarked.fields().set(3, NbrMessageValue::FromUint32(kJbAudioId));
  unmarked.fields().set(3005, NbrMessageValue::FromUint32(kJbVideoId));
  Send(unmarked);
  EXPECT_FALSE(sync->bound());
}

TEST_F(VideoJitterBufferAvSyncTest, IncompleteBindMessagesAreLogged) {
  NBRNetVideoJitterBufferNode* jb = Build(kJbAudioId);
  ASSERT_NE(jb, nullptr);
  const struct {
    bool audio, video, bind;
    const char* line;
  } kCases[] = {
      {false, true, true, "audio_pipeline_id not set."},
      {true, false, true, "video_sync_pipeline_id not set."},
      {true, true, false, "is_bind not set."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    test::LogCapture log(rtc::LS_WARNING);
    NBRMessage message(1028);
    if (c.audio)
      message.fields().set(3, NbrMessageValue::FromUint32(kJbOtherAudioId));
    if (c.video)
      message.fields().set(3005, NbrMessageValue::FromUint32(kJbVideoId));
    if (c.bind)
      message.fields().set(3011, NbrMessageValue::FromBool(true));
    Send(message);
    EXPECT_TRUE(log.Contains(c.line));
    EXPECT_EQ(jb->av_sync()->audio_pipeline_id(), kJbAudioId);
  }
}

}  // namespace
}  // namespace nbr
