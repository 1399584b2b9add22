#include "base/media/nbr_host_info.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "base/media/nbr_sysctl.h"
#include "base/rtc/string_utils.h"

namespace nbr {

namespace {

// Splits "key<tabs>: value".
bool SplitField(const std::string& line, std::string* key, std::string* value) {
  size_t colon = line.find(':');
  if (colon == std::string::npos)
    return false;
  *key = ::rtc::string_trim(line.substr(0, colon));
  *value = ::rtc::string_trim(line.substr(colon + 1));
  return true;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path);
  if (!in)
    return std::string();
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int ReadCpuFrequencyMhz(const std::string& root) {
  const std::string base =
      root.empty() || root.back() != '/' ? root + "/" : root;
  const std::string khz_text = ReadWholeFile(
      base + "sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  char* end = nullptr;
  const long long khz = strtoll(khz_text.c_str(), &end, 10);
  if (end != khz_text.c_str() && khz >= 1000)
    return static_cast<int>(khz / 1000);
  const NbrCpuInfoFacts facts =
      NbrParseCpuInfo(ReadWholeFile(base + "proc/cpuinfo"));
  return facts.mhz > 0 ? facts.mhz : -1;
}

int GetCpuFrequencyMhz() {
  static int mhz = -1;
  static std::once_flag once;
  std::call_once(once, [] { mhz = ReadCpuFrequencyMhz("/"); });
  return mhz;
}

NbrCpuInfoFacts NbrParseCpuInfo(const std::string& text) {
  NbrCpuInfoFacts facts;
  std::istringstream lines(text);
  std::string line, key, value;
  std::set<std::pair<std::string, std::string>> cores;
  std::string physical_id = "0";
  bool saw_core_id = false;
  while (std::getline(lines, line)) {
    if (!SplitField(line, &key, &value))
      continue;
    if (key == "processor") {
      ++facts.logical_count;
      physical_id = "0";
    } else if (key == "model name" && facts.brand.empty()) {
      facts.brand = value;
    } else if (key == "vendor_id" && facts.vendor.empty()) {
      facts.vendor = value;
    } else if (key == "cpu MHz" && facts.mhz == 0) {
      facts.mhz = atoi(value.c_str());
    } else if (key == "physical id") {
      physical_id = value;
    } else if (key == "core id") {
      saw_core_id = true;
      cores.emplace(physical_id, value);
    }
  }
  // Without topology lines (some virtual machines and ARM kernels) every
  // logical processor counts as a core.
  facts.physical_cores =
      saw_core_id ? static_cast<int>(cores.size()) : facts.logical_count;
  return facts;
}

int NbrParseMemInfoMb(const std::string& text) {
  std::istringstream lines(text);
  std::string line, key, value;
  while (std::getline(lines, line)) {
    if (SplitField(line, &key, &value) && key == "MemTotal")
      return static_cast<int>(strtoll(value.c_str(), nullptr, 10) >> 10);
  }
  return 0;
}

std::string NbrGetCpuBrand() {
  static std::string brand;
  static std::once_flag once;
  std::call_once(once, [] {
    char buffer[128] = {0};
    size_t size = sizeof(buffer) - 1;
    if (sysctlbyname("machdep.cpu.brand_string", buffer, &size, nullptr, 0) ==
        0)
      brand = buffer;
  });
  return brand;
}

int NbrGetCpuFrequencyMhz() {
  static int mhz = 0;
  static std::once_flag once;
  std::call_once(once, [] {
    // 64 bits: a 32-bit value would overflow above 4.29 GHz.
    uint64_t hz = 0;
    size_t size = sizeof(hz);
    const int mib[2] = {CTL_HW, HW_CPU_FREQ};
    if (sysctl(mib, 2, &hz, &size, nullptr, 0) == 0)
      mhz = static_cast<int>(hz / 1e6);
  });
  return mhz;
}

int NbrGetCpuCores(int* threads_per_core) {
  static int physical = 0;
  static int per_core = 0;
  static std::once_flag once;
  std::call_once(once, [] {
    host_basic_info info;
    if (host_info(&info) == KERN_SUCCESS) {
      physical = info.physical_cpu;
      if (info.physical_cpu > 0) {
        per_core = static_cast<int>(static_cast<unsigned>(info.logical_cpu) /
                                    static_cast<unsigned>(info.physical_cpu));
      }
    }
  });
  if (threads_per_core)
    *threads_per_core = per_core;
  return physical;
}

int NbrGetMemoryMb() {
  static int mb = 0;
  static std::once_flag once;
  std::call_once(once, [] {
    uint64_t octets = 0;
    size_t size = sizeof(octets);
    const int mib[2] = {CTL_HW, HW_MEMSIZE};
    if (sysctl(mib, 2, &octets, &size, nullptr, 0) == 0)
      mb = static_cast<int>(octets >> 20);
  });
  return mb;
}

// On its original platform this is a fixed maker name; here the processor
// vendor is what the host itself reports in /proc/cpuinfo.
std::string NbrGetCpuVendor() {
  static std::string vendor;
  static std::once_flag once;
  std::call_once(once, [] {
    char buffer[64] = {0};
    size_t size = sizeof(buffer) - 1;
    if (sysctlbyname("machdep.cpu.vendor", buffer, &size, nullptr, 0) == 0)
      vendor = buffer;
  });
  return vendor;
}

std::string NbrGetDeviceModel(int* major, int* minor) {
  static std::string model;
  static std::once_flag once;
  std::call_once(once, [] {
    size_t size = 0;
    if (sysctlbyname("hw.model", nullptr, &size, nullptr, 0) != 0 || size == 0)
      return;
    std::vector<char> buffer(size + 1, 0);
    if (sysctlbyname("hw.model", buffer.data(), &size, nullptr, 0) == 0)
      model = buffer.data();
  });
  if (major)
    *major = 0;
  if (minor)
    *minor = 0;
  return model;
}

}  // namespace nbr
