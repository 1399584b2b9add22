#include "audio/device/audio_device_event_proxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vexo {
namespace {

struct ProxyEventRecord {
  int32_t key;
  std::string id;
  std::string name;
  int32_t type;
  int32_t volume;
};

class ProxyTestObserver : public AudioDeviceEventObserver {
 public:
  explicit ProxyTestObserver(std::string tag) : tag_(std::move(tag)) {}
  void on_event(int32_t key,
                int32_t,
                std::unique_ptr<nbr::NBRMessage>& message) override {
    ProxyEventRecord r{key, "", "", -1, -1};
    if (message) {
      auto& f = message->fields();
      auto id = f.get_text(2011);
      if (id)
        r.id = id->substr(0, id->find('\0'));
      auto name = f.get_text(2012);
      if (name)
        r.name = name->substr(0, name->find('\0'));
      r.type = f.get_int(2013).value_or(-1);
      r.volume = f.get_int(2016).value_or(-1);
    }
    std::lock_guard<std::mutex> lock(*mutex);
    log->push_back(tag_ + ":" + std::to_string(key) + ":" + r.id + ":" +
                   r.name + ":" + std::to_string(r.type) + ":" +
                   std::to_string(r.volume));
    cv->notify_all();
  }
  std::mutex* mutex = nullptr;
  std::condition_variable* cv = nullptr;
  std::vector<std::string>* log = nullptr;

