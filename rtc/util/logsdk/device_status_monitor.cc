#include "rtc/util/logsdk/device_status_monitor.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/not_available.h"

namespace vexo {
namespace device_status_monitor {

constexpr char kLogTag[] = "DeviceStatus";
constexpr char kThreadName[] = "vexo_sleep_watch";
constexpr char kLoginName[] = "org.freedesktop.login1";
constexpr char kSleepMatch[] =
    "type='signal',interface='org.freedesktop.login1.Manager',"
    "member='PrepareForSleep',path='/org/freedesktop/login1'";
constexpr char kOwnerMatch[] =
    "type='signal',sender='org.freedesktop.DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
    "arg0='org.freedesktop.login1'";

// Milliseconds from now until an absolute CLOCK_MONOTONIC time in
// microseconds; -1 for none (UINT64_MAX).
int PollTimeoutMs(uint64_t deadline_us) {
  if (deadline_us == UINT64_MAX)
    return -1;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t now_us = static_cast<uint64_t>(now.tv_sec) * 1000000u +
                          static_cast<uint64_t>(now.tv_nsec) / 1000u;
  if (deadline_us <= now_us)
    return 0;
  const uint64_t wait_ms = (deadline_us - now_us + 999) / 1000;
  return wait_ms > 60000 ? 60000 : static_cast<int>(wait_ms);
}

}  // namespace device_status_monitor

// The C entry points sd-bus calls on the bus thread.
struct DeviceStatusBusHandlers {
  static int PrepareForSleep(sd_bus_message* message,
                             void* observer,
                             sd_bus_error* /*error*/) {
    static_cast<DeviceStatusObserver*>(observer)->OnPrepareForSleep(message);
    return 0;
  }
  static int NameOwnerChanged(sd_bus_message* message,
                              void* observer,
                              sd_bus_error* /*error*/) {
    static_cast<DeviceStatusObserver*>(observer)->OnNameOwnerChanged(message);
    return 0;
  }
};

DeviceStatusObserver::DeviceStatusObserver(const std::string& bus_address) {
  using device_status_monitor::kLogTag;
  if (!Connect(bus_address)) {
    Disconnect();
    return;
  }
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    VEXO_ENGINE_LOG(kEngineLogError, kLogTag)
        << "sleep watch wake-up failed, errno:" << errno;
    Disconnect();
    return;
  }
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& error) {
    VEXO_ENGINE_LOG(kEngineLogError, kLogTag)
        << "sleep watch thread failed: " << error.what();
    Disconnect();
  }
}

DeviceStatusObserver::~DeviceStatusObserver() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = nullptr;
  }
  if (thread_.joinable()) {
    const uint64_t one = 1;
    ssize_t ignored = write(wake_fd_, &one, sizeof(one));
    (void)ignored;
    thread_.join();
  }
  Disconnect();
  if (wake_fd_ >= 0)
    close(wake_fd_);
}

bool DeviceStatusObserver::Connect(const std::string& bus_address) {
  using device_status_monitor::kLogTag;
  int r = 0;
  if (bus_address.empty()) {
    r = sd_bus_open_system(&bus_);
  } else {
    r = sd_bus_new(&bus_);
    if (r >= 0)
      r = sd_bus_set_address(bus_, bus_address.c_str());
    if (r >= 0)
      r = sd_bus_set_bus_client(bus_, 1);
    if (r >= 0)
      r = sd_bus_start(bus_);
  }
  if (r < 0) {
    VEXO_ENGINE_LOG(kEngineLogWarning, kLogTag)
        << "no system bus for sleep and wake: " << strerror(-r);
    return false;
  }
  // The owner's changes first, then the owner now: no change is missed.
  r = sd_bus_add_match(bus_, &owner_slot_, device_status_monitor::kOwnerMatch,
                       &DeviceStatusBusHandlers::NameOwnerChanged, this);
  if (r >= 0)
    r = sd_bus_add_match(bus_, &sleep_slot_, device_status_monitor::kSleepMatch,
                         &DeviceStatusBusHandlers::PrepareForSleep, this);
  if (r < 0) {
    VEXO_ENGINE_LOG(kEngineLogWarning, kLogTag)
        << "sleep signal subscription failed: " << strerror(-r);
    return false;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  r = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "GetNameOwner", &error, &reply,
                         "s", device_status_monitor::kLoginName);
  const char* owner = nullptr;
  if (r >= 0 && sd_bus_message_read(reply, "s", &owner) >= 0 && owner)
    login_owner_ = owner;
  else
    VEXO_ENGINE_LOG(kEngineLogInfo, kLogTag) << "login manager not running";
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return true;
}

void DeviceStatusObserver::Disconnect() {
  sleep_slot_ = sd_bus_slot_unref(sleep_slot_);
  owner_slot_ = sd_bus_slot_unref(owner_slot_);
  if (bus_)
    bus_ = sd_bus_flush_close_unref(bus_);
}

