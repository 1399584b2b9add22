// The recording's mixed-audio tap over a real private audio engine of the
// engine (slot 13): pushed capture audio reaches the main stream's ".aac"
// and MP4 files as ADTS AAC that ffprobe reads as 48 kHz stereo.
#include <json/json.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "audio/vexo_audio_engine_component.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/media_manager/rtc_media_muxer_manager.h"
#include "engine/media_manager/rtc_media_stream_context_manager.h"
#include "gtest/gtest.h"
#include "tests/engine/media_manager/recording_fixtures.h"

namespace vexo {
namespace recording_audio_tap_test {

using recording_test::TempDir;

class RecordingAudioTapTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(recording_test::HaveTool("ffprobe"));
    CreateAudioEngineComponent(context_, true, false);
    audio_ = context_.GetComponentAs<VexoAudioEngineImp>(kSlotAudioEngine);
    ASSERT_TRUE(audio_);
  }
  void TearDown() override {
    if (published_)
      audio_->destroy_input_stream(published_);
    audio_.reset();
    DestroyAudioEngineComponent(context_);
    EngineContextRegistry::Destroy(context_.engine_id());
  }
  // A published stream keeps the recording device running; the capture
  // comes from the external device.
  bool StartCapture() {
    published_ = audio_->create_input_stream("published");
    if (!published_)
      return false;
    VaeAudioFormat format;
    format.sample_rate = 48000;
    format.channel_num = 1;
    format.codec_type = 10000;
    format.bitrate_bps = 256000;
    format.frame_duration_ms = 20;
    if (published_->apply_stream_format(format) != 0 ||
        published_->start_stream() != 0)
      return false;
    if (audio_->set_external_audio_device(1, true) != 0)
      return false;
    std::vector<int16_t> silence(480, 0);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      audio_->sync_worker();
      audio_->get_devices_num(1);
      audio_->device_manager()->start_device(1);
      VaeAudioBuffer prime = Block(&silence);
      if (audio_->push_external_record_frame(&prime) == 0)
        return true;
    }
    return false;
  }
  static VaeAudioBuffer Block(std::vector<int16_t>* samples) {
    VaeAudioBuffer buffer;
    buffer.payload = reinterpret_cast<uint8_t*>(samples->data());
    buffer.length = samples->size() * 2;
    buffer.capacity = buffer.length;
    buffer.format.sample_rate = 48000;
    buffer.format.channel_num = 1;
    buffer.format.codec_type = 10000;
    return buffer;
  }

  EngineContextRef context_;
  std::shared_ptr<VexoAudioEngineImp> audio_;
  VexoAudioInputStreamImpl* published_ = nullptr;
};

TEST_P(RecordingAudioTapTest, PushedCaptureAudioIsRecorded) {
  const int file_type = GetParam();
  ASSERT_TRUE(StartCapture());
  TempDir dir;
  RTCMediaSteramContextManager streams;
  auto d = std::make_shared<audio_tracks::MediaStreamDescription>();
  d->room_id = "room";
  d->stream_id = "main";
  streams.AddLocalStreamContext(d);
  RtcMediaMuxerManager manager(context_, &streams);
  manager.Init();
  RecordingRequest request;
  request.directory = dir.path();
  request.file_type = file_type;
  request.recording_type = 0;
  manager.StartRecording(request);
  ASSERT_TRUE(manager.mixed_audio_tap()->has_stream());

  // 10 ms blocks of a 440 Hz tone until the file has half a second of AAC.
  std::vector<int16_t> block(480);
  size_t at = 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (manager.BytesWritten(0) < 4000 &&
         std::chrono::steady_clock::now() < deadline) {
    for (int16_t& s : block) {
      s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * at / 48000.0));
      ++at;
    }
    VaeAudioBuffer push = Block(&block);
    ASSERT_EQ(0, audio_->push_external_record_frame(&push));
    audio_->sync_worker();
  }
  ASSERT_GE(manager.BytesWritten(0), 4000u);
  manager.StopRecording(0);
  EXPECT_FALSE(manager.mixed_audio_tap()->has_stream());
  manager.Shutdown();

  const std::vector<std::string> files = dir.Files();
  ASSERT_EQ(1u, files.size());
  std::string out;
  TempDir::RunCommand(
      "ffprobe -v error -show_streams -of json '" + files[0] + "'", &out);
  Json::Value probe;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(out);
  ASSERT_TRUE(Json::parseFromStream(builder, in, &probe, &errors)) << out;
  ASSERT_EQ(1u, probe["streams"].size()) << out;
  const Json::Value& a = probe["streams"][0];
  EXPECT_EQ("aac", a["codec_name"].asString());
  EXPECT_EQ("48000", a["sample_rate"].asString());
  EXPECT_EQ(2, a["channels"].asInt());
  TempDir::RunCommand("ffmpeg -v error -i '" + files[0] + "' -f null -", &out,
                      true);
  EXPECT_EQ("", out);
}

INSTANTIATE_TEST_SUITE_P(AacAndMp4,
                         RecordingAudioTapTest,
                         ::testing::Values(0, 1));

}  // namespace recording_audio_tap_test
}  // namespace vexo
