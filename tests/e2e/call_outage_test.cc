// Outages of a call between two whole engines through the local service on
// 127.0.0.1: alice publishes pushed audio and video, bob's engine reaches
// the node (signaling and media, which ride one leg) through the impairment
// relay. The relay drops everything for ten seconds: bob's engine reports
// the connection lost or reconnecting, connects again and rejoins on its
// own, and alice's audio and video reach bob's observer and sink again.
// A network change: the whole call runs in a network namespace of the test
// where bob's only path to the relay is an address of a veth interface;
// that address is removed and another added, and the call goes on from the
// new one.
// E2E_ENGINE_LOG=1 in the environment prints the engines' log.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/logging.h"
#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/two_engine_call.h"
#include "tests/e2e/video_support.h"
#include "tests/pc/ice_peer_process.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/udp_relay/udp_impairment_relay.h"
#include "tools/test_service/server_node.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_frame_observer.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace e2e {
namespace call_outage_test {

namespace vs = video_support;
using call_events::CallHandler;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 15;
constexpr int kSourcePictures = 15;
constexpr int kRate = 48000;
constexpr int kBlock = kRate / 100;  // 10 ms, mono.

// The numbers of the pictures bob's sink was handed, in arrival order.
class OutageSink : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame* frame) override {
    int number = -1;
    if (frame)
      number = vs::ReadNumber(frame->planeData(0), frame->planeStride(0),
                              frame->width(), frame->height());
    std::lock_guard<std::mutex> lock(mutex_);
    numbers_.push_back(number);
    return true;
  }
  int getRenderElapse() override { return 0; }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return numbers_.size();
  }
  std::vector<int> numbers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return numbers_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> numbers_;
};

// Bob's remote audio observer: alice's samples in order.
class OutageAudio : public vexortc::IRemoteAudioFrameObserver {
 public:
  void onRemoteAudioFrame(const vexortc::IAudioFrame& frame,
                          const vexortc::RemoteStreamKey& key) override {
    const std::string user = key.user_id ? key.user_id : "";
    if (user != "alice" || frame.channel() != 1 || !frame.data())
      return;
    const auto* samples = reinterpret_cast<const int16_t*>(frame.data());
    std::lock_guard<std::mutex> lock(mutex_);
    samples_.insert(samples_.end(), samples, samples + frame.dataSize() / 2);
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_.size();
  }
  // 100 ms windows from sample `from` on whose RMS is above -40 dBFS: the
  // pushed tone is far louder, concealment of a long gap fades to silence.
  int LoudWindowsFrom(size_t from) {
    std::lock_guard<std::mutex> lock(mutex_);
    int loud = 0;
    constexpr size_t kWindow = kRate / 10;
    for (size_t w = from; w + kWindow <= samples_.size(); w += kWindow) {
      double energy = 0;
      for (size_t i = w; i < w + kWindow; ++i)
        energy += static_cast<double>(samples_[i]) * samples_[i];
      if (std::sqrt(energy / kWindow) > 32768.0 / 100.0)
        ++loud;
    }
    return loud;
  }

 private:
  std::mutex mutex_;
  std::vector<int16_t> samples_;
};

