#include "rtc/util/logsdk/wlan_monitor.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "base/engine/not_available.h"
#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {
namespace wlan_monitor_test {

const char kHeader[] =
    "Inter-| sta-|   Quality        |   Discarded packets               | "
    "Missed | WE\n"
    " face | tus | link level noise |  nwid  crypt   frag  retry   misc | "
    "beacon | 22\n";

TEST(WlanMonitorTest, ParsesTheFirstInterfaceLevel) {
  struct Case {
    const char* what;
    std::string text;
    bool found;
    int dbm;
  };
  const std::string h = kHeader;
  const Case cases[] = {
      {"dBm with a dot", h + " wlan0: 0000   54.  -56.  -256  0 0 0 0 0  0\n",
       true, -56},
      {"unsigned form", h + "wlp2s0: 0000   60   200   0  0 0 0 0 0  0\n", true,
       -56},
      {"first of two", h + " wlan0: 0 40. -70. -256 0\n wlan1: 0 40. -40. 0\n",
       true, -70},
      {"header only", h, false, 0},
      {"empty", "", false, 0},
      {"level missing", h + " wlan0: 0000   54.\n", false, 0},
      {"level not a number", h + " wlan0: 0000 54. abc -256\n", false, 0},
      {"level out of any range", h + " wlan0: 0000 54. -999. -256\n", false, 0},
      {"garbage line skipped", h + "x:\n wlan0: 0 1 -45 0\n", true, -45},
  };
  for (const Case& c : cases) {
    int dbm = 12345;
    EXPECT_EQ(WlanMonitor::ParseWirelessSignal(c.text, &dbm), c.found)
        << c.what;
    if (c.found) {
      EXPECT_EQ(dbm, c.dbm) << c.what;
    }
  }
}

// A /sys/class/net and a wireless table in a temporary folder.
class WlanFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexo_wlan_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    paths_.sys_class_net = root_ + "/net";
    paths_.proc_net_wireless = root_ + "/wireless";
    ASSERT_EQ(mkdir(paths_.sys_class_net.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((paths_.sys_class_net + "/eth0").c_str(), 0700), 0);
    ResetNotAvailableReportsForTesting();
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  void AddWirelessInterface() {
    ASSERT_EQ(mkdir((paths_.sys_class_net + "/wlan0").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((paths_.sys_class_net + "/wlan0/phy80211").c_str(), 0700),
              0);
  }
  void WriteTable(const std::string& text) {
    std::ofstream(paths_.proc_net_wireless) << text;
  }
  std::string root_;
  MacWlanMonitor::Paths paths_;
};

TEST_F(WlanFixture, SignalOutsideTheUsableRangeIsZero) {
  AddWirelessInterface();
  struct Case {
    const char* level;
    int expected;
  };
  const Case cases[] = {{"-20.", 0},     {"-30.", -30}, {"-70.", -70},
                        {"-100.", -100}, {"-101.", 0},  {"0", 0}};
  for (const Case& c : cases) {
    WriteTable(std::string(kHeader) + " wlan0: 0000 50. " + c.level +
               " -256 0 0 0 0 0 0\n");
    WlanMonitor monitor(paths_);
    EXPECT_EQ(monitor.GetSignalQuality(), c.expected) << c.level;
    EXPECT_EQ(monitor.GetChannelBand(), 0);
  }
  WriteTable(kHeader);
  WlanMonitor no_reading(paths_);
  EXPECT_EQ(no_reading.GetSignalQuality(), 0);
  int dbm = 7;
  EXPECT_FALSE(MacWlanMonitor::GetSignalQualityTo(&dbm, paths_));
  EXPECT_EQ(dbm, 0);
}

TEST_F(WlanFixture, WithoutAWirelessInterfaceBothAnswerNoThroughTheHelper) {
  // A table left over from an interface that is gone does not count.
  WriteTable(std::string(kHeader) + " wlan0: 0000 50. -50. -256 0\n");
  EXPECT_FALSE(MacWlanMonitor::HasWirelessInterface(paths_));
  int dbm = 7;
  EXPECT_FALSE(MacWlanMonitor::GetSignalQualityTo(&dbm, paths_));
  EXPECT_EQ(dbm, 0);
  long band = 7;
  EXPECT_FALSE(MacWlanMonitor::getChannelBandTo(&band, paths_));
  EXPECT_EQ(band, 0);
  EXPECT_FALSE(ReportNotAvailable("WlanMonitor", "Wi-Fi interface"));
  WlanMonitor monitor(paths_);
  EXPECT_EQ(monitor.GetSignalQuality(), 0);
  EXPECT_EQ(monitor.GetChannelBand(), 0);
}

TEST_F(WlanFixture, TheBandIsNotAvailableOnThisPlatform) {
  AddWirelessInterface();
  EXPECT_TRUE(MacWlanMonitor::HasWirelessInterface(paths_));
  long band = 7;
  EXPECT_FALSE(MacWlanMonitor::getChannelBandTo(&band, paths_));
  EXPECT_EQ(band, 0);
  EXPECT_FALSE(ReportNotAvailable("WlanMonitor", "channel band"));
}

TEST(WlanMonitorTest, OneMonitorPerEngineKeptInItsContext) {
  const int64_t engine = EngineContextRegistry::Create();
  WlanMonitor* first = GetWlanMonitor(engine);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetWlanMonitor(engine), first);
  EXPECT_EQ(
      EngineContextRegistry::Find(engine)->GetComponent(kSlotWifiMonitor).get(),
      static_cast<void*>(first));
  const int64_t other = EngineContextRegistry::Create();
  EXPECT_NE(GetWlanMonitor(other), first);
  EngineContextRegistry::Destroy(engine);
  EngineContextRegistry::Destroy(other);
  EXPECT_EQ(GetWlanMonitor(engine), nullptr);
}

}  // namespace wlan_monitor_test
}  // namespace vexo
