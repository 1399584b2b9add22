// Outside input against both engine models: texts and lists over their
// bounds, frames that cannot be right and null message texts are refused at
// once with the failure value the headers name; a process that ends with an
// engine alive (its handlers already destroyed) exits 0 in bounded time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "gtest/gtest.h"
#include "tests/engine/engine_test_util.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_room.h"
#include "vexortc/vexo_rtc_video_frame.h"

extern char** environ;

namespace vexo {
namespace outside_input_bounds_test {

class EngineHandler : public vexortc::IRtcEngineEventHandler {
 public:
  void onConnectionStateChanged(vexortc::ConnectionState) override {
    calls.fetch_add(1);
  }
  std::atomic<int> calls{0};
};

class DAREvuroHandler : public vexortc::IDAREvuroEventHandler {
 public:
  void onConnectionStateChanged(vexortc::ConnectionState) override {
    calls.fetch_add(1);
  }
  std::atomic<int> calls{0};
};

class RoomHandler : public vexortc::IRTCRoomEventHandler {};

// A 127.0.0.1 port on which nothing listens (taken from the kernel, closed).
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (fd < 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0)
      ::close(fd);
    return 0;
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

std::string HostsParameters(const std::string& host, size_t count) {
  std::string list;
  for (size_t i = 0; i < count; ++i)
    list += (i ? ",\"" : "\"") + host + "\"";
  return "{\"config_hosts\":[" + list + "],\"access_hosts\":[" + list + "]}";
}

// The child's modes: an engine model whose handlers are destroyed while the
// engine keeps calling back (connecting to a closed port), then exit(); or
// the creations with 200,000 and 2,000 hosts.
void RunChildMode(const std::string& mode) {
  const std::string host = "127.0.0.1:" + std::to_string(ClosedPort());
  const std::string parameters = HostsParameters(host, 1);
  auto wait_for_call = [](const std::atomic<int>& calls) {
    for (int i = 0; i < 1000 && calls.load() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  if (mode == "engine" || mode == "both") {
    auto* handler = new EngineHandler();
    vexortc::IRtcEngine* engine =
        createRtcEngine("app", handler, parameters.c_str());
    if (!engine)
      std::_Exit(3);
    vexortc::UserInfo user{"u-1", nullptr};
    engine->joinRoom("", "room-1", user,
                     vexortc::kRoomProfileTypeCommunication);
    wait_for_call(handler->calls);
    delete handler;
  }
  if (mode == "darevuro" || mode == "both") {
    auto* handler = new DAREvuroHandler();
    auto* room_handler = new RoomHandler();
    vexortc::IDAREvuro* engine =
        createDAREvuro("app", handler, parameters.c_str());
    if (!engine)
      std::_Exit(3);
    vexortc::IRTCRoom* room = engine->createRTCRoom("room-2");
    if (!room)
      std::_Exit(3);
    room->setRtcRoomEventHandler(room_handler);
    vexortc::UserInfo user{"u-2", nullptr};
    room->joinRoom("", user, vexortc::kRoomProfileTypeCommunication);
    wait_for_call(handler->calls);
    delete room_handler;
    delete handler;
  }
  if (mode == "hosts") {
    EngineHandler handler;
    for (size_t count : {size_t{200000}, size_t{2000}}) {
      const std::string many = HostsParameters(host, count);
      vexortc::IRtcEngine* engine =
          createRtcEngine("app", &handler, many.c_str());
      if (engine)
        destroyRtcEngine(engine);
      // Refused at once: nothing of the list reached the store.
      if (engine)
        std::_Exit(4);
    }
    std::exit(0);
  }
  // The engine's threads go on calling back while the process exits.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  std::exit(0);
}

// This program run again as the child of `mode`, in its own HOME; its wait
// status, or -1 when it had not ended after `bound` (it is killed then).
int RunChild(const std::string& mode,
             const std::string& home,
             std::chrono::seconds bound) {
  std::vector<std::string> env_texts = {"VEXO_BOUNDS_CHILD_MODE=" + mode,
                                        "HOME=" + home};
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (text.rfind("HOME=", 0) != 0 &&
        text.rfind("VEXO_BOUNDS_CHILD_MODE=", 0) != 0)
      env_texts.push_back(text);
  }
  std::vector<char*> env;
  for (std::string& text : env_texts)
    env.push_back(&text[0]);
  env.push_back(nullptr);
  std::string exe = "/proc/self/exe";
  std::string all = "--gtest_also_run_disabled_tests";
  std::string filter = "--gtest_filter=OutsideInputChild.DISABLED_Run";
  char* argv[] = {&exe[0], &all[0], &filter[0], nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, env.data()) !=
      0)
    return -2;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

std::string StatusText(int status) {
  if (status == -1)
    return "did not end in time";
  if (status == -2)
    return "could not be started";
  if (WIFSIGNALED(status))
    return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exit code " + std::to_string(WEXITSTATUS(status));
}

class TempHome {
 public:
  TempHome() {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/bounds_home_XXXXXX";
    path_ = mkdtemp(&pattern[0]) ? pattern : std::string();
  }
  ~TempHome() {
    if (!path_.empty())
      (void)std::system(("rm -rf '" + path_ + "'").c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(OutsideInputChild, DISABLED_Run) {
  const char* mode = getenv("VEXO_BOUNDS_CHILD_MODE");
  if (!mode)
    GTEST_SKIP();
  RunChildMode(mode);
}

// A process that ends with its engines alive and their handlers destroyed
// (as when main returns) exits 0, each engine model alone and both.
TEST(ProcessExitTest, EndsCleanlyWithEnginesAlive) {
  for (const char* mode : {"engine", "darevuro", "both"}) {
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE(std::string(mode) + " run " + std::to_string(run));
      TempHome home;
      ASSERT_FALSE(home.path().empty());
      const int status = RunChild(mode, home.path(), std::chrono::seconds(60));
      EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << StatusText(status);
    }
  }
}

// Host lists of 200,000 and 2,000 hosts are refused at once: the child ends
// well within its bound and leaves no store file behind.
TEST(ProcessExitTest, HugeHostListsAreRefusedAtOnce) {
  TempHome home;
  ASSERT_FALSE(home.path().empty());
  const int status = RunChild("hosts", home.path(), std::chrono::seconds(60));
  EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << StatusText(status);
  const std::string cache =
      home.path() + "/.vexortc/user_defaults/persistent_cache.json";
  FILE* file = std::fopen(cache.c_str(), "rb");
  long size = 0;
  if (file) {
    std::fseek(file, 0, SEEK_END);
    size = std::ftell(file);
    std::fclose(file);
  }
  EXPECT_LT(size, 64 * 1024);
}

class OutsideInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    ProcessParameterTable::Clear();
    persistentcache_clear();
  }
  void TearDown() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  }
};

// Creation: an app id over 128 characters and parameter texts over their
// bounds make no engine of either model; the largest accepted ones do.
TEST_F(OutsideInputTest, CreationRefusesTextsOverTheirBounds) {
  const std::string host(255, 'h');
  const struct {
    const char* name;
    std::string app_id;
    std::string parameters;
    bool accepted;
  } kCases[] = {
      {"app id of 129", std::string(129, 'a'), "", false},
      {"app id of 1 MiB", std::string(1 << 20, 'a'), "", false},
      {"app id of 128", std::string(128, 'a'), "", true},
      {"65 hosts", "app", HostsParameters("127.0.0.1:1", 65), false},
      {"64 hosts", "app", HostsParameters("127.0.0.1:1", 64), true},
      {"host of 262", "app", HostsParameters(host + ":654321", 1), false},
      {"host of 261", "app", HostsParameters(host + ":65432", 1), true},
      {"text over 256 KiB", "app",
       "{\"rtc.ab_label\":\"" + std::string(256 * 1024, 'x') + "\"}", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const char* parameters =
        c.parameters.empty() ? nullptr : c.parameters.c_str();
    EngineHandler handler;
    vexortc::IRtcEngine* engine =
        createRtcEngine(c.app_id.c_str(), &handler, parameters);
    EXPECT_EQ(engine != nullptr, c.accepted);
    if (engine)
      destroyRtcEngine(engine);
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    DAREvuroHandler darevuro_handler;
    vexortc::IDAREvuro* darevuro =
        createDAREvuro(c.app_id.c_str(), &darevuro_handler, parameters);
    EXPECT_EQ(darevuro != nullptr, c.accepted);
    if (darevuro)
      destroyDAREvuro();
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  }
}

// One row per misuse: the answer of the single-object engine and of a room
// of the DAREvuro engine, both joined.
struct CallCase {
  const char* name;
  int64_t (*engine_call)(vexortc::IRtcEngine*);
  int64_t (*room_call)(vexortc::IRTCRoom*);
};

const std::string& LongToken() {
  static const std::string token(8193, 't');
  return token;
}

const CallCase kCallMisuses[] = {
    {"token of 8193 octets, profile join",
     [](vexortc::IRtcEngine* e) -> int64_t {
       vexortc::UserInfo user{"u-9", nullptr};
       return e->joinRoom(LongToken().c_str(), "room-9", user,
                          vexortc::kRoomProfileTypeCommunication);
     },
     [](vexortc::IRTCRoom* r) -> int64_t {
       vexortc::UserInfo user{"u-9", nullptr};
       return r->joinRoom(LongToken().c_str(), user,
                          vexortc::kRoomProfileTypeCommunication);
     }},
    {"token of 8193 octets, config join",
     [](vexortc::IRtcEngine* e) -> int64_t {
       vexortc::UserInfo user{"u-9", nullptr};
       return e->joinRoom(LongToken().c_str(), "room-9", user,
                          vexortc::RoomConfig());
     },
     [](vexortc::IRTCRoom* r) -> int64_t {
       vexortc::UserInfo user{"u-9", nullptr};
       return r->joinRoom(LongToken().c_str(), user, vexortc::RoomConfig());
     }},
    {"sendRoomMessage(nullptr)",
     [](vexortc::IRtcEngine* e) { return e->sendRoomMessage(nullptr); },
     [](vexortc::IRTCRoom* r) { return r->sendRoomMessage(nullptr); }},
    {"sendUserMessage(nullptr, nullptr)",
     [](vexortc::IRtcEngine* e) {
       return e->sendUserMessage(nullptr, nullptr,
                                 vexortc::kMessageConfigReliableOrdered);
     },
     [](vexortc::IRTCRoom* r) {
       return r->sendUserMessage(nullptr, nullptr,
                                 vexortc::kMessageConfigReliableOrdered);
     }},
    {"sendUserMessage(uid, nullptr)",
     [](vexortc::IRtcEngine* e) {
       return e->sendUserMessage("u-2", nullptr,
                                 vexortc::kMessageConfigReliableOrdered);
     },
     [](vexortc::IRTCRoom* r) {
       return r->sendUserMessage("u-2", nullptr,
                                 vexortc::kMessageConfigReliableOrdered);
     }},
    {"sendUserMessage(nullptr, text)",
     [](vexortc::IRtcEngine* e) {
       return e->sendUserMessage(nullptr, "hi",
                                 vexortc::kMessageConfigReliableOrdered);
     },
     [](vexortc::IRTCRoom* r) {
       return r->sendUserMessage(nullptr, "hi",
                                 vexortc::kMessageConfigReliableOrdered);
     }},
};

TEST_F(OutsideInputTest, EngineRefusesMisusesWithMinusOne) {
  EngineHandler handler;
  vexortc::IRtcEngine* engine = createRtcEngine("app", &handler, nullptr);
  ASSERT_NE(engine, nullptr);
  // The misuses of a join come before any room exists.
  for (const CallCase& c : kCallMisuses) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.engine_call(engine), -1);
  }
  // The longest token is taken; message misuses are refused in the room too.
  const std::string token(8192, 't');
  vexortc::UserInfo user{"u-1", nullptr};
  EXPECT_EQ(engine->joinRoom(token.c_str(), "room-1", user,
                             vexortc::kRoomProfileTypeCommunication),
            0);
  for (const CallCase& c : kCallMisuses) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.engine_call(engine), -1);
  }
  EXPECT_GT(engine->sendRoomMessage("hello"), 0);
  engine->leaveRoom();
  destroyRtcEngine(engine);
}

