// The shared, observable handle of one DTLS transport that a JSEP transport
// keeps for each of its components. It tells one observer the DTLS state
// and lets the JSEP transport controller swap the DTLS transport under it
// when media moves between the server path and a direct peer path.
// Reference-counted (rtc::make_ref_counted); state changes arrive on the
// network thread, ReplaceDtlsTransportInternal may be called from any thread
// and runs on the thread that built the handle.
#ifndef PC_DTLS_SRTP_DTLS_TRANSPORT_HANDLE_H_
#define PC_DTLS_SRTP_DTLS_TRANSPORT_HANDLE_H_

#include <cstdint>
#include <memory>

#include "base/rtc/ref_count.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/thread.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"
#include "pc/dtls_srtp/dtls_transport_object.h"

namespace vexo {

class DtlsTransportHandle : public rtc::RefCountInterface,
                            public rtc::SignalReceiver {
 public:
  explicit DtlsTransportHandle(
      std::shared_ptr<DtlsTransportInternal> internal_dtls_transport);
  ~DtlsTransportHandle() override;
  DtlsTransportHandle(const DtlsTransportHandle&) = delete;
  DtlsTransportHandle& operator=(const DtlsTransportHandle&) = delete;

  // The DTLS state; closed without an internal transport.
  int32_t Information() const;
  void RegisterObserver(DtlsTransportObserver* observer) {
    observer_ = observer;
  }
  void UnregisterObserver() { observer_ = nullptr; }

  // Drops the internal transport; the observer hears "closed" unless the
  // transport was closed already. Nothing happens without one.
  void Clear();
  // Swaps the internal transport (on the owner thread). The observer hears
  // "closed" for the old one unless it was closed; the new one's state is
  // told when it next changes.
  void ReplaceDtlsTransportInternal(
      std::shared_ptr<DtlsTransportInternal> new_dtls_transport);

  DtlsTransportInternal* internal() const {
    return internal_dtls_transport_.get();
  }
  rtc::Thread* owner_thread() const { return owner_thread_; }

 private:
  void OnInternalDtlsState(DtlsTransportInternal* transport, int32_t state);
  void DropInternal();

  DtlsTransportObserver* observer_ = nullptr;
  rtc::Thread* const owner_thread_;
  std::shared_ptr<DtlsTransportInternal> internal_dtls_transport_;
};

}  // namespace vexo

#endif  // PC_DTLS_SRTP_DTLS_TRANSPORT_HANDLE_H_
