// Online audio files against a python3 server on 127.0.0.1 that the test
// starts: https with a test CA, an unknown CA and a certificate for another
// host, plain http; fast, throttled, cut and unannounced bodies.
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/audio_file_apple.h"
#include "audio/audio_file_reader_apple.h"
#include "gtest/gtest.h"
#include "tests/audio/mix/aux_fixtures.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace vexo {
namespace {

using aux_test_fixtures::FfmpegDecode;
using aux_test_fixtures::Fixture;
using aux_test_fixtures::FixtureDir;

constexpr char kPython[] = "/usr/bin/python3";

// The server process and its ports.
struct OnlineServer {
  pid_t pid = -1;
  int https = 0;
  int untrusted = 0;
  int wrong_host = 0;
  int http = 0;
  std::string cert_dir;
  std::string error;
};

OnlineServer* g_server = nullptr;

class OnlineFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_server = new OnlineServer();
    OnlineServer& s = *g_server;
    std::string fixtures = FixtureDir(&s.error);
    if (fixtures.empty())
      return;
    if (access(kPython, X_OK) != 0 ||
        system("command -v openssl >/dev/null 2>&1") != 0) {
      s.error = "python3 or openssl missing";
      return;
    }
    std::string pattern_buffer =
        vexo_test::TempRoot() + "/vexo_online_certs_XXXXXX";
    char* pattern = pattern_buffer.data();
    if (mkdtemp(pattern) == nullptr) {
      s.error = "no temporary folder";
      return;
    }
    s.cert_dir = pattern;
    const std::string data = VEXO_TEST_DATA_DIR;
    const std::string certs =
        "bash " + data + "/audio/make_test_certs.sh " + s.cert_dir;
    if (system(certs.c_str()) != 0) {
      s.error = "making the test certificates failed";
      return;
    }
    int out[2];
    if (pipe(out) != 0) {
      s.error = "no pipe";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string script = data + "/audio/online_file_server.py";
    std::vector<char*> argv = {const_cast<char*>(kPython),
                               const_cast<char*>(script.c_str()),
                               const_cast<char*>(fixtures.c_str()),
                               const_cast<char*>(s.cert_dir.c_str()), nullptr};
    const int spawned =
        posix_spawn(&s.pid, kPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      s.pid = -1;
      close(out[0]);
      s.error = "the server did not start";
      return;
    }
    FILE* lines = fdopen(out[0], "r");
    if (lines == nullptr || fscanf(lines, "%d %d %d %d", &s.https, &s.untrusted,
                                   &s.wrong_host, &s.http) != 4) {
      s.error = "the server printed no ports";
    }
    if (lines != nullptr)
      fclose(lines);
    // Requests to 127.0.0.1 never go through a proxy of the environment.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
  }

  static void TearDownTestSuite() {
    if (g_server->pid > 0) {
      kill(g_server->pid, SIGTERM);
      waitpid(g_server->pid, nullptr, 0);
    }
    if (!g_server->cert_dir.empty())
      system(("rm -rf " + g_server->cert_dir).c_str());
    delete g_server;
    g_server = nullptr;
    AudioFileApple::SetOnlineSettings(AudioFileHttpSettings());
  }

  void SetUp() override {
    ASSERT_TRUE(g_server->error.empty()) << g_server->error;
    Settings(int64_t{128} << 20);
    reader_.reset(AudioFileReaderApple::Create());
  }

  static void Settings(int64_t cap) {
    AudioFileHttpSettings settings;
    settings.ca_file = g_server->cert_dir + "/ca.pem";
    settings.max_body = cap;
    AudioFileApple::SetOnlineSettings(settings);
  }

