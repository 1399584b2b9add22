// A command-line sample of the CorvaneRTC framework. It uses only the public
// API, the way an application does, and exits non-zero when a step fails.
//
// It creates an engine, prints the SDK version and the texts of the error
// codes it uses, waits for the engine to report the network type (an event
// that needs no server), tries a join with an invalid room id and destroys
// the engine. Then it does the same round with the DAREvuro engine: creates
// it (a second call returns the same engine), waits for the network type,
// has setParameters refuse an unknown key, builds a 16x16 black I420 frame,
// has createRTCRoom refuse an invalid room id and destroys the engine.
//
// Last, two engines meet in the room "sample" on a service: they join, each
// prints the events it gets (join results, the other user joining and
// leaving), and they call each other for a few seconds with audio and video
// both ways: each pushes a tone in short bursts as external audio and a
// scrolling colour-bar test pattern, numbered in its pixels, as external
// video; each one's remote audio observer records what it decodes of the
// other, and its remote video sink counts the other's pictures. While the
// call runs, the publishing engine sample-a mixes a short tone file that the
// sample writes itself into its published audio (startAudioMixing, playout
// and publish), prints the mixing state, progress and finished callbacks,
// and prints the playback and capture device lists. When the sample started
// the local test service, it prints each second the packets and bytes each
// engine received of the other's media, as the service counted them on
// their way. Both leave,
// and the sample prints a summary per direction: audio received, bursts
// heard and their push-to-delivery latency; pictures rendered, pictures lost
// and their push-to-render latency; the loss and bitrate the receiving
// engine's statistics report, when it reported any; and the audio and video
// packets the local service forwarded, when the sample started it. By default
// the sample starts the local test service program it is given and stops it
// at the end:
//   vexo_sample --service-program PATH
// or it uses a running service, trusting that service's CA file:
//   vexo_sample --service HOST:PORT --ca CA_FILE
// Without either, the room round is skipped. --seconds N sets the length of
// the call (5 by default); --keep keeps the temporary folders (the local
// service's, which holds its private key, and the recording's), which are
// removed otherwise. The engines' connection state changes are printed;
// when a join cannot complete, or the service goes away during the call,
// the sample says why in one line and stops. SIGINT and SIGTERM end the call:
// the engines leave, the local service is stopped and the folders removed.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vexortc/vexo_rtc_audio_device_manager.h"
#include "vexortc/vexo_rtc_audio_mixing_manager.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_frame_observer.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace {

// The signal that asked the sample to stop (SIGINT or SIGTERM), 0 before.
std::atomic<int> g_stop_signal{0};

extern "C" void OnStopSignal(int signal_number) {
  g_stop_signal.store(signal_number);
}

bool StopRequested() {
  return g_stop_signal.load() != 0;
}

const char kUsage[] =
    "usage: vexo_sample [--service-program PATH | --service HOST:PORT "
    "[--ca CA_FILE]]\n"
    "                   [--seconds N] [--keep] [--help]\n"
    "  --service-program PATH  start this local test service and call on it\n"
    "  --service HOST:PORT     call on a running service\n"
    "  --ca CA_FILE            trust this CA for the running service\n"
    "  --seconds N             length of the call, 1 to 3600 (default 5)\n"
    "  --keep                  keep the temporary folders and the recording\n"
    "  --help                  print this text\n";

struct SampleOptions {
  std::string program;
  std::string service;
  std::string ca_file;
  int seconds = 5;
  bool keep = false;
};

// Parses the command line; false (with a line on stderr) for an unknown
// argument, a missing value or a value out of range.
bool ParseOptions(int argc, char** argv, SampleOptions* options, bool* help) {
  *help = false;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      *help = true;
      return true;
    }
    if (flag == "--keep") {
      options->keep = true;
      continue;
    }
    std::string* value = flag == "--service-program" ? &options->program
                         : flag == "--service"       ? &options->service
                         : flag == "--ca"            ? &options->ca_file
                                                     : nullptr;
    if (value == nullptr && flag != "--seconds") {
      std::fprintf(stderr, "vexo_sample: unknown argument \"%s\"\n",
                   flag.c_str());
      return false;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "vexo_sample: %s needs a value\n", flag.c_str());
      return false;
    }
    const std::string text = argv[++i];
    if (value != nullptr) {
      *value = text;
      continue;
    }
    char* end = nullptr;
    const long seconds = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || seconds < 1 || seconds > 3600) {
      std::fprintf(stderr,
                   "vexo_sample: --seconds takes a whole number from 1 to "
                   "3600, not \"%s\"\n",
                   text.c_str());
      return false;
    }
    options->seconds = static_cast<int>(seconds);
  }
  return true;
}

// Where temporary files go: $TMPDIR, else /tmp.
std::string TemporaryRoot() {
  const char* root = std::getenv("TMPDIR");
  return root && *root ? root : "/tmp";
}

// The temporary folders of the run, removed at the end unless kept.
class TemporaryFolders {
 public:
  explicit TemporaryFolders(bool keep) : keep_(keep) {}
  ~TemporaryFolders() { RemoveAll(); }
  // A new folder TemporaryRoot()/<prefix>XXXXXX (the X's made unique);
  // empty on failure.
  std::string Make(const char* prefix) {
    std::string path = TemporaryRoot() + "/" + prefix + "XXXXXX";
    if (mkdtemp(&path[0]) == nullptr)
      return std::string();
    folders_.push_back(path);
    return path;
  }
  void RemoveAll() {
    for (const std::string& folder : folders_) {
      if (keep_) {
        std::printf("kept: %s\n", folder.c_str());
        continue;
      }
      std::error_code error;
      std::filesystem::remove_all(folder, error);
    }
    folders_.clear();
  }

 private:
  const bool keep_;
  std::vector<std::string> folders_;
};

const char* NetworkTypeName(vexortc::NetworkType type) {
  switch (type) {
    case vexortc::kNetworkTypeDisconnected:
      return "disconnected";
    case vexortc::kNetworkTypeLAN:
      return "LAN";
    case vexortc::kNetworkTypeWIFI:
      return "Wi-Fi";
    default:
      return "unknown";
  }
}

class SampleHandler : public vexortc::IRtcEngineEventHandler {
 public:
  void onNetworkTypeChanged(vexortc::NetworkType type) override {
    std::lock_guard<std::mutex> lock(mutex_);
    network_type_ = type;
    received_ = true;
    cond_.notify_all();
  }
  void onWarning(int warn) override {
    std::printf("warning %d: %s\n", warn, getErrorDescription(warn));
  }
  void onError(int err) override {
    std::printf("error %d: %s\n", err, getErrorDescription(err));
  }
  // Waits for the network type callback; false after `timeout`.
  bool WaitForNetworkType(std::chrono::seconds timeout,
                          vexortc::NetworkType* type) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cond_.wait_for(lock, timeout, [this] { return received_; }))
      return false;
    *type = network_type_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool received_ = false;
  vexortc::NetworkType network_type_ = vexortc::kNetworkTypeUnknown;
};