TEST_F(OutsideInputTest, RoomsRefuseMisusesWithMinusOne) {
  DAREvuroHandler handler;
  vexortc::IDAREvuro* engine = createDAREvuro("app", &handler, nullptr);
  ASSERT_NE(engine, nullptr);
  vexortc::IRTCRoom* room = engine->createRTCRoom("room-1");
  ASSERT_NE(room, nullptr);
  for (const CallCase& c : kCallMisuses) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.room_call(room), -1);
  }
  const std::string token(8192, 't');
  vexortc::UserInfo user{"u-1", nullptr};
  EXPECT_EQ(room->joinRoom(token.c_str(), user,
                           vexortc::kRoomProfileTypeCommunication),
            0);
  for (const CallCase& c : kCallMisuses) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.room_call(room), -1);
  }
  EXPECT_GT(room->sendRoomMessage("hello"), 0);
  room->leaveRoom();
  room->destroy();
  destroyDAREvuro();
}

TEST(BuildFrameTest, AudioFramesThatCannotBeRightAreRefused) {
  std::vector<uint8_t> samples(960, 1);
  const struct {
    const char* name;
    uint8_t* data;
    int64_t size;
    bool deep_copy;
    bool accepted;
  } kCases[] = {
      {"size -5", samples.data(), -5, true, false},
      {"size -5, no copy", samples.data(), -5, false, false},
      {"size without data", nullptr, 960, true, false},
      {"size without data, no copy", nullptr, 960, false, false},
      {"over 10 s", samples.data(), 1920001, false, false},
      {"10 ms", samples.data(), 960, true, true},
      {"empty", nullptr, 0, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    vexortc::AudioFrameBuilder builder;
    builder.data = c.data;
    builder.data_size = c.size;
    builder.deep_copy = c.deep_copy;
    vexortc::IAudioFrame* frame = buildAudioFrame(&builder);
    EXPECT_EQ(frame != nullptr, c.accepted);
    if (frame) {
      EXPECT_EQ(frame->dataSize(), static_cast<int>(c.size));
      frame->release();
    }
  }
}

TEST(BuildFrameTest, VideoFramesThatCannotBeRightAreRefused) {
  // Planes of a 64x64 picture, large enough for every case below.
  std::vector<uint8_t> plane0(64 * 64 * 4, 16);
  std::vector<uint8_t> plane1(64 * 64, 128);
  std::vector<uint8_t> plane2(64 * 64, 128);
  using D = vexortc::VideoFrameDescription;
  auto i420 = [&](int width, int height, int s0, int s1, int s2) {
    D d;
    d.pixel_format = vexortc::kVideoPixelFormatI420;
    d.width = width;
    d.height = height;
    d.plane_data[0] = plane0.data();
    d.plane_data[1] = plane1.data();
    d.plane_data[2] = plane2.data();
    d.plane_stride[0] = s0;
    d.plane_stride[1] = s1;
    d.plane_stride[2] = s2;
    return d;
  };
  D nv12 = i420(64, 64, 64, 64, 0);
  nv12.pixel_format = vexortc::kVideoPixelFormatNV12;
  nv12.plane_data[2] = nullptr;
  D nv12_missing = nv12;
  nv12_missing.plane_data[1] = nullptr;
  D rgba = i420(64, 64, 256, 0, 0);
  rgba.pixel_format = vexortc::kVideoPixelFormatRGBA;
  D rgba_short = rgba;
  rgba_short.plane_stride[0] = 64;
  D negative_extra = i420(64, 64, 64, 32, 32);
  negative_extra.extra_data = plane1.data();
  negative_extra.extra_data_size = -1;
  D unknown = i420(64, 64, 64, 32, 32);
  unknown.pixel_format = vexortc::kVideoPixelFormatUnknown;
  const struct {
    const char* name;
    D description;
    bool accepted;
  } kCases[] = {
      {"64x64 over 4x4 planes", i420(64, 64, 4, 2, 2), false},
      {"chroma stride below half the width", i420(64, 64, 64, 31, 32), false},
      {"negative stride", i420(64, 64, -64, 32, 32), false},
      {"zero width", i420(0, 64, 64, 32, 32), false},
      {"width over 8192", i420(8194, 64, 8194, 4097, 4097), false},
      {"NV12 without its chroma plane", nv12_missing, false},
      {"RGBA stride of one octet a pixel", rgba_short, false},
      {"negative extra data size", negative_extra, false},
      {"unknown pixel format", unknown, false},
      {"I420 64x64", i420(64, 64, 64, 32, 32), true},
      {"I420 odd width rounded down", i420(63, 64, 62, 31, 31), true},
      {"NV12 64x64", nv12, true},
      {"RGBA 64x64", rgba, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    vexortc::IVideoFrame* frame = buildVideoFrame(c.description);
    EXPECT_EQ(frame != nullptr, c.accepted);
    if (frame)
      frame->release();
  }
}

}  // namespace outside_input_bounds_test
}  // namespace vexo
