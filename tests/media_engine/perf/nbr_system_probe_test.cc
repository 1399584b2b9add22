#include "media_engine/perf/nbr_system_probe.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "base/media/nbr_clock.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/perf/nbr_perf_controller.h"
#include "media_engine/perf/nbr_performance_collector.h"
#include "media_engine/perf/nbr_report_manager.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_system_probe_test {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
  return std::string(VEXO_TEST_DATA_DIR) + "/stats/probe/" + name;
}

class ManualClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = 1000000000;
};

// A copy of a fixture tree in a folder of this process, so a test can
// change the figures between probes.
class FixtureCopy {
 public:
  explicit FixtureCopy(const std::string& name) {
    root_ = fs::temp_directory_path() /
            ("nbr_probe_" + name + "_" + std::to_string(getpid()) + "_" +
             std::to_string(counter_++));
    fs::remove_all(root_);
    fs::copy(Fixture(name), root_, fs::copy_options::recursive);
  }
  ~FixtureCopy() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << text;
  }
  void Remove(const std::string& relative) { fs::remove_all(root_ / relative); }
  std::string root() const { return root_.string(); }

 private:
  static int counter_;
  fs::path root_;
};
int FixtureCopy::counter_ = 0;

std::string ThreadStat(int tid, const char* name, int utime, int stime) {
  return std::to_string(tid) + " (" + name + ") S 1 100 100 0 -1 0 0 0 0 0 " +
         std::to_string(utime) + " " + std::to_string(stime) +
         " 0 0 20 0 2 0 1000 1000000 5000\n";
}

// The device tables over the fixture trees: battery, charge status,
// thermal state and backlight.
TEST(SystemProbeTest, DeviceFiguresOverFixtureTrees) {
  const struct {
    const char* tree;
    int32_t battery_level;
    int32_t battery_temperature;
    int32_t charge_status;
    int32_t thermal_state;
    int32_t brightness;
  } trees[] = {
      {"laptop", 76, 31, 0, 0, 50},
      {"mains", 100, -1, 1, 1, -1},
      {"desktop", -1, -1, -1, 4, -1},
      {"hot_zone", -1, -1, 1, 3, -1},
  };
  for (const auto& t : trees) {
    SCOPED_TRACE(t.tree);
    NBRSystemProbe probe(Fixture(t.tree));
    EXPECT_EQ(t.battery_level, probe.battery_level());
    EXPECT_EQ(t.battery_temperature, probe.battery_temperature());
    EXPECT_EQ(t.charge_status, probe.on_external_power());
    EXPECT_EQ(t.thermal_state, probe.thermal_state());
    EXPECT_EQ(t.brightness, probe.display_brightness());
    EXPECT_EQ(-1, probe.battery_save_status());
    EXPECT_DOUBLE_EQ(-1.0, probe.process_gpu_usage());
    EXPECT_DOUBLE_EQ(-1.0, probe.gpu_utilization());
    EXPECT_EQ(-1, probe.cpu_cur_frequency());
    EXPECT_DOUBLE_EQ(-1.0, probe.device_time_cpu_app_usage());
    // Memory: MemTotal 16384000 kB, MemAvailable 8192000 kB, VmRSS 200 MiB.
    EXPECT_EQ(16000u, probe.physical_memory_mb());
    EXPECT_EQ(8000u, probe.used_memory_mb());
    EXPECT_EQ(8000u, probe.free_memory_mb());
    EXPECT_DOUBLE_EQ(50.0, probe.system_memory_percent());
    EXPECT_DOUBLE_EQ(200.0, probe.process_memory_mb());
    EXPECT_DOUBLE_EQ(1.25, probe.process_memory_percent());
    EXPECT_EQ(sysconf(_SC_NPROCESSORS_ONLN), probe.cpu_count());
  }
}

// Trip points decide the thermal state: each row is one zone's temperature
// against an active trip at 60 C, a passive at 80 C and a hot at 100 C.
TEST(SystemProbeTest, ThermalTripTable) {
  const struct {
    int temp;
    int32_t state;
  } rows[] = {{59999, 0}, {60000, 1}, {79000, 1}, {80000, 2}, {100000, 3}};
  for (const auto& r : rows) {
    FixtureCopy tree("desktop");
    const std::string zone = "sys/class/thermal/thermal_zone0/";
    tree.Write(zone + "temp", std::to_string(r.temp) + "\n");
    tree.Write(zone + "trip_point_0_type", "active\n");
    tree.Write(zone + "trip_point_0_temp", "60000\n");
    tree.Write(zone + "trip_point_1_type", "passive\n");
    tree.Write(zone + "trip_point_1_temp", "80000\n");
    tree.Write(zone + "trip_point_2_type", "hot\n");
    tree.Write(zone + "trip_point_2_temp", "100000\n");
    EXPECT_EQ(r.state, NBRSystemProbe(tree.root()).thermal_state()) << r.temp;
  }
}