class SampleDarEvuroHandler : public vexortc::IDAREvuroEventHandler {
 public:
  void onNetworkTypeChanged(vexortc::NetworkType type) override {
    std::lock_guard<std::mutex> lock(mutex_);
    network_type_ = type;
    network_received_ = true;
    cond_.notify_all();
  }
  void onCreateRoomStateChanged(const char* room_id, int error_code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    room_id_ = room_id ? room_id : "";
    room_error_ = error_code;
    room_received_ = true;
    cond_.notify_all();
  }

  bool WaitForNetworkType(std::chrono::seconds timeout,
                          vexortc::NetworkType* type) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cond_.wait_for(lock, timeout, [this] { return network_received_; }))
      return false;
    *type = network_type_;
    return true;
  }
  bool WaitForCreateRoomState(std::chrono::seconds timeout,
                              std::string* room_id,
                              int* error_code) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cond_.wait_for(lock, timeout, [this] { return room_received_; }))
      return false;
    *room_id = room_id_;
    *error_code = room_error_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool network_received_ = false;
  vexortc::NetworkType network_type_ = vexortc::kNetworkTypeUnknown;
  bool room_received_ = false;
  std::string room_id_;
  int room_error_ = 0;
};

int Fail(const char* message) {
  std::fprintf(stderr, "vexo_sample: %s\n", message);
  return 1;
}

int RunDarEvuroSample() {
  SampleDarEvuroHandler handler;
  vexortc::IDAREvuro* engine = createDAREvuro("vexo-sample", &handler, nullptr);
  if (engine == nullptr)
    return Fail("createDAREvuro returned no engine");
  SampleDarEvuroHandler other_handler;
  if (createDAREvuro("another-app", &other_handler, nullptr) != engine) {
    destroyDAREvuro();
    return Fail("a second createDAREvuro did not return the same engine");
  }
  std::printf("DAREvuro engine created; a second call returns it again\n");

  vexortc::NetworkType type = vexortc::kNetworkTypeUnknown;
  if (!handler.WaitForNetworkType(std::chrono::seconds(10), &type)) {
    destroyDAREvuro();
    return Fail("no onNetworkTypeChanged callback within 10 seconds");
  }
  std::printf("callback onNetworkTypeChanged: %s (%d)\n", NetworkTypeName(type),
              static_cast<int>(type));

  int refused = setParameters(R"({"rtc.no_such_key": 1})");
  if (refused != -1) {
    destroyDAREvuro();
    return Fail("setParameters accepted an unknown key");
  }
  std::printf("setParameters with an unknown key refused: %d\n", refused);

  std::vector<uint8_t> y(16 * 16, 0);
  std::vector<uint8_t> u(8 * 8, 128);
  std::vector<uint8_t> v(8 * 8, 128);
  vexortc::VideoFrameDescription description;
  description.frame_type = vexortc::kVideoFrameTypeRawMemory;
  description.pixel_format = vexortc::kVideoPixelFormatI420;
  description.plane_data[0] = y.data();
  description.plane_data[1] = u.data();
  description.plane_data[2] = v.data();
  description.plane_stride[0] = 16;
  description.plane_stride[1] = 8;
  description.plane_stride[2] = 8;
  description.width = 16;
  description.height = 16;
  vexortc::IVideoFrame* frame = buildVideoFrame(description);
  if (frame == nullptr) {
    destroyDAREvuro();
    return Fail("buildVideoFrame returned no frame");
  }
  std::printf("16x16 frame built, isBlackFrame: %s\n",
              frame->isBlackFrame() ? "true" : "false");
  frame->release();

  if (engine->createRTCRoom("a b") != nullptr) {
    destroyDAREvuro();
    return Fail("createRTCRoom accepted the room id \"a b\"");
  }
  std::string room_id;
  int error_code = 0;
  if (!handler.WaitForCreateRoomState(std::chrono::seconds(10), &room_id,
                                      &error_code)) {
    destroyDAREvuro();
    return Fail("no onCreateRoomStateChanged callback within 10 seconds");
  }
  std::printf("callback onCreateRoomStateChanged: \"%s\" %d\n", room_id.c_str(),
              error_code);

  destroyDAREvuro();
  std::printf("DAREvuro engine destroyed\n");
  return error_code == -1007 ? 0 : Fail("unexpected room error code");
}

// The engine's view of one user in the sample room, printed as it comes.
const char* ConnectionStateName(vexortc::ConnectionState state) {
  switch (state) {
    case vexortc::kConnectionStateDisconnected:
      return "disconnected";
    case vexortc::kConnectionStateConnecting:
      return "connecting";
    case vexortc::kConnectionStateConnected:
      return "connected";
    case vexortc::kConnectionStateReconnecting:
      return "reconnecting";
    case vexortc::kConnectionStateReconnected:
      return "reconnected";
    case vexortc::kConnectionStateLost:
      return "lost";
    case vexortc::kConnectionStateFailed:
      return "failed";
    default:
      return "unknown";
  }
}