// Pushes a 440 Hz tone into alice's engine as external audio and pulls
// bob's external playback (which drives his decoding), 10 ms at a time,
// and pushes the numbered pictures into alice's engine at 15 fps, all at
// the pace of real time.
class OutagePump {
 public:
  OutagePump(vexortc::IRtcEngine* alice,
             vexortc::IRtcEngine* bob,
             const std::vector<vs::Picture>* pictures)
      : alice_(alice), bob_(bob), pictures_(pictures) {
    thread_ = std::thread([this] { Run(); });
  }
  ~OutagePump() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }

 private:
  void Run() {
    std::vector<int16_t> block(kBlock);
    std::vector<int16_t> played(kBlock);
    auto next = std::chrono::steady_clock::now();
    int64_t sample = 0;
    int number = 0;
    for (int tick = 0; !stop_; ++tick) {
      for (int16_t& s : block)
        s = static_cast<int16_t>(
            8000 * std::sin(2 * M_PI * 440.0 * (sample++) / kRate));
      vexortc::AudioFrameBuilder builder;
      builder.sample_rate = kRate;
      builder.channel = 1;
      builder.data = reinterpret_cast<uint8_t*>(block.data());
      builder.data_size = kBlock * 2;
      builder.deep_copy = true;
      if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
        alice_->pushExternalAudioFrame(frame);
        frame->release();
      }
      builder.data = reinterpret_cast<uint8_t*>(played.data());
      builder.deep_copy = false;
      if (vexortc::IAudioFrame* out = buildAudioFrame(&builder)) {
        bob_->pullExternalAudioFrame(out);
        out->release();
      }
      // A picture every 66 or 67 ms (15 fps).
      if (tick * kFps / 100 != (tick + 1) * kFps / 100)
        PushPicture(number++);
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  }
  void PushPicture(int number) {
    vs::Picture p = (*pictures_)[number % pictures_->size()];
    vs::StampNumber(&p, number);
    vexortc::VideoFrameDescription d = vs::I420Description(p);
    d.timestamp_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    // The engine owns a pushed frame.
    if (vexortc::IVideoFrame* frame = buildVideoFrame(d))
      alice_->pushExternalVideoFrame(frame);
  }

  vexortc::IRtcEngine* alice_;
  vexortc::IRtcEngine* bob_;
  const std::vector<vs::Picture>* pictures_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class CallOutageTest : public TwoEngineCall<> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartCallService()); }

  // The service, the relay in front of its node and the engines' settings;
  // everything made here runs in the network namespace of the calling
  // thread.
  void StartCallService() {
    ASSERT_NO_FATAL_FAILURE(StartService());
    pictures_ = vs::TestSource(kWidth, kHeight, kFps, kSourcePictures);
    ASSERT_EQ(static_cast<size_t>(kSourcePictures), pictures_.size())
        << "ffmpeg's testsrc2 could not be read (is ffmpeg installed?)";
    // An ICE connection ends after 5 s without reception (the clients'
    // default, 12 s, rides through a 10 s outage without a reconnection).
    local_->service().SetIceTimeoutMs(5000);
    vexo_test::UdpRelayConfig config;
    config.seed = 52;
    config.server_port = local_->service().endpoints().node_port;
    relay_ = std::make_unique<vexo_test::UdpImpairmentRelay>(config);
    ASSERT_TRUE(relay_->ok());
  }
  void TearDown() override {
    pump_.reset();
    EndCall();
    relay_.reset();
  }

  // Alice joins and publishes pushed audio and video; bob's engine gets the
  // relay's port as the node's in every access answer from now on (also
  // those of his reconnection), joins with his observer and sink set and
  // subscribes.
  void StartCall(const std::string& room) {
    room_ = room;
    local_->service().AnnounceNodePort(relay_->front_port());
    // Bob's application ran before: its configuration (with the service's
    // ICE timeouts) and an access answer naming the relay are cached when
    // his engine starts and connects, as on a client that has been used
    // before. An engine takes a configuration that arrives while it
    // connects from its next connection on. The warm-up engine is gone
    // before alice's is made.
    {
      CallHandler warm_up_events;
      vexortc::IRtcEngine* warm_up = MakeEngine("app-" + room, &warm_up_events);
      ASSERT_TRUE(warm_up);
      vexortc::UserInfo user{"bob", ""};
      ASSERT_EQ(0, warm_up->joinRoom("", ("warm-up-" + room).c_str(), user,
                                     vexortc::kRoomProfileTypeCommunication));
      const bool joined =
          warm_up_events.WaitFor("room warm-up-" + room + " bob 0", 60000);
      destroyRtcEngine(warm_up);
      ASSERT_TRUE(joined) << warm_up_events.Lines();
    }
    local_->service().AnnounceNodePort(0);
    ASSERT_NO_FATAL_FAILURE(JoinAlice());
    local_->service().AnnounceNodePort(relay_->front_port());
    bob_ = MakeEngine("app-" + room, &bob_events_);
    ASSERT_TRUE(bob_);
    ASSERT_EQ(0, bob_->setAudioRenderType(vexortc::kAudioRenderTypeExternal));
    bob_->registerRemoteAudioFrameObserver(&audio_);
    bob_->setRemoteVideoSink(RemoteKey("alice"), &sink_,
                             vexortc::IVideoSink::kI420);
    ASSERT_NO_FATAL_FAILURE(Join(bob_, &bob_events_, "bob"));
    ASSERT_NO_FATAL_FAILURE(Publish(alice_, &alice_events_, "alice"));
    ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&bob_events_, "alice"));
    pump_ = std::make_unique<OutagePump>(alice_, bob_, &pictures_);
  }

  // Readable pictures in bob's sink from index `from` on.
  int ReadablePicturesFrom(size_t from) {
    const std::vector<int> numbers = sink_.numbers();
    int readable = 0;
    for (size_t i = from; i < numbers.size(); ++i)
      readable += numbers[i] >= 0 ? 1 : 0;
    return readable;
  }

  std::unique_ptr<vexo_test::UdpImpairmentRelay> relay_;
  std::vector<vs::Picture> pictures_;
  OutageSink sink_;
  OutageAudio audio_;
  std::unique_ptr<OutagePump> pump_;
};

