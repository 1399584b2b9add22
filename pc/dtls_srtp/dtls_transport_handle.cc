#include "pc/dtls_srtp/dtls_transport_handle.h"

#include <utility>

#include "base/rtc/location.h"
#include "base/rtc/pc_log.h"

namespace vexo {

DtlsTransportHandle::DtlsTransportHandle(
    std::shared_ptr<DtlsTransportInternal> internal_dtls_transport)
    : owner_thread_(rtc::Thread::Current()),
      internal_dtls_transport_(std::move(internal_dtls_transport)) {
  if (internal_dtls_transport_) {
    internal_dtls_transport_->SignalDtlsState.connect(
        this, &DtlsTransportHandle::OnInternalDtlsState);
  }
}

DtlsTransportHandle::~DtlsTransportHandle() {
  if (internal_dtls_transport_)
    internal_dtls_transport_->SignalDtlsState.disconnect(this);
}

int32_t DtlsTransportHandle::Information() const {
  return internal_dtls_transport_ ? internal_dtls_transport_->dtls_state()
                                  : kDtlsClosed;
}

void DtlsTransportHandle::DropInternal() {
  if (!internal_dtls_transport_)
    return;
  const int32_t last_state = internal_dtls_transport_->dtls_state();
  internal_dtls_transport_->SignalDtlsState.disconnect(this);
  internal_dtls_transport_.reset();
  if (last_state != kDtlsClosed && observer_)
    observer_->OnStateChange(Information());
}

void DtlsTransportHandle::Clear() {
  DropInternal();
}

void DtlsTransportHandle::ReplaceDtlsTransportInternal(
    std::shared_ptr<DtlsTransportInternal> new_dtls_transport) {
  if (new_dtls_transport == internal_dtls_transport_)
    return;
  auto replace = [this, &new_dtls_transport] {
    DropInternal();
    internal_dtls_transport_ = std::move(new_dtls_transport);
    if (internal_dtls_transport_) {
      internal_dtls_transport_->SignalDtlsState.connect(
          this, &DtlsTransportHandle::OnInternalDtlsState);
    }
    PC_LOG("dtls_transport", LS_INFO)
        << "DtlsTransport::ReplaceDtlsTransportInternal invoked";
  };
  if (owner_thread_ && !owner_thread_->IsCurrent()) {
    owner_thread_->Invoke<void>(
        RTC_FROM_HERE_WITH_FUNCTION("ReplaceDtlsTransportInternal"), replace);
  } else {
    replace();
  }
}

void DtlsTransportHandle::OnInternalDtlsState(
    DtlsTransportInternal* /*transport*/,
    int32_t /*state*/) {
  if (observer_)
    observer_->OnStateChange(Information());
}

}  // namespace vexo
