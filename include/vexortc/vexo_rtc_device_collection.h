// The list of devices that a device enumeration hands to the application. The
// caller owns it and ends it with release().
#ifndef VEXORTC_VEXO_RTC_DEVICE_COLLECTION_H_
#define VEXORTC_VEXO_RTC_DEVICE_COLLECTION_H_

#include <stdint.h>

namespace vexortc {

constexpr int kDeviceTextSize = 512;

struct DeviceCollectionEntry {
  char device_id[kDeviceTextSize] = {0};
  char device_name[kDeviceTextSize] = {0};
  char container_id[kDeviceTextSize] = {0};
  int64_t vid = 0;
  int64_t pid = 0;
  int transport_type = 0;
  // 1 yes, 0 no, -1 unknown.
  int volume_settable = -1;
  bool is_system_default = false;
};

// A list of audio or video devices; getCount gives its length.
class IDeviceCollection {
 public:
  // The number of devices in the list (0 when there are none).
  virtual int getCount() = 0;
  // 0, or -1 for a null buffer or an index outside the list. Each buffer
  // holds 512 octets; at most 511 characters are copied and octet 511 is 0.
  virtual int getDevice(int index, char* name, char* id) = 0;
  // Frees the collection.
  virtual void release() = 0;
  virtual ~IDeviceCollection() {}
  // Copies every field of device `index` into `entry`; 0, or -1 for a null
  // entry or an index outside the list.
  virtual int getDevice(int index, DeviceCollectionEntry* entry) = 0;
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_DEVICE_COLLECTION_H_