class RoomHandler : public vexortc::IRtcEngineEventHandler {
 public:
  explicit RoomHandler(std::string name) : name_(std::move(name)) {}
  void onRoomStateChanged(const char* room_id,
                          const char* uid,
                          int state,
                          const char*) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (state != 0)
        last_room_error_ = state;
    }
    Add("room " + std::string(room_id ? room_id : "") + " user " +
        std::string(uid ? uid : "") + " state " + std::to_string(state));
  }
  void onConnectionStateChanged(vexortc::ConnectionState state) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      connection_state_ = state;
    }
    Add("connection state " + std::string(ConnectionStateName(state)) + " (" +
        std::to_string(static_cast<int>(state)) + ")");
  }
  // The last connection state the engine reported (0 before one).
  int connection_state() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connection_state_;
  }
  // The last non-zero room state (an error or warning code; 0 before one).
  int last_room_error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_room_error_;
  }
  void onUserJoined(const vexortc::UserInfo& user, int) override {
    Add("user joined: " + std::string(user.uid ? user.uid : ""));
  }
  void onUserLeave(const char* uid, vexortc::UserOfflineReason) override {
    Add("user left: " + std::string(uid ? uid : ""));
  }
  void onLeaveRoom(const vexortc::RtcRoomStats&) override {
    Add("left the room");
  }
  void onError(int err) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last_engine_error_ = err;
    }
    Add("error " + std::to_string(err) + ": " + getErrorDescription(err));
  }
  // The last code of onError (0 before one): the engine's reason for a
  // connection that failed, such as a refused certificate.
  int last_engine_error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_engine_error_;
  }
  // Warnings; among them the engine's cause while it cannot reach the
  // service or lost it (-1085 to -1090).
  void onWarning(int warn) override {
    if (warn <= vexortc::kConnectionErrorCertificateNotTrusted &&
        warn >= vexortc::kConnectionErrorServiceUnreachable) {
      std::lock_guard<std::mutex> lock(mutex_);
      connection_cause_ = warn;
    }
    Add("warning " + std::to_string(warn) + ": " + getErrorDescription(warn));
  }
  // The last connection cause of onWarning (0 before one).
  int connection_cause() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connection_cause_;
  }
  void onRecordingStateUpdate(vexortc::StreamIndex,
                              vexortc::RecordingState state,
                              vexortc::RecordingErrorCode error_code,
                              vexortc::RecordingInfo info) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (info.file_path && *info.file_path)
        recording_file_ = info.file_path;
    }
    Add("recording state " + std::to_string(static_cast<int>(state)) +
        " error " + std::to_string(static_cast<int>(error_code)));
  }
  void onRecordingProgressUpdate(vexortc::StreamIndex,
                                 vexortc::RecordingProgress progress,
                                 vexortc::RecordingInfo) override {
    std::printf("[%s] recording progress %llu ms, %llu bytes\n", name_.c_str(),
                progress.duration, progress.file_size);
    std::fflush(stdout);
  }
  void onAudioMixingStateChanged(int mix_id,
                                 vexortc::AudioMixingState state,
                                 vexortc::AudioMixingError error) override {
    Add("mixing " + std::to_string(mix_id) + " state " +
        std::to_string(static_cast<int>(state)) + " error " +
        std::to_string(static_cast<int>(error)));
  }
  void onAudioMixingPlayingProgress(int mix_id, int64_t progress) override {
    std::printf("[%s] mixing %d progress %lld ms\n", name_.c_str(), mix_id,
                static_cast<long long>(progress));
    std::fflush(stdout);
  }
  // Waits (at most `timeout`) for mixing 1 to reach `state`.
  bool WaitForMixingState(int state, std::chrono::seconds timeout) {
    const std::string prefix = "mixing 1 state " + std::to_string(state) + " ";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(mutex_);
    auto seen = [&] {
      for (const std::string& l : lines_) {
        if (l.compare(0, prefix.size(), prefix) == 0)
          return true;
      }
      return false;
    };
    while (!seen()) {
      if (StopRequested() || std::chrono::steady_clock::now() >= deadline)
        return false;
      cond_.wait_for(lock, std::chrono::milliseconds(100));
    }
    return true;
  }
  // The file the recording state records named; empty before one.
  std::string RecordingFile() {
    std::lock_guard<std::mutex> lock(mutex_);
    return recording_file_;
  }
  void onRemoteStreamStats(const vexortc::RemoteStreamStats& stats) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++remote_stats_count_;
    last_remote_ = stats;
    last_remote_.uid = nullptr;  // Valid only during the callback.
  }
  // The last remote stream statistics; false when none came.
  bool LastRemoteStats(vexortc::RemoteStreamStats* stats) {
    std::lock_guard<std::mutex> lock(mutex_);
    *stats = last_remote_;
    return remote_stats_count_ > 0;
  }

  // Waits (at most `timeout`) for an event line; false at once when a stop
  // signal came or `give_up` says so (checked every 100 ms).
  bool WaitFor(const std::string& line,
               std::chrono::seconds timeout,
               const std::function<bool()>& give_up = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(mutex_);
    auto seen = [&] {
      for (const std::string& l : lines_) {
        if (l == line)
          return true;
      }
      return false;
    };
    while (!seen()) {
      if (StopRequested() || std::chrono::steady_clock::now() >= deadline)
        return false;
      lock.unlock();
      const bool stop = give_up && give_up();
      lock.lock();
      if (stop)
        return seen();
      cond_.wait_for(lock, std::chrono::milliseconds(100));
    }
    return true;
  }

 private:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::printf("[%s] %s\n", name_.c_str(), line.c_str());
    std::fflush(stdout);
    lines_.push_back(line);
    cond_.notify_all();
  }
  std::string name_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<std::string> lines_;
  int remote_stats_count_ = 0;
  vexortc::RemoteStreamStats last_remote_;
  std::string recording_file_;
  int connection_state_ = 0;
  int last_room_error_ = 0;
  int last_engine_error_ = 0;
  int connection_cause_ = 0;
};

// One direction of the sample call: the sender's burst start times and what
// the receiver's remote audio observer got of the sender. A burst is heard
// when a loud block follows a quiet one; its latency is the time from the
// push of the burst's first block to that delivery.
class CallDirection : public vexortc::IRemoteAudioFrameObserver {
 public:
  explicit CallDirection(std::string sender) : sender_(std::move(sender)) {}
  void onRemoteAudioFrame(const vexortc::IAudioFrame& frame,
                          const vexortc::RemoteStreamKey& key) override {
    if (!key.user_id || sender_ != key.user_id || !frame.data())
      return;
    const auto* samples = reinterpret_cast<const int16_t*>(frame.data());
    const int count = frame.dataSize() / 2;
    double sum = 0;
    for (int i = 0; i < count; ++i)
      sum += static_cast<double>(samples[i]) * samples[i];
    const bool loud = count > 0 && std::sqrt(sum / count) > 1000;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
    samples_ += count;
    if (frame.sampleRate() > 0 && frame.channel() > 0)
      seconds_ +=
          static_cast<double>(count) / frame.sampleRate() / frame.channel();
    if (loud && !loud_ && heard_ < bursts_.size()) {
      latencies_ms_.push_back(
          std::chrono::duration<double, std::milli>(now - bursts_[heard_])
              .count());
      ++heard_;
    }
    loud_ = loud;
  }
  // The sender started a burst now.
  void BurstPushed() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A burst that was never heard is skipped: later onsets belong to
    // later bursts.
    while (heard_ < bursts_.size() &&
           std::chrono::steady_clock::now() - bursts_[heard_] >
               std::chrono::milliseconds(900))
      ++heard_;
    bursts_.push_back(std::chrono::steady_clock::now());
  }
  double seconds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seconds_;
  }
  // "<frames> frames, <s> s of audio, <heard> of <sent> bursts heard,
  // latency median <m> ms (max <x> ms)".
  std::string Summary() {
    std::lock_guard<std::mutex> lock(mutex_);
    char line[256];
    std::vector<double> sorted = latencies_ms_;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) {
      std::snprintf(line, sizeof(line),
                    "%d frames, %.2f s of audio, no burst heard of %zu",
                    frames_, seconds_, bursts_.size());
    } else {
      std::snprintf(line, sizeof(line),
                    "%d frames, %.2f s of audio, %zu of %zu bursts heard, "
                    "push-to-delivery latency median %.0f ms (max %.0f ms)",
                    frames_, seconds_, sorted.size(), bursts_.size(),
                    sorted[sorted.size() / 2], sorted.back());
    }
    return line;
  }

 private:
  const std::string sender_;
  std::mutex mutex_;
  int frames_ = 0;
  int64_t samples_ = 0;
  double seconds_ = 0;
  bool loud_ = false;
  std::vector<std::chrono::steady_clock::time_point> bursts_;
  size_t heard_ = 0;
  std::vector<double> latencies_ms_;
};

