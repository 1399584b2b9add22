#include <arpa/inet.h>
#include <net/if.h>
#include <string.h>

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/event.h"
#include "base/rtc/ifaddrs_converter.h"
#include "base/rtc/location.h"
#include "base/rtc/network.h"
#include "base/rtc/network_monitor.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace rtc {
namespace {

// A scripted getifaddrs() list.
class FakeInterfaces {
 public:
  void Add(const char* name,
           const char* address,
           const char* mask,
           unsigned flags = IFF_UP | IFF_RUNNING) {
    entries_.emplace_back();
    Entry& e = entries_.back();
    e.name = name;
    memset(&e.entry, 0, sizeof(e.entry));
    if (strchr(address, ':')) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&e.addr);
      auto* m = reinterpret_cast<sockaddr_in6*>(&e.mask);
      a->sin6_family = m->sin6_family = AF_INET6;
      EXPECT_EQ(1, ::inet_pton(AF_INET6, address, &a->sin6_addr));
      EXPECT_EQ(1, ::inet_pton(AF_INET6, mask, &m->sin6_addr));
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&e.addr);
      auto* m = reinterpret_cast<sockaddr_in*>(&e.mask);
      a->sin_family = m->sin_family = AF_INET;
      EXPECT_EQ(1, ::inet_pton(AF_INET, address, &a->sin_addr));
      EXPECT_EQ(1, ::inet_pton(AF_INET, mask, &m->sin_addr));
    }
    e.entry.ifa_flags = flags;
    Relink();
  }
  void Remove(const char* name) {
    entries_.remove_if([name](const Entry& e) { return e.name == name; });
    Relink();
  }
  void Clear() {
    entries_.clear();
    Relink();
  }
  ifaddrs* head() {
    return entries_.empty() ? nullptr : &entries_.front().entry;
  }

 private:
  struct Entry {
    std::string name;
    sockaddr_storage addr = {};
    sockaddr_storage mask = {};
    ifaddrs entry;
  };
  void Relink() {
    ifaddrs* prev = nullptr;
    for (Entry& e : entries_) {
      e.entry.ifa_name = const_cast<char*>(e.name.c_str());
      e.entry.ifa_addr = reinterpret_cast<sockaddr*>(&e.addr);
      e.entry.ifa_netmask = reinterpret_cast<sockaddr*>(&e.mask);
      e.entry.ifa_next = nullptr;
      if (prev)
        prev->ifa_next = &e.entry;
      prev = &e.entry;
    }
  }
  std::list<Entry> entries_;
};

// Enumerates the scripted interfaces instead of the host's.
class ScriptedNetworkManager : public EnumeratingNetworkManager {
 public:
  ScriptedNetworkManager() {
    set_default_route_probe_addresses(SocketAddress("127.0.0.1", 53),
                                      SocketAddress("::1", 53));
  }
  using EnumeratingNetworkManager::ConvertInterfaceAddresses;
  using EnumeratingNetworkManager::CreateNetworks;

  FakeInterfaces interfaces;
  bool fail_enumeration = false;
  int enumerations = 0;
  // Enumerations made while a monitor announced a change (set by the
  // monitor of the test around its signal).
  bool in_monitor_signal = false;
  int enumerations_from_monitor = 0;

 protected:
  bool CreateNetworks(bool include_ignored, NetworkList* networks) override {
    ++enumerations;
    if (in_monitor_signal)
      ++enumerations_from_monitor;
    if (fail_enumeration)
      return false;
    IfAddrsConverter converter;
    ConvertInterfaceAddresses(interfaces.head(), &converter, include_ignored,
                              networks);
    return true;
  }
};

class SignalCounter : public SignalReceiver {
 public:
  void Attach(NetworkManager* manager) {
    manager->SignalNetworksChanged.Connect(this, &SignalCounter::OnChanged);
    manager->SignalNetworkSetChanged.Connect(this,
                                             &SignalCounter::OnSetChanged);
    manager->SignalError.Connect(this, &SignalCounter::OnError);
  }
  void OnChanged() {
    ++changed;
    changed_event.Set();
  }
  void OnSetChanged() { ++set_changed; }
  void OnError() { ++errors; }
  std::atomic<int> changed{0};
  std::atomic<int> set_changed{0};
  std::atomic<int> errors{0};
  Event changed_event;
};