// The first process probe measures from construction; a thread whose
// times did not change is idle and left out; an idle process reads the
// double epsilon, not 0.
TEST(SystemProbeTest, FirstSampleAndIdleThreads) {
  FixtureCopy tree("laptop");
  ManualClock clock;
  NBRSystemProbe probe(tree.root(), &clock);
  const int32_t cpus = probe.cpu_count();
  const long hz = sysconf(_SC_CLK_TCK);
  EXPECT_EQ(0, probe.thread_count());
  // Nothing ran since construction.
  clock.now_ns += 2000000000;
  EXPECT_DOUBLE_EQ(DBL_EPSILON, probe.process_cpu_usage());
  EXPECT_EQ(2, probe.thread_count());
  EXPECT_EQ("", probe.top_threads());
  // Thread 100 ran one second of the next two: half a CPU.
  tree.Write("proc/self/task/100/stat", ThreadStat(100, "app", 250 + hz, 50));
  clock.now_ns += 2000000000;
  EXPECT_NEAR(0.5 / cpus, probe.process_cpu_usage(), 1e-12);
  char expected[64];
  snprintf(expected, sizeof(expected), "app:%.2lf;", 500.0 / cpus);
  EXPECT_EQ(expected, probe.top_threads());
  // A new thread counts its whole time; the name comes from comm.
  tree.Write("proc/self/task/103/stat", ThreadStat(103, "x", hz / 2, hz / 2));
  tree.Write("proc/self/task/103/comm", "nbr encoder\n");
  clock.now_ns += 4000000000;
  EXPECT_NEAR(0.25 / cpus, probe.process_cpu_usage(), 1e-12);
  EXPECT_EQ(3, probe.thread_count());
  snprintf(expected, sizeof(expected), "nbr encoder:%.2lf;", 250.0 / cpus);
  EXPECT_EQ(expected, probe.top_threads());
}

// The "cpu" line: busy user+nice+system+irq+softirq+steal over busy plus
// idle+iowait, since boot first, then between probes; no tick in between
// gives the previous value again.
TEST(SystemProbeTest, SystemCpuBetweenProbes) {
  FixtureCopy tree("desktop");
  NBRSystemProbe probe(tree.root());
  EXPECT_DOUBLE_EQ(1600.0 / 7100.0, probe.system_cpu_usage());
  EXPECT_DOUBLE_EQ(1600.0 / 7100.0, probe.system_cpu_usage());
  tree.Write("proc/stat", "cpu  1300 200 300 5500 600 50 50 0 0 0\n");
  EXPECT_DOUBLE_EQ(300.0 / 900.0, probe.system_cpu_usage());
  // 32-bit counters: a wrap still gives the small delta.
  tree.Write("proc/stat", "cpu  4294967396 0 0 0 0 0 0 0\n");
  probe.system_cpu_usage();
  tree.Write("proc/stat", "cpu  4294967496 0 0 100 0 0 0 0\n");
  EXPECT_DOUBLE_EQ(0.5, probe.system_cpu_usage());
}

// Truncated and non-numeric lines, missing files and a thread that exited
// after the listing: that figure reads unknown with one warning per kind,
// the other figures stay intact.
TEST(SystemProbeTest, BadInputGivesUnknownWithOneWarningPerKind) {
  test::LogCapture log(rtc::LS_WARNING);
  NBRSystemProbe probe(Fixture("bad_input"));
  for (int round = 0; round < 3; ++round) {
    EXPECT_DOUBLE_EQ(-1.0, probe.system_cpu_usage());
    EXPECT_EQ(0u, probe.used_memory_mb());
    EXPECT_DOUBLE_EQ(0.0, probe.process_memory_mb());
    EXPECT_EQ(-1, probe.battery_level());
    EXPECT_EQ(0, probe.on_external_power());
    EXPECT_EQ(4, probe.thermal_state());
    EXPECT_EQ(-1, probe.display_brightness());
    EXPECT_DOUBLE_EQ(DBL_EPSILON, probe.process_cpu_usage());
  }
  // Intact: the memory total and the one readable thread.
  EXPECT_EQ(16000u, probe.physical_memory_mb());
  EXPECT_EQ(1, probe.thread_count());
  for (const char* kind :
       {"system cpu unknown", "used memory unknown", "process memory unknown",
        "battery level unknown", "thermal zone unknown",
        "display brightness unknown", "thread stat unknown"}) {
    EXPECT_EQ(1, log.Count(kind)) << kind;
  }
  NBRSystemProbe missing("/nonexistent/nbr_probe_root");
  EXPECT_DOUBLE_EQ(-1.0, missing.process_cpu_usage());
  EXPECT_DOUBLE_EQ(-1.0, missing.system_cpu_usage());
  EXPECT_EQ(0u, missing.physical_memory_mb());
  EXPECT_DOUBLE_EQ(0.0, missing.process_memory_percent());
  EXPECT_EQ(-1, missing.on_external_power());
}

