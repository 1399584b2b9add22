#include "pc/api/peer_connection_factory_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "base/rtc/ref_count.h"

namespace vexo {
namespace peer_connection_factory_interface_test {

// Overrides none of the optional operations.
class BareFactory : public PeerConnectionFactoryInterface {};

// Counts how many capturers are alive.
class CountedCapturer : public VideoCapturer {
 public:
  explicit CountedCapturer(int* alive) : alive_(alive) { ++*alive_; }
  ~CountedCapturer() override { --*alive_; }

 private:
  int* alive_;
};

class FakeSource : public VideoTrackSourceInterface {
 public:
  explicit FakeSource(std::unique_ptr<VideoCapturer> capturer)
      : capturer_(std::move(capturer)) {}
  bool remote() const override { return false; }
  bool is_screencast() const override { return false; }

 private:
  std::unique_ptr<VideoCapturer> capturer_;
};

// Makes a source that keeps the capturer it is given.
class KeepingFactory : public PeerConnectionFactoryInterface {
 public:
  using PeerConnectionFactoryInterface::CreateVideoSource;
  rtc::scoped_refptr<VideoTrackSourceInterface> CreateVideoSource(
      std::unique_ptr<VideoCapturer> capturer) override {
    return new rtc::RefCountedObject<FakeSource>(std::move(capturer));
  }
};

TEST(PeerConnectionFactoryInterfaceTest, DefaultsCreateNothing) {
  rtc::scoped_refptr<BareFactory> factory(
      new rtc::RefCountedObject<BareFactory>());
  RTCConfiguration config;
  EXPECT_EQ(
      nullptr,
      factory->CreatePeerConnection(config, PeerConnectionDependencies(nullptr))
          .get());
  EXPECT_EQ(nullptr,
            factory
                ->CreatePeerConnection(config, std::unique_ptr<PortAllocator>(),
                                       nullptr, nullptr)
                .get());
  for (MediaType type : {MEDIA_TYPE_AUDIO, MEDIA_TYPE_VIDEO, MEDIA_TYPE_DATA}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(RtpCapabilities(), factory->GetRtpSenderCapabilities(type));
    EXPECT_EQ(RtpCapabilities(), factory->GetRtpReceiverCapabilities(type));
  }

  // Every form releases the capturer it was given and makes no source.
  int alive = 0;
  EXPECT_EQ(
      nullptr,
      factory->CreateVideoSource(std::make_unique<CountedCapturer>(&alive))
          .get());
  EXPECT_EQ(0, alive);
  EXPECT_EQ(nullptr, factory
                         ->CreateVideoSource(
                             std::make_unique<CountedCapturer>(&alive), nullptr)
                         .get());
  EXPECT_EQ(0, alive);
  EXPECT_EQ(nullptr,
            factory->CreateVideoSource(new CountedCapturer(&alive)).get());
  EXPECT_EQ(0, alive);
  EXPECT_EQ(
      nullptr,
      factory->CreateVideoSource(static_cast<VideoCapturer*>(nullptr)).get());
}

TEST(PeerConnectionFactoryInterfaceTest, RawCapturerFormHandsOwnershipOn) {
  rtc::scoped_refptr<KeepingFactory> factory(
      new rtc::RefCountedObject<KeepingFactory>());
  int alive = 0;
  rtc::scoped_refptr<VideoTrackSourceInterface> source =
      factory->CreateVideoSource(new CountedCapturer(&alive));
  ASSERT_NE(nullptr, source.get());
  // The source kept it: not released by the call.
  EXPECT_EQ(1, alive);
  source = nullptr;
  EXPECT_EQ(0, alive);
}

TEST(PeerConnectionFactoryInterfaceTest, DependenciesDefaults) {
  PeerConnectionFactoryDependencies deps;
  EXPECT_EQ(nullptr, deps.network_thread);
  EXPECT_EQ(nullptr, deps.worker_thread);
  EXPECT_EQ(nullptr, deps.signaling_thread);
  EXPECT_FALSE(deps.reserved_component_1);
  EXPECT_FALSE(deps.reserved_component_2);
  const FactoryOptions& o = deps.options;
  EXPECT_FALSE(o.media_log_file_enabled);
  EXPECT_FALSE(o.memory_report_enabled);
  EXPECT_FALSE(o.disable_encryption);
  EXPECT_FALSE(o.disable_sctp_data_channels);
  EXPECT_EQ(16, o.network_ignore_mask);
  EXPECT_EQ(2, o.ssl_max_version);
  EXPECT_EQ(CryptoOptions(), o.crypto_options);
  EXPECT_FALSE(o.crypto_options.gcm_suites);
  EXPECT_FALSE(o.reserved_9a || o.reserved_9b || o.reserved_9c ||
               o.reserved_9d);
  EXPECT_EQ("", o.sdk_version);
  EXPECT_EQ("", o.device_id);
  EXPECT_EQ(2, o.env);
  EXPECT_EQ(0, o.http_client_factory.use_count());
  EXPECT_EQ(300, o.reserved_14a);
  EXPECT_EQ(2000, o.reserved_14b);
  EXPECT_EQ(2000, o.stats_freq_ms);
  EXPECT_EQ(0, o.engine_mode);
  EXPECT_EQ(0, o.resource_manager.use_count());
}

class CountedComponent : public FactoryComponent {
 public:
  explicit CountedComponent(int* alive) : alive_(alive) { ++*alive_; }
  ~CountedComponent() override { --*alive_; }

