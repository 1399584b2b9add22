#include "rtc/util/logsdk/system_info.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace {

using logsdk_test::RunCommand;
using logsdk_test::ScratchDir;

std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos)
    return std::string();
  text = text.substr(first);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
    text.pop_back();
  return text;
}

TEST(SystemInfoTest, OsVersionTable) {
  const struct {
    const char* os_release;
    const char* version;
  } kCases[] = {
      {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n", "linux12"},
      {"VERSION_ID=22.04\n", "linux22.04"},
      {"VERSION_ID='13.4'\r\n", "linux13.4"},
      {"ID=arch\n", "linux"},
      {"", "linux"},
      {"MY_VERSION_ID=7\n", "linux"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(OsVersionFromOsRelease(c.os_release), c.version) << c.os_release;
}

TEST(SystemInfoTest, OsVersionOfThisMachine) {
  std::string version_id;
  RunCommand("sh -c '. /etc/os-release 2>/dev/null; printf %s \"$VERSION_ID\"'",
             &version_id);
  EXPECT_EQ(GetOsVersion(), "linux" + version_id);
}

TEST(SystemInfoTest, CpuBrandIsTheKernelsModelName) {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  std::string model_name;
  while (std::getline(in, line)) {
    if (line.compare(0, 10, "model name") == 0) {
      model_name = Trimmed(line.substr(line.find(':') + 1));
      break;
    }
  }
#if defined(__x86_64__) || defined(__i386__)
  ASSERT_FALSE(model_name.empty()) << "no model name in /proc/cpuinfo";
  // The kernel strips the blanks around the brand string.
  EXPECT_EQ(Trimmed(GetCpuBrand()), model_name);
#else
  EXPECT_EQ(GetCpuBrand(), "");
#endif
}

TEST(SystemInfoTest, MemoryRounding) {
  const uint64_t kGiB = 1ull << 30;
  const struct {
    uint64_t bytes;
    int gb;
  } kCases[] = {
      {0, 0},
      {kGiB / 2 - 1, 0},
      {kGiB / 2, 1},
      {3 * kGiB / 2, 2},
      {kGiB + kGiB / 2 - 1, 1},
      {16 * kGiB, 16},
      {64 * kGiB + 1, 64},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(PhysicalMemoryGBFromBytes(c.bytes), c.gb) << c.bytes;
  // sysinfo's total is /proc/meminfo's MemTotal.
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  in >> key >> kib;
  ASSERT_EQ(key, "MemTotal:");
  EXPECT_EQ(GetPhysicalMemoryGB(), PhysicalMemoryGBFromBytes(kib * 1024));
}

TEST(SystemInfoTest, DisplayDevicesInAddressOrder) {
  ScratchDir dir;
  const struct {
    const char* address;
    const char* device_class;
    const char* vendor;
    const char* device;
  } kDevices[] = {
      {"0000:01:00.0", "0x030000", "0x10DE", "0x2204"},
      {"0000:00:02.0", "0x030000", "0x8086", "0x9a49"},
      {"0000:00:1f.3", "0x040380", "0x8086", "0xa0c8"},  // audio: not listed
      {"0000:02:00.0", "0x038000", "0x1002", "0x73bf"},
  };
  for (const auto& d : kDevices) {
    const std::string device_dir = dir.File(d.address);
    ASSERT_EQ(mkdir(device_dir.c_str(), 0700), 0);
    std::ofstream(device_dir + "/class") << d.device_class << "\n";
    std::ofstream(device_dir + "/vendor") << d.vendor << "\n";
    std::ofstream(device_dir + "/device") << d.device << "\n";
  }
  EXPECT_EQ(GpuModelFromPciDevices(dir.path()),
            "8086:9a49;10de:2204;1002:73bf;");
  EXPECT_EQ(GpuModelFromPciDevices(dir.File("missing")), "");
}

TEST(SystemInfoTest, FixedAndReadValues) {
  EXPECT_EQ(GetRomVersion(), "");
  EXPECT_FALSE(GetDeviceModel().empty());
  EXPECT_FALSE(GetDeviceBrand().empty());
  EXPECT_GE(GetSystemUptimeSec(), 0);
}

}  // namespace
}  // namespace vexo
