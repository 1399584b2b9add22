// The engine's Wi-Fi monitor, kept in engine-context slot 41: reads on
// request the channel band and the received signal strength of the
// machine's Wi-Fi interface, through the platform class MacWlanMonitor.
//
// On Linux a Wi-Fi interface is one with a "wireless" or "phy80211" entry
// under /sys/class/net; the signal comes from the kernel's wireless table
// (/proc/net/wireless), the band from the operating frequency that the
// kernel's nl80211 family reports for the interface (a generic netlink
// dump). Without a Wi-Fi interface, or without nl80211, the queries answer
// NO through the "not available" helper.
//
// Threads: the queries are synchronous reads on the caller's thread;
// GetWlanMonitor may be called from any thread.
#ifndef RTC_UTIL_LOGSDK_WLAN_MONITOR_H_
#define RTC_UTIL_LOGSDK_WLAN_MONITOR_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexo {

// The operating frequency of one nl80211 interface.
struct WlanInterfaceFrequency {
  int ifindex = 0;
  uint32_t frequency_mhz = 0;  // 0: not on a channel
};

class MacWlanMonitor {
 public:
  // Where the platform is read; tests point these at fixtures.
  struct Paths {
    std::string sys_class_net = "/sys/class/net";
    std::string proc_net_wireless = "/proc/net/wireless";
    // Fills the nl80211 interfaces in the kernel's order; false when the
    // family cannot be reached. Empty: a generic netlink dump.
    std::function<bool(std::vector<WlanInterfaceFrequency>*)>
        read_interface_frequencies;
  };

  // Sets `*band` to 0, then to the band of the first Wi-Fi interface on a
  // channel (1 for 2.4 GHz, 2 for 5 GHz, 3 for 6 GHz; 0 when none is on a
  // channel) and answers YES. NO without a Wi-Fi interface or without
  // nl80211, each through the "not available" helper.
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
  // The band of a frequency in MHz: 1 from 2400 to 2500, 2 from 4900 to
  // 5900, 3 from 5925 to 7125, otherwise 0.
  static int BandForFrequency(uint32_t frequency_mhz);

  // Parses a buffer of generic netlink replies of the controller; sets
  // `*family_id` from the first CTRL_ATTR_FAMILY_ID. Reads only within
  // `size`; false when a message is truncated.
  static bool ParseFamilyReply(const uint8_t* data,
                               size_t size,
                               uint16_t* family_id,
                               bool* done);
  // Parses a buffer of nl80211 interface records (messages of type
  // `family_id`) into `interfaces`; `*done` at NLMSG_DONE, `*error` the
  // negative errno of an NLMSG_ERROR. Reads only within `size`; false when a
  // message or attribute is truncated.
  static bool ParseInterfaceDump(
      const uint8_t* data,
      size_t size,
      uint16_t family_id,
      std::vector<WlanInterfaceFrequency>* interfaces,
      bool* done,
      int* error);
  // The nl80211 interfaces from the kernel; false (one log line) when the
  // family cannot be reached.
  static bool ReadKernelInterfaceFrequencies(
      std::vector<WlanInterfaceFrequency>* interfaces);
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
