// The loss the far end's receiver reports give (the RTCP receive node
// writes it into the audio send context) reaches the input stream as its
// expected loss, option 10009, so that the encoder's in-band FEC follows
// the link; a loss rate the encoder parameters fix stays.
#include <gtest/gtest.h>

#include <vector>

#include "media_engine/pipelines/nbr_audio_send_pipeline.h"
#include "tests/media_engine/pipelines/pipeline_test_support.h"

namespace nbr {
namespace nbr_audio_send_reported_loss_test {

constexpr uint32_t kPipelineId = 6;

std::vector<int32_t> ValuesOf(const test::FakeInputStream& stream,
                              int32_t key) {
  std::vector<int32_t> values;
  for (const auto& entry : stream.values) {
    if (entry.first == key)
      values.push_back(entry.second);
  }
  return values;
}

// A run of `frames` frames, each pushed with the reported loss `report`.
struct Reports {
  uint32_t report;
  int frames;
};

TEST(AudioSendReportedLossTest, ReportedLossBecomesTheStreamsExpectedLoss) {
  constexpr int kHold = NBRAudioInputStreamSink::kHeldLossFrames;
  struct Case {
    const char* name;
    int32_t fixed_loss;            // The parameters' loss rate; -1 not set.
    std::vector<Reports> reports;  // loss_percent before the frames.
    std::vector<int32_t> written;  // Option 10009 as written, in order.
  } cases[] = {
      // A clean link writes nothing (the option's default is 0).
      {"a clean link", -1, {{0, 3 * kHold}}, {}},
      // A rise is written at once, each value once.
      {"rises", -1, {{0, 2}, {10, 3}, {25, 2}}, {10, 25}},
      // A lower report replaces the held one only after kHold frames below
      // it; a report back at the held value starts the hold again.
      {"falls after the hold",
       -1,
       {{20, 1}, {5, kHold - 1}, {20, 1}, {5, kHold - 1}, {5, 1}, {0, kHold}},
       {20, 5, 0}},
      // The parameters' rate is written when the pipeline is built and kept.
      {"fixed rate kept", 5, {{10, 2}, {30, kHold}}, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::PipelineEnv env;
    env.context.add_audio_send_pipeline(kPipelineId);
    NBRAudioSendSubpipelineContext* send =
        env.context.find_audio_send_subpipeline_context(kPipelineId);
    ASSERT_NE(nullptr, send);
    send->audio_enc_params.enc_codec_type = 10001;
    send->audio_enc_params.enc_sample_rate = 48000;
    send->audio_enc_params.enc_channel_num = 1;
    send->audio_enc_params.target_bitrate = 0;
    send->audio_enc_params.use_fec = true;
    send->audio_enc_params.packet_loss_rate = c.fixed_loss;
    auto stream = std::make_shared<test::FakeInputStream>();
    auto config = std::make_shared<NBRAudioSendPipelineConfig>(kPipelineId);
    config->input_stream = stream;
    NBRAudioSendPipeline pipeline(&env.registry, &env.context,
                                  "audio_send_pipeline_6", &env.manager,
                                  config);
    uint8_t payload[20] = {1, 2, 3};
    VaeAudioBuffer buffer;
    buffer.payload = payload;
    buffer.length = sizeof(payload);
    buffer.format.codec_type = 10001;
    buffer.format.sample_rate = 48000;
    buffer.format.channel_num = 1;
    buffer.format.dtx = send->audio_enc_params.dtx;
    for (const Reports& run : c.reports) {
      send->loss_percent = run.report;
      for (int i = 0; i < run.frames; ++i) {
        ASSERT_EQ(0,
                  pipeline.sink()->on_push_audio_buffer(stream.get(), buffer));
      }
    }
    EXPECT_EQ(c.written, ValuesOf(*stream, 10009));
    EXPECT_EQ(std::vector<int32_t>{1}, ValuesOf(*stream, 10008));
  }
}

}  // namespace nbr_audio_send_reported_loss_test
}  // namespace nbr
