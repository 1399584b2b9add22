#include "pc/transport/probe_rtp_transport_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/dtls_srtp/dtls_srtp_transport.h"
#include "pc/dtls_srtp/dtls_transport.h"
#include "pc/dtls_srtp/srtp_transport.h"
#include "pc/ice/p2p_transport_channel.h"

namespace vexo {
namespace probe_rtp_transport_factory_test {

// A DTLS transport that is always writable and accepts every packet.
class ProbeDtls : public DtlsTransport {
 public:
  explicit ProbeDtls(std::unique_ptr<IceTransportInternal> ice)
      : DtlsTransport(std::move(ice)) {}
  bool writable() const override { return true; }
  int SendPacket(const char*,
                 size_t len,
                 const rtc::PacketOptions&,
                 int) override {
    return static_cast<int>(len);
  }
};

class ProbeProvider : public PreIceTransportProvider {
 public:
  std::unique_ptr<IceTransportInternal> CreateIceTransport(
      const std::string& transport_name,
      int component) override {
    ice_requests.push_back(transport_name + "/" + std::to_string(component));
    return std::make_unique<P2PTransportChannel>(transport_name, component,
                                                 nullptr);
  }
  std::shared_ptr<DtlsTransportInternal> CreateDtlsTransport(
      std::unique_ptr<IceTransportInternal> ice_transport,
      const CryptoOptions& crypto_options,
      const std::string& conn_id) override {
    conn_ids.push_back(conn_id);
    default_options.push_back(crypto_options == CryptoOptions());
    if (refuse)
      return nullptr;
    auto dtls = std::make_shared<ProbeDtls>(std::move(ice_transport));
    if (external_keys) {
      dtls->UsePresetSrtpKeys();
      dtls->SetSrtpPresetKeys(1, std::vector<uint8_t>(30, 1),
                              std::vector<uint8_t>(30, 2));
    }
    last = dtls;
    return dtls;
  }
  int32_t GetIceRole() const override { return 1; }
  std::shared_ptr<nbr::NBRReliableMessageObserver>
  CreateReliableMessageObserver() override {
    return nullptr;
  }

  bool refuse = false;
  bool external_keys = false;
  std::vector<std::string> ice_requests;
  std::vector<std::string> conn_ids;
  std::vector<bool> default_options;
  std::weak_ptr<ProbeDtls> last;
};

TEST(ProbeRtpTransportFactoryTest, ChoosesTheRtpLevelTransport) {
  enum Kind { kPlain, kSrtp, kDtlsSrtp };
  struct Case {
    bool external_keys;
    bool unencrypted;
    Kind expected;
  } cases[] = {
      {true, true, kSrtp},
      {true, false, kSrtp},
      {false, true, kPlain},
      {false, false, kDtlsSrtp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.external_keys << c.unencrypted);
    ProbeProvider provider;
    provider.external_keys = c.external_keys;
    ProbeRtpTransportFactory factory;
    std::unique_ptr<RtpTransport> t =
        factory.CreateRtpTransport({&provider, c.unencrypted});
    ASSERT_TRUE(t);
    EXPECT_EQ(std::vector<std::string>{"audio/1"}, provider.ice_requests);
    EXPECT_EQ(std::vector<std::string>{""}, provider.conn_ids);
    EXPECT_EQ(std::vector<bool>{true}, provider.default_options);
    EXPECT_TRUE(t->rtcp_mux_enabled());
    ASSERT_TRUE(factory.dtls_transport());
    EXPECT_EQ(provider.last.lock(), factory.dtls_transport());
    auto* dtls = static_cast<ProbeDtls*>(factory.dtls_transport().get());
    auto* srtp = dynamic_cast<SrtpTransport*>(t.get());
    auto* dtls_srtp = dynamic_cast<DtlsSrtpTransport*>(t.get());
    switch (c.expected) {
      case kPlain:
        EXPECT_EQ(nullptr, srtp);
        EXPECT_EQ(static_cast<PacketTransport*>(dtls),
                  t->rtp_packet_transport());
        EXPECT_FALSE(t->wait_pipeline());
        EXPECT_FALSE(t->stream_start_info());
        EXPECT_FALSE(t->report_unknown_ssrc());
        break;
      case kSrtp:
        ASSERT_NE(nullptr, srtp);
        EXPECT_EQ(nullptr, dtls_srtp);
        EXPECT_EQ(static_cast<PacketTransport*>(dtls),
                  t->rtp_packet_transport());
        break;
      case kDtlsSrtp:
        ASSERT_NE(nullptr, dtls_srtp);
        EXPECT_EQ(static_cast<DtlsTransportInternal*>(dtls),
                  dtls_srtp->rtp_dtls_transport());
        EXPECT_EQ(nullptr, dtls_srtp->rtcp_dtls_transport());
        break;
    }
  }
}

TEST(ProbeRtpTransportFactoryTest, SecondRequestReplacesTheDtlsTransport) {
  ProbeProvider provider;
  ProbeRtpTransportFactory factory;
  std::unique_ptr<RtpTransport> first = factory.CreateRtpTransport({&provider});
  ASSERT_TRUE(first);
  std::weak_ptr<ProbeDtls> first_dtls = provider.last;
  // Someone else holding it keeps it alive across the next request.
  std::shared_ptr<ProbeDtls> holder = first_dtls.lock();
  std::unique_ptr<RtpTransport> second =
      factory.CreateRtpTransport({&provider});
  ASSERT_TRUE(second);
  EXPECT_NE(holder, factory.dtls_transport());
  EXPECT_FALSE(first_dtls.expired());
  holder.reset();
  EXPECT_TRUE(first_dtls.expired());
  // The first stack lets go of the DTLS transport that went away.
  auto* first_dtls_srtp = dynamic_cast<DtlsSrtpTransport*>(first.get());
  ASSERT_NE(nullptr, first_dtls_srtp);
  EXPECT_EQ(nullptr, first_dtls_srtp->rtp_dtls_transport());
  EXPECT_EQ(nullptr, first->rtp_packet_transport());

  // No DTLS transport from the provider: none, and the stored one is gone.
  std::weak_ptr<ProbeDtls> second_dtls = provider.last;
  provider.refuse = true;
  EXPECT_FALSE(factory.CreateRtpTransport({&provider}));
  EXPECT_FALSE(factory.dtls_transport());
  EXPECT_TRUE(second_dtls.expired());
  EXPECT_FALSE(factory.CreateRtpTransport({nullptr, false}));
}

}  // namespace probe_rtp_transport_factory_test
}  // namespace vexo