 private:
  std::string tag_;
};

class AudioDeviceEventProxyTest : public ::testing::Test {
 protected:
  AudioDeviceEventProxyTest() {
    CAudioEventListenerProxy::Platform platform =
        CAudioEventListenerProxy::DefaultPlatform();
    platform.device_uid = [](uint32_t id) {
      return "uid-" + std::to_string(id);
    };
    proxy_ = CAudioEventListenerProxy::Create(platform);
    for (ProxyTestObserver* o : {&first_, &second_}) {
      o->mutex = &mutex_;
      o->cv = &cv_;
      o->log = &log_;
    }
  }
  // Waits (bounded) until `n` deliveries were logged.
  std::vector<std::string> WaitForLog(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(10),
                 [&] { return log_.size() >= n; });
    return log_;
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> log_;
  ProxyTestObserver first_{"a"};
  ProxyTestObserver second_{"b"};
  std::shared_ptr<CAudioEventListenerProxy> proxy_;
};

TEST_F(AudioDeviceEventProxyTest, RefusesWorkBeforeInitAndInitTwice) {
  EXPECT_EQ(-1, proxy_->register_system_notification(true));
  EXPECT_EQ(-1, proxy_->add_event_observer(&first_));
  EXPECT_FALSE(proxy_->is_initialized());
  EXPECT_EQ(0, proxy_->init());
  EXPECT_TRUE(proxy_->is_initialized());
  EXPECT_EQ(-1, proxy_->init());
  EXPECT_EQ(-1, proxy_->register_playout_sound_notification("", true));
  EXPECT_EQ(0, proxy_->uninit());
  EXPECT_EQ(-1, proxy_->uninit());
  EXPECT_FALSE(proxy_->is_initialized());
  // The event thread is gone: the work cannot run and says so.
  EXPECT_EQ(-1, proxy_->register_system_notification(true));
}

TEST_F(AudioDeviceEventProxyTest, SoundEventsReachEveryObserverInOrder) {
  ASSERT_EQ(0, proxy_->init());
  ASSERT_EQ(0, proxy_->add_event_observer(&first_));
  ASSERT_EQ(0, proxy_->add_event_observer(&second_));
  ASSERT_EQ(0, proxy_->add_event_observer(&first_));  // kept once
  ASSERT_EQ(0, proxy_->register_record_sound_notification("42", true));
  auto listener = proxy_->sound_listener_for_testing(true, "uid-42");
  ASSERT_NE(nullptr, listener);
  // Registering again reuses the listener.
  ASSERT_EQ(0, proxy_->register_record_sound_notification("42", true));
  EXPECT_EQ(listener, proxy_->sound_listener_for_testing(true, "uid-42"));
  ASSERT_EQ(0, proxy_->register_playout_sound_notification("7", true));
  listener->notify(200, true, false, "42");
  auto log = WaitForLog(2);
  EXPECT_EQ((std::vector<std::string>{"a:5110:42::1:200", "b:5110:42::1:200"}),
            log);
  // Unregistered: the entry stays, its events no longer reach anyone.
  EXPECT_EQ(0, proxy_->register_record_sound_notification("42", false));
  listener->notify(10, false, false, "42");
  proxy_->sound_listener_for_testing(false, "uid-7")
      ->notify(30, false, true, "7");
  log = WaitForLog(4);
  ASSERT_EQ(4u, log.size());
  EXPECT_EQ("a:5111:7::0:30", log[2]);
  EXPECT_EQ(listener, proxy_->sound_listener_for_testing(true, "uid-42"));
  EXPECT_EQ(-1, proxy_->register_playout_sound_notification("99", false));
  EXPECT_EQ(0, proxy_->remove_event_observer(&second_));
  EXPECT_EQ(0, proxy_->remove_event_observer(&second_));  // absent: 0
}

TEST_F(AudioDeviceEventProxyTest, SystemEventsFanOutPerDevicePerObserver) {
  ASSERT_EQ(0, proxy_->init());
  // Unregistering first creates the listener and still answers 0.
  EXPECT_EQ(0, proxy_->register_system_notification(false));
  ASSERT_EQ(0, proxy_->register_system_notification(true));
  proxy_->add_event_observer(&first_);
  proxy_->add_event_observer(&second_);
  std::vector<VexoAudioDeviceInfo> delta(3);
  for (int i = 0; i < 3; ++i) {
    CopyAudioDeviceText(delta[i].deviceId, std::to_string(i + 1));
    CopyAudioDeviceText(delta[i].deviceName, "dev" + std::to_string(i + 1));
  }
  proxy_->system_listener_for_testing()->notify(5102, delta, {}, {});
  auto log = WaitForLog(6);
  EXPECT_EQ(
      (std::vector<std::string>{"a:5102:1:dev1:-1:-1", "a:5102:2:dev2:-1:-1",
                                "a:5102:3:dev3:-1:-1", "b:5102:1:dev1:-1:-1",
                                "b:5102:2:dev2:-1:-1", "b:5102:3:dev3:-1:-1"}),
      log);
}

TEST_F(AudioDeviceEventProxyTest, ResetDropsListenersButStaysInitialised) {
  ASSERT_EQ(0, proxy_->init());
  proxy_->add_event_observer(&first_);
  proxy_->register_system_notification(true);
  auto old_listener = proxy_->system_listener_for_testing();
  EXPECT_EQ(0, proxy_->reset());
  EXPECT_TRUE(proxy_->is_initialized());
  EXPECT_EQ(nullptr, proxy_->system_listener_for_testing());
  EXPECT_FALSE(old_listener->listening());
  ASSERT_EQ(0, proxy_->register_system_notification(true));
  auto listener = proxy_->system_listener_for_testing();
  ASSERT_NE(nullptr, listener);
  EXPECT_NE(old_listener, listener);
  // The observer list was emptied: re-add and see the new listener work.
  proxy_->add_event_observer(&second_);
  std::vector<VexoAudioDeviceInfo> delta(1);
  CopyAudioDeviceText(delta[0].deviceId, "5");
  listener->notify(5000, delta, {}, {});
  EXPECT_EQ(std::vector<std::string>{"b:5000:5::-1:-1"}, WaitForLog(1));
}

TEST_F(AudioDeviceEventProxyTest, ListenerOutlivingProxyNotifiesNobody) {
  ASSERT_EQ(0, proxy_->init());
  proxy_->add_event_observer(&first_);
  proxy_->register_playout_sound_notification("3", true);
  auto listener = proxy_->sound_listener_for_testing(false, "uid-3");
  proxy_.reset();
  listener->notify(1, false, false, "3");  // executor finds no proxy
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_TRUE(log_.empty());
}

}  // namespace
}  // namespace vexo