// The connection states bob's handler saw, in order.
std::vector<int> ConnectionStates(const std::string& lines) {
  std::vector<int> states;
  size_t at = 0;
  const std::string prefix = "connection ";
  while ((at = lines.find(prefix, at)) != std::string::npos) {
    if (at == 0 || lines[at - 1] == '\n')
      states.push_back(std::atoi(lines.c_str() + at + prefix.size()));
    at += prefix.size();
  }
  return states;
}

// Ten seconds of nothing through the relay (counted at the relay's clock of
// real time, bounded waits only): bob's engine says the connection is lost
// or reconnecting, then connected again, and with no call from the
// application alice's audio and video reach bob again. Bob's stopped
// connection (its transport held by his peer connection until he rejoins)
// must not check the node again beside his new one from the relay's one
// address, and the node tells the two apart by their connection ids.
TEST_F(CallOutageTest, TenSecondOutageRejoinsAndMediaResumes) {
  ASSERT_NO_FATAL_FAILURE(StartCall("outage-10s"));
  ASSERT_TRUE(WaitUntil(
      [&] { return ReadablePicturesFrom(0) >= 10 && audio_.count() > kRate; },
      60000))
      << "before the outage bob's sink got " << sink_.count()
      << " pictures and his observer " << audio_.count() << " samples\n"
      << bob_events_.Lines();
  const std::vector<int> before = ConnectionStates(bob_events_.Lines());

  relay_->SetImpairment(1.0, 0);
  const auto outage_start = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(outage_start + std::chrono::seconds(10));
  relay_->SetImpairment(0, 0);
  const size_t pictures_at_end = sink_.count();
  const size_t samples_at_end = audio_.count();
  std::printf("outage: relay lost %llu datagrams\n",
              static_cast<unsigned long long>(relay_->counts().lost));

  // Back: a connected state after a lost or reconnecting one.
  auto back = [&] {
    const std::vector<int> states = ConnectionStates(bob_events_.Lines());
    bool down = false;
    for (size_t i = before.size(); i < states.size(); ++i) {
      if (states[i] == vexortc::kConnectionStateLost ||
          states[i] == vexortc::kConnectionStateReconnecting)
        down = true;
      else if (down && (states[i] == vexortc::kConnectionStateConnected ||
                        states[i] == vexortc::kConnectionStateReconnected))
        return true;
    }
    return false;
  };
  EXPECT_TRUE(WaitUntil(back, 60000)) << bob_events_.Lines();
  EXPECT_TRUE(WaitUntil(
      [&] { return ReadablePicturesFrom(pictures_at_end) >= 15; }, 60000))
      << "after the outage bob's sink got " << sink_.count() - pictures_at_end
      << " pictures\n"
      << bob_events_.Lines();
  EXPECT_TRUE(WaitUntil(
      [&] { return audio_.LoudWindowsFrom(samples_at_end) >= 10; }, 60000))
      << "after the outage bob's observer got "
      << audio_.count() - samples_at_end << " samples, "
      << audio_.LoudWindowsFrom(samples_at_end) << " windows of them loud\n"
      << bob_events_.Lines();
  std::printf("bob's connection states:");
  for (int state : ConnectionStates(bob_events_.Lines()))
    std::printf(" %d", state);
  std::printf("\n");
}

const char kCallNamespacePrefix[] = "callnet-test-";
const char kOldAddress[] = "10.203.1.2";
const char kNewAddress[] = "10.203.2.2";
const char kAliceAddress[] = "10.203.9.2";

