// CPU and memory of a call between whole engines through the local test
// service on loopback. One publisher pushes 1280x720 testsrc2 pictures at
// 30 fps and 48 kHz mono audio as external media; subscribers join one at
// a time (1 to 8), each rendering the video into a sink of its own and
// pulling its playout in 10 ms blocks. After each step the process's CPU
// time over a measured window is taken, as a percentage of one core:
// "publisher_cpu_pct" is the publisher with the service and the push pump
// (what the process spends with no subscriber), "sub<k>_cpu_pct" what
// adding the k-th subscriber added (its engine, its leg of the service and
// its pull), "added_sub_cpu_pct" the mean of those. Resident memory:
// "sub<k>_rss_mb" the growth of the process's resident set with the k-th
// subscriber, "added_sub_rss_mb" the mean. "sub_fps" is the frame rate the
// subscribers' sinks saw in the last window (mean over subscribers) and
// "rx_width"/"rx_height" the size they got; "pub_sent_fps" and
// "pub_sent_kbps" what the publisher's video sent (the service's tap) while
// it was alone, "last_sent_fps"/"last_sent_kbps" the same with eight
// subscribers. With eight subscribers, "thr_<name>_pct" is the CPU of a
// subscriber's threads of that name and "wak_<name>_per_s" how often a
// second they went to sleep and woke (voluntary context switches), each the
// mean over subscribers. BM_FfmpegDecode720p is the floor under a subscriber's
// cost: FFmpeg's own decode of such a stream. Everything runs in one process,
// so the service's forwarding is in the figures; compare runs of one
// machine.
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/peer_process.h"
#include "benchmark/benchmark.h"
#include "engine/video_track/video_manager_track_factory.h"
#include "rtc/util/logsdk/default_hosts.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/video_support.h"
#include "tools/test_service/server_node.h"
#include "tools/test_service/service_log.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace {

using CpuClock = std::chrono::steady_clock;
constexpr int kCpuWidth = 1280;
constexpr int kCpuHeight = 720;
constexpr int kCpuFps = 30;
constexpr int kCpuRate = 48000;
constexpr int kCpuBlock = kCpuRate / 100;
constexpr int kMaxSubscribers = 8;
// Seconds each step settles before its window, and the window's length.
constexpr int kSettleSeconds = 3;
constexpr int kWindowSeconds = 5;

// CPU seconds the process has used (all threads).
double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// The process's resident set in MB.
double ResidentMb() {
  FILE* file = std::fopen("/proc/self/statm", "r");
  if (!file)
    return 0;
  long pages = 0;
  long resident = 0;
  const int read = std::fscanf(file, "%ld %ld", &pages, &resident);
  std::fclose(file);
  if (read != 2)
    return 0;
  return static_cast<double>(resident) * sysconf(_SC_PAGESIZE) / 1048576.0;
}

// CPU nanoseconds the calling thread has used.
int64_t ThreadCpuNow() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The process's threads: id to name.
std::map<int, std::string> ProcessThreads() {
  std::map<int, std::string> threads;
  DIR* dir = opendir("/proc/self/task");
  if (!dir)
    return threads;
  while (dirent* entry = readdir(dir)) {
    const int tid = std::atoi(entry->d_name);
    if (tid <= 0)
      continue;
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    threads[tid] = name;
  }
  closedir(dir);
  return threads;
}

// Nanoseconds thread `tid` has run (0 once it has gone).
int64_t ThreadCpuNs(int tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  long long ns = 0;
  if (!(stat >> ns))
    return 0;
  return static_cast<int64_t>(ns);
}

// Times thread `tid` went to sleep and was woken again (its voluntary
// context switches; 0 once it has gone).
int64_t ThreadWakeUps(int tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  const std::string key = "voluntary_ctxt_switches:";
  while (std::getline(status, line)) {
    if (line.compare(0, key.size(), key) == 0)
      return std::atoll(line.c_str() + key.size());
  }
  return 0;
}

// A subscriber's video sink: counts pictures and keeps the last size.
class CountingSink : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame* frame) override {
    if (frame) {
      width_ = frame->width();
      height_ = frame->height();
    }
    ++frames_;
    return true;
  }
  int getRenderElapse() override { return 0; }
  int64_t frames() const { return frames_.load(); }
  int width() const { return width_.load(); }
  int height() const { return height_.load(); }

 private:
  std::atomic<int64_t> frames_{0};
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
};