// The collector fills the global context's record from the probe; the
// figures a desktop cannot give keep their sentinels.
TEST(PerformanceCollectorTest, FillsTheRecordFromTheProbe) {
  NBRGlobalContext context(0);
  ManualClock clock;
  NBRPerformanceCollector collector(
      std::make_unique<NBRSystemProbe>(Fixture("desktop"), &clock), &context,
      &clock);
  test::LogCapture log(rtc::LS_INFO);
  collector.update();
  NBRPerformanceRecord r;
  {
    std::lock_guard<std::mutex> lock(context.performance_record_mutex);
    r = context.performance_record;
  }
  EXPECT_DOUBLE_EQ(1600.0 / 7100.0, r.cpu_total_usage);
  EXPECT_DOUBLE_EQ(1600.0 / 7100.0, context.system_cpu_usage.load());
  EXPECT_DOUBLE_EQ(200.0, r.app_memory_usage);
  EXPECT_EQ(16000u, r.full_memory);
  EXPECT_EQ(8000u, r.total_memory_usage);
  EXPECT_EQ(2u, r.thread_count);
  EXPECT_EQ(-1, r.charge_status);
  EXPECT_EQ(4, r.thermal_state);
  EXPECT_EQ(-1, r.battery_level);
  EXPECT_EQ(-1, r.screen_brightness);
  EXPECT_DOUBLE_EQ(-1.0, r.gpu_total_usage);
  EXPECT_DOUBLE_EQ(-1.0, r.device_time_cpu_total_usage);
  EXPECT_TRUE(log.Contains("Performance top n thread: "));

  // Without "supplement_on" the device figures keep their last values and
  // no top-threads line is written.
  context.collect_cpu_detail = false;
  {
    std::lock_guard<std::mutex> lock(context.performance_record_mutex);
    context.performance_record.thermal_state = 9;
  }
  log.Clear();
  clock.now_ns += 2000000000;
  collector.update();
  EXPECT_FALSE(log.Contains("Performance top n thread"));
  std::lock_guard<std::mutex> lock(context.performance_record_mutex);
  EXPECT_EQ(9, context.performance_record.thermal_state);
}

// A probe whose collections take as long as the test says.
class SlowProbe : public NBRSystemProbe {
 public:
  SlowProbe(ManualClock* clock)
      : NBRSystemProbe("/nonexistent", clock), clock_(clock) {}
  double process_cpu_usage() override {
    ++calls;
    clock_->now_ns += cost_ms * 1000000;
    return 0.1;
  }
  ManualClock* clock_;
  int64_t cost_ms = 0;
  int calls = 0;
};

TEST(PerformanceCollectorTest, AdaptiveSkippingOnSlowMachines) {
  NBRGlobalContext context(0);
  context.collect_cpu_detail = false;
  ManualClock clock;
  auto owned = std::make_unique<SlowProbe>(&clock);
  SlowProbe* probe = owned.get();
  NBRPerformanceCollector collector(std::move(owned), &context, &clock);
  probe->cost_ms = 2500;
  collector.update();
  EXPECT_EQ(1, probe->calls);
  // Within 10 s of the slow collection's start only the 20-second step.
  clock.now_ns += 2000000000;
  collector.update();
  EXPECT_EQ(1, probe->calls);
  EXPECT_TRUE(collector.slow());
  clock.now_ns += 7500000000;  // 10000 ms after the start
  probe->cost_ms = 100;
  collector.update();
  EXPECT_EQ(2, probe->calls);
  // Three quick collections (mean under 200 ms) lift the limit.
  for (int i = 0; i < 3; ++i) {
    clock.now_ns += 10000000000;
    collector.update();
  }
  EXPECT_EQ(5, probe->calls);
  clock.now_ns += 2000000000;
  collector.update();
  EXPECT_FALSE(collector.slow());
  EXPECT_EQ(6, probe->calls);
}

