#include "room/subscription/subscribe_config_storage.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexo {

namespace subscribe_config_storage_test {

RemoteStreamInfo Stream(const std::string& user, bool is_screen) {
  RemoteStreamInfo r;
  r.user_id = user;
  r.stream_id = user + (is_screen ? "_screen" : "_main");
  r.is_screen = is_screen;
  r.auto_subscribe_audio = true;
  r.auto_subscribe_video = true;
  return r;
}

RemoteVideoDescription Video(int32_t w, int32_t h) {
  RemoteVideoDescription d;
  d.width = w;
  d.height = h;
  return d;
}

RemoteSubVideoDescription Sub(int32_t video,
                              int32_t sub,
                              int32_t w,
                              int32_t h) {
  RemoteSubVideoDescription d;
  d.video_index = video;
  d.sub_index = sub;
  d.width = w;
  d.height = h;
  return d;
}

SubscribeProfileLimits Limits(int32_t cw, int32_t ch, int32_t sw, int32_t sh) {
  SubscribeProfileLimits limits;
  limits.max_camera_profile = [cw, ch] { return std::make_pair(cw, ch); };
  limits.max_screen_profile = [sw, sh] { return std::make_pair(sw, sh); };
  return limits;
}

}  // namespace subscribe_config_storage_test

namespace sct = subscribe_config_storage_test;

TEST(SubscribeConfigStorageTest, OptOutUnderAutoSubscribeKeepsEntryFlag) {
  SubscribeConfigStorage storage{EngineContextRef()};
  storage.StoreSubscribeState("u", false, 1, false, nullptr);
  const auto* entry = storage.FindStreamEntry("u", false);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->config.sub_audio);
  EXPECT_TRUE(entry->audio_opted_out);
  EXPECT_FALSE(entry->video_opted_out);
  SubscribeConfig c = storage.GetSubscribeOption("u", false, nullptr);
  EXPECT_FALSE(c.sub_audio);
  EXPECT_TRUE(c.sub_video);
  EXPECT_EQ(c.sub_video_index, -1);
}

TEST(SubscribeConfigStorageTest, ScreenCountsAsAutomaticUnlessAffected) {
  SubscribeConfigStorage storage{EngineContextRef()};
  storage.SetAutoSubscribe(false, false);
  EXPECT_TRUE(storage.AudioAutoSubscribe("u", true, false));
  EXPECT_TRUE(storage.VideoAutoSubscribe("u", true, false));
  EXPECT_FALSE(storage.AudioAutoSubscribe("u", false, false));
  EXPECT_FALSE(storage.VideoAutoSubscribe("u", false, false));
  storage.SetAutoSubscribeAffectsScreen(true);
  EXPECT_FALSE(storage.AudioAutoSubscribe("u", true, false));
  // Reads never create entries.
  EXPECT_EQ(storage.FindStreamEntry("u", true), nullptr);
  // The local stream follows only the local flag.
  EXPECT_FALSE(storage.VideoAutoSubscribe("me", false, true));
  storage.SetSubscribeLocalStream(true, nullptr);
  EXPECT_TRUE(storage.VideoAutoSubscribe("me", false, true));
}

TEST(SubscribeConfigStorageTest, DecisionsByKind) {
  SubscribeConfigStorage storage{EngineContextRef()};
  EXPECT_TRUE(storage.AudioDecisionForKind("u", false, false, 1));
  EXPECT_FALSE(storage.AudioDecisionForKind("u", false, false, 2));
  EXPECT_FALSE(storage.VideoDecisionForKind("u", false, false, 3));
  RemoteStreamInfo doc = sct::Stream("d", false);
  doc.stream_kind = 2;
  doc.auto_subscribe_audio = doc.auto_subscribe_video = false;
  RemoteStreamInfo normal = sct::Stream("n", false);
  std::vector<RemoteStreamInfo*> streams = {&doc, &normal};
  storage.SetDocShareSubscribe(true, &streams);
  EXPECT_TRUE(storage.VideoDecisionForKind("u", false, false, 2));
  EXPECT_TRUE(doc.auto_subscribe_audio);
  EXPECT_TRUE(doc.auto_subscribe_video);
  storage.SetDocShareSubscribe(false, &streams);
  EXPECT_FALSE(doc.auto_subscribe_video);
  EXPECT_TRUE(normal.auto_subscribe_video);
}