IPAddress ManagerTestIp(const char* text) {
  IPAddress ip;
  EXPECT_TRUE(IPFromString(text, &ip)) << text;
  return ip;
}

std::vector<std::string> Keys(const NetworkManager::NetworkList& list) {
  std::vector<std::string> keys;
  for (const Network* n : list)
    keys.push_back(n->key());
  return keys;
}

TEST(NetworkConvertTest, GroupsAddressesIntoNetworks) {
  ScriptedNetworkManager manager;
  FakeInterfaces& ifs = manager.interfaces;
  const char* k64 = "ffff:ffff:ffff:ffff::";
  ifs.Add("eth0", "2001:db8:1::1", k64);
  ifs.Add("eth0", "192.168.1.5", "255.255.255.0");
  ifs.Add("eth0", "2001:db8:1::2", k64);
  ifs.Add("eth0", "fe80::1", k64);                         // Link-local.
  ifs.Add("eth0", "2001:db8:1::211:22ff:fe33:4455", k64);  // MAC-based.
  ifs.Add("vboxnet0", "192.168.56.1", "255.255.255.0");
  ifs.Add("eth1", "0.1.2.3", "255.0.0.0");           // 0.0.0.0/8.
  ifs.Add("eth2", "10.0.0.1", "255.0.0.0", IFF_UP);  // Not running.
  ifs.Add("lo", "127.0.0.1", "255.0.0.0", IFF_UP | IFF_RUNNING | IFF_LOOPBACK);

  NetworkManager::NetworkList list;
  IfAddrsConverter converter;
  manager.ConvertInterfaceAddresses(ifs.head(), &converter, false, &list);
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ("eth0%2001:db8:1::/64", list[0]->key());
  ASSERT_EQ(2u, list[0]->GetAddresses().size());
  EXPECT_EQ(ManagerTestIp("2001:db8:1::1"), list[0]->GetAddresses()[0]);
  EXPECT_EQ(ManagerTestIp("2001:db8:1::2"), list[0]->GetAddresses()[1]);
  EXPECT_EQ(ADAPTER_TYPE_ETHERNET, list[0]->type());
  EXPECT_EQ("eth0%192.168.1.0/24", list[1]->key());
  EXPECT_EQ("lo%127.0.0.0/8", list[2]->key());
  EXPECT_EQ(ADAPTER_TYPE_LOOPBACK, list[2]->type());
  EXPECT_EQ(&manager, list[0]->manager());
  for (Network* n : list)
    delete n;
  list.clear();

  // With the ignored ones.
  manager.ConvertInterfaceAddresses(ifs.head(), &converter, true, &list);
  ASSERT_EQ(5u, list.size());
  int ignored = 0;
  for (Network* n : list) {
    ignored += n->ignored() ? 1 : 0;
    delete n;
  }
  EXPECT_EQ(2, ignored);

  manager.set_network_ignore_list({"eth0"});
  list.clear();
  manager.ConvertInterfaceAddresses(ifs.head(), &converter, false, &list);
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ("lo", list[0]->name());
  delete list[0];
}

// The shared merge step on its own, fed with networks the test makes.
class MergingNetworkManager : public NetworkManager {
 public:
  void StartUpdating() override {}
  void StopUpdating() override {}
  using NetworkManager::MergeNetworkList;
};