 private:
  int* alive_;
};

TEST(PeerConnectionFactoryInterfaceTest, DependenciesMove) {
  int alive = 0;
  rtc::Thread* const network = reinterpret_cast<rtc::Thread*>(0x10);
  auto shared = std::make_shared<int>(7);
  {
    PeerConnectionFactoryDependencies source;
    source.network_thread = network;
    source.reserved_component_1 = std::make_unique<CountedComponent>(&alive);
    source.reserved_component_2 = std::make_unique<CountedComponent>(&alive);
    source.options.disable_encryption = true;
    source.options.network_ignore_mask = 1;
    source.options.memory_report_enabled = true;
    source.options.sdk_version = "a sdk version longer than any short buffer";
    source.options.device_id = "dev";
    source.options.http_client_factory =
        std::shared_ptr<HttpClientAdapterFactory>(shared, nullptr);
    source.options.resource_manager =
        std::shared_ptr<ResourceManager>(shared, nullptr);
    ASSERT_EQ(2, alive);

    PeerConnectionFactoryDependencies moved(std::move(source));
    // Owned components, texts and shared objects move; the rest is copied.
    EXPECT_TRUE(moved.reserved_component_1 && moved.reserved_component_2);
    // NOLINTNEXTLINE(bugprone-use-after-move)
    EXPECT_FALSE(source.reserved_component_1 || source.reserved_component_2);
    EXPECT_EQ("a sdk version longer than any short buffer",
              moved.options.sdk_version);
    EXPECT_EQ("dev", moved.options.device_id);
    EXPECT_EQ(0, source.options.http_client_factory.use_count());
    EXPECT_EQ(0, source.options.resource_manager.use_count());
    EXPECT_EQ(3, shared.use_count());
    EXPECT_EQ(network, moved.network_thread);
    EXPECT_EQ(network, source.network_thread);
    EXPECT_TRUE(moved.options.disable_encryption);
    EXPECT_TRUE(source.options.disable_encryption);
    EXPECT_EQ(1, moved.options.network_ignore_mask);
    EXPECT_EQ(std::optional<bool>(true), moved.options.memory_report_enabled);

    PeerConnectionFactoryDependencies assigned;
    assigned.reserved_component_1 = std::make_unique<CountedComponent>(&alive);
    ASSERT_EQ(3, alive);
    assigned = std::move(moved);
    // The component the target held is released, the moved ones kept.
    EXPECT_EQ(2, alive);
    EXPECT_EQ(3, shared.use_count());
    EXPECT_EQ("dev", assigned.options.device_id);
  }
  EXPECT_EQ(0, alive);
  EXPECT_EQ(1, shared.use_count());
}

}  // namespace peer_connection_factory_interface_test
}  // namespace vexo
