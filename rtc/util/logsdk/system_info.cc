#include "rtc/util/logsdk/system_info.h"

#include <sys/sysinfo.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "rtc/util/logsdk/engine_services.h"
#include "rtc/util/logsdk/src/log_directories.h"

namespace vexo {

namespace {

std::string SystemInfoFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line))
    return std::string();
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
    line.pop_back();
  return line;
}

std::string HexIdOf(const std::string& text) {
  // "0x10de" as sysfs writes it: four digits without the prefix.
  std::string id = text;
  if (id.compare(0, 2, "0x") == 0)
    id = id.substr(2);
  std::transform(id.begin(), id.end(), id.begin(),
                 [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return id;
}

}  // namespace

std::string OsVersionFromOsRelease(const std::string& os_release) {
  std::istringstream lines(os_release);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 11, "VERSION_ID=") != 0)
      continue;
    std::string value = line.substr(11);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
      value.pop_back();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return "linux" + value;
  }
  return "linux";
}

std::string GetOsVersion() {
  std::ifstream in("/etc/os-release");
  std::stringstream text;
  text << in.rdbuf();
  return OsVersionFromOsRelease(text.str());
}

std::string GetDeviceModel() {
  const std::string model =
      SystemInfoFirstLine("/sys/class/dmi/id/product_name");
  return model.empty() ? "unknown" : model;
}

std::string GetDeviceBrand() {
  const std::string maker = SystemInfoFirstLine("/sys/class/dmi/id/sys_vendor");
  return maker.empty() ? "unknown" : maker;
}

std::string GetCpuBrand() {
#if defined(__x86_64__) || defined(__i386__)
  const unsigned int highest = __get_cpuid_max(0x80000000u, nullptr);
  unsigned int words[12] = {0};
  for (unsigned int i = 0; i < 3; ++i) {
    const unsigned int leaf = 0x80000002u + i;
    // Leaves beyond the highest one count as zero bytes.
    if (leaf > highest)
      break;
    __cpuid(leaf, words[i * 4], words[i * 4 + 1], words[i * 4 + 2],
            words[i * 4 + 3]);
  }
  char brand[49] = {0};
  memcpy(brand, words, 48);
  return std::string(brand, strnlen(brand, 48));
#else
  return std::string();
#endif
}

std::string GpuModelFromPciDevices(const std::string& devices_dir) {
  std::vector<std::string> devices =
      logsdk::ListDirectory(devices_dir, logsdk::kListAll);
  std::sort(devices.begin(), devices.end());
  std::string models;
  for (const std::string& device : devices) {
    const std::string dir = devices_dir + "/" + device + "/";
    const std::string device_class =
        HexIdOf(SystemInfoFirstLine(dir + "class"));
    if (device_class.size() < 2 || device_class.compare(0, 2, "03") != 0)
      continue;
    const std::string vendor = HexIdOf(SystemInfoFirstLine(dir + "vendor"));
    const std::string id = HexIdOf(SystemInfoFirstLine(dir + "device"));
    if (vendor.empty() || id.empty())
      continue;
    models += vendor + ":" + id + ";";
  }
  return models;
}

std::string GetGpuModel() {
  return GpuModelFromPciDevices("/sys/bus/pci/devices");
}

int PhysicalMemoryGBFromBytes(uint64_t bytes) {
  return static_cast<int>(
      std::lround(static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0)));
}

int GetPhysicalMemoryGB() {
  struct sysinfo info;
  if (sysinfo(&info) != 0)
    return 0;
  return PhysicalMemoryGBFromBytes(static_cast<uint64_t>(info.totalram) *
                                   info.mem_unit);
}

std::string GetRomVersion() {
  return std::string();
}

int GetSystemUptimeSec() {
  return GetSecondsSinceBoot();
}

}  // namespace vexo