TEST(NetworkMergeTest, NetworksWithOneKeyAreConsolidated) {
  MergingNetworkManager manager;
  const IPAddress prefix = ManagerTestIp("2001:db8::");
  Network* first = new Network("eth0", "eth0", prefix, 64);
  first->AddAddress(InterfaceAddress(ManagerTestIp("2001:db8::1")));
  Network* second = new Network("eth0", "eth0", prefix, 64);
  second->AddAddress(InterfaceAddress(ManagerTestIp("2001:db8::2")));
  // Same name, another prefix length: a network of its own.
  Network* other = new Network("eth0", "eth0", prefix, 48);
  other->AddAddress(InterfaceAddress(ManagerTestIp("2001:db8::3")));

  bool changed = false;
  bool set_changed = false;
  manager.MergeNetworkList({first, second, other}, &changed, &set_changed);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(set_changed);
  NetworkManager::NetworkList list;
  manager.GetNetworks(&list);
  ASSERT_EQ(2u, list.size());
  const Network* merged = nullptr;
  for (const Network* n : list) {
    if (n->prefix_length() == 64)
      merged = n;
  }
  ASSERT_EQ(first, merged);  // The first of the key represents it.
  ASSERT_EQ(2u, merged->GetAddresses().size());
  EXPECT_EQ(ManagerTestIp("2001:db8::1"), merged->GetAddresses()[0]);
  EXPECT_EQ(ManagerTestIp("2001:db8::2"), merged->GetAddresses()[1]);

  // The same networks again (fresh objects) change nothing and are dropped.
  Network* again = new Network("eth0", "eth0", prefix, 64);
  again->AddAddress(InterfaceAddress(ManagerTestIp("2001:db8::2")));
  again->AddAddress(InterfaceAddress(ManagerTestIp("2001:db8::1")));
  Network* other_again = new Network("eth0", "eth0", prefix, 48);
  other_again->AddAddress(InterfaceAddress(ManagerTestIp("2001:db8::3")));
  manager.MergeNetworkList({again, other_again}, &changed, &set_changed);
  EXPECT_FALSE(changed);
  EXPECT_FALSE(set_changed);
  manager.GetNetworks(&list);
  EXPECT_EQ(2u, list.size());
  EXPECT_NE(list.end(), std::find(list.begin(), list.end(), first));
}

// Runs a scripted manager on a network thread of its own.
class NetworkManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    thread_ = Thread::CreateWithSocketServer();
    ASSERT_TRUE(thread_->Start());
    thread_->Invoke(RTC_FROM_HERE, [this] {
      manager_.reset(new ScriptedNetworkManager());
      counter_.Attach(manager_.get());
    });
  }
  void TearDown() override {
    thread_->Invoke(RTC_FROM_HERE, [this] { manager_.reset(); });
    thread_->Stop();
  }
  template <class F>
  void OnThread(F f) {
    thread_->Invoke(RTC_FROM_HERE, f);
  }
  void StartAndWaitForFirstUpdate() {
    OnThread([this] { manager_->StartUpdating(); });
    ASSERT_TRUE(counter_.changed_event.Wait(10000));
  }
  NetworkManager::NetworkList Networks() {
    NetworkManager::NetworkList list;
    OnThread([&] { manager_->GetNetworks(&list); });
    return list;
  }

  std::unique_ptr<Thread> thread_;
  std::unique_ptr<ScriptedNetworkManager> manager_;
  SignalCounter counter_;
};

TEST_F(NetworkManagerTest, MergingKeepsObjectsAndIds) {
  test::CapturingLogSink log(LS_INFO);
  OnThread([this] {
    manager_->interfaces.Add("eth0", "192.168.1.5", "255.255.255.0");
    manager_->interfaces.Add("eth0", "2001:db8::5", "ffff:ffff:ffff:ffff::");
    manager_->interfaces.Add("wlan0", "10.1.0.5", "255.255.0.0");
  });
  StartAndWaitForFirstUpdate();
  NetworkManager::NetworkList first = Networks();
  ASSERT_EQ(3u, first.size());
  EXPECT_EQ(1, counter_.changed);
  EXPECT_EQ(1, counter_.set_changed);
  std::vector<uint16_t> ids;
  for (const Network* n : first)
    ids.push_back(n->id());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ((std::vector<uint16_t>{1, 2, 3}), ids);

  // The same enumeration again raises nothing.
  OnThread([this] { manager_->UpdateNow(); });
  EXPECT_EQ(1, counter_.changed);
  EXPECT_EQ(1, counter_.set_changed);

  // A further address of an existing network: changed, but the set is not.
  OnThread([this] {
    manager_->interfaces.Add("eth0", "192.168.1.6", "255.255.255.0");
    manager_->UpdateNow();
  });
  EXPECT_EQ(2, counter_.changed);
  EXPECT_EQ(1, counter_.set_changed);

  // A network goes away.
  Network* wlan = nullptr;
  for (Network* n : first) {
    if (n->name() == "wlan0")
      wlan = n;
  }
  ASSERT_TRUE(wlan);
  const uint16_t wlan_id = wlan->id();
  OnThread([this] {
    manager_->interfaces.Remove("wlan0");
    manager_->UpdateNow();
  });
  EXPECT_EQ(3, counter_.changed);
  EXPECT_EQ(2, counter_.set_changed);
  EXPECT_EQ(2u, Networks().size());
  OnThread([&] { EXPECT_FALSE(wlan->active()); });

  // ... and comes back as the same object with the same id.
  OnThread([this] {
    manager_->interfaces.Add("wlan0", "10.1.0.5", "255.255.0.0");
    manager_->UpdateNow();
  });
  EXPECT_EQ(4, counter_.changed);
  EXPECT_EQ(3, counter_.set_changed);
  NetworkManager::NetworkList back = Networks();
  ASSERT_EQ(3u, back.size());
  EXPECT_NE(back.end(), std::find(back.begin(), back.end(), wlan));
  OnThread([&] {
    EXPECT_TRUE(wlan->active());
    EXPECT_EQ(wlan_id, wlan->id());
  });
  EXPECT_TRUE(
      log.Contains("Networks changed because of network disactive: "
                   "Net[wlan0:(wlan0%10.1.0.0/16)"));
  EXPECT_TRUE(log.Contains("Networks changed because of adding new network: "));

  // A brand-new network gets the next id.
  OnThread([this] {
    manager_->interfaces.Add("eth1", "172.16.0.1", "255.240.0.0");
    manager_->UpdateNow();
  });
  OnThread([this] {
    NetworkManager::NetworkList list;
    manager_->GetNetworks(&list);
    for (const Network* n : list) {
      if (n->name() == "eth1") {
        EXPECT_EQ(4, n->id());
      }
    }
  });
}