TEST(SubscribeConfigStorageTest, UserSettersReportChange) {
  SubscribeConfigStorage storage{EngineContextRef()};
  EXPECT_TRUE(storage.SetUserPriority("u", 2));
  EXPECT_FALSE(storage.SetUserPriority("u", 2));
  EXPECT_FALSE(storage.SetUserAudioOff("v", false));
  EXPECT_TRUE(storage.SetUserAudioOff("v", true));
  storage.SetAllUsersVideoOff(true);
  // Existing and new users take the room-wide switch.
  EXPECT_TRUE(storage.FindUserEntry("u")->video_off);
  EXPECT_FALSE(storage.SetUserVideoOff("w", true));
  SubscribeConfig c = storage.GetSubscribeOption("u", false, nullptr);
  EXPECT_FALSE(c.sub_video);
  EXPECT_EQ(c.priority, 2);
  EXPECT_FALSE(storage.GetSubscribeOption("nobody", false, nullptr).sub_video);
}

// The application's configuration is stored only for the media that is not
// subscribed automatically, and writes the stream's decision accordingly.
TEST(SubscribeConfigStorageTest, StoreUserConfigTable) {
  const struct {
    bool auto_audio;
    bool auto_video;
    bool is_local;
    int32_t kind;
    bool want_entry_audio;
    bool want_entry_video;
    bool want_decision_audio;
    bool want_decision_video;
  } kCases[] = {
      {true, true, false, 1, true, true, true, true},
      {false, true, false, 1, false, true, false, true},
      {true, false, false, 1, true, false, true, false},
      {false, false, false, 1, false, false, false, false},
      // Decisions of local or document streams are not the storage's.
      {false, false, true, 1, false, false, true, true},
      {false, false, false, 2, false, false, true, true},
  };
  for (const auto& c : kCases) {
    SubscribeConfigStorage storage{EngineContextRef()};
    storage.SetAutoSubscribe(c.auto_audio, c.auto_video);
    RemoteStreamInfo r = sct::Stream("u", false);
    r.is_local = c.is_local;
    r.stream_kind = c.kind;
    SubscribeConfig s;
    s.sub_audio = false;
    s.sub_video = false;
    s.video_index = 2;
    s.priority = 9;
    storage.StoreUserConfig("u", false, s, &r);
    const auto* entry = storage.FindStreamEntry("u", false);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->config.sub_audio, c.want_entry_audio);
    EXPECT_EQ(entry->config.sub_video, c.want_entry_video);
    EXPECT_EQ(entry->config.video_index, c.auto_video ? 0 : 2);
    EXPECT_EQ(entry->config.priority, 0);
    EXPECT_EQ(r.auto_subscribe_audio, c.want_decision_audio);
    EXPECT_EQ(r.auto_subscribe_video, c.want_decision_video);
  }
}

