#include "stats/nat_probe/probe_session.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "stats/nat_probe/nat_filter_prober.h"
#include "stats/nat_probe/probe_requests.h"
#include "tests/stats/nat_probe/nat_probe_test_support.h"

namespace vexo {
namespace nat_probe_test {

// A plain UDP socket of the test, standing in for one probe server address.
class RawUdp {
 public:
  explicit RawUdp(const char* ip, uint16_t port = 0) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, ip, &addr.sin_addr);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    socklen_t len = sizeof(addr);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~RawUdp() { close(fd_); }

  bool bound() const { return bound_; }
  uint16_t port() const { return port_; }

  void SendTo(const rtc::SocketAddress& to, const std::string& data) {
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(to.port());
    inet_pton(AF_INET, to.ipaddr().ToString().c_str(), &addr.sin_addr);
    sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&addr),
           sizeof(addr));
  }

  // The next datagram and where it came from; empty when none comes.
  std::string Receive(rtc::SocketAddress* from) {
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0)
      return std::string();
    char buf[2048];
    sockaddr_in addr = {};
    socklen_t len = sizeof(addr);
    ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0,
                         reinterpret_cast<sockaddr*>(&addr), &len);
    if (n <= 0)
      return std::string();
    char ip[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof(ip));
    *from = rtc::SocketAddress(ip, ntohs(addr.sin_port));
    return std::string(buf, static_cast<size_t>(n));
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
  uint16_t port_ = 0;
};

std::string Be16(uint16_t v) {
  return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
}

std::string TransactionId(const std::string& packet) {
  return packet.size() >= 20 ? packet.substr(8, 12) : std::string();
}

// A binding success answer with one address attribute (XOR or plain).
std::string Answer(const std::string& transaction_id,
                   const std::string& ip,
                   uint16_t port,
                   bool xor_mapped) {
  in_addr a;
  inet_pton(AF_INET, ip.c_str(), &a);
  std::string raw(reinterpret_cast<const char*>(&a), 4);
  const std::string cookie("\x21\x12\xA4\x42", 4);
  if (xor_mapped) {
    port ^= 0x2112;
    for (int i = 0; i < 4; ++i)
      raw[i] = static_cast<char>(raw[i] ^ cookie[i]);
  }
  std::string attr = Be16(xor_mapped ? 0x0020 : 0x0001) + Be16(8) +
                     std::string("\x00\x01", 2) + Be16(port) + raw;
  return Be16(0x0101) + Be16(static_cast<uint16_t>(attr.size())) + cookie +
         transaction_id + attr;
}

struct Attribute {
  uint16_t type;
  std::string value;
};

std::vector<Attribute> Attributes(const std::string& packet) {
  std::vector<Attribute> attrs;
  size_t pos = 20;
  while (pos + 4 <= packet.size()) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(packet.data()) + pos;
    uint16_t type = static_cast<uint16_t>(p[0] << 8 | p[1]);
    uint16_t len = static_cast<uint16_t>(p[2] << 8 | p[3]);
    attrs.push_back({type, packet.substr(pos + 4, len)});
    pos += 4 + ((len + 3u) & ~3u);
  }
  return attrs;
}

// A session that records what the requests report.
class RecordingProbeSession : public ProbeSession {
 public:
  using ProbeSession::ProbeSession;
  ~RecordingProbeSession() override { DetachFromNetwork(); }

  void OnStunProbeSuccess(const rtc::SocketAddress& server,
                          const rtc::SocketAddress& reflexive) override {
    std::lock_guard<std::mutex> lock(mutex_);
    successes_.push_back({server, reflexive});
  }
  void OnStunProbeFailure() override {}

  std::vector<std::pair<rtc::SocketAddress, rtc::SocketAddress>> successes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return successes_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<rtc::SocketAddress, rtc::SocketAddress>> successes_;
};