TEST_F(NetworkManagerTest, PreferenceOrder) {
  OnThread([this] {
    manager_->interfaces.Add("lo", "127.0.0.1", "255.0.0.0",
                             IFF_UP | IFF_RUNNING | IFF_LOOPBACK);
    manager_->interfaces.Add("tun0", "10.8.0.2", "255.255.255.0");
    manager_->interfaces.Add("eth0", "192.168.1.5", "255.255.255.0");
    manager_->interfaces.Add("eth0", "2001:db8::5", "ffff:ffff:ffff:ffff::");
    manager_->interfaces.Add("en0", "192.168.2.5", "255.255.255.0");
  });
  StartAndWaitForFirstUpdate();
  NetworkManager::NetworkList list = Networks();
  // Unknown first, then Ethernet (IPv6 before IPv4), Vpn, Loopback.
  EXPECT_EQ((std::vector<std::string>{
                "en0%192.168.2.0/24", "eth0%2001:db8::/64",
                "eth0%192.168.1.0/24", "tun0%10.8.0.0/24", "lo%127.0.0.0/8"}),
            Keys(list));
  OnThread([&] {
    for (size_t i = 0; i < list.size(); ++i)
      EXPECT_EQ(127 - static_cast<int>(i), list[i]->preference());
  });
}

TEST_F(NetworkManagerTest, SecondStartReplaysWithoutEnumerating) {
  OnThread([this] {
    manager_->interfaces.Add("eth0", "192.168.1.5", "255.255.255.0");
  });
  StartAndWaitForFirstUpdate();
  int enumerations = 0;
  OnThread([&] { enumerations = manager_->enumerations; });
  counter_.changed_event.Reset();
  OnThread([this] { manager_->StartUpdating(); });
  ASSERT_TRUE(counter_.changed_event.Wait(10000));
  EXPECT_EQ(2, counter_.changed);
  OnThread([&] { EXPECT_EQ(enumerations, manager_->enumerations); });

  // Stopping twice returns to idle; the next start announces again even
  // without changes.
  OnThread([this] {
    manager_->StopUpdating();
    manager_->StopUpdating();
    manager_->StopUpdating();  // Extra stops are ignored.
    EXPECT_FALSE(manager_->started());
  });
  counter_.changed_event.Reset();
  StartAndWaitForFirstUpdate();
  EXPECT_EQ(3, counter_.changed);
}

