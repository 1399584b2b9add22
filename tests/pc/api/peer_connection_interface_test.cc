#include "pc/api/peer_connection_interface.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/ref_count.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace peer_connection_interface_test {

// Overrides none of the optional operations.
class BarePeerConnection : public PeerConnectionInterface {};

// Overrides one form of each pair; the other default must reach it.
class BitratePeerConnection : public PeerConnectionInterface {
 public:
  using PeerConnectionInterface::SetBitrate;
  RTCError SetBitrate(const BitrateParameters& bitrate) override {
    seen = bitrate;
    return RTCError::OK();
  }
  RTCError RemoveTrackNew(RtpSenderInterface*) override {
    ++removed;
    return RTCError::OK();
  }
  BitrateParameters seen;
  int removed = 0;
};

TEST(PeerConnectionInterfaceTest, DefaultsThatCallEachOtherEnd) {
  rtc::scoped_refptr<BarePeerConnection> pc(
      new rtc::RefCountedObject<BarePeerConnection>());
  EXPECT_FALSE(pc->RemoveTrack(nullptr));
  RTCError error = pc->RemoveTrackNew(nullptr);
  EXPECT_EQ(RTCErrorType::UNSUPPORTED_OPERATION, error.type());
  EXPECT_STREQ("Not implemented", error.message());
  BitrateSettings settings;
  settings.max_bitrate_bps = 1000;
  EXPECT_EQ(RTCErrorType::UNSUPPORTED_OPERATION,
            pc->SetBitrate(settings).type());
  EXPECT_EQ(RTCErrorType::UNSUPPORTED_OPERATION,
            pc->SetBitrate(BitrateParameters()).type());
  EXPECT_EQ(4, pc->peer_connection_state());
  EXPECT_EQ(4, pc->standardized_ice_connection_state());
  EXPECT_FALSE(pc->SetConfiguration(RTCConfiguration()));
  EXPECT_EQ(RTCConfiguration(), pc->GetConfiguration());
  EXPECT_EQ(0, pc->OnPacketReceived("x", 1));

  rtc::scoped_refptr<BitratePeerConnection> over(
      new rtc::RefCountedObject<BitratePeerConnection>());
  settings.min_bitrate_bps = 10;
  settings.start_bitrate_bps = 500;
  EXPECT_TRUE(over->SetBitrate(settings).ok());
  EXPECT_EQ(10, *over->seen.min_bitrate_bps);
  EXPECT_EQ(500, *over->seen.current_bitrate_bps);
  EXPECT_EQ(1000, *over->seen.max_bitrate_bps);
  EXPECT_TRUE(over->RemoveTrack(nullptr));
  EXPECT_EQ(1, over->removed);
}

TEST(PeerConnectionInterfaceTest, ConfigurationDefaultsAndValidation) {
  RTCConfiguration c;
  EXPECT_EQ(3, c.type);
  EXPECT_EQ(0, c.bundle_mode);
  EXPECT_EQ(1, c.rtcp_mux_mode);
  EXPECT_EQ(5, c.ipv6_network_limit);
  EXPECT_EQ(-1, c.ice_receiving_timeout);
  EXPECT_EQ(50, c.reserved_17);
  EXPECT_EQ(1000, c.reserved_31);
  EXPECT_EQ(5000, c.reserved_32);
  EXPECT_FALSE(c.enable_dtls_srtp);
  EXPECT_FALSE(c.crypto_options);
  EXPECT_TRUE(ValidateConfiguration(c).ok());
  RTCConfiguration copy = c;
  copy.bundle_mode = 1;
  EXPECT_NE(c, copy);

  rtc::test::CapturingLogSink sink;
  c.ice_regather_interval_range = std::make_pair(1000, 2000);
  RTCError error = ValidateConfiguration(c);
  EXPECT_EQ(RTCErrorType::INVALID_PARAMETER, error.type());
  EXPECT_STREQ(
      "ice_regather_interval_range specified but continual gathering policy "
      "is GATHER_ONCE",
      error.message());
  EXPECT_TRUE(sink.Contains("Invalid configuration: "));
  c.continual_gathering_policy = 1;
  EXPECT_TRUE(ValidateConfiguration(c).ok());

  ConfigMessage m("joinRoom", "{}", "signalserver");
  EXPECT_EQ("application/json", m.content_type);
  MediaTransportSendParams p;
  EXPECT_EQ(0, p.type);
  EXPECT_FALSE(p.ordered);
  EXPECT_FALSE(MediaTransportSettings().keying_material);
  EXPECT_EQ(0, RtpTransceiverInit().direction);
}

