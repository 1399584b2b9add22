#ifndef BASE_RTC_NETWORK_CONSTANTS_H_
#define BASE_RTC_NETWORK_CONSTANTS_H_

namespace rtc {

// Kind of adapter behind a network (bit values).
enum AdapterType {
  ADAPTER_TYPE_UNKNOWN = 0,
  ADAPTER_TYPE_ETHERNET = 1 << 0,
  ADAPTER_TYPE_WIFI = 1 << 1,
  ADAPTER_TYPE_CELLULAR = 1 << 2,
  ADAPTER_TYPE_VPN = 1 << 3,
  ADAPTER_TYPE_LOOPBACK = 1 << 4,
  // The any-address networks.
  ADAPTER_TYPE_ANY = 1 << 5,
};

// "unknown", "ethernet", "wifi", "cellular" or "vpn"; Loopback and Any give
// "unknown"; values outside the enumeration give null.
const char* AdapterTypeToString(AdapterType type);

}  // namespace rtc

#endif  // BASE_RTC_NETWORK_CONSTANTS_H_
