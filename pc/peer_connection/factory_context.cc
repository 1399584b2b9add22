#include "pc/peer_connection/factory_context.h"

#include "base/rtc/helpers.h"
#include "base/rtc/time_utils.h"

namespace vexo {

rtc::scoped_refptr<FactoryContext> FactoryContext::Create(
    rtc::Thread* network_thread,
    rtc::Thread* worker_thread,
    rtc::Thread* signaling_thread) {
  return rtc::scoped_refptr<FactoryContext>(
      new FactoryContext(network_thread, worker_thread, signaling_thread));
}

FactoryContext::FactoryContext(rtc::Thread* network_thread,
                               rtc::Thread* worker_thread,
                               rtc::Thread* signaling_thread)
    : network_thread_(network_thread),
      worker_thread_(worker_thread),
      signaling_thread_(signaling_thread) {
  if (!network_thread_) {
    owned_network_thread_ = rtc::Thread::CreateWithSocketServer();
    owned_network_thread_->SetName("pc_network_thread", nullptr);
    owned_network_thread_->Start();
    network_thread_ = owned_network_thread_.get();
  }
  if (!worker_thread_) {
    owned_worker_thread_ = rtc::Thread::Create();
    owned_worker_thread_->SetName("pc_worker_thread", nullptr);
    owned_worker_thread_->Start();
    worker_thread_ = owned_worker_thread_.get();
  }
  if (!signaling_thread_) {
    signaling_thread_ = rtc::ThreadManager::Instance()->CurrentThread();
    if (!signaling_thread_) {
      signaling_thread_ = rtc::ThreadManager::Instance()->WrapCurrentThread();
      wraps_current_thread_ = true;
    }
  }
  // The seed only feeds the generator; the base layer keeps its secure
  // source whatever it is given (a time seed is guessable).
  rtc::InitRandom(static_cast<int>(rtc::TimeMillis()));
  network_manager_ = std::make_unique<rtc::EnumeratingNetworkManager>();
  packet_socket_factory_ =
      std::make_unique<BasicPacketSocketFactory>(network_thread_);
}

FactoryContext::~FactoryContext() {
  packet_socket_factory_.reset();
  if (network_manager_) {
    // The manager's timers live on the network thread.
    network_thread_->Invoke(RTC_FROM_HERE,
                            [this] { network_manager_.reset(); });
    network_manager_.reset();
  }
  if (wraps_current_thread_)
    rtc::ThreadManager::Instance()->UnwrapCurrentThread();
  owned_worker_thread_.reset();
  owned_network_thread_.reset();
}

void FactoryContext::AddRef() const {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

rtc::RefCountReleaseStatus FactoryContext::Release() const {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return rtc::RefCountReleaseStatus::kDroppedLastRef;
  }
  return rtc::RefCountReleaseStatus::kOtherRefsRemained;
}

}  // namespace vexo