// What the publisher sent, as the service's tap sees it: octets and
// marker-bit packets (the last packet of each picture) per payload type.
class SentCounter {
 public:
  void Add(const char* data, size_t size) {
    if (size < 12)
      return;
    const int type = static_cast<uint8_t>(data[1]) & 0x7F;
    const bool marker = (static_cast<uint8_t>(data[1]) & 0x80) != 0;
    std::lock_guard<std::mutex> lock(mutex_);
    octets_[type] += size;
    if (marker)
      ++markers_[type];
  }
  // Octets and pictures of the payload type that carried the most octets
  // (the video).
  void Video(uint64_t* octets, uint64_t* pictures) {
    std::lock_guard<std::mutex> lock(mutex_);
    *octets = 0;
    *pictures = 0;
    for (const auto& entry : octets_) {
      if (entry.second > *octets) {
        *octets = entry.second;
        *pictures = markers_[entry.first];
      }
    }
  }

 private:
  std::mutex mutex_;
  std::map<int, uint64_t> octets_;
  std::map<int, uint64_t> markers_;
};

struct Subscriber {
  std::string user;
  e2e::call_events::CallHandler events;
  CountingSink sink;
  vexortc::IRtcEngine* engine = nullptr;
  // The threads its engine made: id to name.
  std::map<int, std::string> threads;
};

// The CPU the subscribers' own threads use over a window.
class OwnThreadWindow {
 public:
  explicit OwnThreadWindow(
      const std::vector<std::unique_ptr<Subscriber>>* subscribers)
      : subscribers_(subscribers) {
    for (const auto& s : *subscribers_) {
      for (const auto& thread : s->threads) {
        start_ns_[thread.first] = ThreadCpuNs(thread.first);
        start_wakes_[thread.first] = ThreadWakeUps(thread.first);
      }
    }
  }
  // Per subscriber, its threads' CPU in % of one core over `seconds`;
  // `by_name` gathers the same per thread name (summed over subscribers)
  // and `wakes_by_name` the wake-ups per second per thread name.
  std::vector<double> Finish(
      double seconds,
      std::map<std::string, double>* by_name,
      std::map<std::string, double>* wakes_by_name) const {
    std::vector<double> own;
    for (const auto& s : *subscribers_) {
      double sum = 0;
      for (const auto& thread : s->threads) {
        auto start = start_ns_.find(thread.first);
        if (start == start_ns_.end())
          continue;
        const int64_t ns = ThreadCpuNs(thread.first) - start->second;
        const double pct = ns > 0 ? 100.0 * ns / 1e9 / seconds : 0;
        sum += pct;
        (*by_name)[thread.second] += pct;
        auto wakes = start_wakes_.find(thread.first);
        const int64_t woken = ThreadWakeUps(thread.first) - wakes->second;
        (*wakes_by_name)[thread.second] +=
            woken > 0 ? static_cast<double>(woken) / seconds : 0;
      }
      own.push_back(sum);
    }
    return own;
  }

 private:
  const std::vector<std::unique_ptr<Subscriber>>* subscribers_;
  std::map<int, int64_t> start_ns_;
  std::map<int, int64_t> start_wakes_;
};

