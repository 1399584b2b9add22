#include "base/rtc/async_resolver.h"

#include "base/rtc/net_helpers.h"

namespace rtc {

AsyncHostResolver::AsyncHostResolver() : error_(-1) {}

AsyncHostResolver::~AsyncHostResolver() {}

void AsyncHostResolver::Start(const SocketAddress& addr) {
  addr_ = addr;
  SignalThread::Start();
}

bool AsyncHostResolver::GetResolvedAddress(int family,
                                           SocketAddress* addr) const {
  if (error_ != 0 || addresses_.empty())
    return false;
  *addr = addr_;
  for (const IPAddress& ip : addresses_) {
    if (family == ip.family()) {
      addr->SetResolvedIP(ip);
      return true;
    }
  }
  return false;
}

int AsyncHostResolver::GetError() const {
  return error_;
}

void AsyncHostResolver::Destroy(bool wait) {
  SignalThread::Destroy(wait);
}

void AsyncHostResolver::DoWork() {
  // An unresolved name has no family yet, so both are asked for.
  error_ =
      ResolveHostname(addr_.hostname().c_str(), addr_.family(), &addresses_);
}

void AsyncHostResolver::OnWorkDone() {
  SignalResolved(this);
}

}  // namespace rtc
