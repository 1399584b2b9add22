#include "pc/peer_connection_interface.h"

#include <gtest/gtest.h>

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

}  // namespace peer_connection_interface_test
}  // namespace vexo