// Every default that answers with an error, through a class that overrides
// nothing: the type and the exact text callers see.
TEST(PeerConnectionInterfaceTest, ErrorDefaultsOfABarePeerConnection) {
  rtc::scoped_refptr<BarePeerConnection> pc(
      new rtc::RefCountedObject<BarePeerConnection>());
  RtpTransceiverInit init;
  init.direction = 2;
  init.stream_ids = {"s"};
  struct Case {
    const char* operation;
    std::function<RTCError()> call;
    RTCErrorType type;
    const char* message;
  };
  const Case cases[] = {
      {"AddTrack",
       [&] { return pc->AddTrack(nullptr, {"stream"}).MoveError(); },
       RTCErrorType::UNSUPPORTED_OPERATION, "Not implemented"},
      {"AddTransceiver(track)",
       [&] { return pc->AddTransceiver(nullptr).MoveError(); },
       RTCErrorType::INTERNAL_ERROR, "not implemented"},
      {"AddTransceiver(track, init)",
       [&] { return pc->AddTransceiver(nullptr, init).MoveError(); },
       RTCErrorType::INTERNAL_ERROR, "not implemented"},
      {"AddTransceiver(audio)",
       [&] { return pc->AddTransceiver(MEDIA_TYPE_AUDIO).MoveError(); },
       RTCErrorType::INTERNAL_ERROR, "not implemented"},
      {"AddTransceiver(video, init)",
       [&] { return pc->AddTransceiver(MEDIA_TYPE_VIDEO, init).MoveError(); },
       RTCErrorType::INTERNAL_ERROR, "not implemented"},
      {"RemoveTrackNew", [&] { return pc->RemoveTrackNew(nullptr); },
       RTCErrorType::UNSUPPORTED_OPERATION, "Not implemented"},
      {"SetBitrate(settings)",
       [&] { return pc->SetBitrate(BitrateSettings()); },
       RTCErrorType::UNSUPPORTED_OPERATION, "Not implemented"},
      {"SetBitrate(parameters)",
       [&] { return pc->SetBitrate(BitrateParameters()); },
       RTCErrorType::UNSUPPORTED_OPERATION, "Not implemented"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    RTCError error = c.call();
    EXPECT_FALSE(error.ok());
    EXPECT_EQ(c.type, error.type());
    EXPECT_STREQ(c.message, error.message());
  }
}

TEST(PeerConnectionInterfaceTest, ValueDefaultsOfABarePeerConnection) {
  rtc::scoped_refptr<BarePeerConnection> pc(
      new rtc::RefCountedObject<BarePeerConnection>());
  EXPECT_EQ(nullptr, pc->CreateSender("audio", "stream").get());
  EXPECT_TRUE(pc->GetSenders().empty());
  EXPECT_TRUE(pc->GetReceivers().empty());
  EXPECT_TRUE(pc->GetTransceivers().empty());
  EXPECT_EQ(nullptr, pc->current_local_description());
  EXPECT_EQ(nullptr, pc->current_remote_description());
  EXPECT_EQ(nullptr, pc->pending_local_description());
  EXPECT_EQ(nullptr, pc->pending_remote_description());
  EXPECT_EQ(nullptr, pc->LookupDtlsTransportByMid("0"));
  RTCError error;
  EXPECT_FALSE(pc->SetConfiguration(RTCConfiguration(), &error));
  EXPECT_FALSE(pc->RemoveIceCandidates({Candidate()}));
  // The operations that do nothing must be callable with any input.
  ReportAudioVolumeParameters report;
  report.interval_ms = 500;
  pc->SetReportAudioVolumeParameters(report);
  pc->SetAudioDecodeCallback(nullptr, nullptr);
  pc->RemoveRecvStreamByMsid("msid");
  pc->RescaleRecvStreamVolumeByMsid("msid", 0.5, 200);
  pc->SetStreamDirection({"a", "b"}, 3);
  pc->UpgradeVideoStream();
  pc->DowngradeVideoStream();
  pc->SetAudioPlayout(true);
  pc->SetAudioRecording(true);
  pc->StopRtcEventLog();
  pc->DestroyAllTransports();
  pc->SetConnId("conn");
}

// Counts calls; the defaults must never call it.
class PcifStatsCallback : public StatsReportCallback {
 public:
  void OnStatsDelivered(
      const rtc::scoped_refptr<const RTCStatsReport>&) override {
    ++delivered;
  }
  int delivered = 0;
};

class PcifRemoteObserver : public SetRemoteDescriptionObserverInterface {
 public:
  void OnSetRemoteDescriptionComplete(RTCError) override { ++completed; }
  int completed = 0;
};

class PcifSetObserver : public SetSessionDescriptionObserver {
 public:
  void OnSuccess() override { ++succeeded; }
  int succeeded = 0;
};

// Tells when it is released.
class PcifDescription : public JsepSessionDescription {
 public:
  explicit PcifDescription(bool* released)
      : JsepSessionDescription(SdpType::kOffer), released_(released) {}
  ~PcifDescription() override { *released_ = true; }

 private:
  bool* released_;
};

class PcifEventLogOutput : public RtcEventLogOutput {
 public:
  explicit PcifEventLogOutput(bool* released) : released_(released) {}
  ~PcifEventLogOutput() override { *released_ = true; }
  bool IsActive() const override { return true; }
  bool Write(const std::string&) override { return true; }

 private:
  bool* released_;
};

// The defaults that take something owned or counted release it, and call
// nobody back.
TEST(PeerConnectionInterfaceTest, DefaultsReleaseWhatTheyAreGiven) {
  rtc::scoped_refptr<BarePeerConnection> pc(
      new rtc::RefCountedObject<BarePeerConnection>());
  rtc::scoped_refptr<rtc::RefCountedObject<PcifStatsCallback>> stats(
      new rtc::RefCountedObject<PcifStatsCallback>());
  pc->GetStats(stats.get());
  rtc::scoped_refptr<StatsReportCallback> counted(stats.get());
  pc->GetStats(rtc::scoped_refptr<RtpSenderInterface>(), counted);
  pc->GetStats(rtc::scoped_refptr<RtpReceiverInterface>(), counted);
  counted = nullptr;
  EXPECT_EQ(0, stats->delivered);
  EXPECT_TRUE(stats->HasOneRef());

  bool released = false;
  rtc::scoped_refptr<PcifSetObserver> set_observer(
      new rtc::RefCountedObject<PcifSetObserver>());
  pc->SetRemoteDescription(set_observer.get(), new PcifDescription(&released),
                           "screen");
  EXPECT_TRUE(released);
  EXPECT_EQ(0, set_observer->succeeded);

  released = false;
  rtc::scoped_refptr<rtc::RefCountedObject<PcifRemoteObserver>> remote_observer(
      new rtc::RefCountedObject<PcifRemoteObserver>());
  pc->SetRemoteDescription(
      std::make_unique<PcifDescription>(&released),
      rtc::scoped_refptr<SetRemoteDescriptionObserverInterface>(
          remote_observer.get()),
      "");
  EXPECT_TRUE(released);
  EXPECT_EQ(0, remote_observer->completed);
  EXPECT_TRUE(remote_observer->HasOneRef());

  released = false;
  EXPECT_FALSE(pc->StartRtcEventLog(
      std::make_unique<PcifEventLogOutput>(&released), 1000));
  EXPECT_TRUE(released);
  EXPECT_FALSE(pc->StartRtcEventLog(3, 1 << 20));
}

// Records the order in which the dependencies' owned parts are released.
using PcifReleaseLog = std::vector<std::string>;

class PcifAllocator : public PortAllocator {
 public:
  explicit PcifAllocator(PcifReleaseLog* log)
      : PortAllocator(nullptr, nullptr), log_(log) {}
  ~PcifAllocator() override { log_->push_back("allocator"); }

 protected:
  std::unique_ptr<PortAllocatorSession> CreateSessionInternal(
      const std::string&,
      int,
      const std::string&,
      const std::string&) override {
    return nullptr;
  }

 private:
  PcifReleaseLog* log_;
};

class PcifResolverFactory : public AsyncResolverFactory {
 public:
  explicit PcifResolverFactory(PcifReleaseLog* log) : log_(log) {}
  ~PcifResolverFactory() override { log_->push_back("resolver"); }
  rtc::HostResolver* Create() override { return nullptr; }

 private:
  PcifReleaseLog* log_;
};

class PcifCertificateMaker : public rtc::RTCCertificateGenerator {
 public:
  explicit PcifCertificateMaker(PcifReleaseLog* log)
      : rtc::RTCCertificateGenerator(nullptr, nullptr), log_(log) {}
  ~PcifCertificateMaker() override { log_->push_back("certificate"); }

 private:
  PcifReleaseLog* log_;
};

class PcifVerifier : public rtc::SSLCertificateVerifier {
 public:
  explicit PcifVerifier(PcifReleaseLog* log) : log_(log) {}
  ~PcifVerifier() override { log_->push_back("verifier"); }
  bool Verify(const rtc::SSLCertificate&) override { return false; }

 private:
  PcifReleaseLog* log_;
};

PeerConnectionDependencies PcifFullDependencies(PcifReleaseLog* log) {
  PeerConnectionDependencies deps(
      reinterpret_cast<PeerConnectionObserver*>(log));
  deps.allocator = std::make_unique<PcifAllocator>(log);
  deps.address_resolver_factory = std::make_unique<PcifResolverFactory>(log);
  deps.certificate_maker = std::make_unique<PcifCertificateMaker>(log);
  deps.tls_cert_verifier = std::make_unique<PcifVerifier>(log);
  deps.pre_ice_transport_provider =
      reinterpret_cast<PreIceTransportProvider*>(log);
  return deps;
}

TEST(PeerConnectionInterfaceTest, DependenciesMoveOwnedPartsAndCopyReferences) {
  PcifReleaseLog log;
  {
    PeerConnectionDependencies empty(nullptr);
    EXPECT_FALSE(empty.allocator);
    EXPECT_FALSE(empty.address_resolver_factory);
    EXPECT_FALSE(empty.certificate_maker);
    EXPECT_FALSE(empty.tls_cert_verifier);
    EXPECT_EQ(nullptr, empty.pre_ice_transport_provider);

    PeerConnectionDependencies source = PcifFullDependencies(&log);
    AsyncResolverFactory* resolver = source.address_resolver_factory.get();
    PeerConnectionDependencies moved(std::move(source));
    EXPECT_EQ(resolver, moved.address_resolver_factory.get());
    EXPECT_TRUE(moved.allocator && moved.certificate_maker &&
                moved.tls_cert_verifier);
    // NOLINTNEXTLINE(bugprone-use-after-move)
    EXPECT_FALSE(source.allocator || source.address_resolver_factory ||
                 source.certificate_maker || source.tls_cert_verifier);
    EXPECT_EQ(moved.observer, source.observer);
    EXPECT_EQ(moved.pre_ice_transport_provider,
              source.pre_ice_transport_provider);

    // Assigning over a full record releases what it held.
    PcifReleaseLog replaced;
    PeerConnectionDependencies target = PcifFullDependencies(&replaced);
    target = std::move(moved);
    EXPECT_EQ(4u, replaced.size());
    EXPECT_EQ(resolver, target.address_resolver_factory.get());
    EXPECT_TRUE(log.empty());
  }
  // Only the record that ended up owning the parts released them, in the
  // order verifier, certificate generator, resolver factory, allocator.
  EXPECT_EQ(
      (PcifReleaseLog{"verifier", "certificate", "resolver", "allocator"}),
      log);
}

}  // namespace peer_connection_interface_test
}  // namespace vexo
