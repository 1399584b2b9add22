#include "engine/video_track/video_profiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/engine/vexo_rtc_engine_properties.h"

namespace vexo {
namespace {

class FakeSendTrack : public VideoSendTrackPort {
 public:
  int32_t GetParameters(nbr::VideoSendTrackParams* params) override {
    ++reads;
    (void)params;
    return read_result;
  }
  int32_t UpdateRtpParameters(const RtpParameters& parameters) override {
    updates.push_back(parameters);
    return 0;
  }
  int32_t read_result = 0;
  int reads = 0;
  std::vector<RtpParameters> updates;
};

class FakeConfigurator : public VideoProfileConfigurator {
 public:
  std::vector<VideoProfile> GetScreenSubVideoProfile() override {
    return screen_sub;
  }
  bool GetFlag7() override { return flag7; }
  std::vector<std::vector<VideoProfile>> GetCameraSubVideoProfiles() override {
    return camera_subs;
  }
  VideoProfile GetMaxPublishProfile() override { return max_publish; }
  std::vector<VideoProfile> screen_sub;
  bool flag7 = false;
  std::vector<std::vector<VideoProfile>> camera_subs;
  VideoProfile max_publish;
};

VideoProfile P(int32_t w, int32_t h, int32_t kbps, int32_t mode = 1) {
  return {w, h, 15, kbps, 0, 1, 0, mode};
}

class VideoProfilesTest : public ::testing::Test {
 protected:
  VideoProfilesTest() : set_(engine_, false) {
    set_.SetChangeNotifier([this] { ++notified_; });
  }
  ~VideoProfilesTest() override {
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  const std::vector<RtpEncodingParameters>& LastMain() {
    return track_.updates.back().encodings;
  }
  const std::vector<RtpEncodingParameters>& LastSub() {
    return track_.updates.back().substream_encodings;
  }

  EngineContextRef engine_;
  VideoProfileSet set_;
  FakeSendTrack track_;
  int notified_ = 0;
};

TEST_F(VideoProfilesTest, CacheKeepsPositiveBitratesOnly) {
  set_.SetVideoProfiles({P(640, 360, 500), P(320, 180, 0)});
  EXPECT_EQ(set_.GetCachedProfileBps(640, 360), 500);
  EXPECT_EQ(set_.GetCachedProfileBps(320, 180), 1200);
  EXPECT_EQ(notified_, 1);
}

TEST_F(VideoProfilesTest, AttachedTrackKeepsLayerCountAndZeroesMissing) {
  set_.SetVideoProfiles(
      {P(1280, 720, 1200), P(640, 360, 500), P(320, 180, 200)});
  set_.SetSendTrack(&track_);
  set_.SetVideoProfiles({P(1280, 720, 1000), P(640, 360, 400)});
  ASSERT_EQ(set_.profiles().size(), 3u);
  EXPECT_EQ(set_.profiles()[2].kbps, 0);
  ASSERT_EQ(track_.updates.size(), 1u);
  ASSERT_EQ(LastMain().size(), 3u);
  EXPECT_EQ(*LastMain()[0].max_bitrate_bps, 1000000);
  EXPECT_EQ(*LastMain()[2].max_bitrate_bps, 0);
  EXPECT_EQ(*LastMain()[2].layer_index, 2);
  // Without the encode configuration property: QP 40/20, mode 0.
  EXPECT_EQ(*LastMain()[0].layer_setting_1, 40);
  EXPECT_EQ(*LastMain()[0].layer_setting_0, 20);
  EXPECT_EQ(*LastMain()[0].layer_setting_2, 0);
  EXPECT_EQ(LastMain()[0].codec_name, "H264");
}

TEST_F(VideoProfilesTest, AttachedTrackWithoutProfilesSendsEmptyList) {
  set_.SetSendTrack(&track_);
  set_.SetVideoProfiles({P(640, 360, 500)});
  EXPECT_TRUE(set_.profiles().empty());
  ASSERT_EQ(track_.updates.size(), 1u);
  EXPECT_TRUE(LastMain().empty());
}

TEST_F(VideoProfilesTest, MinusOneBitrateTravelsAsMinusOne) {
  set_.SetVideoProfiles({P(640, 360, -1), P(320, 180, 0)});
  set_.SetSubVideoProfiles({{P(320, 180, -1)}, {P(160, 90, -1)}});
  set_.SetSendTrack(&track_);
  set_.SetVideoProfiles({P(640, 360, -1), P(320, 180, 0)});
  ASSERT_EQ(track_.updates.size(), 1u);
  EXPECT_EQ(*LastMain()[0].max_bitrate_bps, -1);
  ASSERT_EQ(LastSub().size(), 2u);
  EXPECT_EQ(*LastSub()[0].max_bitrate_bps, -1);
  EXPECT_EQ(*LastSub()[1].max_bitrate_bps, -1);  // Under a zero layer.
  EXPECT_EQ(*LastSub()[1].layer_index, 1);
}

TEST_F(VideoProfilesTest, ShrunkSubListIsRefusedAndNothingChanges) {
  set_.SetVideoProfiles({P(640, 360, 500)});
  set_.SetSubVideoProfiles(
      {{P(320, 180, 200), P(160, 90, 100), P(96, 54, 50)}});
  set_.SetSendTrack(&track_);
  set_.SetVideoProfiles({P(640, 360, 500)});
  ASSERT_EQ(track_.updates.size(), 1u);
  set_.SetSubVideoProfiles({{P(320, 180, 200), P(160, 90, 100)}});
  int before = notified_;
  set_.SetVideoProfiles({P(640, 360, 900)});
  EXPECT_EQ(track_.updates.size(), 1u);
  EXPECT_EQ(notified_, before);
  // The refused update is not stored: profiles and cache as applied.
  EXPECT_EQ(set_.profiles()[0].kbps, 500);
  EXPECT_EQ(set_.GetCachedProfileBps(640, 360), 500);
}

TEST_F(VideoProfilesTest, FailedParameterReadChangesNothing) {
  set_.SetVideoProfiles({P(640, 360, 500)});
  set_.SetSendTrack(&track_);
  track_.read_result = 3;
  int before = notified_;
  set_.SetVideoProfiles({P(640, 360, 800)});
  EXPECT_TRUE(track_.updates.empty());
  EXPECT_EQ(notified_, before);
  EXPECT_EQ(set_.profiles()[0].kbps, 500);
  EXPECT_EQ(set_.GetCachedProfileBps(640, 360), 500);
}

TEST_F(VideoProfilesTest, FirstUpdateWithRefreshedListsIsAccepted) {
  FakeConfigurator configurator;
  configurator.flag7 = true;
  configurator.camera_subs = {{P(320, 180, 200), P(160, 90, 100)}};
  set_.SetConfigurator(&configurator);
  set_.SetVideoProfiles({P(640, 360, 500)});
  set_.SetSubVideoProfiles({{P(320, 180, 200)}});
  set_.SetSendTrack(&track_);
  set_.SetVideoProfiles({P(640, 360, 500)});
  ASSERT_EQ(track_.updates.size(), 1u);
  EXPECT_EQ(LastSub().size(), 2u);
  set_.SetVideoProfiles({P(640, 360, 600)});
  EXPECT_EQ(track_.updates.size(), 2u);
}

TEST_F(VideoProfilesTest, ZeroLayerLimitsSubEncodingsByCaptureSize) {
  set_.SetVideoProfiles({P(640, 360, 0)});
  set_.SetSubVideoProfiles({{P(1920, 1080, 2000), P(640, 360, 500)}});
  set_.SetVideoCaptureProfile({1280, 720, 30, 0, 0, 0, 0, 1});
  set_.SetSendTrack(&track_);
  set_.SetVideoProfiles({P(640, 360, 0)});
  ASSERT_EQ(LastSub().size(), 2u);
  EXPECT_EQ(*LastSub()[0].max_bitrate_bps, 0);
  EXPECT_EQ(*LastSub()[1].max_bitrate_bps, 500000);
  EXPECT_EQ(*LastSub()[0].stream_mode, 1);
  EXPECT_FALSE(LastSub()[0].layer_setting_0.has_value());
}

TEST_F(VideoProfilesTest, EncodeConfigPropertyGivesQp) {
  CreateEngineProperties(engine_);
  VideoEncodeConfig config{45, 10, 2};
  GetEngineProperties(engine_)->SetVideoEncodeConfig(&config);
  set_.SetVideoProfiles({P(640, 360, 500)});
  set_.SetSendTrack(&track_);
  set_.SetVideoProfiles({P(640, 360, 500)});
  EXPECT_EQ(*LastMain()[0].layer_setting_1, 45);
  EXPECT_EQ(*LastMain()[0].layer_setting_0, 10);
  EXPECT_EQ(*LastMain()[0].layer_setting_2, 2);
  DestroyEngineProperties(engine_);
}

TEST_F(VideoProfilesTest, ScreenCaptureProfileIsNotStored) {
  VideoProfileSet screen(engine_, true);
  screen.SetVideoCaptureProfile({1280, 720, 30, 0, 0, 0, 0, 1});
  EXPECT_EQ(screen.capture_profile().width, 0);
}

TEST_F(VideoProfilesTest, FillInLocalVideoPropertyCompletesBitrates) {
  set_.SetVideoProfiles({P(640, 360, 500)});
  set_.SetVideoProfiles({P(640, 360, 0), P(1280, 720, -1)});
  set_.SetSubVideoProfiles(
      {{P(640, 360, 0)}, {P(320, 180, -1), P(160, 90, 7)}});
  LocalVideoProperty property;
  VideoTrackFacts facts;
  facts.capturing = true;
  facts.source_mode = 3;
  facts.publish_event_session_id = 9;
  set_.FillInLocalVideoProperty(&property, facts);
  EXPECT_TRUE(property.capturing);
  EXPECT_TRUE(property.external_source);
  EXPECT_EQ(property.counter, 9);
  ASSERT_EQ(property.layers.size(), 2u);
  EXPECT_EQ(property.layers[0].kbps, 500);   // From the cache.
  EXPECT_EQ(property.layers[1].kbps, 1130);  // 720p at 15 fps.
  EXPECT_EQ(set_.profiles()[1].kbps, -1);    // Stored value kept.
  ASSERT_EQ(property.sub_layers.size(), 3u);
  EXPECT_EQ(property.sub_layers[2].sub_stream, 1);
  EXPECT_EQ(property.sub_layers[2].layer_number, 2);
  EXPECT_EQ(property.sub_layers[2].kbps, 7);
  set_.FillInLocalVideoProperty(nullptr, facts);
}

TEST_F(VideoProfilesTest, ScreenPropertyTakesLastSubItem) {
  VideoProfileSet screen(engine_, true);
  screen.SetVideoProfiles({P(1920, 1080, 2000)});
  screen.SetSubVideoProfiles({{P(1280, 720, 900), P(960, 540, 600)}});
  LocalVideoProperty property;
  screen.FillInLocalVideoProperty(&property, VideoTrackFacts());
  EXPECT_EQ(screen.profiles()[0].width, 960);
  EXPECT_EQ(property.layers[0].kbps, 600);
}

TEST_F(VideoProfilesTest, VideoLayersDescribeMainAndSubLayers) {
  set_.SetVideoProfiles({P(640, 360, 500, 1), P(320, 180, -1, 0)});
  set_.SetSubVideoProfiles({{P(160, 90, 100, 3)}});
  std::pair<std::vector<VideoLayerConfig>, std::vector<VideoLayerConfig>> out;
  VideoTrackFacts facts;
  facts.flag_a = 5;
  set_.GetVideoLayers(&out, facts);
  set_.GetVideoLayers(&out, facts);  // Appends.
  ASSERT_EQ(out.first.size(), 4u);
  ASSERT_EQ(out.second.size(), 2u);
  EXPECT_EQ(*out.first[0].max_bitrate_bps, 500000);
  EXPECT_EQ(*out.first[1].max_bitrate_bps, -1);
  EXPECT_EQ(*out.first[0].mode, 1);
  EXPECT_EQ(*out.first[1].mode, 2);
  EXPECT_EQ(*out.first[1].max_qp, 40);
  EXPECT_EQ(*out.first[0].flag_a, 1);
  EXPECT_FALSE(out.second[0].max_qp.has_value());
  EXPECT_EQ(*out.second[0].mode, 2);
  EXPECT_EQ(*out.second[0].layer_index, 0);
}

}  // namespace
}  // namespace vexo
