#include "base/rtc/async_packet_socket.h"

#include "gtest/gtest.h"

namespace rtc {
namespace {

// Only the local address matters for the packet information.
class AddressOnlySocket : public AsyncPacketSocket {
 public:
  explicit AddressOnlySocket(const SocketAddress& local) : local_(local) {}
  SocketAddress GetLocalAddress() const override { return local_; }
  SocketAddress GetRemoteAddress() const override { return SocketAddress(); }
  int Send(const void*, size_t, const PacketOptions&) override { return -1; }
  int SendTo(const void*,
             size_t,
             const SocketAddress&,
             const PacketOptions&) override {
    return -1;
  }
  int Close() override { return 0; }
  State GetState() const override { return STATE_CLOSED; }
  int GetOption(Socket::Option, int*) override { return -1; }
  int SetOption(Socket::Option, int) override { return -1; }
  int GetError() const override { return 0; }
  void SetError(int) override {}
  bool RebindToNetwork() override { return false; }

 private:
  SocketAddress local_;
};

TEST(PacketOptionsTest, DefaultsAndDeepCopy) {
  PacketOptions options;
  EXPECT_EQ(-1, options.dscp);
  EXPECT_EQ(-1, options.packet_id);
  EXPECT_EQ(-1, options.packet_time_params.rtp_sendtime_extension_id);
  EXPECT_TRUE(options.packet_time_params.srtp_auth_key.empty());
  EXPECT_EQ(-1, options.packet_time_params.srtp_auth_tag_len);
  EXPECT_EQ(-1, options.packet_time_params.srtp_packet_index);
  EXPECT_EQ(0, options.info_signaled_after_sent.packet_size_octets);
  EXPECT_EQ(0, options.info_signaled_after_sent.packet_type);
  EXPECT_EQ(-1, options.packet_kind);
  EXPECT_EQ(46, PacketOptions(46).dscp);

  options.packet_time_params.srtp_auth_key = {1, 2, 3};
  options.packet_id = 9;
  PacketOptions copy(options);
  EXPECT_EQ(9, copy.packet_id);
  EXPECT_EQ(options.packet_time_params.srtp_auth_key,
            copy.packet_time_params.srtp_auth_key);
  EXPECT_NE(options.packet_time_params.srtp_auth_key.data(),
            copy.packet_time_params.srtp_auth_key.data());

  SentPacket sent;
  EXPECT_EQ(-1, sent.packet_id);
  EXPECT_EQ(-1, sent.send_time_ms);
}

TEST(PacketInfoTest, SocketInformation) {
  EXPECT_EQ(20, GetIpOverhead(AF_INET));
  EXPECT_EQ(40, GetIpOverhead(AF_INET6));
  EXPECT_EQ(0, GetIpOverhead(AF_UNIX));

  PacketInfo info;
  AddressOnlySocket v6(SocketAddress("::1", 5000));
  CopySocketInformationToPacketInfo(100, v6, true, &info);
  EXPECT_EQ(100, info.packet_size_octets);
  EXPECT_EQ(40, info.ip_overhead_octets);

  info.ip_overhead_octets = 7;
  AddressOnlySocket unbound((SocketAddress()));
  CopySocketInformationToPacketInfo(12, unbound, false, &info);
  EXPECT_EQ(12, info.packet_size_octets);
  EXPECT_EQ(7, info.ip_overhead_octets);
}

}  // namespace
}  // namespace rtc
