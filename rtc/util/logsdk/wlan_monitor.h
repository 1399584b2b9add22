// The engine's Wi-Fi monitor, kept in engine-context slot 41: reads on
// request the channel band and the received signal strength of the
// machine's Wi-Fi interface, through the platform class MacWlanMonitor.
//
// On Linux a Wi-Fi interface is one with a "wireless" or "phy80211" entry
// under /sys/class/net; the signal comes from the kernel's wireless table
// (/proc/net/wireless). The channel band is not published there: it
// answers through the "not available" helper and reads as 0 (unknown).
// Without a Wi-Fi interface both queries answer NO through the helper.
//
// Threads: the queries are synchronous reads on the caller's thread;
// GetWlanMonitor may be called from any thread.
#ifndef RTC_UTIL_LOGSDK_WLAN_MONITOR_H_
#define RTC_UTIL_LOGSDK_WLAN_MONITOR_H_

#include <cstdint>
#include <string>

namespace vexo {

class MacWlanMonitor {
 public:
  // Where the platform is read; tests point these at fixtures.
  struct Paths {
    std::string sys_class_net = "/sys/class/net";
    std::string proc_net_wireless = "/proc/net/wireless";
  };

  // Sets `*band` to 0, then to the band of the Wi-Fi interface's current
  // channel (1 for 2.4 GHz, 2 for 5 GHz) where the platform gives it. NO
  // without a Wi-Fi interface and, on Linux, always (the band is not
  // available); each refusal goes through the "not available" helper.
  static bool getChannelBandTo(long* band);
  static bool getChannelBandTo(long* band, const Paths& paths);
  // Sets `*dbm` to 0, then to the received signal strength (dBm) of the
  // first interface of the wireless table. NO without a Wi-Fi interface
  // (through the "not available" helper) or when the table has no reading.
  static bool GetSignalQualityTo(int* dbm);
  static bool GetSignalQualityTo(int* dbm, const Paths& paths);
  // Whether `paths.sys_class_net` names a Wi-Fi interface.
  static bool HasWirelessInterface(const Paths& paths);
  // The text of the wireless table; empty when it cannot be read.
  static std::string ReadWirelessTable(const Paths& paths);
};

class WlanMonitor {
 public:
  WlanMonitor();
  explicit WlanMonitor(MacWlanMonitor::Paths paths);
  virtual ~WlanMonitor() = default;
  WlanMonitor(const WlanMonitor&) = delete;
  WlanMonitor& operator=(const WlanMonitor&) = delete;

  // 0 unknown, 1 for 2.4 GHz, 2 for 5 GHz; 0 when it cannot be read.
  virtual int GetChannelBand();
  // The received signal strength in dBm when it lies from -100 to -30
  // inclusive, otherwise (or when there is no Wi-Fi interface) 0.
  virtual int GetSignalQuality();

  // The signal level (dBm) of the first interface listed in a text of the
  // form of /proc/net/wireless; false when no interface line carries one.
  // Levels written as unsigned 8-bit values (above 0) are taken as dBm + 256.
  static bool ParseWirelessSignal(const std::string& text, int* dbm);

 private:
  MacWlanMonitor::Paths paths_;
};

// The Wi-Fi monitor of the engine `engine_id`, created in its slot 41 on
// first request (the engine context keeps it alive); null when no engine
// has that id.
WlanMonitor* GetWlanMonitor(int64_t engine_id);

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_WLAN_MONITOR_H_