// Pushes the publisher's media at the pace of real time: a 10 ms block of
// a 440 Hz tone every tick and a picture every 1/30 s; pulls every
// subscriber's playout each tick.
class MediaPump {
 public:
  MediaPump(vexortc::IRtcEngine* publisher,
            const std::vector<e2e::video_support::Picture>* pictures)
      : publisher_(publisher), pictures_(pictures) {
    thread_ = std::thread([this] { Run(); });
  }
  ~MediaPump() {
    stop_ = true;
    thread_.join();
  }
  void AddListener(vexortc::IRtcEngine* engine) {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.push_back(engine);
  }
  void RemoveListeners() {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.clear();
  }
  // CPU nanoseconds the pump's pulls of `engine`'s playout have taken (the
  // audio device thread's work an application would see).
  int64_t PullNs(vexortc::IRtcEngine* engine) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pull_ns_.find(engine);
    return it == pull_ns_.end() ? 0 : it->second;
  }

 private:
  void Run() {
    std::vector<int16_t> block(kCpuBlock);
    std::vector<int16_t> played(kCpuBlock);
    const CpuClock::time_point start = CpuClock::now();
    int64_t tick = 0;
    int64_t pictures = 0;
    while (!stop_) {
      for (int n = 0; n < kCpuBlock; ++n) {
        const double t = static_cast<double>(tick * kCpuBlock + n) / kCpuRate;
        block[n] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 440 * t));
      }
      vexortc::AudioFrameBuilder builder;
      builder.sample_rate = kCpuRate;
      builder.channel = 1;
      builder.data = reinterpret_cast<uint8_t*>(block.data());
      builder.data_size = kCpuBlock * 2;
      if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
        publisher_->pushExternalAudioFrame(frame);
        frame->release();
      }
      // Pictures due by this tick's time (30 per second, none skipped).
      while (pictures * 1000 <= tick * 10 * kCpuFps) {
        PushPicture(pictures, start);
        ++pictures;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        builder.data = reinterpret_cast<uint8_t*>(played.data());
        builder.deep_copy = false;
        for (vexortc::IRtcEngine* engine : listeners_) {
          const int64_t before = ThreadCpuNow();
          if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
            engine->pullExternalAudioFrame(frame);
            frame->release();
          }
          pull_ns_[engine] += ThreadCpuNow() - before;
        }
      }
      ++tick;
      std::this_thread::sleep_until(start +
                                    std::chrono::milliseconds(10 * tick));
    }
  }
  void PushPicture(int64_t number, CpuClock::time_point start) {
    const e2e::video_support::Picture& p =
        (*pictures_)[number % pictures_->size()];
    vexortc::VideoFrameDescription d = e2e::video_support::I420Description(p);
    // The picture's time on its own schedule, so that the publisher's
    // frame-rate limit sees an even 30 fps whatever the sleeps do.
    d.timestamp_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         start.time_since_epoch())
                         .count() +
                     number * 1000 / kCpuFps;
    // The engine owns a pushed frame.
    if (vexortc::IVideoFrame* frame = buildVideoFrame(d))
      publisher_->pushExternalVideoFrame(frame);
  }

  vexortc::IRtcEngine* publisher_;
  const std::vector<e2e::video_support::Picture>* pictures_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<vexortc::IRtcEngine*> listeners_;
  std::map<vexortc::IRtcEngine*, int64_t> pull_ns_;
  std::thread thread_;
};

// CPU percent of one core over `seconds` of wall time.
double MeasureCpuPct(int seconds) {
  const double cpu_before = ProcessCpuSeconds();
  const CpuClock::time_point wall_before = CpuClock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = ProcessCpuSeconds() - cpu_before;
  const double wall =
      std::chrono::duration<double>(CpuClock::now() - wall_before).count();
  return wall > 0 ? 100.0 * cpu / wall : 0;
}