TEST(SubscribeConfigStorageTest, SubscribeRequestWithoutAutoSubscribe) {
  const struct {
    int32_t media_type;
    bool mute_replaces;
    bool want_audio;
    bool want_video;
    bool decision_audio;
    bool decision_video;
  } kCases[] = {
      {3, false, true, true, true, true},
      {1, false, true, false, true, false},
      {2, false, false, true, false, true},
      // With mute in place of unsubscribe a false decision is not written.
      {1, true, true, false, true, true},
      {0, true, false, false, true, true},
  };
  for (const auto& c : kCases) {
    SubscribeConfigStorage storage{EngineContextRef()};
    storage.SetAutoSubscribe(false, false);
    storage.SetMuteReplacesUnsubscribe(c.mute_replaces);
    RemoteStreamInfo r = sct::Stream("u", false);
    EXPECT_EQ(storage.StoreSubscribeRequest("u", false, c.media_type, 1, &r),
              c.want_video);
    const auto* entry = storage.FindStreamEntry("u", false);
    EXPECT_EQ(entry->config.sub_audio, c.want_audio) << c.media_type;
    EXPECT_EQ(entry->config.sub_video, c.want_video) << c.media_type;
    EXPECT_EQ(entry->config.video_index, 1);
    EXPECT_EQ(r.auto_subscribe_audio, c.decision_audio) << c.media_type;
    EXPECT_EQ(r.auto_subscribe_video, c.decision_video) << c.media_type;
  }
}

TEST(SubscribeConfigStorageTest, EffectiveConfigUsesStreamDecisionsAndPause) {
  SubscribeConfigStorage storage{EngineContextRef()};
  RemoteStreamInfo r = sct::Stream("u", false);
  r.auto_subscribe_video = false;
  SubscribeConfig c = storage.GetSubscribeOption("u", false, &r);
  EXPECT_TRUE(c.sub_audio);
  EXPECT_FALSE(c.sub_video);
  storage.SetAllAudioPaused(true);
  EXPECT_FALSE(storage.GetSubscribeOption("u", false, &r).sub_audio);
  // A local stream takes the decisions as they are, pause or not.
  r.is_local = true;
  r.auto_subscribe_video = true;
  c = storage.GetSubscribeOption("u", false, &r);
  EXPECT_TRUE(c.sub_audio);
  EXPECT_TRUE(c.sub_video);
}

TEST(SubscribeConfigStorageTest, VideoSizeFromUserThenDefault) {
  SubscribeConfigStorage storage{EngineContextRef()};
  storage.SetDefaultVideoConfig(15, 0, 360);
  SubscribeConfig c = storage.GetSubscribeOption("u", false, nullptr);
  EXPECT_EQ(c.sub_width, 0);
  EXPECT_EQ(c.sub_height, 0);
  storage.SetDefaultVideoConfig(15, 640, 360);
  c = storage.GetSubscribeOption("u", false, nullptr);
  EXPECT_EQ(c.framerate, 15);
  EXPECT_EQ(c.sub_width, 640);
  SubscribeConfigStorage::VideoConfig user;
  user.framerate = 30;
  user.width = 320;
  user.height = 180;
  storage.SetUserVideoConfig("u", user);
  c = storage.GetSubscribeOption("u", false, nullptr);
  EXPECT_EQ(c.framerate, 30);
  EXPECT_EQ(c.sub_height, 180);
  storage.ForgetUser("u", false);
  EXPECT_EQ(storage.GetSubscribeOption("u", false, nullptr).sub_width, 640);
}

