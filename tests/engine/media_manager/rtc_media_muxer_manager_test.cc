#include "engine/media_manager/rtc_media_muxer_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/media_manager/ffmpeg_mp4_muxer.h"
#include "engine/media_manager/raw_file_muxer.h"
#include "gtest/gtest.h"
#include "stats/traces/callback_records.h"
#include "tests/engine/media_manager/recording_session.h"

namespace vexo {
namespace rtc_media_muxer_manager_test {

using recording_test::AccessUnit;
using recording_test::DataPath;
using recording_test::ReadFile;
using recording_test::RecordingSession;
using recording_test::SplitAccessUnits;
using recording_test::SplitAdtsFrames;
using recording_test::TempDir;
using recording_test::TestAudioFrame;
using recording_test::TestVideoFrame;

TEST(RecordingFileNameTest, NamesStayInsideTheDirectory) {
  struct Case {
    const char* directory;
    const char* room;
    const char* stream;
    int index;
    int file_type;
    const char* expected;
  };
  const Case kCases[] = {
      {"/rec/", "room-1.a@b_c", "s1", 0, 1, "/rec/room-1.a@b_c_s1_main_T.mp4"},
      {"/rec", "room", "s1", 1, 1, "/rec/room_s1_screen_T.mp4"},
      {"/rec/", "../x", "s1", 0, 0, "/rec/.._x_s1_main_T.aac"},
      {"/rec/", "a/b", "s/../../etc", 0, 1, "/rec/a_b_s_.._.._etc_main_T.mp4"},
      {"/rec/", "..", "..", 0, 1, "/rec/.._.._main_T.mp4"},
      {"/rec/", "", "", 0, 1, "/rec/__main_T.mp4"},
      {"rel/dir", "r o\tm\\x:y", "s", 0, 1, "rel/dir/r_o_m_x_y_s_main_T.mp4"},
      {"/rec/", "room", "s1", 0, 7, "/rec/room_s1_main_T"},
      {"", "room", "s1", 0, 1, ""},
  };
  for (const Case& c : kCases) {
    const std::string name = RecordingFileNameOf(c.directory, c.room, c.stream,
                                                 c.index, c.file_type, "T");
    EXPECT_EQ(c.expected, name) << c.directory << " " << c.room;
    // Nothing after the directory is a separator.
    if (!name.empty()) {
      std::string dir = c.directory;
      if (dir.back() != '/')
        dir += '/';
      EXPECT_EQ(std::string::npos, name.find('/', dir.size())) << name;
    }
  }
}

TEST(ParameterSetHeaderTest, FindsTheParameterSetsOfKeyFrames) {
  const std::vector<uint8_t> h264 = ReadFile(DataPath("video_640x360.h264"));
  const std::vector<uint8_t> h265 = ReadFile(DataPath("video_640x360.hevc"));
  ASSERT_GT(h264.size(), 200u);
  ASSERT_GT(h265.size(), 200u);
  // x264 and x265 begin their SEI with a three-octet start code.
  EXPECT_EQ(0x28, ParameterSetHeaderLength(h264.data(), h264.size(), 1));
  EXPECT_EQ(0x55, ParameterSetHeaderLength(h265.data(), h265.size(), 2));
  // The wrong codec finds no complete header.
  EXPECT_EQ(-1, ParameterSetHeaderLength(h264.data(), h264.size(), 2));
  EXPECT_EQ(-1, ParameterSetHeaderLength(h264.data(), h264.size(), 3));

  // A synthetic unit with four-octet start codes only.
  std::vector<uint8_t> unit = {0, 0, 0,    1, 0x67, 1, 2, 3, 0,   0,
                               0, 1, 0x68, 4, 0,    0, 0, 1, 0x65};
  unit.resize(105, 0x11);
  EXPECT_EQ(14, ParameterSetHeaderLength(unit.data(), unit.size(), 1));
  // 104 octets or less: none.
  EXPECT_EQ(-1, ParameterSetHeaderLength(unit.data(), 104, 1));
  // PPS before SPS: not a header.
  std::swap(unit[4], unit[12]);
  EXPECT_EQ(-1, ParameterSetHeaderLength(unit.data(), unit.size(), 1));
  // A delta frame has none.
  std::vector<uint8_t> delta = {0, 0, 0, 1, 0x41};
  delta.resize(200, 0x22);
  EXPECT_EQ(-1, ParameterSetHeaderLength(delta.data(), delta.size(), 1));
}

TEST(RtcMediaMuxerManagerTest, FileTypesWithoutMuxerAndEmptyDirectoryFail) {
  TempDir dir;
  RecordingSession s;
  // An audio-only main recording starts its file at once.
  s.Start(0, dir.path(), 7, 0);
  s.Start(0, "", 1, 0);
  EXPECT_EQ(s.States(), (std::vector<std::string>{"Main 0 -2", "Main 0 -1"}));
  // Video recordings start at their first key frame.
  const std::vector<AccessUnit> units =
      SplitAccessUnits(ReadFile(DataPath("video_640x360.h264")), 1);
  s.Start(1, dir.path(), 7, 1);
  TestVideoFrame key(&units[0].data, 1, true, 640, 360);
  s.manager().OnRecordingVideoFrame(1, key);
  EXPECT_EQ(s.States().back(), "Screen 0 -2");
  // The failed recording is gone.
  EXPECT_FALSE(s.manager().IsRecording(1));
  auto info = s.bus().LastValue<RecordingInfoRecord>("RecordingInfoMsgData");
  ASSERT_TRUE(info);
  EXPECT_EQ(640, info->info.width);
  EXPECT_EQ(360, info->info.height);
  EXPECT_EQ(vexortc::kVideoCodecTypeH264, info->info.video_codec_type);
  EXPECT_TRUE(dir.Files().empty());
}

TEST(RtcMediaMuxerManagerTest, VideoWaitsForAKeyFrameAndStopsOnce) {
  TempDir dir;
  RecordingSession s;
  const std::vector<AccessUnit> units =
      SplitAccessUnits(ReadFile(DataPath("video_640x360.h264")), 1);
  ASSERT_GT(units.size(), 16u);
  ASSERT_TRUE(units[0].key);
  ASSERT_FALSE(units[1].key);
  // No recording: dropped.
  TestVideoFrame key(&units[0].data, 1, true, 640, 360);
  s.manager().OnRecordingVideoFrame(0, key);
  s.Start(0, dir.path(), 1, 1);
  EXPECT_FALSE(s.manager().mixed_audio_tap()->started());
  // Delta frames before the first key frame: no file.
  TestVideoFrame delta(&units[1].data, 1, false, 640, 360);
  s.manager().OnRecordingVideoFrame(0, delta);
  EXPECT_TRUE(s.States().empty());
  EXPECT_TRUE(dir.Files().empty());
  s.manager().OnRecordingVideoFrame(0, key);
  s.manager().OnRecordingVideoFrame(0, delta);
  EXPECT_EQ(s.States(), (std::vector<std::string>{"Main 1 0"}));
  const std::string path = s.manager().CurrentFilePath(0);
  EXPECT_EQ(0u, path.find(dir.path() + "/room-1_main.stream_main_"));
  // Stopping another stream, or this one twice, changes nothing more.
  s.manager().StopRecording(1);
  s.manager().StopRecording(0);
  s.manager().StopRecording(0);
  EXPECT_EQ(s.States(), (std::vector<std::string>{"Main 1 0", "Main 2 0"}));
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{path}));
}

