#include "pc/dtls_srtp/dtls_transport_object.h"

#include <utility>

namespace vexo {

DtlsTransportObject::DtlsTransportObject(
    std::shared_ptr<DtlsTransport>&& transport)
    : owner_thread_(std::this_thread::get_id()),
      internal_(std::move(transport)) {
  transport.reset();
  if (internal_) {
    state_ = internal_->dtls_state();
    internal_->SignalDtlsState.connect(
        this, &DtlsTransportObject::OnInternalDtlsState);
  }
}

DtlsTransportObject::~DtlsTransportObject() {
  DisconnectAll();
}

void DtlsTransportObject::AddRef() const {
  ref_count_.fetch_add(1);
}

rtc::RefCountReleaseStatus DtlsTransportObject::Release() const {
  if (ref_count_.fetch_sub(1) == 1) {
    delete this;
    return rtc::RefCountReleaseStatus::kDroppedLastRef;
  }
  return rtc::RefCountReleaseStatus::kOtherRefsRemained;
}

void DtlsTransportObject::Clear() {
  if (!internal_)
    return;
  const int32_t last_state = internal_->dtls_state();
  internal_->SignalDtlsState.disconnect(this);
  internal_.reset();
  state_ = kDtlsClosed;
  if (last_state != kDtlsClosed && observer_)
    observer_->OnStateChange(kDtlsClosed);
}

void DtlsTransportObject::OnInternalDtlsState(
    DtlsTransportInternal* /*transport*/,
    int32_t state) {
  state_ = state;
  if (observer_)
    observer_->OnStateChange(state);
}

}  // namespace vexo
