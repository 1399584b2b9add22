#include "room/connection/channel_transport_holder.h"

#include <utility>

#include "pc/dtls_srtp/dtls_transport.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"
#include "room/connection/ice_channel.h"

namespace vexo {

ChannelTransportHolder::ChannelTransportHolder(
    std::shared_ptr<DtlsTransportInternal> dtls)
    : dtls_(std::move(dtls)) {}

ChannelTransportHolder::~ChannelTransportHolder() = default;

bool ChannelTransportHolder::IsReady() const {
  return dtls_ && dtls_->ice_transport() && dtls_->in_use();
}

void ChannelTransportHolder::HandOverTo(TransportHolder* destination) {
  if (!dtls_ || !destination)
    return;
  std::shared_ptr<DtlsTransportInternal> target =
      destination->GetDtlsTransport();
  // A controller moved onto nothing would lose its transport.
  if (!target || target == dtls_)
    return;
  dtls_->RequestDtlsTransportSwitch(std::move(target));
}

void ChannelTransportHolder::Activate(int32_t direction) {
  if (dtls_)
    dtls_->NotifyRtpTransportSwitched(direction);
}

IceTransportInternal* ChannelTransportHolder::GetIceTransport() {
  return dtls_ ? dtls_->ice_transport() : nullptr;
}

std::shared_ptr<TransportHolder> MakeChannelTransportHolder(
    const std::shared_ptr<ICEChannel>& channel) {
  if (!channel)
    return nullptr;
  std::shared_ptr<DtlsTransport> dtls = channel->GetDtlsTransport();
  if (!dtls)
    return nullptr;
  return std::make_shared<ChannelTransportHolder>(std::move(dtls));
}

}  // namespace vexo