// Two recordings: stopping the screen recording leaves the main one
// recording video and audio; the tap goes off only with the main one.
TEST(RtcMediaMuxerManagerTest, StoppingOneRecordingLeavesTheOther) {
  TempDir dir;
  RecordingSession s;
  const std::vector<AccessUnit> units =
      SplitAccessUnits(ReadFile(DataPath("video_640x360.h264")), 1);
  const std::vector<std::vector<uint8_t>> audio =
      SplitAdtsFrames(ReadFile(DataPath("audio_48k_stereo.aac")));
  s.Start(0, dir.path(), 1, 2);
  s.Start(1, dir.path(), 1, 1);
  EXPECT_TRUE(s.manager().mixed_audio_tap()->started());
  TestVideoFrame key(&units[0].data, 1, true, 640, 360);
  s.manager().OnRecordingVideoFrame(0, key);
  s.manager().OnRecordingVideoFrame(1, key);
  EXPECT_EQ(s.States(), (std::vector<std::string>{"Main 1 0", "Screen 1 0"}));
  const std::string screen = s.manager().CurrentFilePath(1);
  EXPECT_NE(std::string::npos, screen.find("_screen.stream_screen_"));

  s.manager().StopRecording(1);
  EXPECT_TRUE(s.manager().IsRecording(0));
  EXPECT_TRUE(s.manager().HasRecordingWithVideo());
  EXPECT_TRUE(s.manager().mixed_audio_tap()->started());
  RecordingSession::Video video;
  video.units = &units;
  s.Feed(video, &audio);
  EXPECT_EQ(s.States().back(), "Screen 2 0");
  s.manager().StopRecording(0);
  EXPECT_FALSE(s.manager().HasRecordingWithVideo());
  EXPECT_FALSE(s.manager().mixed_audio_tap()->started());
  EXPECT_EQ(s.States(), (std::vector<std::string>{"Main 1 0", "Screen 1 0",
                                                  "Screen 2 0", "Main 2 0"}));
  EXPECT_EQ(2u, dir.Files().size());
}

