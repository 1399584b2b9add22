// The sleep and wake observer: tells an engine when the computer goes to
// sleep (state 1) and when it wakes up (state 2).
//
// On Linux the observer listens on the system D-Bus for the login manager's
// "PrepareForSleep" signal (true: going to sleep, false: woken up), counting
// it only when it comes from the current owner of "org.freedesktop.login1".
// Without a bus the observer stays silent and its monitor's Start reports
// "not available" once, then the awake state.
//
// Threads: the observer owns one thread, "vexo_sleep_watch", that serves
// its bus connection; notifications and the callback run there. Start's
// first call runs on the caller's thread. Destroying the observer stops the
// thread and waits for a running callback (it must not be destroyed from
// within its own callback).
#ifndef RTC_UTIL_LOGSDK_DEVICE_STATUS_MONITOR_H_
#define RTC_UTIL_LOGSDK_DEVICE_STATUS_MONITOR_H_

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace vexo {

// The device states of the telemetry schema.
enum DeviceStatusState {
  kDeviceStatusSleep = 1,
  kDeviceStatusAwake = 2,
};

class DeviceStatusObserver {
 public:
  using Callback = std::function<void(int state)>;

  // Connects to the bus at `bus_address` (a D-Bus address such as
  // "unix:path=/run/dbus/system_bus_socket"); empty: the system bus
  // (DBUS_SYSTEM_BUS_ADDRESS when set). A failed connection leaves the
  // observer without notifications (connected() false, one log line).
  explicit DeviceStatusObserver(const std::string& bus_address = std::string());
  // Removes the subscriptions and stops the thread.
  ~DeviceStatusObserver();
  DeviceStatusObserver(const DeviceStatusObserver&) = delete;
  DeviceStatusObserver& operator=(const DeviceStatusObserver&) = delete;

  // Whether the observer listens on a bus.
  bool connected() const { return bus_ != nullptr; }

  // A sleep notification: isSleep becomes true; the callback, if set, gets 1.
  void receiveSleepNote();
  // A wake notification: isSleep becomes false; the callback, if set, gets 2.
  void receiveWakeNote();

  // Both make `callback` the stored callback (the previous one is dropped);
  // it runs on the observer's bus thread.
  void initcallback(Callback callback);
  void setCallback(Callback callback);
  // A copy of the stored callback (empty when none).
  Callback callback() const;

  // Read and write the sleeping state (true after a sleep notification).
  bool isSleep() const;
  void setIsSleep(bool is_sleep);

  // Waits until `count` notifications have been received in all, at most
  // `timeout_ms`; true when they were. For tests.
  bool WaitForNotesForTesting(int count, int timeout_ms);

 private:
  bool Connect(const std::string& bus_address);
  void Disconnect();
  void Run();
  void Note(bool sleep);
  // The bus thread's signal handlers.
  void OnPrepareForSleep(sd_bus_message* message);
  void OnNameOwnerChanged(sd_bus_message* message);
  friend struct DeviceStatusBusHandlers;

  mutable std::mutex mutex_;
  std::condition_variable notes_changed_;
  bool is_sleep_ = false;
  int notes_ = 0;
  Callback callback_;

  // Bus state, touched by the constructor, then only by the thread.
  sd_bus* bus_ = nullptr;
  sd_bus_slot* sleep_slot_ = nullptr;
  sd_bus_slot* owner_slot_ = nullptr;
  std::string login_owner_;
  bool logged_foreign_ = false;
  int wake_fd_ = -1;
  std::thread thread_;
};

// The engine's owner of one observer.
class DeviceStatusMonitor {
 public:
  // Creates the observer on `bus_address` (empty: the system bus).
  explicit DeviceStatusMonitor(const std::string& bus_address = std::string());
  // Releases the observer, which ends its subscriptions.
  virtual ~DeviceStatusMonitor();
  DeviceStatusMonitor(const DeviceStatusMonitor&) = delete;
  DeviceStatusMonitor& operator=(const DeviceStatusMonitor&) = delete;

  // Gives the observer a copy of `callback`, then calls it once, at once
  // on the caller's thread, with the current state (1 asleep, 2 awake).
  // Without a bus it reports "not available" once and then 2. An empty
  // callback is refused with a log line.
  virtual void Start(DeviceStatusObserver::Callback callback);

  // The observer this monitor owns; never null.
  DeviceStatusObserver* observer() { return observer_.get(); }

 private:
  std::unique_ptr<DeviceStatusObserver> observer_;
};

// A new monitor on the system bus, owned by the caller; never null.
std::unique_ptr<DeviceStatusMonitor> CreateDeviceStatusObserver();

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_DEVICE_STATUS_MONITOR_H_
