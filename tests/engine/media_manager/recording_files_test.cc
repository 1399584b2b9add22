// The files of the recording path, checked by ffprobe and ffmpeg: codec,
// size, rotation and audio format, no stream for a medium left out,
// durations, sync samples on exactly the key frames, clean decoding, decoded
// frames equal to the fixture's, a second file after a size change, raw AAC
// files equal to their units, and write failures under a file size limit.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <json/json.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/engine/media_manager/recording_session.h"

namespace vexo {
namespace recording_files_test {

using recording_test::AccessUnit;
using recording_test::DataPath;
using recording_test::HaveTool;
using recording_test::ReadFile;
using recording_test::RecordingSession;
using recording_test::SplitAccessUnits;
using recording_test::SplitAdtsFrames;
using recording_test::TempDir;

std::string Quote(const std::string& path) {
  return "'" + path + "'";
}

Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  Json::parseFromStream(builder, in, &value, &errors);
  return value;
}

Json::Value Probe(const std::string& path) {
  std::string out;
  TempDir::RunCommand(
      "ffprobe -v error -show_streams -show_format -of json " + Quote(path),
      &out);
  return ParseJson(out);
}

const Json::Value* StreamOf(const Json::Value& probe, const char* type) {
  for (const Json::Value& stream : probe["streams"]) {
    if (stream["codec_type"].asString() == type)
      return &stream;
  }
  return nullptr;
}

struct Packet {
  std::string type;
  bool key = false;
  int64_t pts = 0;
};

std::vector<Packet> Packets(const std::string& path) {
  std::string out;
  TempDir::RunCommand(
      "ffprobe -v error -show_packets -show_entries "
      "packet=codec_type,flags,pts -of json " +
          Quote(path),
      &out);
  std::vector<Packet> packets;
  const Json::Value parsed = ParseJson(out);
  for (const Json::Value& p : parsed["packets"]) {
    Packet packet;
    packet.type = p["codec_type"].asString();
    packet.key = p["flags"].asString().find('K') != std::string::npos;
    packet.pts = p["pts"].asInt64();
    packets.push_back(packet);
  }
  return packets;
}

// The hashes of the decoded frames of one medium ("v" or "a").
std::vector<std::string> FrameHashes(const std::string& path,
                                     const char* medium) {
  std::string out;
  TempDir::RunCommand("ffmpeg -v error -noautorotate -i " + Quote(path) +
                          " -map 0:" + medium + " -f framemd5 -",
                      &out);
  std::vector<std::string> hashes;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#')
      continue;
    hashes.push_back(line.substr(line.rfind(',') + 1));
  }
  return hashes;
}

std::string DecodeErrors(const std::string& path) {
  std::string out;
  TempDir::RunCommand("ffmpeg -v error -i " + Quote(path) + " -f null -", &out,
                      true);
  return out;
}

double Seconds(const Json::Value& stream) {
  return std::atof(stream["duration"].asString().c_str());
}

class RecordingFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"ffmpeg", "ffprobe", "cmp"})
      ASSERT_TRUE(HaveTool(tool)) << tool << " is missing (install_deps.sh)";
    h264_ = SplitAccessUnits(ReadFile(DataPath("video_640x360.h264")), 1);
    h265_ = SplitAccessUnits(ReadFile(DataPath("video_640x360.hevc")), 2);
    small_ = SplitAccessUnits(ReadFile(DataPath("video_320x180.h264")), 1);
    audio_ = SplitAdtsFrames(ReadFile(DataPath("audio_48k_stereo.aac")));
    ASSERT_EQ(60u, h264_.size());
    ASSERT_EQ(60u, h265_.size());
    ASSERT_EQ(15u, small_.size());
    ASSERT_GT(audio_.size(), 180u);
  }

  // Sync samples on exactly the key frames and on every audio packet;
  // strictly increasing stamps per stream.
  static void ExpectPackets(const std::string& path,
                            const std::vector<AccessUnit>& units,
                            size_t audio_frames) {
    std::vector<bool> video_keys;
    size_t audio = 0;
    int64_t last_video = -1;
    int64_t last_audio = -1;
    for (const Packet& p : Packets(path)) {
      if (p.type == "video") {
        video_keys.push_back(p.key);
        EXPECT_GT(p.pts, last_video);
        last_video = p.pts;
      } else {
        ++audio;
        EXPECT_TRUE(p.key);
        EXPECT_GT(p.pts, last_audio);
        last_audio = p.pts;
      }
    }
    std::vector<bool> expected;
    for (const AccessUnit& unit : units)
      expected.push_back(unit.key);
    EXPECT_EQ(expected, video_keys) << path;
    EXPECT_EQ(audio_frames, audio) << path;
  }

  std::vector<AccessUnit> h264_;
  std::vector<AccessUnit> h265_;
  std::vector<AccessUnit> small_;
  std::vector<std::vector<uint8_t>> audio_;
};

