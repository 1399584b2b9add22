// The system device event listener and the volume and mute listeners over
// the simulated HAL.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/device/mac/audio_device_au_mac_sound_event.h"
#include "audio/device/mac/audio_device_au_mac_system_event.h"
#include "audio/device/mac/audio_device_utils_mac.h"
#include "gtest/gtest.h"
#include "tests/audio/device/simulated_core_audio_hal.h"

namespace vexo {
namespace {

using device_test::SimulatedCoreAudioHal;
using device_test::SimulatedDevice;

// Stands in for the device event thread: tasks queue up and run when the
// test says so. Thread-safe.
class QueuedExecutor {
 public:
  AudioDeviceExecutor executor() {
    return [this](std::function<void()> task, int32_t mode) {
      if (mode == 0) {
        task();
        return;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    };
  }
  void RunPending() {
    while (true) {
      std::function<void()> task;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (tasks_.empty())
          return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  void Drop() {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.clear();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

struct SystemEvent {
  int32_t key;
  std::vector<std::string> delta;
  std::vector<std::string> before;
  std::vector<std::string> current;
};

std::vector<std::string> Ids(const std::vector<VexoAudioDeviceInfo>& list) {
  std::vector<std::string> ids;
  for (const auto& r : list)
    ids.push_back(r.deviceId);
  return ids;
}

class SystemObserver : public AudioSystemEventSink {
 public:
  void on_system_event(
      int32_t key,
      const std::vector<VexoAudioDeviceInfo>& delta,
      const std::vector<VexoAudioDeviceInfo>& before,
      const std::vector<VexoAudioDeviceInfo>& current) override {
    events.push_back({key, Ids(delta), Ids(before), Ids(current)});
    if (!before.empty())
      last_before_status = before[0].status;
  }
  std::vector<SystemEvent> events;
  int32_t last_before_status = -99;
};

class AudioSystemEventListenerMacTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hal_.AddDevice(SimulatedCoreAudioHal::MakeDevice(10, "mic", "Mic", 1, 0));
    hal_.AddDevice(
        SimulatedCoreAudioHal::MakeDevice(20, "speaker", "Speaker", 0, 2));
    hal_.SetDefault(false, 20);
    listener_ =
        std::make_shared<CAudioSystemEventListenerMac>(queue_.executor());
    ASSERT_EQ(1, listener_->add_observer(observer_));
  }
  void TearDown() override {
    listener_.reset();
    queue_.RunPending();
  }

  SimulatedCoreAudioHal hal_;
  QueuedExecutor queue_;
  std::shared_ptr<SystemObserver> observer_ =
      std::make_shared<SystemObserver>();
  std::shared_ptr<CAudioSystemEventListenerMac> listener_;
};

TEST_F(AudioSystemEventListenerMacTest, SnapshotHoldsDecimalIds) {
  EXPECT_TRUE(listener_->listening());
  EXPECT_EQ(3u, hal_.listener_count());
  EXPECT_EQ((std::vector<std::string>{"10"}), Ids(listener_->input_devices()));
  EXPECT_EQ((std::vector<std::string>{"20"}), Ids(listener_->output_devices()));
  EXPECT_STREQ("20", listener_->default_output().deviceId);
  EXPECT_STREQ("Speaker", listener_->default_output().deviceName);
  // No default input: an empty record marked not existing.
  EXPECT_STREQ("", listener_->default_input().deviceId);
  EXPECT_EQ(kVexoAudioNotExist, listener_->default_input().status);
  EXPECT_EQ("[SYSTEM]", listener_->name());
  EXPECT_TRUE(listener_->has_executor());
}

TEST_F(AudioSystemEventListenerMacTest, HeadsetPlugAddsInputThenOutput) {
  hal_.AddDevice(
      SimulatedCoreAudioHal::MakeDevice(30, "headset", "Headset", 1, 2));
  EXPECT_TRUE(observer_->events.empty());  // nothing before the event thread
  queue_.RunPending();
  ASSERT_EQ(2u, observer_->events.size());
  EXPECT_EQ(5102, observer_->events[0].key);
  EXPECT_EQ((std::vector<std::string>{"30"}), observer_->events[0].delta);
  EXPECT_EQ((std::vector<std::string>{"10"}), observer_->events[0].before);
  EXPECT_EQ((std::vector<std::string>{"10", "30"}),
            observer_->events[0].current);
  EXPECT_EQ(5106, observer_->events[1].key);
  EXPECT_EQ((std::vector<std::string>{"30"}), observer_->events[1].delta);

  observer_->events.clear();
  hal_.RemoveDevice(30);
  queue_.RunPending();
  ASSERT_EQ(2u, observer_->events.size());
  EXPECT_EQ(5103, observer_->events[0].key);
  EXPECT_EQ(5107, observer_->events[1].key);
  EXPECT_EQ((std::vector<std::string>{"20"}), observer_->events[1].current);
}

TEST_F(AudioSystemEventListenerMacTest, ReplugWithNewIdIsRemoveThenAdd) {
  hal_.RemoveDevice(10);
  queue_.RunPending();
  hal_.AddDevice(SimulatedCoreAudioHal::MakeDevice(11, "mic", "Mic", 1, 0));
  queue_.RunPending();
  ASSERT_EQ(2u, observer_->events.size());
  EXPECT_EQ(5103, observer_->events[0].key);
  EXPECT_EQ((std::vector<std::string>{"10"}), observer_->events[0].delta);
  EXPECT_EQ(5102, observer_->events[1].key);
  EXPECT_EQ((std::vector<std::string>{"11"}), observer_->events[1].delta);
}

TEST_F(AudioSystemEventListenerMacTest, UnreadableListChangesNothing) {
  hal_.FailSelector(kAudioHardwarePropertyDevices,
                    kAudioHardwareUnspecifiedError);
  hal_.AddDevice(SimulatedCoreAudioHal::MakeDevice(30, "usb", "USB", 1, 1));
  queue_.RunPending();
  EXPECT_TRUE(observer_->events.empty());
  EXPECT_EQ((std::vector<std::string>{"10"}), Ids(listener_->input_devices()));
}

TEST_F(AudioSystemEventListenerMacTest, DefaultChangesAndNonChanges) {
  hal_.AddDevice(SimulatedCoreAudioHal::MakeDevice(30, "usb", "USB", 1, 1));
  queue_.RunPending();
  observer_->events.clear();
  hal_.SetDefault(false, 30);
  hal_.SetDefault(false, 30);  // the same device again: no event
  hal_.SetDefault(true, 10);
  queue_.RunPending();
  ASSERT_EQ(2u, observer_->events.size());
  EXPECT_EQ(5104, observer_->events[0].key);
  EXPECT_EQ((std::vector<std::string>{"30"}), observer_->events[0].delta);
  EXPECT_EQ((std::vector<std::string>{"20"}), observer_->events[0].before);
  EXPECT_EQ(5000, observer_->events[1].key);
  EXPECT_EQ((std::vector<std::string>{"10"}), observer_->events[1].delta);
  EXPECT_EQ((std::vector<std::string>{""}), observer_->events[1].before);
  EXPECT_EQ(kVexoAudioNotExist, observer_->last_before_status);
}

TEST_F(AudioSystemEventListenerMacTest, ObserverBookkeeping) {
  EXPECT_EQ(1, listener_->add_observer(observer_));  // kept once
  auto second = std::make_shared<SystemObserver>();
  EXPECT_EQ(2, listener_->add_observer(second));
  std::weak_ptr<SystemObserver> gone;
  {
    auto temporary = std::make_shared<SystemObserver>();
    gone = temporary;
  }
  EXPECT_EQ(-1, listener_->add_observer(gone));
  EXPECT_EQ(-1, listener_->remove_observer(gone));
  hal_.AddDevice(SimulatedCoreAudioHal::MakeDevice(30, "usb", "USB", 1, 0));
  queue_.RunPending();
  EXPECT_EQ(1u, observer_->events.size());
  EXPECT_EQ(1u, second->events.size());
  EXPECT_EQ(1, listener_->remove_observer(second));
  EXPECT_EQ(-1, listener_->remove_observer(second));
  // Removing the last observer does not stop listening.
  EXPECT_EQ(0, listener_->remove_observer(observer_));
  EXPECT_TRUE(listener_->listening());
}

TEST_F(AudioSystemEventListenerMacTest, UninitUnregistersAndForgets) {
  EXPECT_EQ(0, listener_->uninit());
  EXPECT_FALSE(listener_->listening());
  EXPECT_EQ(0u, hal_.listener_count());
  EXPECT_TRUE(listener_->input_devices().empty());
  hal_.AddDevice(SimulatedCoreAudioHal::MakeDevice(30, "usb", "USB", 1, 0));
  queue_.RunPending();
  EXPECT_TRUE(observer_->events.empty());
  // A later start begins afresh; the observers must come again.
  EXPECT_EQ(0, listener_->try_init());
  EXPECT_EQ(2u, listener_->input_devices().size());
}

TEST(AudioSystemEventListenerMacFailureTest, PartialRegistrationStays) {
  SimulatedCoreAudioHal hal;
  hal.FailSelector(kAudioHardwarePropertyDefaultInputDevice,
                   kAudioHardwareIllegalOperationError);
  QueuedExecutor queue;
  auto listener =
      std::make_shared<CAudioSystemEventListenerMac>(queue.executor());
  auto observer = std::make_shared<SystemObserver>();
  EXPECT_EQ(-1, listener->add_observer(observer));
  EXPECT_EQ(kAudioHardwareIllegalOperationError, listener->try_init());
  EXPECT_FALSE(listener->listening());
  EXPECT_EQ(1u, hal.listener_count());  // the device-list procedure
  hal.FailSelector(kAudioHardwarePropertyDefaultInputDevice, 0);
  EXPECT_EQ(0, listener->try_init());
  EXPECT_EQ(3u, hal.listener_count());
  listener.reset();
  EXPECT_EQ(0u, hal.listener_count());
}

// A notification racing with the listener's release neither crashes nor
// reaches a destroyed listener.
TEST(AudioSystemEventListenerMacRaceTest, NotificationsDuringRelease) {
  SimulatedCoreAudioHal hal;
  hal.AddDevice(SimulatedCoreAudioHal::MakeDevice(10, "mic", "Mic", 1, 0));
  QueuedExecutor queue;
  for (int round = 0; round < 20; ++round) {
    auto listener =
        std::make_shared<CAudioSystemEventListenerMac>(queue.executor());
    auto observer = std::make_shared<SystemObserver>();
    ASSERT_EQ(1, listener->add_observer(observer));
    std::atomic<bool> stop{false};
    std::thread notifier([&] {
      while (!stop.load()) {
        hal.Notify(kAudioObjectSystemObject,
                   {kAudioHardwarePropertyDevices,
                    kAudioObjectPropertyScopeGlobal, 0});
      }
    });
    listener.reset();
    stop = true;
    notifier.join();
    queue.RunPending();
    EXPECT_EQ(0u, hal.listener_count());
  }
}

class SoundObserver : public AudioSoundEventSink {
 public:
  void on_sound_event(int32_t volume,
                      bool mute,
                      bool system,
                      bool input,
                      const std::string& device_id) override {
    events.push_back({volume, mute, system, input, device_id});
  }
  struct Event {
    int32_t volume;
    bool mute;
    bool system;
    bool input;
    std::string device_id;
  };
  std::vector<Event> events;
};

TEST(CAudioUnitVolumeListenerTest, VolumeAndMuteReadings) {
  SimulatedCoreAudioHal hal;
  const struct {
    float scalar;
    int32_t level;
  } mains[] = {{0.0f, 0}, {0.5f, 128}, {1.0f, 255}};
  auto listener = std::make_shared<CAudioUnitVolumeListener>(
      kAudioObjectPropertyScopeOutput);
  for (const auto& c : mains) {
    auto device = SimulatedCoreAudioHal::MakeDevice(20, "spk", "Spk", 0, 2);
    device.output.volume[0] = c.scalar;
    hal.AddDevice(device);
    EXPECT_EQ(c.level, listener->GetVolume(20)) << c.scalar;
  }
  // Channels only: the mean of the channels read, stopping at a failure.
  auto channels = SimulatedCoreAudioHal::MakeDevice(21, "ch", "Ch", 0, 3);
  channels.output.volume = {{1, 0.2f}, {2, 0.4f}, {3, 0.6f}};
  channels.output.mute = {{1, 1}, {2, 0}};
  hal.AddDevice(channels);
  EXPECT_EQ(102, listener->GetVolume(21));
  EXPECT_EQ(0, listener->GetMute(21));  // not every channel muted
  hal.UpdateDevice(21, [](SimulatedDevice& d) { d.output.mute[2] = 1; });
  EXPECT_EQ(1, listener->GetMute(21));
  hal.UpdateDevice(21, [](SimulatedDevice& d) {
    d.output.volume.clear();
    d.output.mute.clear();
  });
  EXPECT_EQ(-1, listener->GetVolume(21));
  EXPECT_EQ(-1, listener->GetMute(21));
  EXPECT_EQ(-1, listener->GetVolume(99));
}

TEST(CAudioUnitVolumeListenerTest, ListensOnChannelsOneToThree) {
  SimulatedCoreAudioHal hal;
  auto device = SimulatedCoreAudioHal::MakeDevice(21, "ch", "Ch", 0, 3);
  device.output.volume = {{1, 0.2f}, {2, 0.4f}, {3, 0.6f}};
  hal.AddDevice(device);
  auto listener = std::make_shared<CAudioUnitVolumeListener>(
      kAudioObjectPropertyScopeOutput);
  std::vector<std::pair<int32_t, bool>> changes;
  EXPECT_EQ(-1, listener->Listen(0, [](int32_t, bool) {}));
  EXPECT_EQ(-1, listener->Listen(21, nullptr));
  ASSERT_EQ(0, listener->Listen(21, [&](int32_t volume, bool muted) {
    changes.emplace_back(volume, muted);
  }));
  EXPECT_TRUE(listener->volume_listening());
  EXPECT_TRUE(listener->mute_listening());
  EXPECT_EQ(4u, hal.listener_count());  // mute + volume on channels 1-3
  // A change of channel 2 reaches the callback; the first one always does.
  const float half = 0.5f;
  const AudioObjectPropertyAddress channel2 = {
      kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 2};
  ASSERT_EQ(0, AudioObjectSetPropertyData(21, &channel2, 0, nullptr,
                                          sizeof(half), &half));
  ASSERT_EQ(1u, changes.size());
  EXPECT_EQ(111, changes[0].first);  // (0.2 + 0.5 + 0.6) x 255 / 3 + 0.5
  // The same values again: dropped.
  hal.Notify(21, {kAudioDevicePropertyVolumeScalar,
                  kAudioObjectPropertyScopeOutput, 2});
  EXPECT_EQ(1u, changes.size());
  EXPECT_EQ(0, listener->Unlisten());
  EXPECT_EQ(0u, hal.listener_count());
  EXPECT_EQ(-1, listener->Unlisten());
}

TEST(CAudioUnitVolumeListenerTest, NeitherPropertyMeansNoListening) {
  SimulatedCoreAudioHal hal;
  auto device = SimulatedCoreAudioHal::MakeDevice(20, "spk", "Spk", 0, 2);
  device.output.volume.clear();
  device.output.mute.clear();
  hal.AddDevice(device);
  auto listener = std::make_shared<CAudioUnitVolumeListener>(
      kAudioObjectPropertyScopeOutput);
  EXPECT_EQ(-1, listener->Listen(20, [](int32_t, bool) {}));
  EXPECT_EQ(0u, hal.listener_count());
  EXPECT_EQ(0u, listener->audio_device_id());
}

class SoundEventListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hal_.AddDevice(SimulatedCoreAudioHal::MakeDevice(20, "spk", "Spk", 0, 2));
    listener_ = std::make_shared<CAudioSoundEventListenerMac>(
        false, "spk", queue_.executor());
  }
  void TearDown() override {
    listener_.reset();
    queue_.RunPending();
  }
  void SetVolume(float scalar) {
    const AudioObjectPropertyAddress address = {
        kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 0};
    ASSERT_EQ(0, AudioObjectSetPropertyData(20, &address, 0, nullptr,
                                            sizeof(scalar), &scalar));
  }

  SimulatedCoreAudioHal hal_;
  QueuedExecutor queue_;
  std::shared_ptr<CAudioSoundEventListenerMac> listener_;
};

TEST_F(SoundEventListenerTest, StateOnAddThenRealChangesOnly) {
  auto first = std::make_shared<SoundObserver>();
  ASSERT_EQ(1, listener_->add_observer(first));
  EXPECT_EQ("spk", listener_->name());
  queue_.RunPending();
  ASSERT_EQ(1u, first->events.size());
  EXPECT_EQ(128, first->events[0].volume);  // 0.5
  EXPECT_FALSE(first->events[0].mute);
  EXPECT_TRUE(first->events[0].system);
  EXPECT_FALSE(first->events[0].input);
  EXPECT_EQ("20", first->events[0].device_id);

  // A second observer: the state goes to both.
  auto second = std::make_shared<SoundObserver>();
  ASSERT_EQ(2, listener_->add_observer(second));
  queue_.RunPending();
  EXPECT_EQ(2u, first->events.size());
  EXPECT_EQ(1u, second->events.size());

  SetVolume(1.0f);
  queue_.RunPending();
  ASSERT_EQ(3u, first->events.size());
  EXPECT_EQ(255, first->events[2].volume);
  SetVolume(1.0f);  // notified, nothing changed: dropped
  queue_.RunPending();
  EXPECT_EQ(3u, first->events.size());
  const uint32_t muted = 1;
  const AudioObjectPropertyAddress mute = {kAudioDevicePropertyMute,
                                           kAudioObjectPropertyScopeOutput, 0};
  ASSERT_EQ(0, AudioObjectSetPropertyData(20, &mute, 0, nullptr, 4, &muted));
  queue_.RunPending();
  ASSERT_EQ(4u, first->events.size());
  EXPECT_TRUE(first->events[3].mute);
}

TEST_F(SoundEventListenerTest, UnreadableVolumeTravelsAsMinusOne) {
  hal_.UpdateDevice(20, [](SimulatedDevice& d) {
    d.output.volume.clear();
    d.output.volume[1] = 0.5f;  // listened to on the channel...
  });
  auto observer = std::make_shared<SoundObserver>();
  ASSERT_EQ(1, listener_->add_observer(observer));
  // ...but unreadable from now on.
  hal_.UpdateDevice(20, [](SimulatedDevice& d) { d.output.volume.clear(); });
  hal_.Notify(20,
              {kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput, 0});
  queue_.RunPending();
  ASSERT_EQ(2u, observer->events.size());
  EXPECT_EQ(-1, observer->events[1].volume);
}

TEST_F(SoundEventListenerTest, NewDeviceIdDropsTheOldRegistrations) {
  auto observer = std::make_shared<SoundObserver>();
  ASSERT_EQ(1, listener_->add_observer(observer));
  EXPECT_EQ(2u, hal_.listener_count());
  // Unplugged and back with another id.
  hal_.RemoveDevice(20);
  EXPECT_EQ(-1, listener_->try_init());
  hal_.AddDevice(SimulatedCoreAudioHal::MakeDevice(25, "spk", "Spk", 0, 2));
  EXPECT_EQ(0, listener_->try_init());
  EXPECT_EQ(2u, hal_.listener_count());
  EXPECT_EQ(25u, listener_->volume_listener()->audio_device_id());
  EXPECT_EQ(0, listener_->uninit());
  EXPECT_EQ(0u, hal_.listener_count());
  EXPECT_FALSE(listener_->listening());
}

TEST_F(SoundEventListenerTest, UnknownUidFails) {
  auto listener = std::make_shared<CAudioSoundEventListenerMac>(
      true, "nobody", queue_.executor());
  auto observer = std::make_shared<SoundObserver>();
  EXPECT_EQ(-1, listener->add_observer(observer));
  EXPECT_FALSE(listener->listening());
  EXPECT_EQ(0u, hal_.listener_count());
}

// Volume changes on another thread while the listener is released: no
// crash, no notification of a destroyed listener.
TEST(SoundEventListenerRaceTest, ChangesDuringRelease) {
  SimulatedCoreAudioHal hal;
  hal.AddDevice(SimulatedCoreAudioHal::MakeDevice(20, "spk", "Spk", 0, 2));
  QueuedExecutor queue;
  for (int round = 0; round < 20; ++round) {
    auto listener = std::make_shared<CAudioSoundEventListenerMac>(
        false, "spk", queue.executor());
    auto observer = std::make_shared<SoundObserver>();
    ASSERT_EQ(1, listener->add_observer(observer));
    std::atomic<bool> stop{false};
    std::thread changer([&] {
      float scalar = 0;
      const AudioObjectPropertyAddress address = {
          kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 0};
      while (!stop.load()) {
        scalar = scalar > 0.9f ? 0.0f : scalar + 0.1f;
        AudioObjectSetPropertyData(20, &address, 0, nullptr, sizeof(scalar),
                                   &scalar);
      }
    });
    listener.reset();
    stop = true;
    changer.join();
    queue.RunPending();
    EXPECT_EQ(0u, hal.listener_count());
  }
}

}  // namespace
}  // namespace vexo
