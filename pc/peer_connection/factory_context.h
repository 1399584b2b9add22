// The threads and network objects shared by the peer connection factory and
// every peer connection it makes. Reference counted: the factory and each
// peer connection hold it, and the last release destroys it.
//
// Threads not given are created and owned here ("pc_network_thread" with a
// socket server, "pc_worker_thread" without one); a missing signaling thread
// is the calling thread, wrapped in a Thread when it has none and unwrapped
// again at destruction (so destroy the context on that thread). The network
// manager and the packet socket factory are owned; destruction removes them
// before it stops and joins the owned threads.
#ifndef PC_PEER_CONNECTION_FACTORY_CONTEXT_H_
#define PC_PEER_CONNECTION_FACTORY_CONTEXT_H_

#include <atomic>
#include <memory>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/network.h"
#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/thread.h"

namespace vexo {

class FactoryContext : public rtc::RefCountInterface {
 public:
  static rtc::scoped_refptr<FactoryContext> Create(
      rtc::Thread* network_thread,
      rtc::Thread* worker_thread,
      rtc::Thread* signaling_thread);

  void AddRef() const override;
  rtc::RefCountReleaseStatus Release() const override;

  rtc::Thread* network_thread() const { return network_thread_; }
  rtc::Thread* worker_thread() const { return worker_thread_; }
  rtc::Thread* signaling_thread() const { return signaling_thread_; }
  bool wraps_current_thread() const { return wraps_current_thread_; }
  // The threads this context created (null when given).
  rtc::Thread* owned_network_thread() const {
    return owned_network_thread_.get();
  }
  rtc::Thread* owned_worker_thread() const {
    return owned_worker_thread_.get();
  }
  rtc::NetworkManager* network_manager() const {
    return network_manager_.get();
  }
  BasicPacketSocketFactory* packet_socket_factory() const {
    return packet_socket_factory_.get();
  }

 protected:
  FactoryContext(rtc::Thread* network_thread,
                 rtc::Thread* worker_thread,
                 rtc::Thread* signaling_thread);
  ~FactoryContext() override;

 private:
  bool wraps_current_thread_ = false;
  std::unique_ptr<rtc::Thread> owned_network_thread_;
  std::unique_ptr<rtc::Thread> owned_worker_thread_;
  rtc::Thread* network_thread_;
  rtc::Thread* worker_thread_;
  rtc::Thread* signaling_thread_;
  std::unique_ptr<rtc::NetworkManager> network_manager_;
  std::unique_ptr<BasicPacketSocketFactory> packet_socket_factory_;
  mutable std::atomic<int> ref_count_{0};
};

}  // namespace vexo

#endif  // PC_PEER_CONNECTION_FACTORY_CONTEXT_H_
