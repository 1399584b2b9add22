// A reference-counted handle over a shared DTLS transport, as handed to the
// API layer. Clear drops the internal transport and, unless it was already
// closed, tells the observer that it is now closed. Created and cleared on
// the network thread; the reference count is atomic.
#ifndef PC_DTLS_SRTP_DTLS_TRANSPORT_OBJECT_H_
#define PC_DTLS_SRTP_DTLS_TRANSPORT_OBJECT_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "base/rtc/ref_count.h"
#include "base/rtc/sigslot.h"
#include "pc/dtls_srtp/dtls_transport.h"

namespace vexo {

class DtlsTransportObserver {
 public:
  virtual ~DtlsTransportObserver() = default;
  virtual void OnStateChange(int32_t state) = 0;
};

class DtlsTransportObject : public rtc::SignalReceiver {
 public:
  // Takes the shared reference over (the argument is left empty).
  explicit DtlsTransportObject(std::shared_ptr<DtlsTransport>&& transport);
  ~DtlsTransportObject() override;
  DtlsTransportObject(const DtlsTransportObject&) = delete;
  DtlsTransportObject& operator=(const DtlsTransportObject&) = delete;

  void AddRef() const;
  // Destroys the object when the last reference goes.
  rtc::RefCountReleaseStatus Release() const;
  int32_t ref_count() const { return ref_count_.load(); }

  void RegisterObserver(DtlsTransportObserver* observer) {
    observer_ = observer;
  }
  void Clear();
  DtlsTransport* internal() const { return internal_.get(); }
  int32_t state() const { return state_; }
  std::thread::id owner_thread() const { return owner_thread_; }

 private:
  void OnInternalDtlsState(DtlsTransportInternal* transport, int32_t state);

  mutable std::atomic<int32_t> ref_count_{0};
  const std::thread::id owner_thread_;
  std::shared_ptr<DtlsTransport> internal_;
  DtlsTransportObserver* observer_ = nullptr;
  int32_t state_ = kDtlsNew;
};

}  // namespace vexo

#endif  // PC_DTLS_SRTP_DTLS_TRANSPORT_OBJECT_H_