TEST_F(NetworkManagerTest, EnumerationFailures) {
  OnThread([this] { manager_->fail_enumeration = true; });
  // Before the first update the empty result is still announced.
  StartAndWaitForFirstUpdate();
  EXPECT_EQ(0, counter_.errors);
  EXPECT_TRUE(Networks().empty());

  OnThread([this] {
    manager_->fail_enumeration = false;
    manager_->interfaces.Add("eth0", "192.168.1.5", "255.255.255.0");
    manager_->UpdateNow();
    manager_->fail_enumeration = true;
    manager_->UpdateNow();
  });
  EXPECT_EQ(1, counter_.errors);
  EXPECT_EQ(1u, Networks().size());  // The kept list stays.
}

TEST_F(NetworkManagerTest, DefaultLocalAddressesFromLoopbackProbes) {
  OnThread([this] {
    manager_->interfaces.Add("eth0", "192.168.1.5", "255.255.255.0");
    IPAddress ip;
    EXPECT_FALSE(manager_->GetDefaultLocalAddress(AF_INET, &ip));
    EXPECT_FALSE(manager_->GetDefaultLocalAddress(AF_UNIX, &ip));
  });
  StartAndWaitForFirstUpdate();
  OnThread([this] {
    IPAddress ip;
    ASSERT_TRUE(manager_->GetDefaultLocalAddress(AF_INET, &ip));
    EXPECT_EQ(ManagerTestIp("127.0.0.1"), ip);
    // Without IPv6 on this host the probe fails quietly and there is no
    // IPv6 default.
    if (manager_->GetDefaultLocalAddress(AF_INET6, &ip)) {
      EXPECT_EQ(ManagerTestIp("::1"), ip);
    }
  });
}

TEST_F(NetworkManagerTest, AnyAddressNetworks) {
  OnThread([this] {
    NetworkManager::NetworkList list(1, nullptr);
    manager_->GetAnyAddressNetworks(&list);
    ASSERT_EQ(3u, list.size());  // Not cleared.
    EXPECT_EQ("any%0.0.0.0/0", list[1]->key());
    EXPECT_EQ("any%::/0", list[2]->key());
    EXPECT_EQ(ADAPTER_TYPE_ANY, list[2]->type());
    EXPECT_EQ(0, list[2]->id());
    EXPECT_EQ(ManagerTestIp("::"), list[2]->GetBestIP());
    NetworkManager::NetworkList again;
    manager_->GetAnyAddressNetworks(&again);
    EXPECT_EQ(list[1], again[0]);
  });
}

TEST_F(NetworkManagerTest, DumpNetworksLogsEachNetwork) {
  test::CapturingLogSink log(LS_INFO);
  OnThread([this] {
    manager_->interfaces.Add("eth0", "192.168.1.5", "255.255.255.0");
  });
  StartAndWaitForFirstUpdate();
  OnThread([this] { manager_->DumpNetworks(); });
  EXPECT_TRUE(log.Contains("NetworkManager detected 1 networks:"));
  EXPECT_TRUE(log.Contains(
      "Net[eth0:(eth0%192.168.1.0/24):192.168.1.0/24:Ethernet:id=1]: eth0, "
      "active ? 1"));
}

// A monitor of the test: hides one interface, types another as Wifi.
class FakeMonitor : public NetworkMonitorBase {
 public:
  void Start() override { ++starts; }
  void Stop() override { ++stops; }
  bool IsAdapterAvailable(const std::string& name) override {
    return name != "hidden0";
  }
  AdapterType GetAdapterType(const std::string& name) override {
    return name == "radio0" ? ADAPTER_TYPE_WIFI : ADAPTER_TYPE_UNKNOWN;
  }
  int starts = 0;
  int stops = 0;
  // Told, around each announcement, that the enumeration it causes comes
  // from the monitor.
  ScriptedNetworkManager* manager = nullptr;
  Event announced;

 protected:
  void OnMessage(Message* msg) override {
    if (manager)
      manager->in_monitor_signal = true;
    NetworkMonitorBase::OnMessage(msg);
    if (manager)
      manager->in_monitor_signal = false;
    announced.Set();
  }
};

class FakeMonitorFactory : public NetworkMonitorFactory {
 public:
  NetworkMonitor* CreateNetworkMonitor() override {
    last = new FakeMonitor();
    return last;
  }
  static FakeMonitor* last;
};
FakeMonitor* FakeMonitorFactory::last = nullptr;