TEST_F(RecordingFilesTest, MainStreamVideoAndAudio) {
  TempDir dir;
  RecordingSession s;
  s.Start(0, dir.path(), 1, 2);
  RecordingSession::Video video;
  video.units = &h264_;
  s.Feed(video, &audio_);
  s.manager().StopRecording(0);
  EXPECT_EQ(s.States(), (std::vector<std::string>{"Main 1 0", "Main 2 0"}));
  const std::vector<std::string> files = dir.Files();
  ASSERT_EQ(1u, files.size());
  const std::string& file = files[0];
  EXPECT_EQ(0u, file.find(dir.path() + "/room-1_main.stream_main_"));

  const Json::Value probe = Probe(file);
  const Json::Value* v = StreamOf(probe, "video");
  const Json::Value* a = StreamOf(probe, "audio");
  ASSERT_TRUE(v && a) << probe.toStyledString();
  EXPECT_EQ("h264", (*v)["codec_name"].asString());
  EXPECT_EQ(640, (*v)["width"].asInt());
  EXPECT_EQ(360, (*v)["height"].asInt());
  EXPECT_EQ("aac", (*a)["codec_name"].asString());
  EXPECT_EQ("48000", (*a)["sample_rate"].asString());
  EXPECT_EQ(2, (*a)["channels"].asInt());
  EXPECT_NEAR(60 / 15.0, Seconds(*v), 1 / 15.0 + 1e-3);
  EXPECT_NEAR(audio_.size() * 1024 / 48000.0, Seconds(*a), 1024 / 48000.0);
  ExpectPackets(file, h264_, audio_.size());
  EXPECT_EQ("", DecodeErrors(file));
  EXPECT_EQ(FrameHashes(DataPath("video_640x360.h264"), "v"),
            FrameHashes(file, "v"));
  EXPECT_EQ(FrameHashes(DataPath("audio_48k_stereo.aac"), "a"),
            FrameHashes(file, "a"));
}

TEST_F(RecordingFilesTest, H265VideoOnlyWithRotation) {
  TempDir dir;
  RecordingSession s;
  s.Start(0, dir.path(), 1, 1);
  RecordingSession::Video video;
  video.units = &h265_;
  video.codec = 2;
  video.rotation = 90;
  s.Feed(video, &audio_);
  s.manager().StopRecording(0);
  const std::vector<std::string> files = dir.Files();
  ASSERT_EQ(1u, files.size());
  const std::string& file = files[0];
  const Json::Value probe = Probe(file);
  const Json::Value* v = StreamOf(probe, "video");
  ASSERT_TRUE(v) << probe.toStyledString();
  EXPECT_EQ("hevc", (*v)["codec_name"].asString());
  EXPECT_EQ(640, (*v)["width"].asInt());
  EXPECT_EQ(360, (*v)["height"].asInt());
  bool rotated = false;
  for (const Json::Value& side : (*v)["side_data_list"])
    rotated = rotated || std::abs(side["rotation"].asInt()) == 90;
  EXPECT_TRUE(rotated) << v->toStyledString();
  // The audio medium was left out: libavformat writes no track without
  // samples.
  EXPECT_FALSE(StreamOf(probe, "audio"));
  ExpectPackets(file, h265_, 0);
  EXPECT_EQ("", DecodeErrors(file));
  EXPECT_EQ(FrameHashes(DataPath("video_640x360.hevc"), "v"),
            FrameHashes(file, "v"));
}

TEST_F(RecordingFilesTest, AudioOnlyHasNoVideoStream) {
  TempDir dir;
  RecordingSession s;
  s.Start(0, dir.path(), 1, 0);
  s.Feed(RecordingSession::Video(), &audio_);
  s.manager().StopRecording(0);
  const std::vector<std::string> files = dir.Files();
  ASSERT_EQ(1u, files.size());
  const Json::Value probe = Probe(files[0]);
  const Json::Value* a = StreamOf(probe, "audio");
  ASSERT_TRUE(a) << probe.toStyledString();
  EXPECT_FALSE(StreamOf(probe, "video"));
  EXPECT_EQ("aac", (*a)["codec_name"].asString());
  EXPECT_EQ("48000", (*a)["sample_rate"].asString());
  EXPECT_EQ(2, (*a)["channels"].asInt());
  EXPECT_NEAR(audio_.size() * 1024 / 48000.0, Seconds(*a), 1024 / 48000.0);
  ExpectPackets(files[0], {}, audio_.size());
  EXPECT_EQ("", DecodeErrors(files[0]));
}

