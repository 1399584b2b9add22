// The record from which the peer connection factory is created, the
// factory's option record, and the factory's interface with the default
// bodies of its optional operations.
#ifndef PC_PEER_CONNECTION_FACTORY_INTERFACE_H_
#define PC_PEER_CONNECTION_FACTORY_INTERFACE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/rtc/ref_count.h"
#include "base/rtc/rtc_certificate_generator.h"
#include "base/rtc/scoped_refptr.h"
#include "pc/peer_connection_interface.h"
#include "pc/port_allocator.h"
#include "pc/rtp_parameters.h"
#include "pc/video_capturer.h"
#include "pc/video_track_source_interface.h"

namespace rtc {
class Thread;
}  // namespace rtc

namespace vexo {

class HttpClientFactory;
class MediaConstraintsInterface;
class ResourceManager;

// The factory's options, kept by the factory and handed to the media engine.
// Unnamed settings are kept as reserved_* with their defaults.
struct FactoryOptions {
  bool media_log_file_enabled = false;
  std::optional<bool> memory_report_enabled;
  bool disable_encryption = false;
  bool disable_sctp_data_channels = false;
  bool reserved_5 = false;
  // Handed to every port allocator.
  int32_t network_ignore_mask = 16;
  int32_t ssl_max_version = 2;
  CryptoOptions crypto_options;
  // The first goes to the audio receive settings, the other three to the
  // video receive settings of the media engine's global context.
  std::optional<bool> reserved_9a;
  std::optional<bool> reserved_9b;
  std::optional<bool> reserved_9c;
  std::optional<bool> reserved_9d;
  std::string sdk_version;
  std::string device_id;
  // Environment type.
  int32_t env = 2;
  std::shared_ptr<HttpClientFactory> http_client_factory;
  int32_t reserved_14a = 300;
  int32_t reserved_14b = 2000;
  int32_t stats_freq_ms = 2000;
  // 4 and 5 select the real-time-streaming media engine.
  int32_t engine_mode = 0;
  bool reserved_17 = false;
  std::shared_ptr<ResourceManager> resource_manager;
};

// An owned component of the factory's creation record that the factory
// does not take; the record releases it.
class FactoryComponent {
 public:
  virtual ~FactoryComponent() = default;
};

// Moved into the factory when it is created. A move takes the owned
// components, texts and shared objects and copies the rest; members are
// released in reverse order.
struct PeerConnectionFactoryDependencies {
  PeerConnectionFactoryDependencies();
  PeerConnectionFactoryDependencies(PeerConnectionFactoryDependencies&&);
  PeerConnectionFactoryDependencies& operator=(
      PeerConnectionFactoryDependencies&&);
  ~PeerConnectionFactoryDependencies();

  rtc::Thread* network_thread = nullptr;    // Not owned.
  rtc::Thread* worker_thread = nullptr;     // Not owned.
  rtc::Thread* signaling_thread = nullptr;  // Not owned.
  std::unique_ptr<FactoryComponent> reserved_component_1;
  std::unique_ptr<FactoryComponent> reserved_component_2;
  FactoryOptions options;
};

// The optional operations of the peer connection factory, with their
// defaults: nothing is created and capabilities are empty.
class PeerConnectionFactoryInterface : public rtc::RefCountInterface {
 public:
  virtual rtc::scoped_refptr<PeerConnectionInterface> CreatePeerConnection(
      const RTCConfiguration& /*configuration*/,
      PeerConnectionDependencies /*dependencies*/) {
    return nullptr;
  }
  virtual rtc::scoped_refptr<PeerConnectionInterface> CreatePeerConnection(
      const RTCConfiguration& /*configuration*/,
      std::unique_ptr<PortAllocator> /*allocator*/,
      std::unique_ptr<rtc::RTCCertificateGenerator> /*certificate_maker*/,
      PeerConnectionObserver* /*observer*/) {
    return nullptr;
  }
  virtual RtpCapabilities GetRtpSenderCapabilities(
      MediaType /*media_type*/) const {
    return RtpCapabilities();
  }
  virtual RtpCapabilities GetRtpReceiverCapabilities(
      MediaType /*media_type*/) const {
    return RtpCapabilities();
  }
  // The capturer passes to the source, or is released with the call when
  // the source does not keep it.
  virtual rtc::scoped_refptr<VideoTrackSourceInterface> CreateVideoSource(
      std::unique_ptr<VideoCapturer> /*capturer*/) {
    return nullptr;
  }
  virtual rtc::scoped_refptr<VideoTrackSourceInterface> CreateVideoSource(
      std::unique_ptr<VideoCapturer> /*capturer*/,
      const MediaConstraintsInterface* /*constraints*/) {
    return nullptr;
  }
  // Takes ownership of `capturer` and hands it to the first form; it is
  // released afterwards unless that form kept it.
  virtual rtc::scoped_refptr<VideoTrackSourceInterface> CreateVideoSource(
      VideoCapturer* capturer);

 protected:
  ~PeerConnectionFactoryInterface() override = default;
};

}  // namespace vexo

#endif  // PC_PEER_CONNECTION_FACTORY_INTERFACE_H_
