#include "base/media/nbr_sysctl.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/media/nbr_host_info.h"
#include "base/rtc/string_utils.h"

namespace nbr {

namespace {

std::string ReadFile(const char* path) {
  std::ifstream file(path);
  if (!file)
    return std::string();
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string DeviceModel() {
  std::string model =
      ::rtc::string_trim(ReadFile("/sys/devices/virtual/dmi/id/product_name"));
  if (model.empty()) {
    std::string tree = ReadFile("/sys/firmware/devicetree/base/model");
    model = ::rtc::string_trim(
        std::string(tree.c_str()));  // Stops at the terminator.
  }
  return model;
}

int CopyText(const std::string& value, void* old_value, size_t* old_size) {
  if (value.empty() || !old_size)
    return -1;
  const size_t needed = value.size() + 1;
  if (!old_value) {
    *old_size = needed;
    return 0;
  }
  if (*old_size < needed)
    return -1;
  memcpy(old_value, value.c_str(), needed);
  *old_size = needed;
  return 0;
}

int CopyNumber(uint64_t value, void* old_value, size_t* old_size) {
  if (!old_size)
    return -1;
  if (!old_value) {
    *old_size = sizeof(uint64_t);
    return 0;
  }
  if (*old_size == sizeof(uint32_t)) {
    if (value > UINT32_MAX)
      return -1;
    const uint32_t narrow = static_cast<uint32_t>(value);
    memcpy(old_value, &narrow, sizeof(narrow));
    return 0;
  }
  if (*old_size < sizeof(uint64_t))
    return -1;
  memcpy(old_value, &value, sizeof(value));
  *old_size = sizeof(uint64_t);
  return 0;
}

}  // namespace

int sysctlbyname(const char* name,
                 void* old_value,
                 size_t* old_size,
                 const void* new_value,
                 size_t /*new_size*/) {
  if (!name || new_value)
    return -1;  // Read-only.
  const NbrCpuInfoFacts facts = NbrParseCpuInfo(ReadFile("/proc/cpuinfo"));
  const std::string key = name;
  if (key == "machdep.cpu.brand_string")
    return CopyText(facts.brand, old_value, old_size);
  if (key == "machdep.cpu.vendor")
    return CopyText(facts.vendor, old_value, old_size);
  if (key == "hw.model")
    return CopyText(DeviceModel(), old_value, old_size);
  return -1;
}

int sysctl(const int* name,
           unsigned name_length,
           void* old_value,
           size_t* old_size,
           const void* new_value,
           size_t /*new_size*/) {
  if (!name || name_length != 2 || name[0] != CTL_HW || new_value)
    return -1;
  if (name[1] == HW_CPU_FREQ) {
    // The nominal maximum when the kernel exposes it, else the current speed.
    long long khz = strtoll(
        ReadFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")
            .c_str(),
        nullptr, 10);
    uint64_t hz = khz > 0 ? static_cast<uint64_t>(khz) * 1000 : 0;
    if (hz == 0) {
      const int mhz = NbrParseCpuInfo(ReadFile("/proc/cpuinfo")).mhz;
      hz = static_cast<uint64_t>(mhz > 0 ? mhz : 0) * 1000000;
    }
    if (hz == 0)
      return -1;
    return CopyNumber(hz, old_value, old_size);
  }
  if (name[1] == HW_MEMSIZE) {
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGE_SIZE);
    uint64_t octets = 0;
    if (pages > 0 && page_size > 0) {
      octets = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
    } else {
      octets =
          static_cast<uint64_t>(NbrParseMemInfoMb(ReadFile("/proc/meminfo")))
          << 20;
    }
    if (octets == 0)
      return -1;
    return CopyNumber(octets, old_value, old_size);
  }
  return -1;
}

int host_info(host_basic_info* info) {
  if (!info)
    return KERN_FAILURE;
  const NbrCpuInfoFacts facts = NbrParseCpuInfo(ReadFile("/proc/cpuinfo"));
  long logical = sysconf(_SC_NPROCESSORS_CONF);
  if (logical <= 0)
    logical = facts.logical_count;
  if (facts.physical_cores <= 0 || logical <= 0)
    return KERN_FAILURE;
  info->max_cpus = static_cast<int>(logical);
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  info->avail_cpus = online > 0 ? static_cast<int>(online) : info->max_cpus;
  info->physical_cpu = facts.physical_cores;
  info->logical_cpu = static_cast<int>(logical);
  uint64_t memory = 0;
  size_t size = sizeof(memory);
  const int mib[2] = {CTL_HW, HW_MEMSIZE};
  if (sysctl(mib, 2, &memory, &size, nullptr, 0) == 0)
    info->max_mem = memory;
  return KERN_SUCCESS;
}

}  // namespace nbr