void BM_CallCpu(benchmark::State& state) {
  corvane_test_service::ServiceLog::SetQuiet(true);
  // The local video tracks, as the framework library installs them.
  vexo::SetDefaultVideoManagerTrackFactory(
      std::make_shared<vexo::video_tracks::PipelineVideoTrackFactory>());
  const std::vector<e2e::video_support::Picture> pictures =
      e2e::video_support::TestSource(kCpuWidth, kCpuHeight, kCpuFps, 30);
  if (pictures.empty()) {
    state.SkipWithError("ffmpeg's testsrc2 could not be read");
    return;
  }
  e2e::LocalService local;
  if (!local.started()) {
    state.SkipWithError(local.error().c_str());
    return;
  }
  const std::string parameters = e2e::PointEnginesAt(local, true);
  const std::string room = "cpu";
  SentCounter sent;
  local.service().node()->SetRtpTap(
      [&sent](const std::string&, const char* data, size_t size) {
        sent.Add(data, size);
      });
  for (auto _ : state) {
    e2e::call_events::CallHandler publisher_events;
    vexortc::IRtcEngine* publisher =
        createRtcEngine("app", &publisher_events, parameters.c_str());
    publisher->setAudioSourceType(vexortc::kAudioSourceTypeExternal);
    publisher->setVideoSourceType(vexortc::kVideoSourceTypeExternal);
    vexortc::VideoEncoderConfig encoder;
    encoder.width = kCpuWidth;
    encoder.height = kCpuHeight;
    encoder.frame_rate = kCpuFps;
    encoder.max_bitrate = 2500;
    publisher->setVideoEncoderConfig(encoder);
    vexortc::UserInfo publisher_user{"pub", ""};
    publisher->joinRoom("", room.c_str(), publisher_user,
                        vexortc::kRoomProfileTypeCommunication);
    if (!publisher_events.WaitFor("room " + room + " pub 0", 60000)) {
      destroyRtcEngine(publisher);
      state.SkipWithError("the publisher did not join");
      break;
    }
    publisher->publish();
    publisher_events.WaitFor("published pub", 60000);
    std::vector<std::unique_ptr<Subscriber>> subscribers;
    {
      MediaPump pump(publisher, &pictures);
      std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
      uint64_t octets_before = 0;
      uint64_t pictures_before = 0;
      sent.Video(&octets_before, &pictures_before);
      state.counters["publisher_cpu_pct"] = MeasureCpuPct(kWindowSeconds);
      uint64_t octets_after = 0;
      uint64_t pictures_after = 0;
      sent.Video(&octets_after, &pictures_after);
      // The publisher's video as sent in its window: pictures per second
      // and kbit/s.
      state.counters["pub_sent_fps"] =
          static_cast<double>(pictures_after - pictures_before) /
          kWindowSeconds;
      state.counters["pub_sent_kbps"] =
          static_cast<double>(octets_after - octets_before) * 8 / 1000 /
          kWindowSeconds;
      double rss = ResidentMb();
      state.counters["publisher_rss_mb"] = rss;
      double cpu_before = state.counters["publisher_cpu_pct"];
      double added_cpu = 0;
      double added_rss = 0;
      int added = 0;
      std::set<int> known_threads;
      for (const auto& thread : ProcessThreads())
        known_threads.insert(thread.first);
      for (int k = 1; k <= kMaxSubscribers; ++k) {
        auto s = std::make_unique<Subscriber>();
        s->user = "sub" + std::to_string(k);
        s->engine = createRtcEngine(("app-" + s->user).c_str(), &s->events,
                                    parameters.c_str());
        s->engine->setAudioRenderType(vexortc::kAudioRenderTypeExternal);
        vexortc::RemoteStreamKey key;
        key.room_id = room.c_str();
        key.user_id = "pub";
        s->engine->setRemoteVideoSink(key, &s->sink,
                                      vexortc::IVideoSink::kI420);
        vexortc::UserInfo user{s->user.c_str(), ""};
        s->engine->joinRoom("", room.c_str(), user,
                            vexortc::kRoomProfileTypeCommunication);
        const bool ok =
            s->events.WaitFor("room " + room + " " + s->user + " 0", 60000) &&
            s->events.WaitFor("subscribed pub 0", 60000);
        pump.AddListener(s->engine);
        subscribers.push_back(std::move(s));
        if (!ok) {
          state.SkipWithError(
              ("subscriber " + std::to_string(k) + " did not join or subscribe")
                  .c_str());
          break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
        // The threads that appeared since the previous subscriber joined
        // are this subscriber's.
        for (const auto& thread : ProcessThreads()) {
          if (known_threads.insert(thread.first).second)
            subscribers.back()->threads.insert(thread);
        }
        std::vector<int64_t> frames_before;
        for (const auto& sub : subscribers)
          frames_before.push_back(sub->sink.frames());
        uint64_t octets_before_window = 0;
        uint64_t pictures_before_window = 0;
        sent.Video(&octets_before_window, &pictures_before_window);
        const OwnThreadWindow own_window(&subscribers);
        std::vector<int64_t> pull_before;
        for (const auto& sub : subscribers)
          pull_before.push_back(pump.PullNs(sub->engine));
        const CpuClock::time_point own_start = CpuClock::now();
        const double cpu = MeasureCpuPct(kWindowSeconds);
        std::map<std::string, double> by_name;
        std::map<std::string, double> wakes_by_name;
        const double own_seconds =
            std::chrono::duration<double>(CpuClock::now() - own_start).count();
        const std::vector<double> own =
            own_window.Finish(own_seconds, &by_name, &wakes_by_name);
        double pull_pct = 0;
        for (size_t i = 0; i < subscribers.size(); ++i) {
          pull_pct += 100.0 *
                      (pump.PullNs(subscribers[i]->engine) - pull_before[i]) /
                      1e9 / own_seconds;
        }
        pull_pct /= static_cast<double>(subscribers.size());
        double fps = 0;
        for (size_t i = 0; i < subscribers.size(); ++i)
          fps += static_cast<double>(subscribers[i]->sink.frames() -
                                     frames_before[i]) /
                 kWindowSeconds;
        const double now_rss = ResidentMb();
        const std::string name = "sub" + std::to_string(k);
        state.counters[name + "_cpu_pct"] = cpu - cpu_before;
        state.counters[name + "_rss_mb"] = now_rss - rss;
        state.counters["sub_fps"] = fps / static_cast<double>(k);
        state.counters[name + "_own_cpu_pct"] = own.back();
        if (k == kMaxSubscribers && !own.empty()) {
          double sum = 0;
          for (double value : own)
            sum += value;
          const double n = static_cast<double>(own.size());
          state.counters["sub_own_cpu_pct"] = sum / n;
          state.counters["sub_own_min_pct"] =
              *std::min_element(own.begin(), own.end());
          state.counters["sub_own_max_pct"] =
              *std::max_element(own.begin(), own.end());
          double decode = 0;
          for (const auto& entry : by_name) {
            state.counters["thr_" + entry.first + "_pct"] = entry.second / n;
            if (entry.first.rfind("video_decode", 0) == 0)
              decode += entry.second / n;
          }
          // Wake-ups per second of a subscriber's thread of each name.
          for (const auto& entry : wakes_by_name)
            state.counters["wak_" + entry.first + "_per_s"] = entry.second / n;
          state.counters["sub_decode_cpu_pct"] = decode;
          state.counters["sub_beyond_decode_pct"] = sum / n - decode;
          state.counters["sub_pull_cpu_pct"] = pull_pct;
          uint64_t octets_after_window = 0;
          uint64_t pictures_after_window = 0;
          sent.Video(&octets_after_window, &pictures_after_window);
          state.counters["last_sent_kbps"] =
              static_cast<double>(octets_after_window - octets_before_window) *
              8 / 1000 / kWindowSeconds;
          state.counters["last_sent_fps"] =
              static_cast<double>(pictures_after_window -
                                  pictures_before_window) /
              kWindowSeconds;
        }
        added_cpu += cpu - cpu_before;
        added_rss += now_rss - rss;
        ++added;
        cpu_before = cpu;
        rss = now_rss;
      }
      if (added > 0) {
        state.counters["added_sub_cpu_pct"] = added_cpu / added;
        state.counters["added_sub_rss_mb"] = added_rss / added;
        state.counters["total_cpu_pct"] = cpu_before;
        state.counters["rx_width"] = subscribers.back()->sink.width();
        state.counters["rx_height"] = subscribers.back()->sink.height();
      }
      pump.RemoveListeners();
    }
    for (auto& s : subscribers) {
      vexortc::RemoteStreamKey key;
      key.room_id = room.c_str();
      key.user_id = "pub";
      s->engine->setRemoteVideoSink(key, nullptr, vexortc::IVideoSink::kI420);
      destroyRtcEngine(s->engine);
    }
    destroyRtcEngine(publisher);
  }
  local.service().node()->SetRtpTap(nullptr);
  vexo::AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
  vexo::DefaultHosts::OverrideForTesting({}, {});
}

BENCHMARK(BM_CallCpu)->Iterations(1)->Unit(benchmark::kSecond);

// The floor under a subscriber's cost: FFmpeg's own H.264 decoder, one
// thread, on 10 s of 1280x720 testsrc2 at 30 fps, in % of one core, at the
// bit rate given in kbit/s (the publisher's start rate, its 720p target and
// the cap the benchmark's publisher sends at with subscribers).
void BM_FfmpegDecode720p(benchmark::State& state) {
  const int kbps = static_cast<int>(state.range(0));
  const std::string file =
      "/tmp/call_cpu_bench_" + std::to_string(getpid()) + ".h264";
  const std::string encode =
      "ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30 -t 10 "
      "-c:v libx264 -preset veryfast -bf 0 -b:v " +
      std::to_string(kbps) + "k -f h264 " + file;
  if (std::system(encode.c_str()) != 0) {
    state.SkipWithError(
        "ffmpeg with libx264 is missing: run "
        "scripts/install_deps.sh");
    return;
  }
  const std::string decode =
      "ffmpeg -v error -threads 1 -i " + file + " -f null -";
  for (auto _ : state) {
    const double before = vexo_bench::ChildrenCpuSeconds();
    if (std::system(decode.c_str()) != 0) {
      state.SkipWithError("ffmpeg could not decode its own stream");
      break;
    }
    state.counters["decode_cpu_pct"] =
        (vexo_bench::ChildrenCpuSeconds() - before) * 10.0;
  }
  std::remove(file.c_str());
}
BENCHMARK(BM_FfmpegDecode720p)
    ->Arg(300)
    ->Arg(1500)
    ->Arg(2500)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