// The test plays the probe server from its own sockets on 127.0.0.1 and
// 127.0.0.2, on two ports free on both.
class ProbeSessionTest : public NatProbeFixture {
 protected:
  void SetUp() override {
    NatProbeFixture::SetUp();
    for (int attempt = 0; attempt < 50 && !primary_; ++attempt) {
      auto a = std::make_unique<RawUdp>("127.0.0.1");
      auto b = std::make_unique<RawUdp>("127.0.0.1");
      auto c = std::make_unique<RawUdp>("127.0.0.2", a->port());
      auto d = std::make_unique<RawUdp>("127.0.0.2", b->port());
      if (a->bound() && b->bound() && c->bound() && d->bound()) {
        primary_ = std::move(a);
        primary_ip_alt_port_ = std::move(b);
        alt_ip_primary_port_ = std::move(c);
        alternate_ = std::move(d);
      }
    }
    ASSERT_TRUE(primary_);
    info_.primary_ip = "127.0.0.1";
    info_.alternate_ip = "127.0.0.2";
    info_.primary_port = primary_->port();
    info_.alternate_port = alternate_->port();
    socket_ = NewSocket();
    local_ = rtc::SocketAddress("127.0.0.1", socket_->GetLocalAddress().port());
    session_ = std::make_shared<RecordingProbeSession>(
        network_.get(), socket_, info_, &local_addresses_);
    KeepOnQueue(session_);
  }

  void TearDown() override {
    // The last reference goes on the queue, while the threads still run.
    session_.reset();
    NatProbeFixture::TearDown();
  }

  rtc::SocketAddress Primary() const {
    return rtc::SocketAddress("127.0.0.1", info_.primary_port);
  }

  // Sends a binding request to the primary address; returns what arrived.
  std::string SendBinding() {
    OnQueue([this] {
      session_->SendRequest(new BindingProbeRequest(Primary(), session_.get()));
    });
    rtc::SocketAddress from;
    std::string request = primary_->Receive(&from);
    EXPECT_EQ(local_.port(), from.port());
    return request;
  }

  std::unique_ptr<RawUdp> primary_;
  std::unique_ptr<RawUdp> primary_ip_alt_port_;
  std::unique_ptr<RawUdp> alt_ip_primary_port_;
  std::unique_ptr<RawUdp> alternate_;
  ProbeServerInfo info_;
  std::vector<rtc::IPAddress> local_addresses_{Ip("10.1.1.1")};
  rtc::AsyncPacketSocket* socket_ = nullptr;
  rtc::SocketAddress local_;
  std::shared_ptr<RecordingProbeSession> session_;
};

// The IP text and the port are matched on their own: all four pairs count.
TEST_F(ProbeSessionTest, ProbeServerAddresses) {
  const uint16_t p1 = info_.primary_port;
  const uint16_t p2 = info_.alternate_port;
  const struct {
    const char* ip;
    uint16_t port;
    bool expected;
  } cases[] = {
      {"127.0.0.1", p1, true},         {"127.0.0.2", p1, true},
      {"127.0.0.1", p2, true},         {"127.0.0.2", p2, true},
      {"127.0.0.3", p1, false},        {"127.0.0.1", 1, false},
      {"::ffff:127.0.0.1", p1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected,
              session_->IsProbeServerAddress(rtc::SocketAddress(c.ip, c.port)))
        << c.ip << ":" << c.port;
  }
}

TEST_F(ProbeSessionTest, BehindNatUnlessTheIpIsTheHosts) {
  local_addresses_ = {Ip("10.1.1.1"), Ip("192.0.2.7"), Ip("2001:db8::5")};
  const struct {
    const char* ip;
    bool behind;
  } cases[] = {{"192.0.2.7", false},
               {"2001:db8::5", false},
               {"10.1.1.1", false},
               {"192.0.2.8", true},
               {"198.51.100.1", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.behind, session_->IsBehindNat(rtc::SocketAddress(c.ip, 4000)))
        << c.ip;
  }
  local_addresses_.clear();
  EXPECT_TRUE(session_->IsBehindNat(rtc::SocketAddress("192.0.2.7", 4000)));
}

TEST_F(ProbeSessionTest, RequestIsABindingWithTheProbeOrigin) {
  const std::string request = SendBinding();
  ASSERT_GE(request.size(), 20u);
  EXPECT_EQ(Be16(0x0001), request.substr(0, 2));
  bool origin = false;
  for (const Attribute& a : Attributes(request)) {
    if (a.type == 0x802F) {
      EXPECT_EQ("rtc_nat_probe", a.value);
      origin = true;
    }
  }
  EXPECT_TRUE(origin);
}

