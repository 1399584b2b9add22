#include "media_engine/perf/nbr_system_probe.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/engine/not_available.h"
#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"

namespace nbr {

namespace nbr_system_probe {

bool ReadText(const std::string& path, std::string* text) {
  std::ifstream in(path);
  if (!in)
    return false;
  std::ostringstream out;
  out << in.rdbuf();
  *text = out.str();
  return true;
}

// The whole text as one signed number (trailing white space allowed).
bool ReadNumber(const std::string& path, int64_t* value) {
  std::string text;
  if (!ReadText(path, &text))
    return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long number = strtoll(begin, &end, 10);
  if (end == begin || errno != 0)
    return false;
  while (*end == ' ' || *end == '\n' || *end == '\t')
    ++end;
  if (*end != '\0')
    return false;
  *value = number;
  return true;
}

std::string ReadWord(const std::string& path) {
  std::string text;
  if (!ReadText(path, &text))
    return std::string();
  const size_t end = text.find_last_not_of(" \n\t");
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::vector<std::string> ListDir(const std::string& path, bool* ok) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  *ok = dir != nullptr;
  if (!dir)
    return names;
  while (struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.')
      names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The value in kB of "key:" in a /proc status-style text; -1 when absent
// or not a number.
int64_t FieldKb(const std::string& text, const char* key) {
  const std::string needle = std::string(key) + ":";
  size_t at = 0;
  while ((at = text.find(needle, at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n') {
      const char* begin = text.c_str() + at + needle.size();
      char* end = nullptr;
      const long long value = strtoll(begin, &end, 10);
      if (end == begin || value < 0)
        return -1;
      return value;
    }
    at += needle.size();
  }
  return -1;
}

// utime + stime of a /proc/<pid>/task/<tid>/stat line; the name between
// the parentheses. False for a truncated or non-numeric line.
bool ParseStat(const std::string& line, std::string* name, uint64_t* ticks) {
  const size_t open = line.find('(');
  const size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open)
    return false;
  *name = line.substr(open + 1, close - open - 1);
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // After the name: state is field 3; utime and stime are fields 14, 15.
  uint64_t utime = 0, stime = 0;
  for (int index = 3; index <= 15; ++index) {
    if (!(fields >> field))
      return false;
    if (index == 14 || index == 15) {
      char* end = nullptr;
      const unsigned long long value = strtoull(field.c_str(), &end, 10);
      if (end == field.c_str() || *end != '\0')
        return false;
      (index == 14 ? utime : stime) = value;
    }
  }
  *ticks = utime + stime;
  return true;
}

}  // namespace nbr_system_probe

namespace nsp = nbr_system_probe;

NBRSystemProbe::NBRSystemProbe(const std::string& root, NbrClock* clock)
    : root_(root.empty() || root.back() != '/' ? root + "/" : root),
      clock_(clock),
      own_clock_(clock ? nullptr : std::make_unique<NbrSteadyClock>()),
      ticks_per_second_(std::max<long>(sysconf(_SC_CLK_TCK), 1)) {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  cpu_count_ = online > 0 ? static_cast<int32_t>(online) : 1;
  std::string meminfo;
  if (nsp::ReadText(Path("proc/meminfo"), &meminfo)) {
    const int64_t total_kb = nsp::FieldKb(meminfo, "MemTotal");
    if (total_kb > 0)
      physical_memory_mb_ = static_cast<uint64_t>(total_kb) / 1024;
  }
  previous_threads_ns_ = NowNs();
  ReadThreads(&previous_threads_);
}

NBRSystemProbe::~NBRSystemProbe() = default;

std::string NBRSystemProbe::Path(const std::string& relative) const {
  return root_ + relative;
}

int64_t NBRSystemProbe::NowNs() {
  return (clock_ ? clock_ : own_clock_.get())->NowNs();
}

void NBRSystemProbe::WarnOnce(const std::string& kind,
                              const std::string& detail) {
  if (!warned_.insert(kind).second)
    return;
  RTC_LOG_M(LM_ENGINE, LS_WARNING)
      << "system probe: " << kind << " unknown (" << detail << ")";
}

bool NBRSystemProbe::ReadThreads(std::map<int64_t, ThreadTimes>* threads) {
  threads->clear();
  bool ok = false;
  const std::string task_dir = Path("proc/self/task/");
  const std::vector<std::string> tids = nsp::ListDir(task_dir, &ok);
  if (!ok) {
    WarnOnce("thread list", task_dir);
    return false;
  }
  for (const std::string& tid_text : tids) {
    char* end = nullptr;
    const long long tid = strtoll(tid_text.c_str(), &end, 10);
    if (end == tid_text.c_str() || *end != '\0')
      continue;
    std::string line;
    ThreadTimes times;
    // A thread that exited between the listing and the reading is skipped.
    if (!nsp::ReadText(task_dir + tid_text + "/stat", &line))
      continue;
    if (!nsp::ParseStat(line, &times.name, &times.ticks)) {
      WarnOnce("thread stat", task_dir + tid_text + "/stat");
      continue;
    }
    const std::string comm = nsp::ReadWord(task_dir + tid_text + "/comm");
    if (!comm.empty())
      times.name = comm;
    (*threads)[tid] = times;
  }
  return true;
}

int32_t NBRSystemProbe::thread_count() {
  return thread_count_;
}

int32_t NBRSystemProbe::cpu_count() {
  return cpu_count_;
}

double NBRSystemProbe::process_cpu_usage() {
  thread_usages_.clear();
  std::map<int64_t, ThreadTimes> threads;
  const int64_t now_ns = NowNs();
  if (!ReadThreads(&threads))
    return -1.0;
  thread_count_ = static_cast<int32_t>(threads.size());
  const double seconds =
      static_cast<double>(now_ns - previous_threads_ns_) / 1e9;
  double total = 0.0;  // In thousandths of one CPU.
  for (const auto& entry : threads) {
    auto previous = previous_threads_.find(entry.first);
    const uint64_t before =
        previous == previous_threads_.end() ? 0 : previous->second.ticks;
    // No change since the previous probe: the thread was idle.
    if (entry.second.ticks <= before || seconds <= 0.0)
      continue;
    const double cpu_seconds =
        static_cast<double>(entry.second.ticks - before) / ticks_per_second_;
    const double permille = cpu_seconds / seconds * 1000.0;
    thread_usages_.emplace_back(entry.second.name, permille / cpu_count_);
    total += permille;
  }
  previous_threads_.swap(threads);
  previous_threads_ns_ = now_ns;
  total /= 1000.0;
  if (total <= DBL_EPSILON)
    return DBL_EPSILON;
  return total / cpu_count_;
}

double NBRSystemProbe::system_cpu_usage() {
  std::string text;
  if (!nsp::ReadText(Path("proc/stat"), &text)) {
    WarnOnce("system cpu", "proc/stat");
    return -1.0;
  }
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  std::istringstream fields(line);
  std::string label;
  fields >> label;
  // user nice system idle iowait irq softirq steal
  uint64_t values[8] = {0};
  bool ok = label == "cpu";
  for (int i = 0; ok && i < 8; ++i) {
    std::string field;
    if (!(fields >> field)) {
      ok = false;
      break;
    }
    char* end = nullptr;
    values[i] = strtoull(field.c_str(), &end, 10);
    ok = end != field.c_str() && *end == '\0';
  }
  if (!ok) {
    WarnOnce("system cpu", "proc/stat cpu line");
    return -1.0;
  }
  const uint32_t busy = static_cast<uint32_t>(
      values[0] + values[1] + values[2] + values[5] + values[6] + values[7]);
  const uint32_t idle = static_cast<uint32_t>(values[3] + values[4]);
  const uint32_t busy_delta = busy - previous_busy_;
  const uint32_t total_delta = busy_delta + (idle - previous_idle_);
  previous_busy_ = busy;
  previous_idle_ = idle;
  if (total_delta == 0)
    return last_system_cpu_;
  last_system_cpu_ =
      static_cast<double>(busy_delta) / static_cast<double>(total_delta);
  return last_system_cpu_;
}

std::string NBRSystemProbe::top_threads() {
  std::stable_sort(thread_usages_.begin(), thread_usages_.end(),
                   [](const std::pair<std::string, double>& a,
                      const std::pair<std::string, double>& b) {
                     return a.second > b.second;
                   });
  std::string text;
  for (size_t i = 0; i < thread_usages_.size() && i < 5; ++i) {
    char usage[32];
    snprintf(usage, sizeof(usage), "%.2lf", thread_usages_[i].second);
    text += thread_usages_[i].first + ":" + usage + ";";
  }
  return text;
}

double NBRSystemProbe::device_time_cpu_app_usage() {
  return -1.0;
}

double NBRSystemProbe::device_time_cpu_total_usage() {
  return -1.0;
}

double NBRSystemProbe::process_memory_mb() {
  std::string text;
  const int64_t kb = nsp::ReadText(Path("proc/self/status"), &text)
                         ? nsp::FieldKb(text, "VmRSS")
                         : -1;
  if (kb < 0) {
    WarnOnce("process memory", "proc/self/status VmRSS");
    return 0.0;
  }
  return static_cast<double>(kb) / 1024.0;
}

uint64_t NBRSystemProbe::used_memory_mb() {
  std::string text;
  if (!nsp::ReadText(Path("proc/meminfo"), &text)) {
    WarnOnce("used memory", "proc/meminfo");
    return 0;
  }
  const int64_t total = nsp::FieldKb(text, "MemTotal");
  const int64_t available = nsp::FieldKb(text, "MemAvailable");
  if (total < 0 || available < 0 || available > total) {
    WarnOnce("used memory", "proc/meminfo MemTotal/MemAvailable");
    return 0;
  }
  return static_cast<uint64_t>(total - available) / 1024;
}

uint64_t NBRSystemProbe::physical_memory_mb() {
  return physical_memory_mb_;
}

uint64_t NBRSystemProbe::free_memory_mb() {
  const uint64_t used = used_memory_mb();
  return physical_memory_mb_ > used ? physical_memory_mb_ - used : 0;
}

double NBRSystemProbe::process_memory_percent() {
  if (physical_memory_mb_ == 0)
    return 0.0;
  return process_memory_mb() / static_cast<double>(physical_memory_mb_) * 100;
}

double NBRSystemProbe::system_memory_percent() {
  if (physical_memory_mb_ == 0)
    return 0.0;
  return static_cast<double>(used_memory_mb()) /
         static_cast<double>(physical_memory_mb_) * 100;
}

int32_t NBRSystemProbe::battery_level() {
  bool ok = false;
  const std::string dir = Path("sys/class/power_supply/");
  for (const std::string& name : nsp::ListDir(dir, &ok)) {
    if (nsp::ReadWord(dir + name + "/type") != "Battery")
      continue;
    int64_t capacity = 0;
    if (nsp::ReadNumber(dir + name + "/capacity", &capacity) && capacity >= 0 &&
        capacity <= 100) {
      return static_cast<int32_t>(capacity);
    }
    WarnOnce("battery level", dir + name + "/capacity");
    return -1;
  }
  return -1;
}

int32_t NBRSystemProbe::on_external_power() {
  bool ok = false;
  const std::string dir = Path("sys/class/power_supply/");
  const std::vector<std::string> supplies = nsp::ListDir(dir, &ok);
  if (supplies.empty())
    return -1;
  for (const std::string& name : supplies) {
    const std::string type = nsp::ReadWord(dir + name + "/type");
    int64_t online = 0;
    if ((type == "Mains" || type == "USB") &&
        nsp::ReadNumber(dir + name + "/online", &online) && online == 1) {
      return 1;
    }
  }
  return 0;
}

int32_t NBRSystemProbe::battery_save_status() {
  return -1;
}

int32_t NBRSystemProbe::battery_temperature() {
  bool ok = false;
  const std::string dir = Path("sys/class/power_supply/");
  for (const std::string& name : nsp::ListDir(dir, &ok)) {
    if (nsp::ReadWord(dir + name + "/type") != "Battery")
      continue;
    int64_t tenths = 0;
    if (nsp::ReadNumber(dir + name + "/temp", &tenths))
      return static_cast<int32_t>(tenths / 10);
    return -1;
  }
  return -1;
}

int32_t NBRSystemProbe::thermal_state() {
  bool ok = false;
  const std::string dir = Path("sys/class/thermal/");
  int32_t state = -1;
  for (const std::string& name : nsp::ListDir(dir, &ok)) {
    if (name.compare(0, 12, "thermal_zone") != 0)
      continue;
    const std::string zone = dir + name + "/";
    int64_t temp = 0;
    if (!nsp::ReadNumber(zone + "temp", &temp)) {
      WarnOnce("thermal zone", zone + "temp");
      continue;
    }
    state = std::max(state, 0);
    for (int trip = 0;; ++trip) {
      const std::string prefix = zone + "trip_point_" + std::to_string(trip);
      const std::string type = nsp::ReadWord(prefix + "_type");
      int64_t trip_temp = 0;
      if (type.empty())
        break;
      if (!nsp::ReadNumber(prefix + "_temp", &trip_temp) || temp < trip_temp)
        continue;
      if (type == "active")
        state = std::max(state, 1);
      else if (type == "passive")
        state = std::max(state, 2);
      else if (type == "hot" || type == "critical")
        state = std::max(state, 3);
    }
  }
  // Without a readable zone the state cannot be told.
  return state < 0 ? 4 : state;
}

double NBRSystemProbe::process_gpu_usage() {
  return vexo::NotAvailable<double>("system probe", "process_gpu_usage", -1.0);
}

double NBRSystemProbe::gpu_utilization() {
  return vexo::NotAvailable<double>("system probe", "gpu_utilization", -1.0);
}

int32_t NBRSystemProbe::display_brightness() {
  bool ok = false;
  const std::string dir = Path("sys/class/backlight/");
  for (const std::string& name : nsp::ListDir(dir, &ok)) {
    int64_t brightness = 0, maximum = 0;
    if (nsp::ReadNumber(dir + name + "/brightness", &brightness) &&
        nsp::ReadNumber(dir + name + "/max_brightness", &maximum) &&
        maximum > 0 && brightness >= 0) {
      return static_cast<int32_t>(std::min<int64_t>(brightness, maximum) * 100 /
                                  maximum);
    }
    WarnOnce("display brightness", dir + name);
  }
  return -1;
}

int64_t NBRSystemProbe::cpu_cur_frequency() {
  return vexo::NotAvailable<int64_t>("system probe", "cpu_cur_frequency",
                                     int64_t{-1});
}

}  // namespace nbr
