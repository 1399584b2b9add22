#include "rtc/util/logsdk/wlan_monitor.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "base/engine/not_available.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "tests/support/temp_dir.h"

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
    std::string pattern_buffer = vexo_test::TempRoot() + "/vexo_wlan_XXXXXX";
    char* pattern = pattern_buffer.data();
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

TEST_F(WlanFixture, BandOfTheFirstInterfaceOnAChannel) {
  AddWirelessInterface();
  const struct {
    const char* what;
    std::vector<WlanInterfaceFrequency> interfaces;
    int band;
  } cases[] = {
      {"2.4 GHz", {{3, 2412}}, 1},
      {"5 GHz after one off any channel", {{3, 0}, {4, 5180}}, 2},
      {"6 GHz", {{3, 5955}}, 3},
      {"first on a channel wins", {{3, 2437}, {4, 5180}}, 1},
      {"no channel", {{3, 0}}, 0},
      {"no interface", {}, 0},
      {"unknown frequency", {{3, 900}}, 0},
  };
  for (const auto& c : cases) {
    MacWlanMonitor::Paths paths = paths_;
    paths.read_interface_frequencies =
        [&c](std::vector<WlanInterfaceFrequency>* out) {
          *out = c.interfaces;
          return true;
        };
    long band = 7;
    EXPECT_TRUE(MacWlanMonitor::getChannelBandTo(&band, paths)) << c.what;
    EXPECT_EQ(band, c.band) << c.what;
    WlanMonitor monitor(paths);
    EXPECT_EQ(monitor.GetChannelBand(), c.band) << c.what;
  }
  // Without nl80211 the band is not available.
  MacWlanMonitor::Paths paths = paths_;
  paths.read_interface_frequencies = [](std::vector<WlanInterfaceFrequency>*) {
    return false;
  };
  long band = 7;
  EXPECT_FALSE(MacWlanMonitor::getChannelBandTo(&band, paths));
  EXPECT_EQ(band, 0);
  EXPECT_FALSE(ReportNotAvailable("WlanMonitor", "channel band"));
}

TEST(WlanMonitorTest, FrequencyBands) {
  const struct {
    uint32_t mhz;
    int band;
  } cases[] = {{2399, 0}, {2400, 1}, {2484, 1}, {2500, 1}, {2501, 0},
               {4899, 0}, {4900, 2}, {5825, 2}, {5900, 2}, {5924, 0},
               {5925, 3}, {7125, 3}, {7126, 0}, {0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(MacWlanMonitor::BandForFrequency(c.mhz), c.band) << c.mhz;
}

// Generic netlink messages built byte by byte.
std::vector<uint8_t> GenericMessage(
    uint16_t type,
    const std::vector<std::pair<uint16_t, uint32_t>>& attributes) {
  std::vector<uint8_t> bytes(NLMSG_HDRLEN + GENL_HDRLEN, 0);
  for (const auto& attribute : attributes) {
    struct nlattr head;
    head.nla_len = NLA_HDRLEN + sizeof(uint32_t);
    head.nla_type = attribute.first;
    const uint8_t* h = reinterpret_cast<const uint8_t*>(&head);
    bytes.insert(bytes.end(), h, h + sizeof(head));
    const uint8_t* v = reinterpret_cast<const uint8_t*>(&attribute.second);
    bytes.insert(bytes.end(), v, v + sizeof(uint32_t));
  }
  struct nlmsghdr header;
  memset(&header, 0, sizeof(header));
  header.nlmsg_len = static_cast<uint32_t>(bytes.size());
  header.nlmsg_type = type;
  memcpy(bytes.data(), &header, sizeof(header));
  return bytes;
}

TEST(WlanMonitorTest, ParsesFamilyRepliesAndInterfaceDumps) {
  // CTRL_ATTR_FAMILY_ID is 16 bits; the builder writes 32 with the id low.
  std::vector<uint8_t> family =
      GenericMessage(GENL_ID_CTRL, {{CTRL_ATTR_FAMILY_ID, 0x1c}});
  uint16_t id = 0;
  bool done = false;
  ASSERT_TRUE(MacWlanMonitor::ParseFamilyReply(family.data(), family.size(),
                                               &id, &done));
  EXPECT_EQ(id, 0x1c);
  EXPECT_TRUE(done);

  std::vector<uint8_t> dump = GenericMessage(
      0x1c, {{NL80211_ATTR_IFINDEX, 3}, {NL80211_ATTR_WIPHY_FREQ, 5180}});
  std::vector<uint8_t> idle = GenericMessage(0x1c, {{NL80211_ATTR_IFINDEX, 4}});
  std::vector<uint8_t> other =
      GenericMessage(0x1d, {{NL80211_ATTR_IFINDEX, 9}});
  std::vector<uint8_t> end = GenericMessage(NLMSG_DONE, {});
  dump.insert(dump.end(), idle.begin(), idle.end());
  dump.insert(dump.end(), other.begin(), other.end());
  dump.insert(dump.end(), end.begin(), end.end());
  std::vector<WlanInterfaceFrequency> interfaces;
  int error = 0;
  done = false;
  ASSERT_TRUE(MacWlanMonitor::ParseInterfaceDump(dump.data(), dump.size(), 0x1c,
                                                 &interfaces, &done, &error));
  EXPECT_TRUE(done);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(interfaces.size(), 2u);
  EXPECT_EQ(interfaces[0].ifindex, 3);
  EXPECT_EQ(interfaces[0].frequency_mhz, 5180u);
  EXPECT_EQ(interfaces[1].ifindex, 4);
  EXPECT_EQ(interfaces[1].frequency_mhz, 0u);

  // Every cut of the first record is refused or yields nothing.
  for (size_t cut = 1; cut < idle.size(); ++cut) {
    std::vector<WlanInterfaceFrequency> partial;
    done = false;
    EXPECT_FALSE(MacWlanMonitor::ParseInterfaceDump(dump.data(), cut, 0x1c,
                                                    &partial, &done, &error))
        << cut;
  }
  std::vector<uint8_t> bad = dump;
  const uint16_t huge = 0x7fff;
  memcpy(bad.data() + NLMSG_HDRLEN + GENL_HDRLEN, &huge, sizeof(huge));
  std::vector<WlanInterfaceFrequency> refused;
  EXPECT_FALSE(MacWlanMonitor::ParseInterfaceDump(bad.data(), bad.size(), 0x1c,
                                                  &refused, &done, &error));
  EXPECT_TRUE(refused.empty());

  const int eperm = -EPERM;
  std::vector<uint8_t> failure = GenericMessage(NLMSG_ERROR, {});
  memcpy(failure.data() + NLMSG_HDRLEN, &eperm, sizeof(eperm));
  done = false;
  error = 0;
  ASSERT_TRUE(MacWlanMonitor::ParseInterfaceDump(
      failure.data(), failure.size(), 0x1c, &refused, &done, &error));
  EXPECT_TRUE(done);
  EXPECT_EQ(error, -EPERM);
}

TEST(WlanMonitorTest, TheKernelAnswersOrRefusesCleanly) {
  std::vector<WlanInterfaceFrequency> interfaces;
  if (MacWlanMonitor::ReadKernelInterfaceFrequencies(&interfaces)) {
    for (const WlanInterfaceFrequency& entry : interfaces)
      EXPECT_GT(entry.ifindex, 0);
  } else {
    EXPECT_TRUE(interfaces.empty());
  }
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
