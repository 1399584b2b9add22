#include "base/media/nbr_latency_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"

namespace nbr {
namespace latency_probe {

namespace internal {
std::atomic<bool> g_recording{false};
}  // namespace internal

namespace {

struct Recorder {
  std::mutex mutex;
  std::vector<Event> events;
  size_t max_events = 0;
  double onset_rms = 0;
  bool overflow_logged = false;
  bool loud[static_cast<size_t>(Stage::kCount)] = {};
};

Recorder& TheRecorder() {
  static Recorder* recorder = new Recorder();
  return *recorder;
}

bool ValidStage(Stage stage) {
  return static_cast<size_t>(stage) < static_cast<size_t>(Stage::kCount);
}

// Under the recorder's mutex.
void Append(Recorder& r, Stage stage, uint32_t value, int64_t now_ns) {
  if (!internal::g_recording.load(std::memory_order_relaxed))
    return;  // stopped between the caller's check and the lock
  if (r.events.size() >= r.max_events) {
    if (!r.overflow_logged) {
      r.overflow_logged = true;
      RTC_LOG(LS_WARNING) << "latency probe full at " << r.max_events
                          << " events, later ones dropped";
    }
    return;
  }
  Event e;
  e.time_ns = now_ns;
  e.stage = stage;
  e.value = value;
  r.events.push_back(e);
}

}  // namespace

bool Start(size_t max_events, double onset_rms) {
  if (max_events == 0 || max_events > kMaxEvents || !(onset_rms >= 0))
    return false;
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.events.clear();
  r.events.reserve(std::min<size_t>(max_events, 4096));
  r.max_events = max_events;
  r.onset_rms = onset_rms;
  r.overflow_logged = false;
  for (bool& loud : r.loud)
    loud = false;
  internal::g_recording.store(true);
  return true;
}

std::vector<Event> Stop() {
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  internal::g_recording.store(false);
  std::vector<Event> out;
  out.swap(r.events);
  return out;
}

namespace internal {

void RecordPacket(Stage stage, uint32_t rtp_timestamp) {
  if (!ValidStage(stage))
    return;
  const int64_t now = SteadyNowNs();
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  Append(r, stage, rtp_timestamp, now);
}

void RecordBlock(Stage stage, const int16_t* samples, size_t count) {
  if (!ValidStage(stage) || samples == nullptr || count == 0)
    return;
  const int64_t now = SteadyNowNs();
  double sum = 0;
  for (size_t i = 0; i < count; ++i)
    sum += static_cast<double>(samples[i]) * samples[i];
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  const bool loud = std::sqrt(sum / static_cast<double>(count)) > r.onset_rms;
  bool& was_loud = r.loud[static_cast<size_t>(stage)];
  if (loud && !was_loud) {
    // Where in the block the sound starts: the first sample above half
    // the threshold.
    size_t first = 0;
    while (first < count &&
           std::abs(static_cast<double>(samples[first])) <= r.onset_rms / 2) {
      ++first;
    }
    Append(r, stage, static_cast<uint32_t>(first), now);
  }
  was_loud = loud;
}

}  // namespace internal

}  // namespace latency_probe
}  // namespace nbr