// An audio-only recording of the main stream takes no video, even while
// another recording has the video observer registered.
TEST(RtcMediaMuxerManagerTest, AudioOnlyRecordingIgnoresVideo) {
  TempDir dir;
  RecordingSession s;
  const std::vector<AccessUnit> units =
      SplitAccessUnits(ReadFile(DataPath("video_640x360.h264")), 1);
  s.Start(0, dir.path(), 1, 0);
  EXPECT_TRUE(s.manager().mixed_audio_tap()->started());
  EXPECT_FALSE(s.manager().HasRecordingWithVideo());
  const std::string path = s.manager().CurrentFilePath(0);
  TestVideoFrame key(&units[0].data, 1, true, 640, 360);
  s.manager().OnRecordingVideoFrame(0, key);
  EXPECT_EQ(path, s.manager().CurrentFilePath(0));
  EXPECT_EQ(s.States(), (std::vector<std::string>{"Main 1 0"}));
}

TEST(RtcMediaMuxerManagerTest, ProgressReportsTimeAndOctets) {
  TempDir dir;
  recording_test::TestClock clock;
  media_manager_test::BusRecordLog bus({kBusEngineDataCallback});
  FfmpegMp4Muxer muxer(bus.engine(), 1, clock.AsFunction());
  RecordingConfig config;
  config.file_path = dir.path() + "/p.mp4";
  ASSERT_EQ(0, muxer.Init(config));
  muxer.ReportProgress();  // not started: nothing
  ASSERT_EQ(0, muxer.Start());
  const std::vector<std::vector<uint8_t>> audio =
      SplitAdtsFrames(ReadFile(DataPath("audio_48k_stereo.aac")));
  TestAudioFrame frame(&audio[0]);
  muxer.WriteAudio(frame);
  // Only AAC units (format 2) count.
  TestAudioFrame opus(&audio[1], 1);
  muxer.WriteAudio(opus);
  clock.Set(clock.now() + 2500000);
  muxer.ReportProgress();
  EXPECT_EQ(bus.records(),
            (std::vector<std::string>{
                "10008|callback_name=OnRecordingProgressUpdate|StreamIndex="
                "Screen|RecordingProgress=unknow_conversion|"
                "RecordingInfoMsgData=unknow_conversion"}));
  auto progress =
      bus.LastValue<vexortc::RecordingProgress>("RecordingProgress");
  ASSERT_TRUE(progress);
  EXPECT_EQ(2500u, progress->duration);
  EXPECT_EQ(audio[0].size(), progress->file_size);
  auto info = bus.LastValue<RecordingInfoRecord>("RecordingInfoMsgData");
  ASSERT_TRUE(info);
  EXPECT_EQ(config.file_path, info->file_path);
  EXPECT_EQ(0, muxer.Stop());
}