// Layers 1280x720, 640x360, 320x180 with and without sub-layers.
TEST(SubscribeConfigStorageTest, VideoIndexSelection) {
  const struct {
    int32_t camera_w, camera_h;
    int32_t want_w, want_h;
    int32_t stored_index;
    bool with_subs;
    int32_t video_index;
    int32_t sub_video_index;
  } kCases[] = {
      // No size asked: the stored layer, lowered to fit the camera profile.
      {0, 0, 0, 0, 0, false, 0, -1},
      {640, 360, 0, 0, 0, false, 1, -1},
      {640, 360, 0, 0, 2, false, 2, -1},
      {100, 100, 0, 0, 0, false, 0, -1},  // nothing fits: kept
      {0, 0, 0, 0, -3, false, 0, -1},
      // A size asked: the nearest layer, bounded by the profile.
      {0, 0, 600, 340, 0, false, 1, -1},
      {320, 180, 1280, 720, 0, false, 2, -1},
      {0, 0, 1920, 1080, 0, false, 0, -1},
      {0, 0, 300, 170, 0, true, 1, 1},
      {0, 0, 1280, 720, 0, true, 0, 0},
  };
  for (const auto& c : kCases) {
    SubscribeConfigStorage storage{EngineContextRef()};
    storage.SetProfileLimits(sct::Limits(c.camera_w, c.camera_h, 0, 0));
    storage.SetAutoSubscribe(true, false);
    SubscribeConfig s;
    s.video_index = c.stored_index;
    storage.StoreUserConfig("u", false, s, nullptr);
    if (c.want_w > 0) {
      SubscribeConfigStorage::VideoConfig v;
      v.width = c.want_w;
      v.height = c.want_h;
      storage.SetUserVideoConfig("u", v);
    }
    RemoteStreamInfo r = sct::Stream("u", false);
    r.video_descriptions = {sct::Video(1280, 720), sct::Video(640, 360),
                            sct::Video(320, 180)};
    if (c.with_subs)
      r.sub_video_descriptions = {sct::Sub(0, 0, 1280, 720),
                                  sct::Sub(1, 1, 320, 180)};
    SubscribeConfig got = storage.GetSubscribeOption("u", false, &r);
    EXPECT_EQ(got.video_index, c.video_index)
        << c.camera_w << " " << c.want_w << " " << c.stored_index;
    EXPECT_EQ(got.sub_video_index, c.sub_video_index) << c.want_w;
  }
}

TEST(SubscribeConfigStorageTest, ScreenLimitChoosesFirstFittingSubLayer) {
  SubscribeConfigStorage storage{EngineContextRef()};
  storage.SetProfileLimits(sct::Limits(0, 0, 640, 360));
  RemoteStreamInfo r = sct::Stream("u", true);
  r.sub_video_descriptions = {sct::Sub(0, 0, 1280, 720),
                              sct::Sub(0, 1, 640, 360),
                              sct::Sub(0, 2, 320, 180)};
  EXPECT_EQ(storage.GetSubscribeOption("u", true, &r).sub_video_index, 1);
  // No sub-layers: the screen stream is not limited.
  r.sub_video_descriptions.clear();
  EXPECT_EQ(storage.GetSubscribeOption("u", true, &r).sub_video_index, -1);
  // A profile of zero size limits nothing.
  storage.SetProfileLimits(sct::Limits(0, 0, 0, 360));
  r.sub_video_descriptions = {sct::Sub(0, 0, 1280, 720)};
  EXPECT_EQ(storage.GetSubscribeOption("u", true, &r).sub_video_index, -1);
}

TEST(SubscribeConfigStorageTest, ResetRestoresDefaults) {
  SubscribeConfigStorage storage{EngineContextRef()};
  storage.SetAutoSubscribe(false, false);
  storage.SetDefaultVideoConfig(30, 640, 360);
  storage.SetAllUsersAudioOff(true);
  storage.SetAllVideoPaused(true);
  storage.SetAutoSubscribeAffectsScreen(true);
  storage.SetMuteReplacesUnsubscribe(true);
  storage.SetUserPriority("u", 3);
  storage.StoreUnsubscribe("u", false, nullptr);
  storage.Reset();
  EXPECT_TRUE(storage.IsAutoSubscribeAll());
  EXPECT_EQ(storage.default_video_config().width, 0);
  EXPECT_EQ(storage.FindUserEntry("u"), nullptr);
  EXPECT_EQ(storage.FindStreamEntry("u", false), nullptr);
  EXPECT_FALSE(storage.all_video_paused());
  EXPECT_FALSE(storage.auto_subscribe_affects_screen());
  EXPECT_FALSE(storage.mute_replaces_unsubscribe());
  SubscribeConfig c = storage.GetSubscribeOption("u", false, nullptr);
  EXPECT_TRUE(c.sub_audio);
  EXPECT_TRUE(c.sub_video);
}

}  // namespace vexo
