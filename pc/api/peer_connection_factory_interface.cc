#include "pc/api/peer_connection_factory_interface.h"

#include <utility>

namespace vexo {

PeerConnectionFactoryDependencies::PeerConnectionFactoryDependencies() =
    default;
PeerConnectionFactoryDependencies::PeerConnectionFactoryDependencies(
    PeerConnectionFactoryDependencies&&) = default;
PeerConnectionFactoryDependencies& PeerConnectionFactoryDependencies::operator=(
    PeerConnectionFactoryDependencies&&) = default;
PeerConnectionFactoryDependencies::~PeerConnectionFactoryDependencies() =
    default;

rtc::scoped_refptr<VideoTrackSourceInterface>
PeerConnectionFactoryInterface::CreateVideoSource(VideoCapturer* capturer) {
  return CreateVideoSource(std::unique_ptr<VideoCapturer>(capturer));
}

}  // namespace vexo
