#include "base/media/nbr_host_info.h"

#include "base/media/nbr_sysctl.h"

#include <fstream>
#include <iterator>
#include <string>

#include "gtest/gtest.h"

namespace nbr {
namespace {

const char kTwoCoresFourThreads[] =
    "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU @ "
    "2.40GHz\n"
    "cpu MHz\t\t: 2400.123\nphysical id\t: 0\ncore id\t\t: 0\n\n"
    "processor\t: 1\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU @ "
    "2.40GHz\n"
    "cpu MHz\t\t: 1800.000\nphysical id\t: 0\ncore id\t\t: 1\n\n"
    "processor\t: 2\nphysical id\t: 0\ncore id\t\t: 0\n\n"
    "processor\t: 3\nphysical id\t: 0\ncore id\t\t: 1\n";

TEST(NbrHostInfoTest, ParsesCpuInfo) {
  NbrCpuInfoFacts facts = NbrParseCpuInfo(kTwoCoresFourThreads);
  EXPECT_EQ("Test CPU @ 2.40GHz", facts.brand);
  EXPECT_EQ("GenuineIntel", facts.vendor);
  EXPECT_EQ(2400, facts.mhz);
  EXPECT_EQ(4, facts.logical_count);
  EXPECT_EQ(2, facts.physical_cores);

  // Without topology lines every processor counts as a core.
  NbrCpuInfoFacts flat = NbrParseCpuInfo("processor : 0\nprocessor : 1\n");
  EXPECT_EQ(2, flat.physical_cores);
  EXPECT_TRUE(flat.brand.empty());
  NbrCpuInfoFacts empty = NbrParseCpuInfo("");
  EXPECT_EQ(0, empty.physical_cores);
}

TEST(NbrHostInfoTest, ParsesMemInfo) {
  EXPECT_EQ(16000,
            NbrParseMemInfoMb("MemFree: 1 kB\nMemTotal:       16384000 kB\n"));
  EXPECT_EQ(0, NbrParseMemInfoMb("nothing here"));
}

TEST(NbrHostInfoTest, HostValuesAreCachedAndPlausible) {
  int per_core = -1;
  const int cores = NbrGetCpuCores(&per_core);
  EXPECT_GT(cores, 0);
  EXPECT_GE(per_core, 1);
  EXPECT_EQ(cores, NbrGetCpuCores(nullptr));
  EXPECT_GT(NbrGetMemoryMb(), 0);
  EXPECT_EQ(NbrGetCpuBrand(), NbrGetCpuBrand());
  // The vendor is what the host reports, not a fixed maker name.
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string text((std::istreambuf_iterator<char>(cpuinfo)),
                   std::istreambuf_iterator<char>());
  EXPECT_EQ(NbrParseCpuInfo(text).vendor, NbrGetCpuVendor());
  EXPECT_GE(NbrGetCpuFrequencyMhz(), 0);
  int major = 7, minor = 7;
  const std::string model = NbrGetDeviceModel(&major, &minor);
  EXPECT_EQ(0, major);
  EXPECT_EQ(0, minor);
  EXPECT_EQ(model, NbrGetDeviceModel());
}

// The frequency: cpu0's cpufreq maximum (kHz) first, then the first
// "cpu MHz" of proc/cpuinfo, else -1.
TEST(NbrHostInfoTest, CpuFrequencyFromTheTreeUnderARoot) {
  const std::string base = std::string(VEXO_TEST_DATA_DIR) + "/stats/cpufreq/";
  const struct {
    const char* tree;
    int mhz;
  } trees[] = {
      {"cpufreq", 3600}, {"cpuinfo", 2095}, {"none", -1}, {"missing", -1}};
  for (const auto& t : trees)
    EXPECT_EQ(t.mhz, ReadCpuFrequencyMhz(base + t.tree)) << t.tree;
  EXPECT_EQ(ReadCpuFrequencyMhz("/"), GetCpuFrequencyMhz());
  EXPECT_EQ(GetCpuFrequencyMhz(), GetCpuFrequencyMhz());
}

TEST(NbrSysctlTest, QueriesAndRefusals) {
  size_t size = 0;
  EXPECT_EQ(-1, sysctlbyname("kern.unknown", nullptr, &size, nullptr, 0));
  char vendor[64] = {0};
  size = sizeof(vendor);
  EXPECT_EQ(-1, sysctlbyname("machdep.cpu.vendor", vendor, &size, "x", 1));
  uint64_t memory = 0;
  size = sizeof(memory);
  const int mib[2] = {CTL_HW, HW_MEMSIZE};
  ASSERT_EQ(0, sysctl(mib, 2, &memory, &size, nullptr, 0));
  EXPECT_EQ(static_cast<int>(memory >> 20), NbrGetMemoryMb());
  char tiny[1];
  size = sizeof(tiny);
  EXPECT_EQ(-1, sysctl(mib, 2, tiny, &size, nullptr, 0));
  const int bad[2] = {1, HW_MEMSIZE};
  EXPECT_EQ(-1, sysctl(bad, 2, &memory, &size, nullptr, 0));
  host_basic_info info;
  ASSERT_EQ(KERN_SUCCESS, host_info(&info));
  EXPECT_EQ(info.physical_cpu, NbrGetCpuCores());
  EXPECT_EQ(KERN_FAILURE, host_info(nullptr));
}

}  // namespace
}  // namespace nbr
