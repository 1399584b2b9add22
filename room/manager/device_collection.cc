#include "room/manager/device_collection.h"

#include <cstring>

namespace vexo {
namespace device_collection {

// Copies at most 511 characters and zero-terminates at octet 511.
void CopyText(char* to, const char* from) {
  std::strncpy(to, from, vexortc::kDeviceTextSize);
  to[vexortc::kDeviceTextSize - 1] = '\0';
}

}  // namespace device_collection

DeviceCollection::DeviceCollection(
    const std::vector<vexortc::DeviceCollectionEntry>& entries)
    : entries_(entries) {}

DeviceCollection::~DeviceCollection() = default;

bool DeviceCollection::Valid(int index) const {
  return index >= 0 && static_cast<size_t>(index) < entries_.size();
}

int DeviceCollection::getCount() {
  return static_cast<int>(entries_.size());
}

int DeviceCollection::getDevice(int index, char* name, char* id) {
  if (!name || !id || !Valid(index))
    return -1;
  const vexortc::DeviceCollectionEntry& entry = entries_[index];
  device_collection::CopyText(name, entry.device_name);
  device_collection::CopyText(id, entry.device_id);
  return 0;
}

int DeviceCollection::getDevice(int index,
                                vexortc::DeviceCollectionEntry* entry) {
  if (!entry || !Valid(index))
    return -1;
  const vexortc::DeviceCollectionEntry& source = entries_[index];
  device_collection::CopyText(entry->device_id, source.device_id);
  device_collection::CopyText(entry->device_name, source.device_name);
  device_collection::CopyText(entry->container_id, source.container_id);
  entry->vid = source.vid;
  entry->pid = source.pid;
  entry->transport_type = source.transport_type;
  entry->is_system_default = source.is_system_default;
  entry->volume_settable = source.volume_settable;
  return 0;
}

void DeviceCollection::release() {
  delete this;
}

}  // namespace vexo