// Pushes each engine's tone bursts (100 ms every second; 440 Hz from the
// first, 660 Hz from the second) as external audio and pulls each one's
// external playback, in 10 ms blocks at the pace of real time.
class SampleAudioPump {
 public:
  SampleAudioPump(vexortc::IRtcEngine* const engines[2],
                  CallDirection* const heard_by_other[2])
      : engines_{engines[0], engines[1]},
        heard_by_other_{heard_by_other[0], heard_by_other[1]} {
    thread_ = std::thread([this] { Run(); });
  }
  ~SampleAudioPump() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    constexpr int kRate = 48000;
    constexpr int kBlock = kRate / 100;
    std::vector<int16_t> block(kBlock);
    std::vector<int16_t> played(kBlock);
    int64_t tick = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      const int in_second = static_cast<int>(tick % 100);
      for (int i = 0; i < 2; ++i) {
        const double hz = i == 0 ? 440.0 : 660.0;
        for (int n = 0; n < kBlock; ++n) {
          const double t = static_cast<double>(tick * kBlock + n) /
                           static_cast<double>(kRate);
          block[n] =
              in_second < 10
                  ? static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * t))
                  : 0;
        }
        if (in_second == 0)
          heard_by_other_[i]->BurstPushed();
        vexortc::AudioFrameBuilder builder;
        builder.sample_rate = kRate;
        builder.channel = 1;
        builder.data = reinterpret_cast<uint8_t*>(block.data());
        builder.data_size = kBlock * 2;
        if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
          engines_[i]->pushExternalAudioFrame(frame);
          frame->release();
        }
        builder.data = reinterpret_cast<uint8_t*>(played.data());
        builder.deep_copy = false;
        if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
          engines_[i]->pullExternalAudioFrame(frame);
          frame->release();
        }
      }
      ++tick;
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  }

  vexortc::IRtcEngine* const engines_[2];
  CallDirection* const heard_by_other_[2];
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The sample's test pattern: 640x360 I420 colour bars that scroll one step
// per picture, with the picture's number (12 bits) written into a row of
// twelve 16x16 luma blocks at the top left, bright for 1 and dark for 0,
// and a thirteenth block always bright, so that the receiver can read the
// number back and time each picture from push to rendering.
constexpr int kVideoWidth = 640;
constexpr int kVideoHeight = 360;
constexpr int kVideoFps = 15;
constexpr int kCodeBlock = 16;
constexpr int kCodeBits = 12;

void DrawTestPattern(int number,
                     std::vector<uint8_t>* y,
                     std::vector<uint8_t>* u,
                     std::vector<uint8_t>* v) {
  static const uint8_t kBars[8][3] = {
      {235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
      {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
  const int shift = (number * 8) % kVideoWidth;
  for (int row = 0; row < kVideoHeight; ++row) {
    for (int col = 0; col < kVideoWidth; ++col) {
      const int bar = ((col + shift) % kVideoWidth) * 8 / kVideoWidth;
      (*y)[row * kVideoWidth + col] = kBars[bar][0];
      if (row % 2 == 0 && col % 2 == 0) {
        const int at = (row / 2) * (kVideoWidth / 2) + col / 2;
        (*u)[at] = kBars[bar][1];
        (*v)[at] = kBars[bar][2];
      }
    }
  }
  for (int bit = 0; bit <= kCodeBits; ++bit) {
    const bool set =
        bit == kCodeBits || ((number >> (kCodeBits - 1 - bit)) & 1);
    for (int row = 0; row < kCodeBlock; ++row) {
      for (int col = 0; col < kCodeBlock; ++col)
        (*y)[row * kVideoWidth + bit * kCodeBlock + col] = set ? 235 : 16;
    }
    for (int row = 0; row < kCodeBlock / 2; ++row) {
      for (int col = 0; col < kCodeBlock / 2; ++col) {
        const int at = row * (kVideoWidth / 2) + bit * kCodeBlock / 2 + col;
        (*u)[at] = 128;
        (*v)[at] = 128;
      }
    }
  }
}

// The number of a received picture, or -1 when its code does not read
// (the marker block is not bright, or the picture is too small). Each block
// is judged by the mean of its inner 8x8 pixels.
int ReadPictureNumber(const uint8_t* y, int stride, int width, int height) {
  if (!y || width < (kCodeBits + 1) * kCodeBlock || height < kCodeBlock)
    return -1;
  int number = 0;
  for (int bit = 0; bit <= kCodeBits; ++bit) {
    int sum = 0;
    for (int row = 4; row < 12; ++row) {
      for (int col = 4; col < 12; ++col)
        sum += y[row * stride + bit * kCodeBlock + col];
    }
    const bool set = sum / 64 >= 126;
    if (bit == kCodeBits)
      return set ? number : -1;
    number = (number << 1) | (set ? 1 : 0);
  }
  return -1;
}

// One direction of the sample call's video: when the sender pushed each
// numbered picture, and the receiver's remote video sink, which counts the
// pictures it is handed and times those whose number it reads.
class VideoDirection : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame* frame) override {
    const auto now = std::chrono::steady_clock::now();
    if (frame == nullptr)
      return false;
    const int number =
        ReadPictureNumber(frame->planeData(0), frame->planeStride(0),
                          frame->width(), frame->height());
    std::lock_guard<std::mutex> lock(mutex_);
    ++rendered_;
    width_ = frame->width();
    height_ = frame->height();
    if (number >= 0) {
      if (first_number_ < 0)
        first_number_ = number;
      last_number_ = number;
      ++numbered_;
    }
    auto pushed = pushed_.find(number);
    if (pushed != pushed_.end()) {
      latencies_ms_.push_back(
          std::chrono::duration<double, std::milli>(now - pushed->second)
              .count());
      pushed_.erase(pushed_.begin(), std::next(pushed));
    }
    return true;
  }
  int getRenderElapse() override { return 0; }

  // The sender pushed picture `number` now.
  void Pushed(int number) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++sent_;
    pushed_[number & ((1 << kCodeBits) - 1)] = std::chrono::steady_clock::now();
  }
  int rendered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return rendered_;
  }
  // "<rendered> of <pushed> pictures rendered (<w>x<h>), <n> lost after
  // the first one shown, push-to-render latency median <m> ms (max <x> ms)".
  // Pictures pushed before the receiver's first key frame are never shown;
  // a lost picture is one whose number was skipped after that.
  std::string Summary() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<double> sorted = latencies_ms_;
    std::sort(sorted.begin(), sorted.end());
    const int lost =
        numbered_ > 0
            ? std::max(0, last_number_ - first_number_ + 1 - numbered_)
            : 0;
    char line[256];
    if (sorted.empty()) {
      std::snprintf(line, sizeof(line), "%d of %d pictures rendered", rendered_,
                    sent_);
    } else {
      std::snprintf(line, sizeof(line),
                    "%d of %d pictures rendered (%dx%d), %d lost after the "
                    "first one shown, push-to-render latency median %.0f ms "
                    "(max %.0f ms)",
                    rendered_, sent_, width_, height_, lost,
                    sorted[sorted.size() / 2], sorted.back());
    }
    return line;
  }

 private:
  std::mutex mutex_;
  int rendered_ = 0;
  int sent_ = 0;
  int width_ = 0;
  int height_ = 0;
  int first_number_ = -1;
  int last_number_ = -1;
  int numbered_ = 0;
  std::map<int, std::chrono::steady_clock::time_point> pushed_;
  std::vector<double> latencies_ms_;
};

