// Makes the host-name resolvers that the ICE transport uses for remote
// candidates carrying a host name instead of an address.
#ifndef PC_ICE_ASYNC_RESOLVER_FACTORY_H_
#define PC_ICE_ASYNC_RESOLVER_FACTORY_H_

#include "base/rtc/async_resolver.h"

namespace vexo {

class AsyncResolverFactory {
 public:
  virtual ~AsyncResolverFactory() = default;
  // A new resolver; the caller ends it with Destroy(false), posted to the
  // network thread.
  virtual rtc::HostResolver* Create() = 0;
};

}  // namespace vexo

#endif  // PC_ICE_ASYNC_RESOLVER_FACTORY_H_
