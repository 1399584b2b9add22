// The engine's Wi-Fi monitor, kept in engine-context slot 41: reads on
// request the channel band and the received signal strength of the
// machine's Wi-Fi interface. On Linux the signal comes from the kernel's
// wireless table (/proc/net/wireless); the band is not published there and
// reads as unknown.
//
// Threads: the queries are synchronous reads on the caller's thread;
// GetWlanMonitor may be called from any thread.
#ifndef RTC_UTIL_LOGSDK_WLAN_MONITOR_H_
#define RTC_UTIL_LOGSDK_WLAN_MONITOR_H_

#include <cstdint>
#include <string>

namespace vexo {

class WlanMonitor {
 public:
  WlanMonitor() = default;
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

 protected:
  // The text of the kernel's wireless table; empty when it cannot be read.
  virtual std::string ReadWirelessTable();
};

// The Wi-Fi monitor of the engine `engine_id`, created in its slot 41 on
// first request (the engine context keeps it alive); null when no engine
// has that id.
WlanMonitor* GetWlanMonitor(int64_t engine_id);

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_WLAN_MONITOR_H_