// Pushes each engine's test pattern as external video at 15 fps.
class SampleVideoPump {
 public:
  SampleVideoPump(vexortc::IRtcEngine* const engines[2],
                  VideoDirection* const seen_by_other[2])
      : engines_{engines[0], engines[1]},
        seen_by_other_{seen_by_other[0], seen_by_other[1]} {
    thread_ = std::thread([this] { Run(); });
  }
  ~SampleVideoPump() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    std::vector<uint8_t> y(kVideoWidth * kVideoHeight);
    std::vector<uint8_t> u(y.size() / 4);
    std::vector<uint8_t> v(y.size() / 4);
    auto next = std::chrono::steady_clock::now();
    for (int number = 0; !stop_; ++number) {
      DrawTestPattern(number, &y, &u, &v);
      vexortc::VideoFrameDescription description;
      description.frame_type = vexortc::kVideoFrameTypeRawMemory;
      description.pixel_format = vexortc::kVideoPixelFormatI420;
      description.plane_data[0] = y.data();
      description.plane_data[1] = u.data();
      description.plane_data[2] = v.data();
      description.plane_stride[0] = kVideoWidth;
      description.plane_stride[1] = kVideoWidth / 2;
      description.plane_stride[2] = kVideoWidth / 2;
      description.width = kVideoWidth;
      description.height = kVideoHeight;
      for (int i = 0; i < 2; ++i) {
        description.timestamp_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
        // The engine takes over a pushed frame.
        if (vexortc::IVideoFrame* frame = buildVideoFrame(description)) {
          seen_by_other_[i]->Pushed(number);
          engines_[i]->pushExternalVideoFrame(frame);
        }
      }
      next += std::chrono::milliseconds(1000 / kVideoFps);
      std::this_thread::sleep_until(next);
    }
  }

  vexortc::IRtcEngine* const engines_[2];
  VideoDirection* const seen_by_other_[2];
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Writes `ms` milliseconds of a 440 Hz tone, 48 kHz stereo 16-bit, as a WAV
// file at `path`.
bool WriteToneWav(const std::string& path, int ms) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  const uint32_t frames = static_cast<uint32_t>(ms) * 48;
  const uint32_t data_octets = frames * 4;
  auto u32 = [file](uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v),
                                static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, file);
  };
  auto u16 = [file](uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v),
                                static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, file);
  };
  std::fwrite("RIFF", 1, 4, file);
  u32(36 + data_octets);
  std::fwrite("WAVEfmt ", 1, 8, file);
  u32(16);
  u16(1);
  u16(2);
  u32(48000);
  u32(48000 * 4);
  u16(4);
  u16(16);
  std::fwrite("data", 1, 4, file);
  u32(data_octets);
  for (uint32_t i = 0; i < frames; ++i) {
    const double phase = 2.0 * 3.14159265358979 * 440.0 * i / 48000.0;
    const int16_t v = static_cast<int16_t>(8000.0 * std::sin(phase));
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v));
  }
  return std::fclose(file) == 0;
}

// Prints one device list and releases it.
void PrintDeviceList(const char* what, vexortc::IDeviceCollection* list) {
  if (list == nullptr) {
    std::printf("%s: none\n", what);
    return;
  }
  std::printf("%s: %d\n", what, list->getCount());
  for (int i = 0; i < list->getCount(); ++i) {
    char name[vexortc::kDeviceTextSize] = {0};
    char id[vexortc::kDeviceTextSize] = {0};
    if (list->getDevice(i, name, id) == 0)
      std::printf("  %s (%s)\n", name, id);
  }
  list->release();
}

// Mixes a tone the sample writes itself into the engine's published audio
// and prints the device lists.
template <typename Handler>
int RunMixingStep(vexortc::IRtcEngine* engine, Handler* handler) {
  if (vexortc::IAudioDeviceManager* devices = engine->getAudioDeviceManager()) {
    PrintDeviceList("playback devices",
                    devices->enumerateAudioPlaybackDevices());
    PrintDeviceList("capture devices", devices->enumerateAudioCaptureDevices());
  } else {
    std::printf("no audio device manager\n");
  }
  vexortc::IAudioMixingManager* mixing = engine->getAudioMixingManager();
  if (mixing == nullptr)
    return Fail("the engine has no audio mixing manager");
  std::string path = TemporaryRoot() + "/vexo_sample_tone_XXXXXX";
  const int fd = mkstemp(&path[0]);
  if (fd < 0)
    return Fail("no temporary file for the tone");
  close(fd);
  if (!WriteToneWav(path, 500)) {
    std::remove(path.c_str());
    return Fail("the tone file could not be written");
  }
  vexortc::AudioMixingConfig config;
  config.type = vexortc::kAudioMixingTypePlayoutAndPublish;
  config.play_count = 1;
  config.callback_on_progress_interval = 100;
  mixing->startAudioMixing(1, path.c_str(), config);
  const bool playing = handler->WaitForMixingState(
      vexortc::kAudioMixingStatePlaying, std::chrono::seconds(5));
  int result = 0;
  if (!playing) {
    result = StopRequested()
                 ? 1
                 : Fail("the tone did not start playing within 5 seconds");
  } else if (handler->WaitForMixingState(vexortc::kAudioMixingStateFinished,
                                         std::chrono::seconds(3))) {
    std::printf("the tone was mixed to its end\n");
  } else {
    // Nothing takes the mix without a running audio device: stop it.
    mixing->stopAudioMixing(1);
    handler->WaitForMixingState(vexortc::kAudioMixingStateStopped,
                                std::chrono::seconds(5));
    std::printf("the tone was stopped before its end\n");
  }
  std::remove(path.c_str());
  return result;
}

// The value of "key": in the one-line JSON text the service prints (a
// number or a text without escapes).
std::string JsonValue(const std::string& json, const std::string& key) {
  const std::string needle = "\"" + key + "\":";
  size_t at = json.find(needle);
  if (at == std::string::npos)
    return std::string();
  at += needle.size();
  if (at < json.size() && json[at] == '"') {
    const size_t end = json.find('"', at + 1);
    return end == std::string::npos ? std::string()
                                    : json.substr(at + 1, end - at - 1);
  }
  size_t end = at;
  while (end < json.size() && json[end] >= '0' && json[end] <= '9')
    ++end;
  return json.substr(at, end - at);
}