bool RunSilently(const std::string& command) {
  return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A network namespace of the test with loopback up and three veth pairs:
// veth0 (with the old address) and veth2 (without one) are bob's two
// networks, veth4 alice's; their peers veth1, veth3 and veth5 only keep the
// links up. The engines' port allocators leave loopback out when other
// networks exist, and every engine sees every network: an nftables table
// drops what reaches the relay from alice's address or loopback (bob then
// reaches it only from his own address) and what reaches the node from
// bob's addresses, and counts what bob sends from each address. Nothing of the
// host is touched; the namespace goes with the object.
class CallNamespace {
 public:
  CallNamespace() : name_(kCallNamespacePrefix + std::to_string(getpid())) {}
  ~CallNamespace() {
    Leave();
    if (created_)
      RunSilently("ip netns del " + name_);
    if (!ruleset_.empty())
      unlink(ruleset_.c_str());
  }

  // False with `why` when it cannot be made; `fail` tells a missing tool
  // (a failure) from a host that allows no namespaces (a skip).
  bool Create(std::string* why, bool* fail) {
    *fail = true;
    if (vexo::ice_peer_process::FindProgram("ip").empty()) {
      *why = "the ip program is missing: install the Debian package iproute2";
      return false;
    }
    if (vexo::ice_peer_process::FindProgram("nft").empty()) {
      *why = "the nft program is missing: install the Debian package nftables";
      return false;
    }
    *fail = false;
    if (geteuid() != 0) {
      *why = "network namespaces need root";
      return false;
    }
    RemoveStale();
    if (!RunSilently("ip netns add " + name_)) {
      *why = "ip netns add failed (no CAP_SYS_ADMIN?)";
      return false;
    }
    created_ = true;
    for (const std::string& command :
         {std::string("ip link set lo up"),
          std::string("ip link add veth0 type veth peer name veth1"),
          std::string("ip link add veth2 type veth peer name veth3"),
          std::string("ip link add veth4 type veth peer name veth5"),
          std::string("ip addr add ") + kOldAddress + "/24 dev veth0",
          std::string("ip addr add ") + kAliceAddress + "/24 dev veth4",
          std::string("ip link set veth0 up"),
          std::string("ip link set veth1 up"),
          std::string("ip link set veth2 up"),
          std::string("ip link set veth3 up"),
          std::string("ip link set veth4 up"),
          std::string("ip link set veth5 up")}) {
      if (!Exec(command)) {
        *why = "namespace setup failed: " + command;
        *fail = true;
        return false;
      }
    }
    return true;
  }

  // Moves the calling thread into the namespace; the threads it starts
  // from now on are in it too.
  bool Enter() {
    home_fd_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int fd = open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    if (home_fd_ < 0 || fd < 0) {
      if (fd >= 0)
        close(fd);
      return false;
    }
    const bool ok = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return ok;
  }
  // Back to the namespace the thread came from.
  void Leave() {
    if (home_fd_ < 0)
      return;
    setns(home_fd_, CLONE_NEWNET);
    close(home_fd_);
    home_fd_ = -1;
  }

  bool Exec(const std::string& command) {
    return RunSilently("ip netns exec " + name_ + " " + command);
  }

  bool InstallRules(uint16_t relay_port, uint16_t node_port) {
    ruleset_ = vexo_test::TempRoot() + "/" + name_ + ".nft";
    FILE* f = fopen(ruleset_.c_str(), "w");
    if (!f)
      return false;
    const std::string relay = std::to_string(relay_port);
    const std::string node = std::to_string(node_port);
    const std::string old_address = kOldAddress;
    const std::string new_address = kNewAddress;
    std::string text = "table inet callnet {\n";
    text += "  counter old_path {\n  }\n";
    text += "  counter new_path {\n  }\n";
    text += "  chain out {\n";
    text += "    type filter hook output priority 0;\n";
    text += "    ip saddr { 127.0.0.1, " + std::string(kAliceAddress) +
            " } udp dport " + relay + " drop\n";
    text += "    ip saddr { " + old_address + ", " + new_address +
            " } udp dport " + node + " drop\n";
    text += "    ip saddr " + old_address + " udp dport " + relay +
            " counter name \"old_path\"\n";
    text += "    ip saddr " + new_address + " udp dport " + relay +
            " counter name \"new_path\"\n";
    text += "  }\n}\n";
    fputs(text.c_str(), f);
    fclose(f);
    return Exec("nft -f " + ruleset_);
  }

  // Packets counted by the named counter; -1 when it cannot be read.
  int64_t Packets(const std::string& counter) {
    const std::string command = "ip netns exec " + name_ +
                                " nft list counter inet callnet " + counter +
                                " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
      return -1;
    std::string text;
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe))
      text += buffer;
    pclose(pipe);
    const size_t at = text.find("packets ");
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + 8);
  }

 private:
  // Namespaces left by earlier runs whose process died.
  static void RemoveStale() {
    DIR* dir = opendir("/run/netns");
    if (!dir)
      return;
    std::vector<std::string> stale;
    const std::string prefix = kCallNamespacePrefix;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.compare(0, prefix.size(), prefix) != 0)
        continue;
      const long pid = strtol(name.c_str() + prefix.size(), nullptr, 10);
      if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        stale.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : stale)
      RunSilently("ip netns del " + name);
  }

  std::string name_;
  std::string ruleset_;
  bool created_ = false;
  int home_fd_ = -1;
};