void DeviceStatusObserver::Run() {
  using device_status_monitor::kLogTag;
  pthread_setname_np(pthread_self(), device_status_monitor::kThreadName);
  for (;;) {
    const int processed = sd_bus_process(bus_, nullptr);
    if (processed < 0) {
      VEXO_ENGINE_LOG(kEngineLogWarning, kLogTag)
          << "system bus lost: " << strerror(-processed);
      return;
    }
    if (processed > 0)
      continue;
    uint64_t deadline_us = UINT64_MAX;
    if (sd_bus_get_timeout(bus_, &deadline_us) < 0)
      deadline_us = UINT64_MAX;
    const int events = sd_bus_get_events(bus_);
    struct pollfd fds[2];
    fds[0] = {wake_fd_, POLLIN, 0};
    fds[1] = {sd_bus_get_fd(bus_), static_cast<short>(events < 0 ? 0 : events),
              0};
    const int r =
        poll(fds, 2, device_status_monitor::PollTimeoutMs(deadline_us));
    if (r < 0 && errno != EINTR) {
      VEXO_ENGINE_LOG(kEngineLogError, kLogTag)
          << "sleep watch wait failed, errno:" << errno;
      return;
    }
    if (fds[0].revents & POLLIN)
      return;
  }
}

void DeviceStatusObserver::OnNameOwnerChanged(sd_bus_message* message) {
  const char* name = nullptr;
  const char* old_owner = nullptr;
  const char* new_owner = nullptr;
  if (sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) < 0 ||
      !name || strcmp(name, device_status_monitor::kLoginName) != 0)
    return;
  login_owner_ = new_owner ? new_owner : "";
}

void DeviceStatusObserver::OnPrepareForSleep(sd_bus_message* message) {
  const char* sender = sd_bus_message_get_sender(message);
  if (login_owner_.empty() || !sender || login_owner_ != sender) {
    if (!logged_foreign_) {
      logged_foreign_ = true;
      VEXO_ENGINE_LOG(kEngineLogWarning, device_status_monitor::kLogTag)
          << "ignored a sleep signal not sent by the login manager";
    }
    return;
  }
  int sleep = 0;
  if (sd_bus_message_read(message, "b", &sleep) < 0) {
    VEXO_ENGINE_LOG(kEngineLogWarning, device_status_monitor::kLogTag)
        << "sleep signal without its boolean ignored";
    return;
  }
  Note(sleep != 0);
}

void DeviceStatusObserver::Note(bool sleep) {
  if (sleep)
    receiveSleepNote();
  else
    receiveWakeNote();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++notes_;
  }
  notes_changed_.notify_all();
}

void DeviceStatusObserver::receiveSleepNote() {
  Callback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    is_sleep_ = true;
    callback = callback_;
  }
  if (callback)
    callback(kDeviceStatusSleep);
}

void DeviceStatusObserver::receiveWakeNote() {
  Callback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    is_sleep_ = false;
    callback = callback_;
  }
  if (callback)
    callback(kDeviceStatusAwake);
}

void DeviceStatusObserver::initcallback(Callback callback) {
  setCallback(std::move(callback));
}

void DeviceStatusObserver::setCallback(Callback callback) {
  Callback previous;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    previous = std::move(callback_);
    callback_ = std::move(callback);
  }
}

DeviceStatusObserver::Callback DeviceStatusObserver::callback() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return callback_;
}

bool DeviceStatusObserver::isSleep() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return is_sleep_;
}

void DeviceStatusObserver::setIsSleep(bool is_sleep) {
  std::lock_guard<std::mutex> lock(mutex_);
  is_sleep_ = is_sleep;
}

bool DeviceStatusObserver::WaitForNotesForTesting(int count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return notes_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [this, count] { return notes_ >= count; });
}

DeviceStatusMonitor::DeviceStatusMonitor(const std::string& bus_address)
    : observer_(std::make_unique<DeviceStatusObserver>(bus_address)) {}

DeviceStatusMonitor::~DeviceStatusMonitor() = default;

void DeviceStatusMonitor::Start(DeviceStatusObserver::Callback callback) {
  if (!callback) {
    VEXO_ENGINE_LOG(kEngineLogError, device_status_monitor::kLogTag)
        << "device status start without a callback refused";
    return;
  }
  if (!observer_->connected())
    ReportNotAvailable("DeviceStatusMonitor", "sleep and wake notifications");
  observer_->initcallback(callback);
  callback(observer_->isSleep() ? kDeviceStatusSleep : kDeviceStatusAwake);
}

std::unique_ptr<DeviceStatusMonitor> CreateDeviceStatusObserver() {
  return std::make_unique<DeviceStatusMonitor>();
}

}  // namespace vexo