TEST_F(ProbeSessionTest, AnswerReportsTheMappedAddress) {
  const struct {
    bool xor_mapped;
    const char* ip;
    uint16_t port;
  } cases[] = {{true, "198.51.100.9", 40001}, {false, "203.0.113.4", 1}};
  for (const auto& c : cases) {
    const std::string id = TransactionId(SendBinding());
    primary_->SendTo(local_, Answer(id, c.ip, c.port, c.xor_mapped));
    ASSERT_TRUE(WaitUntil([&] { return !session_->successes().empty(); }));
    auto success = session_->successes().back();
    EXPECT_EQ(Primary(), success.first);
    EXPECT_EQ(rtc::SocketAddress(c.ip, c.port), success.second);
    OnQueue([this] { session_->Clean(); });
    session_ = std::make_shared<RecordingProbeSession>(
        network_.get(), socket_, info_, &local_addresses_);
    KeepOnQueue(session_);
  }
}

// An answer from an address that is no probe server's is logged once and
// reaches no request; the request still takes the right answer.
TEST_F(ProbeSessionTest, PacketFromAnUnknownAddressIsDropped) {
  LogCapture log;
  const std::string id = TransactionId(SendBinding());
  RawUdp stranger("127.0.0.3");
  ASSERT_TRUE(stranger.bound());
  stranger.SendTo(local_, Answer(id, "198.51.100.9", 40001, true));
  ASSERT_TRUE(WaitUntil([&] {
    return log.Count(" recv incoming packet from unknown address [") == 1;
  }));
  std::vector<LogRecord> warning =
      log.Matching(" recv incoming packet from unknown address [");
  EXPECT_EQ("Conn", warning[0].tag);
  EXPECT_EQ("OnReadPacket", warning[0].function);
  EXPECT_EQ(kEngineLogWarning, warning[0].severity);
  EXPECT_NE(std::string::npos,
            warning[0].text.find(
                "[127.0.0.3:" + std::to_string(stranger.port()) + "]"));
  EXPECT_TRUE(session_->successes().empty());
  primary_->SendTo(local_, Answer(id, "198.51.100.9", 40001, true));
  ASSERT_TRUE(WaitUntil([&] { return session_->successes().size() == 1; }));
}

// A probe server's packet for no outstanding request is dropped silently.
TEST_F(ProbeSessionTest, UnmatchedTransactionIsDroppedSilently) {
  LogCapture log;
  const std::string id = TransactionId(SendBinding());
  std::string other = id;
  other[0] = static_cast<char>(other[0] ^ 1);
  primary_->SendTo(local_, Answer(other, "198.51.100.9", 40001, true));
  primary_->SendTo(local_, std::string("short"));
  primary_->SendTo(local_, Answer(id, "198.51.100.9", 40001, true));
  ASSERT_TRUE(WaitUntil([&] { return session_->successes().size() == 1; }));
  EXPECT_EQ(0u, log.Count(" recv incoming packet from unknown address"));
  EXPECT_EQ(0u, log.Count(" drop probe response from "));
}

// Each answer counts only from the address its request asked for.
TEST_F(ProbeSessionTest, BindingAnswerFromAnotherServerAddressIsDropped) {
  LogCapture log;
  const std::string id = TransactionId(SendBinding());
  RawUdp* wrong[] = {alt_ip_primary_port_.get(), primary_ip_alt_port_.get(),
                     alternate_.get()};
  for (RawUdp* from : wrong)
    from->SendTo(local_, Answer(id, "198.51.100.9", 40001, true));
  ASSERT_TRUE(
      WaitUntil([&] { return log.Count(" drop probe response from ") == 3; }));
  EXPECT_TRUE(session_->successes().empty());
  primary_->SendTo(local_, Answer(id, "198.51.100.9", 40001, true));
  ASSERT_TRUE(WaitUntil([&] { return session_->successes().size() == 1; }));
}

