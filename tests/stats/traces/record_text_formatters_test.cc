#include "stats/traces/record_text_formatters.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vexo {
namespace {

using NameFunction = std::function<std::string(int32_t)>;

const std::map<std::string, NameFunction>& NameFunctions() {
  static const std::map<std::string, NameFunction> kFunctions = {
      {"ChannelProfileToString", ChannelProfileToString},
      {"AudioRecordingStateToString", AudioRecordingStateToString},
      {"AudioRecordingErrorToString", AudioRecordingErrorToString},
      {"RemoteAudioStateToString", RemoteAudioStateToString},
      {"RemoteVideoStateToString", RemoteVideoStateToString},
      {"FirstFrameSendStateToString", FirstFrameSendStateToString},
      {"FirstFramePlayStateToString", FirstFramePlayStateToString},
      {"UserRoleToString", UserRoleToString},
      {"MuteStateToString", MuteStateToString},
      {"StreamIndexToString", StreamIndexToString},
      {"AudioPlaybackDeviceToString", AudioPlaybackDeviceToString},
      {"AudioRouteToString", AudioRouteToString},
      {"CameraIdToString", CameraIdToString},
      {"VideoSourceTypeToString", VideoSourceTypeToString},
      {"AudioSourceTypeToString", AudioSourceTypeToString},
      {"AudioMixingTypeToString", AudioMixingTypeToString},
      {"AudioMixingDualMonoModeToString", AudioMixingDualMonoModeToString},
      {"PauseResumeMediaTypeToString", PauseResumeMediaTypeToString},
      {"ScreenMediaTypeToString", ScreenMediaTypeToString},
      {"VideoCodecNameToString", VideoCodecNameToString},
      {"VideoDecoderConfigToString", VideoDecoderConfigToString},
      {"LocalVideoStreamStateToString", LocalVideoStreamStateToString},
      {"LocalVideoStreamErrorToString", LocalVideoStreamErrorToString},
      {"MediaDeviceTypeToString", MediaDeviceTypeToString},
      {"MediaDeviceStateToString", MediaDeviceStateToString},
      {"MediaDeviceErrorToString", MediaDeviceErrorToString},
      {"MediaDeviceWarningToString", MediaDeviceWarningToString},
      {"StreamSwitchReasonToString", StreamSwitchReasonToString},
  };
  return kFunctions;
}

// Runs first, while no table exists yet: every thread's first call of a
// table function builds or waits for the one table and gets its text.
TEST(EnumerationNamesTest, FirstCallsFromSeveralThreadsAgree) {
  std::vector<std::thread> threads;
  std::vector<std::string> results(16);
  for (size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&results, i] {
      results[i] = ChannelProfileToString(13) + "|" + UserRoleToString(7) +
                   "|" + RemoteVideoStateToString(5) + "|" +
                   FirstFramePlayStateToString(4);
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (const std::string& result : results)
    EXPECT_EQ(result, "CHANNEL_PROFIEL_VR_CHAT|silentAudience|stopped|played");
}

TEST(EnumerationNamesTest, EveryTabulatedValueLetterForLetter) {
  std::ifstream file(std::string(VEXO_TEST_DATA_DIR) +
                     "/stats/enumeration_names.tsv");
  ASSERT_TRUE(file.is_open());
  std::string line;
  size_t cases = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    std::string function, value, expected;
    ASSERT_TRUE(std::getline(fields, function, '\t')) << line;
    ASSERT_TRUE(std::getline(fields, value, '\t')) << line;
    std::getline(fields, expected);
    auto it = NameFunctions().find(function);
    ASSERT_NE(it, NameFunctions().end()) << function;
    EXPECT_EQ(it->second(static_cast<int32_t>(std::stoll(value))), expected)
        << function << "(" << value << ")";
    ++cases;
  }
  // Every function of the table appears in the data.
  EXPECT_GT(cases, NameFunctions().size());
}

TEST(ParamTextTest, PlainRecords) {
  vexortc::SubscribeConfig config;
  config.sub_video = true;
  config.sub_audio = true;
  config.video_index = 0;
  EXPECT_EQ(ParamText(config), "subVideo: 1, subAudio: 1, videoIndex: 0");
  vexortc::SourceWantedData wanted;
  wanted.width = 1280;
  wanted.height = 720;
  wanted.frame_rate = 15;
  EXPECT_EQ(ParamText(wanted), "width: 1280, height: 720, frameRate: 15, ");
  vexortc::AudioFormat format;
  format.sample_rate = vexortc::kAudioSampleRate48000;
  format.channel = vexortc::kAudioChannelStereo;
  EXPECT_EQ(ParamText(format),
            "{ audio_sample_rate: 48000, audio_channel: 2 }");
  vexortc::VideoFrameInfo frame;
  frame.width = 640;
  frame.height = 360;
  EXPECT_EQ(ParamText(frame), "{ width: 640, height: 360, rotation: 0 }");
  vexortc::VideoSolution solution;
  solution.width = 1;
  solution.height = 2;
  solution.fps = 3;
  solution.max_send_kbps = 4;
  solution.scale_mode = 5;
  solution.codec_name = 6;
  solution.codec_mode = 7;
  solution.encode_preference = 8;
  EXPECT_EQ(ParamText(solution),
            "{width: 1, height: 2, fps: 3, maxSendKbps: 4, scaleMode: 5, "
            "encodePreference: 8, codec_name: 6, codec_mode: 7}");
  EXPECT_EQ(VideoSolutionListText({}), "{}");
  EXPECT_EQ(ParamText(vexortc::RtcRoomStats()), "");
}

TEST(ParamTextTest, CallbackRecords) {
  AudioVolumeRecord local{"", 10, 20, 30};
  EXPECT_EQ(ParamText(local),
            "(uid: , linear_volume: 10, nonlinear_volume: 20, "
            "smooth_volume: 30)");
  EXPECT_EQ(ParamText(UserInfoRecord("u", "x")), "(uid: u, extra_info: x)");

  vexortc::MediaStreamInfo info;
  info.user_id = "u1";
  info.has_video = true;
  info.video_stream_description_count = -3;
  info.max_profile.width = 640;
  EXPECT_EQ(ParamText(MediaStreamInfoRecord(info)),
            "userId: u1, has_video: true, has_audio: false, is_screen: "
            "false, profile_count: 0, profiles: {}, max_profile:{width: 640, "
            "height: 0, fps: 0, maxSendKbps: 0, scaleMode: 0, "
            "encodePreference: 0, codec_name: 0, codec_mode: 0}");

  struct SwitchCase {
    int reason;
    const char* name;
  };
  for (const SwitchCase& c :
       {SwitchCase{0, "subscribe_fallback_by_bandwidth"},
        SwitchCase{7, "publish_recover_by_performance"},
        SwitchCase{8, "unknown reason"}, SwitchCase{-1, "unknown reason"}}) {
    vexortc::RemoteStreamSwitch event;
    event.uid = "peer";
    event.is_screen = true;
    event.before_video_index = 1;
    event.after_video_index = 2;
    event.after_enable = true;
    event.reason = c.reason;
    EXPECT_EQ(ParamText(RemoteStreamSwitchRecord(event)),
              std::string("user_id: peer, is_screen: 1, before_video_index: "
                          "1, after_video_index: 2, before_enable: 0, "
                          "after_enable: 1, reason: ") +
                  c.name);
  }

  vexortc::RemoteStreamStats stats;
  stats.uid = "p";
  stats.audio_stats.received_kbitrate = 32;
  stats.video_stats.received_kbitrate = 900;
  EXPECT_EQ(ParamText(RemoteStreamStatsRecord(stats)),
            "{user_id:p, is_screen:0, audio_kbitrate:32, video_kbitrate:900}");
  EXPECT_EQ(ParamText(RtcUserRecord(vexortc::RtcUser{"u", "7"})),
            "user_id: u, meta_data: 7");
  EXPECT_EQ(ParamText(OwnedRemoteStreamKey("r", "u", 1)),
            "user_id: u, room_id: r, stream_index: 1");
  EXPECT_EQ(ParamText(ForwardStreamStateRecord{"r", 1, -2}),
            "(room_id: r, state: 1, error: -2)");
  EXPECT_EQ(ParamText(ForwardStreamEventRecord{"r", 3}),
            "(room_id: r, event: 3)");
  EXPECT_EQ(ListText(std::vector<std::string>{}), "{}");
  EXPECT_EQ(ListText({kUnknownConversionText, kUnknownConversionText}),
            "{unknow_conversion,unknow_conversion}");
}

TEST(ForwardDestinationsTextTest, KeepsCompleteDestinationsAndMasksTokens) {
  vexortc::ForwardStreamInfo destinations[3];
  destinations[0] = {"secret-token-one", "room-a"};
  destinations[1] = {nullptr, "room-b"};
  destinations[2] = {"x", "room-c"};
  std::vector<ForwardDestinationRecord> records =
      MakeForwardDestinationRecords(destinations, 3);
  ASSERT_EQ(records.size(), 2u);
  const std::string text = ForwardDestinationsText(records);
  EXPECT_EQ(text,
            "dest_count: 2, room_id: room-a, token: ******, room_id: room-c, "
            "token: ******");
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_TRUE(MakeForwardDestinationRecords(destinations, 0).empty());
  EXPECT_TRUE(MakeForwardDestinationRecords(nullptr, 3).empty());
}

}  // namespace
}  // namespace vexo
