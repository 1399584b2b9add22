#include "engine/video_manager/video_device_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/weak_queue_ref.h"

namespace vexo {
namespace {

class OwnerDouble : public VideoDeviceManagerOwner {
 public:
  bool ApplyCameraById(const std::string& id) override {
    std::lock_guard<std::mutex> lock(mutex);
    applied.push_back(id);
    return id == "known";
  }
  std::string GetCurrentCameraId() override {
    std::lock_guard<std::mutex> lock(mutex);
    return current;
  }
  std::mutex mutex;
  std::vector<std::string> applied;
  std::string current;
};

vexortc::VideoDeviceInfo Camera(const std::string& name,
                                const std::string& id,
                                int64_t vid,
                                int64_t pid) {
  vexortc::VideoDeviceInfo info;
  snprintf(info.device_name, sizeof(info.device_name), "%s", name.c_str());
  snprintf(info.device_id, sizeof(info.device_id), "%s", id.c_str());
  info.vid = vid;
  info.pid = pid;
  return info;
}

class VideoDeviceManagerTest : public ::testing::Test {
 protected:
  VideoDeviceManagerTest() {
    engine_.InitRuntime();
    manager_ = std::make_unique<VideoDeviceManager>(
        engine_, &owner_, [this] { return cameras_; });
  }
  ~VideoDeviceManagerTest() override {
    manager_.reset();
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  void Flush() {
    WeakQueueRef(engine_.GetWorkerQueue(), VEXO_FROM_HERE).InvokeSync([] {});
  }

  EngineContextRef engine_;
  OwnerDouble owner_;
  std::vector<vexortc::VideoDeviceInfo> cameras_;
  std::unique_ptr<VideoDeviceManager> manager_;
};

TEST_F(VideoDeviceManagerTest, NoCameraGivesAnEmptyCollection) {
  vexortc::IDeviceCollection* list = manager_->enumerateVideoCaptureDevices();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getCount(), 0);
  char name[512] = "n";
  char id[512] = "i";
  EXPECT_EQ(list->getDevice(0, name, id), -1);
  list->release();
  EXPECT_EQ(VideoDeviceListText({}), "{}");
}

TEST_F(VideoDeviceManagerTest, CamerasListedInOrderAndOutliveTheManager) {
  cameras_ = {Camera("A", "a", 1, 2), Camera("B", "b", 3, 4)};
  EXPECT_EQ(VideoDeviceListText(cameras_),
            "{{name: A, guid: a, vid: 1, pid: 2, transportType: 0}, "
            "{name: B, guid: b, vid: 3, pid: 4, transportType: 0}}");
  vexortc::IDeviceCollection* list = manager_->enumerateVideoCaptureDevices();
  manager_.reset();
  ASSERT_EQ(list->getCount(), 2);
  char name[512];
  char id[512];
  ASSERT_EQ(list->getDevice(1, name, id), 0);
  EXPECT_STREQ(name, "B");
  EXPECT_STREQ(id, "b");
  vexortc::VideoDeviceInfo info;
  ASSERT_EQ(list->getDevice(0, &info), 0);
  EXPECT_EQ(info.vid, 1);
  EXPECT_EQ(info.pid, 2);
  // Bad indexes and null buffers leave the buffers alone.
  std::strcpy(name, "kept");
  for (int index : {-1, 2}) {
    EXPECT_EQ(list->getDevice(index, name, id), -1);
    EXPECT_EQ(list->getDevice(index, &info), -1);
  }
  EXPECT_EQ(list->getDevice(0, nullptr, id), -1);
  EXPECT_EQ(list->getDevice(0, name, nullptr), -1);
  EXPECT_STREQ(name, "kept");
  list->release();
}

TEST_F(VideoDeviceManagerTest, LongNamesArriveCutTo511Characters) {
  const std::string long_name(600, 'x');
  vexortc::VideoDeviceInfo info;
  std::memset(info.device_name, 'x', sizeof(info.device_name));
  std::strcpy(info.device_id, "cam");
  cameras_ = {info};
  vexortc::IDeviceCollection* list = manager_->enumerateVideoCaptureDevices();
  char name[512];
  char id[512];
  ASSERT_EQ(list->getDevice(0, name, id), 0);
  EXPECT_EQ(std::string(name), long_name.substr(0, 511));
  list->release();
}

// Accepted choices reach the video manager later on the worker queue, in
// order; an empty or null id is refused at once.
TEST_F(VideoDeviceManagerTest, ChoicesAreAppliedOnTheWorkerQueue) {
  EXPECT_EQ(manager_->setVideoCaptureDevice(nullptr), -1);
  EXPECT_EQ(manager_->setVideoCaptureDevice(""), -1);
  EXPECT_EQ(manager_->setVideoCaptureDevice("unknown"), 0);
  EXPECT_EQ(manager_->setVideoCaptureDevice("known"), 0);
  Flush();
  std::lock_guard<std::mutex> lock(owner_.mutex);
  EXPECT_EQ(owner_.applied, std::vector<std::string>({"unknown", "known"}));
}

TEST_F(VideoDeviceManagerTest, CurrentCameraFromTheWorkerQueue) {
  EXPECT_EQ(manager_->getVideoCaptureDevice(nullptr), -1);
  char id[512] = "stale";
  EXPECT_EQ(manager_->getVideoCaptureDevice(id), 0);
  EXPECT_STREQ(id, "");
  owner_.current = std::string(600, 'c');
  ASSERT_EQ(manager_->getVideoCaptureDevice(id), 0);
  EXPECT_EQ(std::string(id), std::string(511, 'c'));
  // Asked on the worker queue itself it runs inline.
  owner_.current = "front";
  int result = -2;
  WeakQueueRef(engine_.GetWorkerQueue(), VEXO_FROM_HERE).InvokeSync([&] {
    result = manager_->getVideoCaptureDevice(id);
  });
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(id, "front");
}

// A choice still queued when the manager goes does nothing.
TEST_F(VideoDeviceManagerTest, QueuedChoiceAfterDestructionDoesNothing) {
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  ASSERT_TRUE(queue);
  std::mutex gate;
  gate.lock();
  queue->PostTask(VEXO_FROM_HERE, [&gate] {
    gate.lock();
    gate.unlock();
  });
  EXPECT_EQ(manager_->setVideoCaptureDevice("known"), 0);
  manager_.reset();
  gate.unlock();
  Flush();
  std::lock_guard<std::mutex> lock(owner_.mutex);
  EXPECT_TRUE(owner_.applied.empty());
}

}  // namespace
}  // namespace vexo