  static std::string Url(int port, const std::string& path, bool tls = true) {
    return std::string(tls ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(port) + path;
  }

  // Every block until end of file, counting the reads that returned no
  // data before it.
  std::vector<int16_t> ReadAll(int* empty_reads = nullptr) {
    std::vector<int16_t> all;
    for (int i = 0; i < 20000; ++i) {
      const int16_t* data = nullptr;
      int32_t samples = 0;
      const bool eof = reader_->Read(&data, &samples);
      EXPECT_LE(samples, 960);
      if (samples > 0)
        all.insert(all.end(), data, data + samples);
      else if (!eof && empty_reads != nullptr)
        ++*empty_reads;
      if (eof)
        return all;
    }
    ADD_FAILURE() << "no end of file";
    return all;
  }

  AudioFileReaderRef reader_;
};

TEST_F(OnlineFileTest, FastFilesDecodeLikeFfmpeg) {
  struct Case {
    const char* name;
    bool tls;
  } cases[] = {{"sine48_stereo.wav", true},
               {"sine48.flac", true},
               {"sine48.mp3", true},
               {"sine48_mono.wav", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int port = c.tls ? g_server->https : g_server->http;
    ASSERT_TRUE(
        reader_->Open(Url(port, "/fast/" + std::string(c.name), c.tls), 0));
    EXPECT_EQ(reader_->TrackCount(), 1);
    EXPECT_EQ(reader_->CurrentPosition(), 0);
    const std::vector<int16_t> expected = FfmpegDecode(Fixture(c.name));
    ASSERT_FALSE(expected.empty());
    const std::vector<int16_t> got = ReadAll();
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_NEAR(reader_->Duration(), 2000, 60);
    reader_->Close();
  }
}

TEST_F(OnlineFileTest, ThrottledFileGivesEmptyReadsThenAllOfIt) {
  ASSERT_TRUE(reader_->Open(Url(g_server->https, "/slow/sine48_mono.wav"), 0));
  int empty_reads = 0;
  const std::vector<int16_t> got = ReadAll(&empty_reads);
  EXPECT_GT(empty_reads, 0) << "reads outran the download without ending";
  const std::vector<int16_t> expected =
      FfmpegDecode(Fixture("sine48_mono.wav"));
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

TEST_F(OnlineFileTest, SeekWithinStoredPackets) {
  ASSERT_TRUE(
      reader_->Open(Url(g_server->https, "/fast/sine48_stereo.wav"), 0));
  reader_->Seek(1500);
  EXPECT_EQ(reader_->CurrentPosition(), 1500);
  const std::vector<int16_t> rest = ReadAll();
  // 500 ms of 48 kHz stereo remain.
  EXPECT_NEAR(static_cast<double>(rest.size()), 48000.0, 960);
  const std::vector<int16_t> all = FfmpegDecode(Fixture("sine48_stereo.wav"));
  ASSERT_GE(all.size(), rest.size());
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.end() - rest.size()));
}

TEST_F(OnlineFileTest, BodyCutMidwayEndsAfterItsLastPacket) {
  ASSERT_TRUE(reader_->Open(Url(g_server->https, "/cut/sine48_stereo.wav"), 0));
  const std::vector<int16_t> got = ReadAll();
  const size_t full = FfmpegDecode(Fixture("sine48_stereo.wav")).size();
  EXPECT_GT(got.size(), full / 4);
  EXPECT_LT(got.size(), full * 3 / 4);
}

TEST_F(OnlineFileTest, RefusedRequestsFailTheOpen) {
  struct Case {
    const char* what;
    std::string url;
  } cases[] = {
      {"404", Url(g_server->https, "/missing/sine48.mp3")},
      {"unknown CA", Url(g_server->untrusted, "/fast/sine48.mp3")},
      {"wrong host", Url(g_server->wrong_host, "/fast/sine48.mp3")},
      {"redirect to http", Url(g_server->https, "/to-http/sine48.mp3")},
      {"not audio", Url(g_server->https, "/fast/playlist.m3u8")},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(reader_->Open(c.url, 0)) << c.what;
    const int16_t* data = nullptr;
    int32_t samples = 0;
    EXPECT_TRUE(reader_->Read(&data, &samples)) << c.what;
    EXPECT_EQ(samples, 0) << c.what;
  }
  // Without the test CA the server's certificate is not trusted either.
  AudioFileApple::SetOnlineSettings(AudioFileHttpSettings());
  EXPECT_FALSE(reader_->Open(Url(g_server->https, "/fast/sine48.mp3"), 0));
}

TEST_F(OnlineFileTest, BodyCapRefusesLargeAnnouncementsAndCutsGrowth) {
  const int64_t cap = 64 * 1024;
  Settings(cap);
  // Announced: the 384 KB file is above the cap.
  EXPECT_FALSE(
      reader_->Open(Url(g_server->https, "/fast/sine48_stereo.wav"), 0));
  // Not announced: cut at the cap, then the end.
  ASSERT_TRUE(
      reader_->Open(Url(g_server->https, "/grow/sine48_stereo.wav"), 0));
  const std::vector<int16_t> got = ReadAll();
  EXPECT_GT(got.size(), 0u);
  EXPECT_LE(static_cast<int64_t>(got.size()) * 2, cap);
}

TEST_F(OnlineFileTest, UnannouncedDurationIsKnownAfterTheDownload) {
  AudioFileApple file;
  AudioFileOutputFormat format;
  ASSERT_TRUE(file.initWithFilePath(Url(g_server->https, "/slow/sine48.ogg"),
                                    format, 0));
  if (!file.download_complete()) {
    EXPECT_EQ(file.getDuration(), 0);
  }
  for (int i = 0; i < 20000; ++i) {
    const int16_t* data = nullptr;
    int32_t samples = 0;
    if (file.readAudioData(&data, &samples))
      break;
  }
  EXPECT_TRUE(file.download_complete());
  EXPECT_NEAR(file.getDuration(), 2000, 60);
}

}  // namespace
}  // namespace vexo