// The local test service as a child process, stopped when the object goes.
// While it runs it reports once a second what it forwarded of each
// publisher's media; the sample prints what each second added: the packets
// and bytes the other engine received of that publisher.
class LocalServiceProcess {
 public:
  ~LocalServiceProcess() { Stop(); }
  // Stops the service and returns the lines it printed on its way out (the
  // packets it forwarded per publisher).
  std::vector<std::string> Stop() {
    if (pid_ > 0) {
      if (!reaped_)
        kill(pid_, SIGTERM);
      if (reader_.joinable())
        reader_.join();
      if (!reaped_)
        waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (out_)
      std::fclose(out_);
    out_ = nullptr;
    return final_lines_;
  }
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // True once the service process ended by itself (it crashed or was
  // killed); `status` says how.
  bool Exited(std::string* status = nullptr) {
    if (pid_ <= 0)
      return false;
    if (!reaped_) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) != pid_)
        return false;
      reaped_ = true;
      exit_text_ =
          WIFSIGNALED(raw)
              ? "killed by signal " + std::to_string(WTERMSIG(raw))
              : "exited with status " + std::to_string(WEXITSTATUS(raw));
    }
    if (status)
      *status = exit_text_;
    return true;
  }
  // Who receives each publisher's media, for the per-second lines.
  void SetReceivers(const std::map<std::string, std::string>& receivers) {
    std::lock_guard<std::mutex> lock(mutex_);
    receivers_ = receivers;
  }
  // Starts `program` with its files in `folder` and reads the line with its
  // ports.
  bool Start(const std::string& program,
             const std::string& folder,
             std::string* line) {
    int fds[2];
    if (pipe(fds) != 0)
      return false;
    pid_ = fork();
    if (pid_ < 0)
      return false;
    if (pid_ == 0) {
#ifdef __linux__
      // The service does not outlive the sample, however the sample ends.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execl(program.c_str(), program.c_str(), "--every-second", "--out",
            folder.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    out_ = fdopen(fds[0], "r");
    char buffer[1024];
    if (!out_ || !std::fgets(buffer, sizeof(buffer), out_))
      return false;
    *line = buffer;
    reader_ = std::thread([this] { ReadReports(); });
    return true;
  }

 private:
  struct Totals {
    unsigned long long packets = 0;
    unsigned long long octets = 0;
  };

  // Prints each second's growth per publisher; keeps the last lines.
  void ReadReports() {
    std::map<std::string, Totals> totals;
    char buffer[1024];
    while (std::fgets(buffer, sizeof(buffer), out_)) {
      const std::string line = buffer;
      const std::string second = JsonValue(line, "second");
      if (second.empty()) {
        final_lines_.push_back(line);
        continue;
      }
      const std::string from = JsonValue(line, "forwarded_from");
      Totals now;
      now.packets =
          std::strtoull(JsonValue(line, "audio_packets").c_str(), nullptr, 10) +
          std::strtoull(JsonValue(line, "video_packets").c_str(), nullptr, 10);
      now.octets =
          std::strtoull(JsonValue(line, "octets").c_str(), nullptr, 10);
      Totals& before = totals[from];
      if (now.packets > before.packets) {
        std::string to = "its subscribers";
        {
          std::lock_guard<std::mutex> lock(mutex_);
          auto it = receivers_.find(from);
          if (it != receivers_.end())
            to = it->second;
        }
        std::printf(
            "[service] second %s: %s -> %s: %llu packets, %llu bytes "
            "received\n",
            second.c_str(), from.c_str(), to.c_str(),
            now.packets - before.packets, now.octets - before.octets);
        std::fflush(stdout);
      }
      before = now;
    }
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string exit_text_;
  FILE* out_ = nullptr;
  std::thread reader_;
  std::vector<std::string> final_lines_;  // Written by the reader only.
  std::mutex mutex_;
  std::map<std::string, std::string> receivers_;
};

// "a -> b: N audio and M video packets" lines of what the local service
// forwarded, from the lines it printed when it stopped.
std::string ForwardedPackets(const std::vector<std::string>& lines,
                             const std::string& from) {
  for (const std::string& line : lines) {
    if (JsonValue(line, "forwarded_from") == from)
      return JsonValue(line, "audio_packets") + " audio and " +
             JsonValue(line, "video_packets") + " video packets";
  }
  return "no packets";
}

// Empty when a TCP connection to `host_port` ("a.b.c.d:port") opens, else
// why not: the sample's own check of what the engine's join could not reach.
std::string TcpProbe(const std::string& host_port) {
  const size_t colon = host_port.rfind(':');
  sockaddr_in address{};
  address.sin_family = AF_INET;
  const int port =
      colon == std::string::npos ? 0 : std::atoi(host_port.c_str() + colon + 1);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (port <= 0 || port > 65535 ||
      inet_pton(AF_INET, host_port.substr(0, colon).c_str(),
                &address.sin_addr) != 1)
    return "";  // Not an IPv4 address: the engine's report has to do.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return "";
  const int result =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  const int error = errno;
  close(fd);
  if (result == 0)
    return "";
  if (error == ECONNREFUSED)
    return "nothing is listening at " + host_port + " (connection refused)";
  return host_port + " cannot be reached (" + std::strerror(error) + ")";
}

// The stop of a sample by SIGINT or SIGTERM: 128 + the signal, as a shell
// reports it.
int StoppedBySignal() {
  const int signal_number = g_stop_signal.load();
  std::printf("stopped by signal %d: the engines left the room\n",
              signal_number);
  std::fflush(stdout);
  return 128 + signal_number;
}

// Two engines meet in the room "sample" on the service at `host`; `local`
// is the local service when the sample started it (null otherwise).
int RunRoomSample(const std::string& host,
                  LocalServiceProcess* local,
                  const SampleOptions& options,
                  TemporaryFolders* folders) {
  // Each engine gets an audio engine of its own ("rtc.autoaudiocapture"
  // false): the process-wide one has one external recording and playout
  // device, so both engines would send and play the same audio.
  const std::string parameters = "{\"config_hosts\":[\"" + host +
                                 "\"],\"access_hosts\":[\"" + host +
                                 "\"],\"rtc.autoaudiocapture\":false}";
  std::deque<RoomHandler> handlers;
  handlers.emplace_back("sample-a");
  handlers.emplace_back("sample-b");
  vexortc::IRtcEngine* engines[2] = {
      createRtcEngine("vexo-sample", &handlers[0], parameters.c_str()),
      createRtcEngine("vexo-sample", &handlers[1], parameters.c_str())};
  auto destroy = [&engines] {
    for (vexortc::IRtcEngine*& engine : engines) {
      if (engine)
        destroyRtcEngine(engine);
      engine = nullptr;
    }
  };
  if (!engines[0] || !engines[1]) {
    destroy();
    return Fail("createRtcEngine returned no engine");
  }
  const char* names[2] = {"sample-a", "sample-b"};
  if (local)
    local->SetReceivers({{names[0], names[1]}, {names[1], names[0]}});
  const std::chrono::seconds wait(30);
  // Each engine sends pushed audio and plays into the sample, and each one's
  // remote audio observer hears the other (directions[0]: a to b).
  std::deque<CallDirection> directions;
  directions.emplace_back(names[0]);
  directions.emplace_back(names[1]);
  // Each also publishes its test pattern as external video, and each one's
  // remote video sink shows the other's (video_directions[0]: a to b).
  std::deque<VideoDirection> video_directions(2);
  auto remote_key = [&names](int i) {
    vexortc::RemoteStreamKey key;
    key.room_id = "sample";
    key.user_id = names[1 - i];
    key.stream_index = vexortc::kStreamIndexMain;
    return key;
  };
  for (int i = 0; i < 2; ++i) {
    if (engines[i]->setAudioSourceType(vexortc::kAudioSourceTypeExternal) !=
            0 ||
        engines[i]->setAudioRenderType(vexortc::kAudioRenderTypeExternal) !=
            0) {
      destroy();
      return Fail("the external audio source or render type was refused");
    }
    engines[i]->setVideoSourceType(vexortc::kVideoSourceTypeExternal);
    engines[i]->registerRemoteAudioFrameObserver(&directions[1 - i]);
    engines[i]->setRemoteVideoSink(remote_key(i), &video_directions[1 - i],
                                   vexortc::IVideoSink::kI420);
  }
  auto unregister = [&engines, &remote_key] {
    for (int i = 0; i < 2; ++i) {
      if (engines[i]) {
        engines[i]->registerRemoteAudioFrameObserver(nullptr);
        engines[i]->setRemoteVideoSink(remote_key(i), nullptr,
                                       vexortc::IVideoSink::kI420);
      }
    }
  };
  // Why the service is out of reach, from the local service's end and the
  // sample's own connection check; empty while nothing says so.
  std::string service_problem;
  auto service_gone = [&] {
    std::string status;
    if (local && local->Exited(&status))
      service_problem = "the test service is gone (" + status + ")";
    return !service_problem.empty();
  };
  for (int i = 0; i < 2; ++i) {
    vexortc::UserInfo user{names[i], ""};
    if (engines[i]->joinRoom("", "sample", user,
                             vexortc::kRoomProfileTypeCommunication) != 0) {
      destroy();
      return Fail("joinRoom refused");
    }
    // The join gives up early when the engine reports a failed connection
    // or an error, or the service cannot be reached at all.
    const auto join_started = std::chrono::steady_clock::now();
    auto next_probe = join_started + std::chrono::seconds(2);
    RoomHandler& handler = handlers[i];
    auto give_up = [&] {
      if (service_gone())
        return true;
      const int error = handler.last_room_error();
      if (handler.connection_state() == vexortc::kConnectionStateFailed ||
          handler.last_engine_error() ==
              vexortc::kConnectionErrorCertificateNotTrusted ||
          handler.connection_cause() != 0 || (error < 0 && error != -2001))
        return true;
      if (std::chrono::steady_clock::now() >= next_probe) {
        next_probe += std::chrono::seconds(2);
        service_problem = TcpProbe(host);
      }
      return !service_problem.empty();
    };
    if (!handler.WaitFor(
            "room sample user " + std::string(names[i]) + " state 0", wait,
            give_up)) {
      destroy();
      if (StopRequested())
        return StoppedBySignal();
      std::string reason = service_problem;
      // The engine's own cause first: it knows a refused certificate as
      // soon as the handshakes fail.
      if (reason.empty() && handler.last_engine_error() ==
                                vexortc::kConnectionErrorCertificateNotTrusted)
        reason = "the certificate of the service at " + host +
                 " is not trusted (give its CA with --ca, or use a host name "
                 "the certificate names; the engine log names the "
                 "verification error)";
      const int cause = handler.connection_cause();
      if (reason.empty() && cause == vexortc::kConnectionErrorServiceRefused)
        reason = "nothing is listening at " + host +
                 " (connection refused: engine warning " +
                 std::to_string(cause) + ")";
      else if (reason.empty() && cause != 0)
        reason = "the engine cannot reach the service at " + host + ": " +
                 std::to_string(cause) + " (" + getErrorDescription(cause) +
                 ")";
      const int error = handler.last_room_error();
      if (reason.empty() && error < 0)
        reason = "the engine reported " + std::to_string(error) + " (" +
                 getErrorDescription(error) + ")";
      if (reason.empty())
        reason = "the service at " + host +
                 " accepts connections but the join did not complete within " +
                 std::to_string(wait.count()) +
                 " seconds (the engine log tells what it tried)";
      const std::string line = "the join did not complete: " + reason;
      return Fail(line.c_str());
    }
  }
  if (!handlers[0].WaitFor("user joined: sample-b", wait) ||
      !handlers[1].WaitFor("user joined: sample-a", wait)) {
    unregister();
    destroy();
    if (StopRequested())
      return StoppedBySignal();
    return Fail("the users did not hear of each other within 30 seconds");
  }
  std::printf("both engines joined the room \"sample\"; the call runs %d s\n",
              options.seconds);
  std::fflush(stdout);
  // sample-a records its main stream's audio into an MP4 file of a
  // directory of its own while the call runs.
  const std::string recording_dir = folders->Make("vexo_sample_recording_");
  const bool recording = !recording_dir.empty();
  if (recording)
    std::printf("recording folder: %s\n", recording_dir.c_str());
  int mixing = 0;
  // The connection is lost when the local service ends or an engine reports
  // it lost or failed.
  std::string lost;
  auto connection_lost = [&] {
    if (!lost.empty())
      return true;
    if (service_gone()) {
      lost = service_problem;
      return true;
    }
    for (int i = 0; i < 2; ++i) {
      const int state = handlers[i].connection_state();
      if (state == vexortc::kConnectionStateLost ||
          state == vexortc::kConnectionStateFailed) {
        lost =
            std::string(names[i]) + "'s connection is " +
            ConnectionStateName(static_cast<vexortc::ConnectionState>(state));
        return true;
      }
    }
    return false;
  };
  {
    CallDirection* const heard_by_other[2] = {&directions[0], &directions[1]};
    VideoDirection* const seen_by_other[2] = {&video_directions[0],
                                              &video_directions[1]};
    SampleAudioPump pump(engines, heard_by_other);
    for (vexortc::IRtcEngine* engine : engines)
      engine->publish();
    SampleVideoPump video_pump(engines, seen_by_other);
    if (recording) {
      vexortc::RecordingConfig config;
      config.dir_path = recording_dir.c_str();
      config.file_type = vexortc::kRecordingFileTypeMp4;
      if (engines[0]->startFileRecording(vexortc::kStreamIndexMain, config,
                                         vexortc::kRecordAudioOnly) != 0)
        std::printf("the recording was refused\n");
    }
    // sample-a mixes its tone into the audio it publishes (and records).
    mixing = RunMixingStep(engines[0], &handlers[0]);
    // The call's length of audio and up to three seconds of pictures each
    // way once both directions carry them.
    const auto deadline = std::chrono::steady_clock::now() + wait +
                          std::chrono::seconds(options.seconds);
    const int pictures = std::min(45, kVideoFps * options.seconds);
    auto done = [&] {
      for (int i = 0; i < 2; ++i) {
        if (directions[i].seconds() < options.seconds ||
            video_directions[i].rendered() < pictures)
          return false;
      }
      return true;
    };
    while (!done() && !StopRequested() && !connection_lost() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (StopRequested() || connection_lost()) {
    unregister();
    for (vexortc::IRtcEngine* engine : engines) {
      if (engine)
        engine->leaveRoom();
    }
    destroy();
    if (StopRequested())
      return StoppedBySignal();
    const std::string line = "the connection to the service was lost: " + lost;
    return Fail(line.c_str());
  }
  if (mixing != 0) {
    unregister();
    destroy();
    return mixing;
  }
  if (recording) {
    engines[0]->stopFileRecording(vexortc::kStreamIndexMain);
    if (!handlers[0].WaitFor("recording state 2 error 0", wait)) {
      unregister();
      destroy();
      return Fail("the recording did not stop cleanly within 30 seconds");
    }
    std::printf("recording written: %s\n", handlers[0].RecordingFile().c_str());
  }
  unregister();
  // The per-direction summary: what the receiving engine's observer and
  // sink got, the loss its statistics report, and the latencies the sample
  // measured.
  std::vector<std::string> summary;
  bool both_ways = true;
  for (int i = 0; i < 2; ++i) {
    std::string line = std::string(names[i]) + " -> " + names[1 - i] + ":\n";
    line += "  audio: " + directions[i].Summary();
    vexortc::RemoteStreamStats stats;
    char text[160];
    const bool have_stats = handlers[1 - i].LastRemoteStats(&stats);
    if (have_stats) {
      std::snprintf(text, sizeof(text), ", loss %.1f %%, %d kbit/s received",
                    100.0 * stats.audio_stats.audio_loss_rate,
                    stats.audio_stats.received_kbitrate);
      line += text;
    }
    line += "\n  video: " + video_directions[i].Summary();
    if (have_stats) {
      std::snprintf(text, sizeof(text), ", loss %.1f %%, %d kbit/s received",
                    100.0 * stats.video_stats.video_loss_rate,
                    stats.video_stats.received_kbitrate);
      line += text;
    } else {
      line += "\n  the receiving engine reported no stream statistics";
    }
    summary.push_back(line);
    both_ways = both_ways && directions[i].seconds() >= options.seconds &&
                video_directions[i].rendered() > 0;
  }
  if (!both_ways) {
    for (const std::string& line : summary)
      std::printf("%s\n", line.c_str());
    destroy();
    return Fail(
        "less audio than the call's length or no video reached one side");
  }
  engines[1]->leaveRoom();
  if (!handlers[0].WaitFor("user left: sample-b", wait)) {
    destroy();
    return Fail("sample-b's leave was not seen within 30 seconds");
  }
  engines[0]->leaveRoom();
  destroy();
  std::printf("both engines left the room \"sample\"\n");
  // The local service counts what it forwarded; it tells on stopping.
  std::vector<std::string> forwarded;
  if (local && local->running())
    forwarded = local->Stop();
  for (int i = 0; i < 2; ++i) {
    std::printf("%s", summary[i].c_str());
    if (local)
      std::printf("\n  packets forwarded by the service: %s",
                  ForwardedPackets(forwarded, names[i]).c_str());
    std::printf("\n");
  }
  std::fflush(stdout);
  return 0;
}

// The room round on the service the options name.
int RunRoomRound(const SampleOptions& options) {
  std::string service = options.service;
  std::string ca_file = options.ca_file;
  TemporaryFolders folders(options.keep);
  LocalServiceProcess local;
  if (service.empty()) {
    if (options.program.empty()) {
      std::printf("no service given: room round skipped\n");
      return 0;
    }
    // The service's folder holds its certificates and private key.
    const std::string folder = folders.Make("vexo_sample_service_");
    if (folder.empty())
      return Fail("no temporary folder for the local test service");
    std::string line;
    if (!local.Start(options.program, folder, &line))
      return Fail("the local test service did not start");
    service = "127.0.0.1:" + JsonValue(line, "https_port");
    ca_file = JsonValue(line, "ca_file");
    std::printf("local test service started at %s (pid %d), folder %s\n",
                service.c_str(), static_cast<int>(local.pid()), folder.c_str());
  }
  // The engines' HTTPS requests trust the service's CA through OpenSSL's
  // default verify paths.
  if (!ca_file.empty())
    setenv("SSL_CERT_FILE", ca_file.c_str(), 1);
  const int result = RunRoomSample(service, local.running() ? &local : nullptr,
                                   options, &folders);
  local.Stop();
  folders.RemoveAll();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  SampleOptions options;
  bool help = false;
  if (!ParseOptions(argc, argv, &options, &help)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  struct sigaction stop = {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);

  const char* version = getSDKVersion();
  if (version == nullptr || std::strlen(version) == 0)
    return Fail("the SDK reports no version");
  std::printf("CorvaneRTC SDK version %s\n", version);

  // What getErrorDescription says of a few codes; nothing has failed.
  std::printf("error texts (a demonstration of getErrorDescription):\n");
  const int codes[] = {-1000, -2001, -5002};
  for (int code : codes)
    std::printf("  %d: %s\n", code, getErrorDescription(code));

  SampleHandler handler;
  vexortc::IRtcEngine* engine =
      createRtcEngine("vexo-sample", &handler, R"({"rtc.aid": "sample"})");
  if (engine == nullptr)
    return Fail("createRtcEngine returned no engine");
  std::printf("engine created\n");

  vexortc::NetworkType type = vexortc::kNetworkTypeUnknown;
  if (!handler.WaitForNetworkType(std::chrono::seconds(10), &type)) {
    destroyRtcEngine(engine);
    return Fail("no onNetworkTypeChanged callback within 10 seconds");
  }
  std::printf("callback onNetworkTypeChanged: %s (%d)\n", NetworkTypeName(type),
              static_cast<int>(type));

  vexortc::UserInfo user;
  user.uid = "sample-user";
  vexortc::RoomConfig config;
  int result = engine->joinRoom("token", "not a valid room id", user, config);
  if (result != -1) {
    destroyRtcEngine(engine);
    return Fail("a join with an invalid room id was not refused");
  }
  std::printf("join with an invalid room id refused: %d\n", result);

  destroyRtcEngine(engine);
  std::printf("engine destroyed\n");
  const int darevuro = RunDarEvuroSample();
  if (darevuro != 0)
    return darevuro;
  if (StopRequested())
    return StoppedBySignal();
  return RunRoomRound(options);
}