TEST(FfmpegMp4MuxerTest, InitErrors) {
  TempDir dir;
  media_manager_test::BusRecordLog bus({kBusEngineCallback});
  struct Case {
    std::string path;
    int codec;
    int32_t expected;
  };
  const Case kCases[] = {
      {"", 1, kFfmpegMuxerEmptyPath},
      {dir.path() + "/x.unknownformat", 1, kFfmpegMuxerNoContext},
      {dir.path() + "/x.mp4", 9, kFfmpegMuxerBadCodec},
      {dir.path() + "/missing/x.mp4", 1, kFfmpegMuxerNoFile},
      {dir.path() + "/x.mp4", 1, kFfmpegMuxerOk},
  };
  for (const Case& c : kCases) {
    FfmpegMp4Muxer muxer(bus.engine(), 0);
    RecordingConfig config;
    config.file_path = c.path;
    config.video_codec = c.codec;
    EXPECT_EQ(c.expected, muxer.Init(config)) << c.path;
    EXPECT_EQ(c.expected == kFfmpegMuxerOk ? 0 : kFfmpegMuxerNotOpened,
              muxer.Start());
  }
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{dir.path() + "/x.mp4"}));
}

// A relative directory named like a protocol ("tcp:") is a directory: the
// file opens through the "file:" protocol only.
TEST(FfmpegMp4MuxerTest, ProtocolLikeDirectoryIsADirectory) {
  TempDir dir;
  media_manager_test::BusRecordLog bus({kBusEngineCallback});
  ASSERT_EQ(0, mkdir((dir.path() + "/tcp:").c_str(), 0700));
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
  ASSERT_EQ(0, chdir(dir.path().c_str()));
  int32_t result;
  {
    FfmpegMp4Muxer muxer(bus.engine(), 0);
    RecordingConfig config;
    config.file_path =
        RecordingFileNameOf("tcp:", "127.0.0.1:9", "s", 0, 1, "T");
    EXPECT_EQ("tcp:/127.0.0.1_9_s_main_T.mp4", config.file_path);
    result = muxer.Init(config);
  }
  ASSERT_EQ(0, chdir(cwd));
  EXPECT_EQ(kFfmpegMuxerOk, result);
  EXPECT_EQ(
      0, access((dir.path() + "/tcp:/127.0.0.1_9_s_main_T.mp4").c_str(), F_OK));
}

TEST(RawFileMuxerTest, InitStartStopEdges) {
  TempDir dir;
  media_manager_test::BusRecordLog bus({kBusEngineCallback});
  RawFileMuxer muxer(bus.engine(), 0);
  const std::vector<uint8_t> a = {1, 2, 3};
  const std::vector<uint8_t> b = {4, 5};
  // Stop without Start: 0, nothing closed or published.
  EXPECT_EQ(0, muxer.Stop());
  RecordingConfig config;
  config.file_path = dir.path() + "/missing/a.aac";
  EXPECT_EQ(-1, muxer.Init(config));
  EXPECT_EQ(-1, muxer.Start());
  config.file_path = dir.path() + "/a.aac";
  ASSERT_EQ(0, muxer.Init(config));
  // Before Start nothing is written.
  muxer.Write(a.data(), a.size());
  ASSERT_EQ(0, muxer.Start());
  muxer.Write(b.data(), b.size());
  // Init on a started muxer stops it (closing the first file).
  config.file_path = dir.path() + "/b.aac";
  ASSERT_EQ(0, muxer.Init(config));
  EXPECT_EQ(b, ReadFile(dir.path() + "/a.aac"));
  ASSERT_EQ(0, muxer.Start());
  TestAudioFrame frame(&a);
  muxer.WriteAudio(frame);
  TestVideoFrame video(&b, 1, true, 2, 2);
  muxer.WriteVideo(video);
  EXPECT_EQ(0, muxer.Stop());
  EXPECT_EQ(a, ReadFile(dir.path() + "/b.aac"));
  // After Stop the muxer needs Init again.
  EXPECT_EQ(-1, muxer.Start());
  std::vector<std::string> states;
  for (const std::string& r : bus.records())
    states.push_back(r.substr(r.find("RecordingState=")));
  EXPECT_EQ(4u, states.size());
  for (size_t i = 0; i < states.size(); ++i) {
    EXPECT_EQ(0u, states[i].find(i % 2 == 0 ? "RecordingState=1|"
                                            : "RecordingState=2|"));
  }
}

}  // namespace rtc_media_muxer_manager_test
}  // namespace vexo
