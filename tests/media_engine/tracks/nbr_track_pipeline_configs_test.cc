// The pipeline configuration records the tracks' configurations give.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media_engine/tracks/nbr_audio_receive_track.h"
#include "media_engine/tracks/nbr_audio_send_track.h"
#include "media_engine/tracks/nbr_video_receive_track.h"
#include "media_engine/tracks/nbr_video_send_track.h"
#include "media_engine/video/nbr_video_sink_holder.h"

namespace nbr {
namespace {

TEST(TrackPipelineConfigsTest, AudioReceiveRecordCopiesAndShares) {
  NBRAudioReceiveTrackConfig config(31);
  int transport = 0;
  auto owner = std::make_shared<int>(1);
  auto kept =
      std::make_shared<NBRPipeline>(nullptr, nullptr, "kept", nullptr, nullptr);
  config.rtp_transport = &transport;
  config.transport_owner = owner;
  config.kept_pipeline = kept;
  config.output_mode = 2;
  config.screen = true;
  config.encryption_mode = 3;
  config.encryption_key = {1, 2, 3};
  config.stream_record = std::make_unique<NBRStreamRecord>();

  auto record = make_audio_receive_pipeline_config(config);
  EXPECT_EQ(record->pipeline_id, 31);
  EXPECT_EQ(record->pipeline_type, 5);
  EXPECT_EQ(record->mode, 2);
  EXPECT_TRUE(record->screen);
  EXPECT_EQ(record->rtp_transport, &transport);
  EXPECT_EQ(record->transport_owner, owner);
  EXPECT_EQ(record->engine_object, kept);
  EXPECT_EQ(record->stream_record, config.stream_record.get());
  // The external output node hands remote encoded audio to the record's
  // sink slot.
  EXPECT_EQ(record->media_transport_proxy, &config.stream_record->sink_slot);
  EXPECT_EQ(record->encryption_type, 3);
  EXPECT_EQ(record->encryption_key, std::string("\x01\x02\x03"));

  // Later changes of the track record do not reach the numbers or the key.
  config.encryption_mode = 0;
  config.encryption_key.clear();
  config.output_mode = 1;
  EXPECT_EQ(record->encryption_type, 3);
  EXPECT_EQ(record->encryption_key.size(), 3u);
  EXPECT_EQ(record->mode, 2);
}

TEST(TrackPipelineConfigsTest, UnencryptedRecordsStayEmpty) {
  NBRAudioReceiveTrackConfig audio(1);
  NBRVideoReceiveTrackConfig video(2);
  auto audio_record = make_audio_receive_pipeline_config(audio);
  auto decode = make_video_decode_pipeline_config(video);
  for (const NBRPipelineConfig* record :
       {static_cast<const NBRPipelineConfig*>(audio_record.get()),
        static_cast<const NBRPipelineConfig*>(decode.get())}) {
    EXPECT_EQ(record->encryption_type, 0);
    EXPECT_TRUE(record->encryption_key.empty());
    EXPECT_EQ(record->encryption_context, nullptr);
  }
}

TEST(TrackPipelineConfigsTest, VideoReceiveRecordsShareIdAndMode) {
  NBRVideoReceiveTrackConfig config(44);
  config.receive_mode = 3;
  config.jitter_buffer_value = 250;
  config.subscribe_event_session_id = 6;
  config.encoded_sink_slot = std::make_shared<NBREncodedFrameSinkSlot>(1);
  config.video_sink_holder =
      std::make_shared<NBRVideoSinkHolder>(std::shared_ptr<NBRVideoRender>());
  config.receive_context = std::make_shared<int>(5);
  config.encryption_mode = 1;
  config.encryption_key = {9};

  auto decode = make_video_decode_pipeline_config(config);
  auto output = make_video_output_pipeline_config(config);
  EXPECT_EQ(decode->pipeline_id, 44);
  EXPECT_EQ(output->pipeline_id, 44);
  EXPECT_EQ(decode->pipeline_type, 8);
  EXPECT_EQ(output->pipeline_type, 9);
  EXPECT_EQ(decode->mode, 3);
  EXPECT_EQ(output->output_kind, 3);
  EXPECT_EQ(decode->jitter_buffer_value, 250);
  EXPECT_EQ(decode->subscribe_event_session_id, 6);
  EXPECT_EQ(decode->encoded_sink_slot, config.encoded_sink_slot);
  EXPECT_EQ(decode->receive_context, config.receive_context);
  EXPECT_EQ(output->render_target, config.video_sink_holder);
  EXPECT_EQ(decode->encryption_key, std::string("\x09"));
  config.receive_mode = 1;
  config.encryption_key.push_back(10);
  EXPECT_EQ(decode->mode, 3);
  EXPECT_EQ(decode->encryption_key.size(), 1u);
}

TEST(TrackPipelineConfigsTest, SendRecordsCarryTheTrackId) {
  NBRAudioSendTrackConfig audio(7);
  audio.audio_input_type = 2;
  audio.mline = true;
  auto audio_record = make_audio_send_pipeline_config(audio);
  EXPECT_EQ(audio_record->pipeline_id, 7);
  EXPECT_EQ(audio_record->pipeline_type, 4);
  EXPECT_EQ(audio_record->mode, 2);
  EXPECT_TRUE(audio_record->mline);
  EXPECT_EQ(nullptr, audio_record->external_source);
  // With a stream record, the external input node's proxy is its sink slot.
  audio.stream_record = std::make_unique<NBRStreamRecord>();
  EXPECT_EQ(&audio.stream_record->sink_slot,
            make_audio_send_pipeline_config(audio)->external_source);

  NBRVideoSendTrackConfig video(8);
  video.layer_count = 3;
  video.source_flag = true;
  auto input = make_video_input_pipeline_config(video);
  auto encode = make_video_encode_pipeline_config(video);
  EXPECT_EQ(input->pipeline_type, 6);
  EXPECT_EQ(encode->pipeline_type, 7);
  EXPECT_EQ(input->stream_count, 3);
  EXPECT_EQ(encode->stream_count, 3);
  EXPECT_TRUE(encode->screen);
  EXPECT_EQ(encode->mode, 1);
}

}  // namespace
}  // namespace nbr
