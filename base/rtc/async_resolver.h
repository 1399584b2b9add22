#ifndef BASE_RTC_ASYNC_RESOLVER_H_
#define BASE_RTC_ASYNC_RESOLVER_H_

#include <vector>

#include "base/rtc/ip_address.h"
#include "base/rtc/signal_thread.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/socket_address.h"

namespace rtc {

// A host-name lookup that reports back on the thread that started it.
class HostResolver {
 public:
  virtual ~HostResolver() {}

  virtual void Start(const SocketAddress& addr) = 0;
  // The address given to Start with the first result of `family` as its IP
  // (host name and port kept). False when the lookup failed or found no
  // address of that family.
  virtual bool GetResolvedAddress(int family, SocketAddress* addr) const = 0;
  // -1 until the lookup has finished, then 0 or the getaddrinfo error code.
  virtual int GetError() const = 0;
  // Ends the object's use; it goes away when the lookup has finished.
  virtual void Destroy(bool wait) = 0;

  // Raised once on the starting thread when the lookup has finished.
  Signal<HostResolver*> SignalResolved;
};

// Resolves on a worker thread (a SignalThread). The starting thread must have
// a Thread. Never delete it: call Destroy.
class AsyncHostResolver : public SignalThread, public HostResolver {
 public:
  AsyncHostResolver();

  void Start(const SocketAddress& addr) override;
  bool GetResolvedAddress(int family, SocketAddress* addr) const override;
  int GetError() const override;
  void Destroy(bool wait) override;

  const std::vector<IPAddress>& addresses() const { return addresses_; }
  void set_error(int error) { error_ = error; }

 protected:
  ~AsyncHostResolver() override;

  void DoWork() override;
  void OnWorkDone() override;

 private:
  SocketAddress addr_;
  std::vector<IPAddress> addresses_;
  int error_;
};

}  // namespace rtc

#endif  // BASE_RTC_ASYNC_RESOLVER_H_