// psutil as the oracle on the running system: the spinning thread's CPU
// time, the system CPU share, the memory figures and the CPU count.
class PsutilOracle {
 public:
  static bool Read(Json::Value* out) {
    const std::string script = std::string(VEXO_TEST_DATA_DIR) +
                               "/../media_engine/perf/psutil_probe_oracle.py";
    const std::string command =
        "/usr/bin/python3 " + script + " " + std::to_string(getpid());
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
      return false;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
      text.append(buffer, n);
    if (pclose(pipe) != 0)
      return false;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), out, &errors);
  }
};

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

TEST(SystemProbeOracleTest, AgreesWithPsutil) {
  if (system("/usr/bin/python3 -c 'import psutil' 2>/dev/null") != 0)
    FAIL() << "python3-psutil is missing (scripts/install_deps.sh)";
  NbrSteadyClock steady;
  NBRSystemProbe probe("/", &steady);
  const int64_t start_ns = steady.NowNs();
  Json::Value before;
  ASSERT_TRUE(PsutilOracle::Read(&before));
  const double system_first = probe.system_cpu_usage();
  EXPECT_GE(system_first, 0.0);
  // One thread spins for 300 ms of its own CPU time; another sleeps. Both
  // stay alive until the probe has read them.
  std::atomic<bool> spun{false}, stop{false};
  auto wait_for_stop = [&stop] {
    while (!stop)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  std::thread idle(wait_for_stop);
  std::thread spinner([&] {
    const double begin = ThreadCpuSeconds();
    volatile double sink = 0;
    while (ThreadCpuSeconds() - begin < 0.3)
      sink = sink + 1.0;
    spun = true;
    wait_for_stop();
  });
  while (!spun)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Json::Value after;
  const double usage = probe.process_cpu_usage();
  const double elapsed_s = (steady.NowNs() - start_ns) / 1e9;
  const double system_usage = probe.system_cpu_usage();
  const uint64_t used_mb = probe.used_memory_mb();
  const double rss_mb = probe.process_memory_mb();
  ASSERT_TRUE(PsutilOracle::Read(&after));
  stop = true;
  spinner.join();
  idle.join();

  // The probe's process CPU seconds include the spinner's 0.3 s
  // (tolerance: the 10 ms tick).
  const double cpus = probe.cpu_count();
  EXPECT_GE(usage * cpus * elapsed_s, 0.3 - 0.02);
  EXPECT_EQ(after["cpu_count"].asInt(), probe.cpu_count());
  // System CPU share over the same window, within 0.25 (the oracle's
  // python start-up lies inside the probe's window on a busy machine).
  const double busy = after["busy"].asDouble() - before["busy"].asDouble();
  const double idle_s = after["idle"].asDouble() - before["idle"].asDouble();
  if (busy + idle_s > 0) {
    EXPECT_NEAR(busy / (busy + idle_s), system_usage, 0.25);
  }
  // Memory read moments apart: within 1 MiB for the total, 256 MiB for
  // the used memory of a shared machine, 32 MiB for this process.
  EXPECT_NEAR(after["total_mb"].asDouble(),
              static_cast<double>(probe.physical_memory_mb()), 1.0);
  EXPECT_NEAR(after["used_mb"].asDouble(), static_cast<double>(used_mb), 256.0);
  EXPECT_NEAR(after["rss_mb"].asDouble(), rss_mb, 32.0);
}

// Per-thread times of a live thread: the probe's entry for a spinning
// thread against psutil's user+system time of the same thread id.
TEST(SystemProbeOracleTest, SpinningThreadAgainstPsutilThreadTimes) {
  if (system("/usr/bin/python3 -c 'import psutil' 2>/dev/null") != 0)
    FAIL() << "python3-psutil is missing (scripts/install_deps.sh)";
  std::atomic<bool> go{false}, spun{false}, stop{false};
  std::atomic<long> tid{0};
  std::thread spinner([&] {
    pthread_setname_np(pthread_self(), "nbr_spin_oracle");
    tid = static_cast<long>(syscall(SYS_gettid));
    while (!go)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double begin = ThreadCpuSeconds();
    volatile double sink = 0;
    while (ThreadCpuSeconds() - begin < 0.4)
      sink = sink + 1.0;
    spun = true;
    while (!stop)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (tid == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  NbrSteadyClock steady;
  Json::Value before, after;
  ASSERT_TRUE(PsutilOracle::Read(&before));
  NBRSystemProbe probe("/", &steady);
  const int64_t start_ns = steady.NowNs();
  go = true;
  while (!spun)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double usage = probe.process_cpu_usage();
  const double elapsed_s = (steady.NowNs() - start_ns) / 1e9;
  const std::string top = probe.top_threads();
  ASSERT_TRUE(PsutilOracle::Read(&after));
  stop = true;
  spinner.join();
  const std::string id = std::to_string(tid.load());
  const double oracle_s =
      after["threads"][id].asDouble() - before["threads"][id].asDouble();
  // The top entry is the spinner; its usage is thousandths of one CPU
  // divided by the CPU count.
  const std::string prefix = "nbr_spin_oracle:";
  ASSERT_EQ(0u, top.find(prefix)) << top;
  const double entry = std::stod(top.substr(prefix.size()));
  const double probe_s = entry * probe.cpu_count() / 1000.0 * elapsed_s;
  // Tolerance 0.05 s: two 10 ms ticks plus rounding of the 2-decimal entry.
  EXPECT_NEAR(oracle_s, probe_s, 0.05);
  EXPECT_NEAR(0.4, probe_s, 0.05);
  EXPECT_GT(usage, 0.0);
}

// The report cycle reads what the probe produced: the send detail line's
// system CPU, the "STAT_META" line, the performance snapshot and the perf
// controller's masks.
class LineRecorder : public vexo::NBRReportManager {
 public:
  std::vector<std::string> lines;

 protected:
  bool LineEnabled(int) const override { return true; }
  void WriteLine(int, const std::string& text) override {
    lines.push_back(text);
  }
};

TEST(ProbeReportCycleTest, LinesCarryTheProbedFigures) {
  NBRGlobalContext context(0);
  ManualClock clock;
  NBRPerformanceCollector collector(
      std::make_unique<NBRSystemProbe>(Fixture("laptop"), &clock), &context,
      &clock);
  collector.update();
  context.perf_control().manual_enabled = false;
  context.perf_control().auto_enabled = true;
  context.perf_control().skip_first = 0;
  NBRPerfController controller(&context, &clock);
  controller.update_configure();
  controller.update_performance();

  context.add_video_send_pipeline(5, 1, 1);
  NBRNetworkStatistics* network = context.find_network_statistics(5);
  ASSERT_NE(nullptr, network);
  {
    std::lock_guard<std::mutex> lock(network->send_counts_mutex);
    network->stream_l[0][0] = 300000;
  }
  NBRTrackInfo track;
  track.id = 5;
  track.ssrc = 50;
  LineRecorder manager;
  manager.Update({}, {}, {track}, {}, &context);
  std::string all;
  for (const std::string& line : manager.lines)
    all += line + "\n";
  EXPECT_NE(std::string::npos, all.find("STAT_META, br: {")) << all;
  EXPECT_NE(std::string::npos, all.find(", cpu_total_usage: 0.225352 ")) << all;
  const vexo::PerformanceRecord performance = manager.GetPerformanceSnapshot();
  EXPECT_DOUBLE_EQ(1600.0 / 7100.0, performance.cpu_total_usage);
  EXPECT_DOUBLE_EQ(200.0, performance.app_memory_usage);
  EXPECT_EQ(16000u, performance.full_memory);
  EXPECT_EQ(8000u, performance.total_memory_usage);
  EXPECT_EQ(0, performance.charge_status);
  EXPECT_EQ(76, performance.battery_level);
  EXPECT_EQ(31, performance.battery_temperature);
  EXPECT_EQ(0, performance.thermal_state);
  EXPECT_EQ(50, performance.screen_brightness);
  EXPECT_EQ(2u, performance.thread_count);
  EXPECT_DOUBLE_EQ(-1.0, performance.gpu_total_usage);
  EXPECT_EQ(-1, performance.cpu_cur_frequency);
  const vexo::PerfControllerRecord masks = manager.GetPerfControllerSnapshot();
  EXPECT_EQ(controller.global_mask(), masks.unit_global_state);
  EXPECT_EQ(uint64_t{0x42}, masks.unit_global_state);
  EXPECT_EQ(controller.limit_mask(), masks.unit_limit_state);
}

}  // namespace nbr_system_probe_test
}  // namespace nbr