TEST_F(RecordingFilesTest, SizeChangeStartsASecondFile) {
  TempDir dir;
  RecordingSession s;
  s.Start(0, dir.path(), 1, 1);
  RecordingSession::Video video;
  video.units = &h264_;
  s.Feed(video, nullptr);
  video.units = &small_;
  video.width = 320;
  video.height = 180;
  s.Feed(video, nullptr);
  s.manager().StopRecording(0);
  EXPECT_EQ(s.States(), (std::vector<std::string>{"Main 1 0", "Main 2 0",
                                                  "Main 1 0", "Main 2 0"}));
  const std::vector<std::string> files = dir.Files();
  ASSERT_EQ(2u, files.size());
  // The first file keeps its name; the second is named after its start.
  const std::string first =
      Probe(files[0])["streams"][0]["width"].asInt() == 640 ? files[0]
                                                            : files[1];
  const std::string second = first == files[0] ? files[1] : files[0];
  struct Expected {
    const std::string* file;
    const std::vector<AccessUnit>* units;
    const char* fixture;
    int width;
  };
  for (const Expected& e :
       {Expected{&first, &h264_, "video_640x360.h264", 640},
        Expected{&second, &small_, "video_320x180.h264", 320}}) {
    const Json::Value probe = Probe(*e.file);
    const Json::Value* v = StreamOf(probe, "video");
    ASSERT_TRUE(v);
    EXPECT_EQ(e.width, (*v)["width"].asInt());
    EXPECT_NEAR(e.units->size() / 15.0, Seconds(*v), 1 / 15.0 + 1e-3);
    ExpectPackets(*e.file, *e.units, 0);
    EXPECT_EQ("", DecodeErrors(*e.file));
    EXPECT_EQ(FrameHashes(DataPath(e.fixture), "v"), FrameHashes(*e.file, "v"));
  }
}

// Units that arrive at one clock value still get increasing stamps.
TEST_F(RecordingFilesTest, EqualStampsStillIncrease) {
  TempDir dir;
  RecordingSession s;
  s.Start(0, dir.path(), 1, 2);
  const std::vector<AccessUnit> units(h264_.begin(), h264_.begin() + 5);
  const std::vector<std::vector<uint8_t>> audio(audio_.begin(),
                                                audio_.begin() + 5);
  RecordingSession::Video video;
  video.units = &units;
  s.Feed(video, nullptr, 0);
  s.Feed(RecordingSession::Video(), &audio);
  s.manager().StopRecording(0);
  const std::vector<std::string> files = dir.Files();
  ASSERT_EQ(1u, files.size());
  ExpectPackets(files[0], units, audio.size());
  EXPECT_EQ("", DecodeErrors(files[0]));
}

TEST_F(RecordingFilesTest, ScreenRecordingHasNoAudio) {
  TempDir dir;
  RecordingSession s;
  s.Start(1, dir.path(), 1, 1);
  RecordingSession::Video video;
  video.units = &h264_;
  video.stream_index = 1;
  s.Feed(video, &audio_);
  s.manager().OnMixedAudio(1, recording_test::TestAudioFrame(&audio_[0]));
  s.manager().StopRecording(1);
  EXPECT_EQ(s.States(), (std::vector<std::string>{"Screen 1 0", "Screen 2 0"}));
  const std::vector<std::string> files = dir.Files();
  ASSERT_EQ(1u, files.size());
  EXPECT_NE(std::string::npos, files[0].find("_screen_"));
  const Json::Value probe = Probe(files[0]);
  EXPECT_TRUE(StreamOf(probe, "video"));
  EXPECT_FALSE(StreamOf(probe, "audio"));
  ExpectPackets(files[0], h264_, 0);
}

TEST_F(RecordingFilesTest, AacFileEqualsTheUnits) {
  TempDir dir;
  // A room id that would climb out of the directory.
  RecordingSession s("../x");
  s.Start(0, dir.path(), 0, 0);
  s.Feed(RecordingSession::Video(), &audio_);
  s.manager().StopRecording(0);
  EXPECT_EQ(s.States(), (std::vector<std::string>{"Main 1 0", "Main 2 0"}));
  const std::vector<std::string> files = dir.Files();
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ(0u, files[0].find(dir.path() + "/.._x_main.stream_main_"));
  EXPECT_EQ(".aac", files[0].substr(files[0].size() - 4));
  std::string out;
  EXPECT_EQ(0, TempDir::RunCommand("cmp " + Quote(files[0]) + " " +
                                       Quote(DataPath("audio_48k_stereo.aac")),
                                   &out, true))
      << out;
}

// Write failures. The recording runs in a child process (this test binary
// again, filtered to the child test) with RLIMIT_FSIZE lowered and SIGXFSZ
// ignored, so writes past the limit fail with EFBIG. The child prints its
// state records.
constexpr char kChildDirVar[] = "VEXO_RECORDING_CHILD_DIR";
constexpr char kChildTypeVar[] = "VEXO_RECORDING_CHILD_TYPE";

