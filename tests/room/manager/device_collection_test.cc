#include "room/manager/device_collection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vexo {
namespace {

vexortc::DeviceCollectionEntry MakeEntry(const std::string& name,
                                         const std::string& id) {
  vexortc::DeviceCollectionEntry entry;
  std::strncpy(entry.device_name, name.c_str(), 511);
  std::strncpy(entry.device_id, id.c_str(), 511);
  entry.vid = 7;
  entry.volume_settable = 1;
  entry.is_system_default = true;
  return entry;
}

TEST(DeviceCollectionTest, EmptyCollectionRefusesEveryIndex) {
  auto* list = new DeviceCollection({});
  char name[512];
  char id[512];
  EXPECT_EQ(list->getCount(), 0);
  EXPECT_EQ(list->getDevice(0, name, id), -1);
  vexortc::DeviceCollectionEntry entry;
  EXPECT_EQ(list->getDevice(0, &entry), -1);
  list->release();
}

TEST(DeviceCollectionTest, IndexesNullBuffersAndLongNames) {
  std::string longest(511, 'n');
  auto* list = new DeviceCollection(
      {MakeEntry("a", "id-a"), MakeEntry(longest, "id-b")});
  char name[512];
  char id[512];
  std::memset(name, 'x', sizeof(name));
  EXPECT_EQ(list->getDevice(2, name, id), -1);
  EXPECT_EQ(list->getDevice(-1, name, id), -1);
  EXPECT_EQ(list->getDevice(0, nullptr, id), -1);
  EXPECT_EQ(list->getDevice(0, name, nullptr), -1);
  EXPECT_EQ(name[0], 'x');  // Nothing written on failure.
  ASSERT_EQ(list->getDevice(1, name, id), 0);
  EXPECT_EQ(std::string(name), longest);
  EXPECT_EQ(name[511], '\0');
  EXPECT_STREQ(id, "id-b");
  vexortc::DeviceCollectionEntry entry;
  ASSERT_EQ(list->getDevice(0, &entry), 0);
  EXPECT_STREQ(entry.device_name, "a");
  EXPECT_EQ(entry.vid, 7);
  EXPECT_TRUE(entry.is_system_default);
  EXPECT_EQ(
      list->getDevice(0, static_cast<vexortc::DeviceCollectionEntry*>(nullptr)),
      -1);
  list->release();
}

}  // namespace
}  // namespace vexo