// The call of CallOutageTest inside the test's namespace. The engines'
// threads (and any process-wide ones they start) live in it, so the test
// runs in a process of its own, as CTest runs every test.
class CallNetworkChangeTest : public CallOutageTest {
 protected:
  void SetUp() override {
    std::string why;
    bool fail = false;
    if (!ns_.Create(&why, &fail)) {
      if (fail)
        FAIL() << why;
      GTEST_SKIP() << why;
    }
    ASSERT_TRUE(ns_.Enter()) << "setns into the test's namespace failed";
    ASSERT_NO_FATAL_FAILURE(StartCallService());
    ASSERT_TRUE(ns_.InstallRules(relay_->front_port(),
                                 local_->service().endpoints().node_port))
        << "nft -f failed";
  }
  void TearDown() override {
    CallOutageTest::TearDown();
    ns_.Leave();
  }

  CallNamespace ns_;
};

// Bob's address is removed and another added: his engine notices the
// change (its network manager enumerates the interfaces again), the call
// moves to the new address and alice's audio and video reach him from
// there, with no call from the application.
TEST_F(CallNetworkChangeTest, CallMovesToTheNewAddress) {
  ASSERT_NO_FATAL_FAILURE(StartCall("network-change"));
  ASSERT_TRUE(WaitUntil(
      [&] { return ReadablePicturesFrom(0) >= 10 && audio_.count() > kRate; },
      60000))
      << "before the change bob's sink got " << sink_.count()
      << " pictures and his observer " << audio_.count() << " samples\n"
      << bob_events_.Lines();
  ASSERT_GT(ns_.Packets("old_path"), 0)
      << "bob's engine did not reach the relay from " << kOldAddress;
  EXPECT_EQ(0, ns_.Packets("new_path"));

  ASSERT_TRUE(
      ns_.Exec(std::string("ip addr add ") + kNewAddress + "/24 dev veth2"));
  ASSERT_TRUE(
      ns_.Exec(std::string("ip addr del ") + kOldAddress + "/24 dev veth0"));
  const int64_t old_packets = ns_.Packets("old_path");

  ASSERT_TRUE(WaitUntil([&] { return ns_.Packets("new_path") > 0; }, 60000))
      << "nothing came from " << kNewAddress << "\n"
      << bob_events_.Lines();
  const size_t pictures_moved = sink_.count();
  const size_t samples_moved = audio_.count();
  EXPECT_TRUE(WaitUntil(
      [&] { return ReadablePicturesFrom(pictures_moved) >= 15; }, 60000))
      << "on the new path bob's sink got " << sink_.count() - pictures_moved
      << " pictures\n"
      << bob_events_.Lines();
  EXPECT_TRUE(WaitUntil(
      [&] { return audio_.LoudWindowsFrom(samples_moved) >= 10; }, 60000))
      << "on the new path bob's observer got " << audio_.count() - samples_moved
      << " samples\n"
      << bob_events_.Lines();
  // Nothing leaves from the removed address any more.
  EXPECT_EQ(old_packets, ns_.Packets("old_path"));
  std::printf(
      "network change: %lld packets from the old address, %lld from "
      "the new one; bob's connection states:",
      static_cast<long long>(ns_.Packets("old_path")),
      static_cast<long long>(ns_.Packets("new_path")));
  for (int state : ConnectionStates(bob_events_.Lines()))
    std::printf(" %d", state);
  std::printf("\n");
}

}  // namespace call_outage_test
}  // namespace e2e