TEST(RecordingWriteFailureChild, Record) {
  const char* dir = std::getenv(kChildDirVar);
  const char* type = std::getenv(kChildTypeVar);
  if (!dir || !type)
    GTEST_SKIP() << "runs only as the child of RecordingWriteFailureTest";
  const std::vector<AccessUnit> h264 =
      SplitAccessUnits(ReadFile(DataPath("video_640x360.h264")), 1);
  const std::vector<std::vector<uint8_t>> audio =
      SplitAdtsFrames(ReadFile(DataPath("audio_48k_stereo.aac")));
  RecordingSession s;
  const bool aac = std::string(type) == "aac";
  s.Start(0, dir, aac ? 0 : 1, aac ? 0 : 2);
  RecordingSession::Video video;
  video.units = aac ? nullptr : &h264;
  s.Feed(video, &audio);
  s.manager().StopRecording(0);
  for (const std::string& state : s.States())
    std::printf("RECSTATE %s\n", state.c_str());
  std::fflush(stdout);
}

// Runs the child with a file size limit; its state records.
std::vector<std::string> RunLimitedChild(const std::string& dir,
                                         const char* type,
                                         rlim_t limit) {
  int fds[2];
  if (pipe(fds) != 0)
    return {"pipe failed"};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl;
    rl.rlim_cur = limit;
    rl.rlim_max = limit;
    setrlimit(RLIMIT_FSIZE, &rl);
    setenv(kChildDirVar, dir.c_str(), 1);
    setenv(kChildTypeVar, type, 1);
    execl("/proc/self/exe", "recording_child",
          "--gtest_filter=RecordingWriteFailureChild.Record",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
    out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<std::string> states;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("RECSTATE ", 0) == 0)
      states.push_back(line.substr(9));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    states.push_back("child failed");
  return states;
}

TEST(RecordingWriteFailureTest, FailuresAreReportedOnceAndNeverAsSuccess) {
  const std::vector<std::string> kFailed = {"Main 1 0", "Main 0 -3"};
  struct Case {
    const char* type;
    rlim_t limit;
  };
  // Small limits fail while writing; the MP4 limit just under the whole
  // file fails in the trailer or the final flush at the stop.
  TempDir unlimited;
  ASSERT_EQ((std::vector<std::string>{"Main 1 0", "Main 2 0"}),
            RunLimitedChild(unlimited.path(), "mp4", RLIM_INFINITY));
  ASSERT_EQ(1u, unlimited.Files().size());
  const rlim_t whole = ReadFile(unlimited.Files()[0]).size();
  const Case kCases[] = {
      {"mp4", 64 * 1024}, {"mp4", whole - 64}, {"aac", 16 * 1024}};
  for (const Case& c : kCases) {
    TempDir dir;
    EXPECT_EQ(kFailed, RunLimitedChild(dir.path(), c.type, c.limit))
        << c.type << " " << c.limit;
    for (const std::string& file : dir.Files())
      EXPECT_LE(ReadFile(file).size(), c.limit);
  }
}

// The video, audio and stop paths at once (run under ThreadSanitizer).
TEST_F(RecordingFilesTest, VideoAudioAndStopPathsRunTogether) {
  TempDir dir;
  RecordingSession s("room", false);
  std::atomic<bool> done{false};
  std::thread video([&] {
    for (size_t i = 0; !done.load(); i = (i + 1) % h264_.size()) {
      recording_test::TestVideoFrame frame(&h264_[i].data, 1, h264_[i].key, 640,
                                           360);
      s.manager().OnRecordingVideoFrame(static_cast<int>(i % 2), frame);
    }
  });
  std::thread audio([&] {
    for (size_t i = 0; !done.load(); i = (i + 1) % audio_.size()) {
      recording_test::TestAudioFrame frame(&audio_[i]);
      s.manager().OnEncodedAudioFrame(0, frame);
    }
  });
  for (int round = 0; round < 6; ++round) {
    s.Start(0, dir.path(), 1, round % 3);
    s.Start(1, dir.path(), 1, 1);
    std::this_thread::yield();
    s.manager().StopRecording(round % 2);
    s.manager().IsRecording(0);
    s.manager().HasRecordingWithVideo();
    s.manager().StopRecording(1 - round % 2);
  }
  done.store(true);
  video.join();
  audio.join();
  s.manager().Shutdown();
  // Every file that was started was stopped cleanly.
  for (const std::string& state : s.States())
    EXPECT_EQ(std::string::npos, state.find(" 0 ")) << state;
}

}  // namespace recording_files_test
}  // namespace vexo
