// The device list of an enumeration: a snapshot of the entries it was built
// from, read by index; it never changes after construction.
#ifndef ROOM_MANAGER_DEVICE_COLLECTION_H_
#define ROOM_MANAGER_DEVICE_COLLECTION_H_

#include <vector>

#include "vexortc/vexo_rtc_device_collection.h"

namespace vexo {

class DeviceCollection : public vexortc::IDeviceCollection {
 public:
  explicit DeviceCollection(
      const std::vector<vexortc::DeviceCollectionEntry>& entries);

  int getCount() override;
  int getDevice(int index, char* name, char* id) override;
  void release() override;
  int getDevice(int index, vexortc::DeviceCollectionEntry* entry) override;

 private:
  ~DeviceCollection() override;
  bool Valid(int index) const;

  std::vector<vexortc::DeviceCollectionEntry> entries_;
};

}  // namespace vexo

#endif  // ROOM_MANAGER_DEVICE_COLLECTION_H_