// Registers a factory for one test and takes it away again however the
// test ends, so that no later manager picks it up.
class ScopedMonitorFactory {
 public:
  explicit ScopedMonitorFactory(NetworkMonitorFactory* factory)
      : factory_(factory) {
    NetworkMonitorFactory::SetFactory(factory);
  }
  ~ScopedMonitorFactory() {
    NetworkMonitorFactory::ReleaseFactory(factory_);
    FakeMonitorFactory::last = nullptr;
  }

 private:
  NetworkMonitorFactory* factory_;
};

TEST_F(NetworkManagerTest, MonitorTypesHidesAndTriggersUpdates) {
  FakeMonitorFactory* factory = new FakeMonitorFactory();
  ScopedMonitorFactory registration(factory);
  OnThread([this] {
    manager_->interfaces.Add("radio0", "192.168.1.5", "255.255.255.0");
    manager_->interfaces.Add("hidden0", "192.168.9.5", "255.255.255.0");
  });
  StartAndWaitForFirstUpdate();
  NetworkManager::NetworkList list = Networks();
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(ADAPTER_TYPE_WIFI, list[0]->type());
  FakeMonitor* monitor = FakeMonitorFactory::last;
  ASSERT_TRUE(monitor);
  OnThread([&] { EXPECT_EQ(1, monitor->starts); });

  // A platform notification from another thread leads to an update on the
  // manager's thread, made within the monitor's announcement.
  OnThread([&] {
    monitor->manager = manager_.get();
    manager_->interfaces.Add("radio0", "192.168.1.6", "255.255.255.0");
  });
  monitor->OnNetworksChanged();
  ASSERT_TRUE(monitor->announced.Wait(10000));
  OnThread([&] {
    EXPECT_EQ(1, manager_->enumerations_from_monitor);
    NetworkManager::NetworkList now;
    manager_->GetNetworks(&now);
    ASSERT_EQ(1u, now.size());
    EXPECT_EQ(2u, now[0]->GetAddresses().size());
  });

  OnThread([&] {
    manager_->StopUpdating();
    EXPECT_EQ(1, monitor->stops);
  });
  // Releasing another factory changes nothing; the registered one goes.
  FakeMonitorFactory other;
  NetworkMonitorFactory::ReleaseFactory(&other);
  EXPECT_EQ(factory, NetworkMonitorFactory::GetFactory());
  NetworkMonitorFactory::ReleaseFactory(factory);
  EXPECT_EQ(nullptr, NetworkMonitorFactory::GetFactory());
}

TEST(EnumeratingNetworkManagerTest, FindsTheLoopbackNetwork) {
  std::unique_ptr<Thread> thread = Thread::CreateWithSocketServer();
  ASSERT_TRUE(thread->Start());
  SignalCounter counter;
  std::unique_ptr<EnumeratingNetworkManager> manager;
  // However the test ends, the manager goes away on its own thread.
  struct DestroyOnThread {
    ~DestroyOnThread() {
      thread->Invoke(RTC_FROM_HERE, [this] { manager->reset(); });
      thread->Stop();
    }
    Thread* thread;
    std::unique_ptr<EnumeratingNetworkManager>* manager;
  } cleanup{thread.get(), &manager};
  thread->Invoke(RTC_FROM_HERE, [&] {
    manager.reset(new EnumeratingNetworkManager());
    // Probes stay on this host.
    manager->set_default_route_probe_addresses(SocketAddress("127.0.0.1", 53),
                                               SocketAddress("::1", 53));
    counter.Attach(manager.get());
    manager->StartUpdating();
  });
  ASSERT_TRUE(counter.changed_event.Wait(10000));
  thread->Invoke(RTC_FROM_HERE, [&] {
    NetworkManager::NetworkList list;
    manager->GetNetworks(&list);
    const Network* loopback = nullptr;
    for (const Network* n : list) {
      if (n->type() == ADAPTER_TYPE_LOOPBACK && n->prefix().family() == AF_INET)
        loopback = n;
    }
    ASSERT_TRUE(loopback);
    EXPECT_EQ(ManagerTestIp("127.0.0.1"), loopback->GetBestIP());
    EXPECT_NE(0, loopback->id());
  });
}

}  // namespace
}  // namespace rtc