class ChangeRequestTest : public ProbeSessionTest {
 protected:
  // A filtering session whose first answer shows a NAT: returns the two
  // change requests it then sends (ChangeIP first).
  std::vector<std::string> ChangeRequests(BasicNatFilterProbeSession* filter) {
    OnQueue([filter] { filter->Start(); });
    rtc::SocketAddress from;
    const std::string binding = primary_->Receive(&from);
    primary_->SendTo(
        from, Answer(TransactionId(binding), "198.51.100.9", 4000, true));
    std::vector<std::string> requests;
    for (int i = 0; i < 2; ++i)
      requests.push_back(primary_->Receive(&from));
    return requests;
  }
};

TEST_F(ChangeRequestTest, ChangeRequestsNameTheAnsweringAddress) {
  auto filter = std::make_shared<BasicNatFilterProbeSession>(
      info_, queue_.get(), network_.get(), NewSocket(), &local_addresses_,
      5000);
  filter->SetTimeoutScheduler(timer_.get());
  filter->SetObserver(observer_.get());
  KeepOnQueue(filter);
  std::vector<std::string> requests = ChangeRequests(filter.get());
  const std::string expected[] = {
      // ChangeIP: the alternate IP with the primary port.
      std::string("\x00\x01", 2) + Be16(info_.primary_port) +
          std::string("\x7f\x00\x00\x02", 4),
      // ChangePort: the primary IP with the alternate port.
      std::string("\x00\x01", 2) + Be16(info_.alternate_port) +
          std::string("\x7f\x00\x00\x01", 4)};
  for (int i = 0; i < 2; ++i) {
    ASSERT_GE(requests[i].size(), 20u);
    EXPECT_EQ(Be16(0x0001), requests[i].substr(0, 2));
    std::string change;
    for (const Attribute& a : Attributes(requests[i])) {
      if (a.type == 0x8031)
        change = a.value;
    }
    EXPECT_EQ(expected[i], change) << i;
  }
}

// The change answers count only from the address each one asked for.
TEST_F(ChangeRequestTest, ChangeAnswersCountOnlyFromTheAskedAddress) {
  LogCapture log;
  auto filter = std::make_shared<BasicNatFilterProbeSession>(
      info_, queue_.get(), network_.get(), NewSocket(), &local_addresses_,
      5000);
  filter->SetTimeoutScheduler(timer_.get());
  filter->SetObserver(observer_.get());
  KeepOnQueue(filter);
  std::vector<std::string> requests = ChangeRequests(filter.get());
  const rtc::SocketAddress to = rtc::SocketAddress(
      "127.0.0.1", filter->socket()->GetLocalAddress().port());
  const std::string change_ip = TransactionId(requests[0]);
  const std::string change_port = TransactionId(requests[1]);
  // ChangeIP answered from the primary address, from the alternate address
  // and from the primary IP's alternate port; ChangePort from the alternate
  // IP: all dropped.
  primary_->SendTo(to, Answer(change_ip, "198.51.100.9", 4000, true));
  alternate_->SendTo(to, Answer(change_ip, "198.51.100.9", 4000, true));
  primary_ip_alt_port_->SendTo(to,
                               Answer(change_ip, "198.51.100.9", 4000, true));
  alternate_->SendTo(to, Answer(change_port, "198.51.100.9", 4000, true));
  ASSERT_TRUE(
      WaitUntil([&] { return log.Count(" drop probe response from ") == 4; }));
  EXPECT_EQ(kFilterProbeBindSuccess, filter->state());
  // The right ones: ChangePort from the primary IP's alternate port, then
  // ChangeIP from the alternate IP's primary port.
  primary_ip_alt_port_->SendTo(to,
                               Answer(change_port, "198.51.100.9", 4000, true));
  ASSERT_TRUE(WaitUntil(
      [&] { return filter->state() == kFilterProbeChangePortSuccess; }));
  alt_ip_primary_port_->SendTo(to,
                               Answer(change_ip, "198.51.100.9", 4000, true));
  ASSERT_TRUE(WaitUntil([&] { return !observer_->filter().empty(); }));
  EXPECT_EQ(kNatFilterEndpointIndependent, observer_->filter()[0].type);
}

}  // namespace nat_probe_test
}  // namespace vexo
