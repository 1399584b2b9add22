#include "rtc/util/logsdk/wlan_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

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

class TableMonitor : public WlanMonitor {
 public:
  explicit TableMonitor(std::string table) : table_(std::move(table)) {}

 protected:
  std::string ReadWirelessTable() override { return table_; }

 private:
  std::string table_;
};

TEST(WlanMonitorTest, SignalOutsideTheUsableRangeIsZero) {
  struct Case {
    const char* level;
    int expected;
  };
  const Case cases[] = {{"-20.", 0},     {"-30.", -30}, {"-70.", -70},
                        {"-100.", -100}, {"-101.", 0},  {"0", 0}};
  for (const Case& c : cases) {
    TableMonitor monitor(std::string(kHeader) + " wlan0: 0000 50. " + c.level +
                         " -256 0 0 0 0 0 0\n");
    EXPECT_EQ(monitor.GetSignalQuality(), c.expected) << c.level;
    EXPECT_EQ(monitor.GetChannelBand(), 0);
  }
  TableMonitor none("");
  EXPECT_EQ(none.GetSignalQuality(), 0);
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
