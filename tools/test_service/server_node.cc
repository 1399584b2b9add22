#include "tools/test_service/server_node.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <utility>

#include "base/rtc/base64.h"
#include "base/rtc/byte_buffer.h"
#include "base/rtc/socket_address.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "base/rtc/stun.h"
#include "room/kcp/kcp_core.h"
#include "room/signaling/signaling_frame_codec.h"
#include "tools/test_service/service_log.h"

namespace corvane_test_service {
namespace server_node {

constexpr char kKcpPrefix[4] = {static_cast<char>(0xC7), 0, 0, 4};
constexpr int kDtlsMtu = 1200;

// The write side of a leg's DTLS: every record flight goes out as one
// datagram to the leg's address.
// `quiet`: another leg holds the address now (a newer connection of the
// client from it), so what this leg's DTLS writes would reach that
// connection: it is dropped.
struct DatagramTarget {
  int fd = -1;
  sockaddr_in address{};
  bool quiet = false;
};

int TargetWrite(BIO* bio, const char* data, int len) {
  auto* target = static_cast<DatagramTarget*>(BIO_get_data(bio));
  if (!target || len <= 0)
    return 0;
  if (target->quiet)
    return len;
  sendto(target->fd, data, static_cast<size_t>(len), 0,
         reinterpret_cast<const sockaddr*>(&target->address),
         sizeof(target->address));
  return len;
}

long TargetCtrl(BIO*, int cmd, long, void*) {
  switch (cmd) {
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_DGRAM_QUERY_MTU:
      return kDtlsMtu;
    case BIO_CTRL_DGRAM_GET_MTU_OVERHEAD:
      return 28;
    default:
      return 0;
  }
}

int TargetCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD* TargetMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m =
        BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "node_dgram");
    BIO_meth_set_write(m, TargetWrite);
    BIO_meth_set_ctrl(m, TargetCtrl);
    BIO_meth_set_create(m, TargetCreate);
    return m;
  }();
  return method;
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

std::string AddressKey(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof(text));
  return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

bool IsKnownConversation(uint32_t conv) {
  return conv == 0 || conv == 11 || conv == 13;
}

}  // namespace server_node

struct ServerNode::Leg {
  ServerNode* node = nullptr;
  uint64_t id = 0;
  sockaddr_in address{};
  // When the leg took its address (ServerNode::sequence_): of several legs
  // at one address the one that took it last gets its datagrams.
  uint64_t claim = 0;
  // When the last check with this leg's credentials arrived (same count).
  uint64_t heard = 0;
  std::string connection_id;
  IssuedLeg credentials;
  uint64_t media_peer = 0;  // Not 0: a media leg of this peer.
  bool srtp_up = false;
  // The DTLS-SRTP keys exported when the DTLS came up (every leg: a
  // signaling leg carries the media of the peers whose offers named no ICE
  // credentials of their own).
  bool has_srtp_keys = false;
  int srtp_profile = 0;
  std::vector<uint8_t> client_key;  // Master key and salt.
  std::vector<uint8_t> server_key;
  server_node::DatagramTarget target;
  SSL* ssl = nullptr;
  BIO* incoming = nullptr;  // Owned by `ssl`.
  bool dtls_up = false;
  // A connection whose id asks for neither DTLS-SRTP nor SDES (an engine's
  // network probe connection): no DTLS, its KCP packets come and go as
  // they are.
  bool plain = false;
  std::map<uint32_t, vexo::KcpControlBlock*> kcp;
  vexo::SignalingFrameCodec codec;
  int64_t last_seen_ms = 0;

  ~Leg() {
    for (auto& entry : kcp)
      vexo::KcpRelease(entry.second);
    if (ssl)
      SSL_free(ssl);
  }
};

ServerNode::ServerNode() = default;

ServerNode::~ServerNode() {
  Stop();
}

bool ServerNode::NodeIdOfConnectionId(const std::string& connection_id,
                                      std::string* node_id) {
  std::string octets;
  if (!rtc::Base64::Decode(connection_id, rtc::Base64::DO_STRICT, &octets,
                           nullptr) ||
      octets.size() < 16 || octets.compare(0, 4, "PREC") != 0) {
    return false;
  }
  node_id->assign(octets, 4, 8);
  return true;
}

bool ServerNode::ConnectionIdWantsDtls(const std::string& connection_id) {
  std::string octets;
  if (!rtc::Base64::Decode(connection_id, rtc::Base64::DO_STRICT, &octets,
                           nullptr) ||
      octets.size() < 18) {
    return true;
  }
  // The option pair after the nonce: (5, 1) SDES, (0, 1) DTLS-SRTP, (0, 0)
  // neither.
  return !(octets[16] == 0 && octets[17] == 0);
}

std::optional<IssuedLeg> ServerNode::CredentialsOfNestedId(
    const std::string& node_id) {
  // A channel made from a copy of another channel's node record names that
  // channel's connection id where the node's user fragment goes: its first
  // 8 octets ("PREC" and half the node octets) are what arrives here.
  if (node_id.compare(0, 4, "PREC") != 0)
    return std::nullopt;
  for (const auto& entry : legs_) {
    const Leg* leg = entry.second.get();
    std::string octets;
    if (leg->media_peer != 0 ||
        !rtc::Base64::Decode(leg->connection_id, rtc::Base64::DO_STRICT,
                             &octets, nullptr) ||
        octets.compare(0, node_id.size(), node_id) != 0)
      continue;
    return leg->credentials;
  }
  return std::nullopt;
}

bool ServerNode::Start(const ServerNodeOptions& options, std::string* error) {
  if (fd_ >= 0) {
    *error = "node already started";
    return false;
  }
  options_ = options;
  if (!options_.credentials) {
    *error = "node without credentials";
    return false;
  }
  ctx_ = SSL_CTX_new(DTLS_client_method());
  if (!ctx_) {
    *error = "DTLS context failed";
    return false;
  }
  BIO* cert_bio = BIO_new_mem_buf(options_.cert_pem.data(),
                                  static_cast<int>(options_.cert_pem.size()));
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  BIO_free(cert_bio);
  BIO* key_bio = BIO_new_mem_buf(options_.key_pem.data(),
                                 static_cast<int>(options_.key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  BIO_free(key_bio);
  const bool loaded = cert && key && SSL_CTX_use_certificate(ctx_, cert) == 1 &&
                      SSL_CTX_use_PrivateKey(ctx_, key) == 1;
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!loaded ||
      SSL_CTX_set_tlsext_use_srtp(
          ctx_, "SRTP_AES128_CM_SHA1_80:SRTP_AEAD_AES_128_GCM") != 0) {
    *error = "DTLS certificate or SRTP profiles failed";
    Stop();
    return false;
  }
  // The engine's certificate is announced nowhere: nothing to verify it by.
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
  SSL_CTX_set_options(ctx_, SSL_OP_NO_QUERY_MTU);

  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (fd_ < 0 ||
      bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    *error = "node socket failed";
    Stop();
    return false;
  }
  port_ = ntohs(addr.sin_port);
  media_ = std::make_unique<MediaSessions>(
      options_.cert_pem, options_.key_pem, port_,
      [this](const sockaddr_in& to, const char* data, size_t size) {
        sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof(to));
      });
  rooms_ = std::make_unique<SignalingRooms>(
      options_.secret,
      [this](uint64_t leg, const vexo::SignalingFrameMessage& frame) {
        SendFrame(leg, frame);
      });
  rooms_->set_media(media_.get());
  probes_ = std::make_unique<NetworkProbeAnswers>(
      [this](uint64_t leg, const vexo::SignalingFrameMessage& frame) {
        SendFrame(leg, frame);
      });
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void ServerNode::Stop() {
  stop_ = true;
  if (thread_.joinable())
    thread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    legs_.clear();
    ended_connections_.clear();
    ended_order_.clear();
    media_addresses_.clear();
    rooms_.reset();
    probes_.reset();
    media_.reset();
  }
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
  if (ctx_)
    SSL_CTX_free(ctx_);
  ctx_ = nullptr;
}

size_t ServerNode::legs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return legs_.size();
}

size_t ServerNode::connected_legs() {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto& entry : legs_)
    n += entry.second->dtls_up || entry.second->plain ? 1 : 0;
  return n;
}

void ServerNode::DropLegs() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint64_t> ids;
  for (const auto& entry : legs_)
    ids.push_back(entry.first);
  for (uint64_t id : ids)
    CloseLeg(id, "dropped by the service");
}

std::vector<std::string> ServerNode::Members(const std::string& room_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return rooms_ ? rooms_->Members(room_id) : std::vector<std::string>();
}

std::vector<std::string> ServerNode::Streams(const std::string& room_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return rooms_ ? rooms_->Streams(room_id) : std::vector<std::string>();
}

std::vector<std::string> ServerNode::StreamsOf(const std::string& room_id,
                                               const std::string& user_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return rooms_ ? rooms_->StreamsOf(room_id, user_id)
                : std::vector<std::string>();
}

std::vector<std::string> ServerNode::PushedStreams() {
  std::lock_guard<std::mutex> lock(mutex_);
  return rooms_ ? rooms_->PushedStreams() : std::vector<std::string>();
}

std::vector<uint32_t> ServerNode::StreamSsrcs(const std::string& stream_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return media_ ? media_->StreamSsrcs(stream_id) : std::vector<uint32_t>();
}

size_t ServerNode::frames_received(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = frames_received_.find(name);
  return it == frames_received_.end() ? 0 : it->second;
}

int64_t ServerNode::ThreadCpuNs() {
  if (!thread_.joinable())
    return -1;
  clockid_t clock;
  timespec spent{};
  if (pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 ||
      clock_gettime(clock, &spent) != 0) {
    return -1;
  }
  return static_cast<int64_t>(spent.tv_sec) * 1000000000 + spent.tv_nsec;
}

size_t ServerNode::media_legs_with_srtp() {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto& entry : legs_)
    n += entry.second->srtp_up ? 1 : 0;
  return n;
}

size_t ServerNode::signaling_legs_with_media() {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto& entry : legs_) {
    if (!media_ || entry.second->media_peer != 0)
      continue;
    n += media_->SignalingLegPeer(entry.first) != 0 &&
                 media_->SignalingLegPeersWithoutKeys(entry.first).empty()
             ? 1
             : 0;
  }
  return n;
}

void ServerNode::SetRtpTap(MediaSessions::RtpTap tap) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (media_)
    media_->SetRtpTap(std::move(tap));
}

void ServerNode::SetJoinConfig(const Json::Value& members) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (rooms_)
    rooms_->set_join_config(members);
}

void ServerNode::SetControlMessageAnswer(int32_t code, bool withhold) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (rooms_)
    rooms_->set_control_message_answer(code, withhold);
}

void ServerNode::SetWithholdSubscribeAnswers(bool withhold) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (rooms_)
    rooms_->set_withhold_subscribe_answers(withhold);
}

void ServerNode::SetNetworkProbeStartCode(int32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (probes_)
    probes_->set_start_code(code);
}

std::vector<Json::Value> ServerNode::NetworkProbeStarts() {
  std::lock_guard<std::mutex> lock(mutex_);
  return probes_ ? probes_->start_requests() : std::vector<Json::Value>();
}

size_t ServerNode::network_probe_stops() {
  std::lock_guard<std::mutex> lock(mutex_);
  return probes_ ? probes_->stop_requests() : 0;
}

size_t ServerNode::network_probes_running() {
  std::lock_guard<std::mutex> lock(mutex_);
  return probes_ ? probes_->probing() : 0;
}

size_t ServerNode::network_probe_results_pushed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return probes_ ? probes_->results_pushed() : 0;
}

void ServerNode::SetPostProcessResults(bool send_results, int32_t error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (rooms_)
    rooms_->set_post_process_results(send_results, error);
}

std::vector<Json::Value> ServerNode::ControlMessages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return rooms_ ? rooms_->control_messages() : std::vector<Json::Value>();
}

std::vector<SignalingRooms::GameRequest> ServerNode::GameRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return rooms_ ? rooms_->game_requests()
                : std::vector<SignalingRooms::GameRequest>();
}

bool ServerNode::PushPositionChanged(const std::string& room_id,
                                     const std::string& user_id,
                                     const Json::Value& entries) {
  std::lock_guard<std::mutex> lock(mutex_);
  return rooms_ && rooms_->PushPositionChanged(room_id, user_id, entries);
}

std::vector<std::string> ServerNode::SubscriptionLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  return rooms_ ? rooms_->subscription_log() : std::vector<std::string>();
}

MediaSessions::Counters ServerNode::media_counters() {
  std::lock_guard<std::mutex> lock(mutex_);
  return media_ ? media_->counters() : MediaSessions::Counters();
}

std::map<std::string, MediaSessions::Forwarded> ServerNode::forwarded() {
  std::lock_guard<std::mutex> lock(mutex_);
  return media_ ? media_->forwarded()
                : std::map<std::string, MediaSessions::Forwarded>();
}

int64_t ServerNode::Now() const {
  if (options_.clock)
    return options_.clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ServerNode::Run() {
  std::vector<char> buf(65536);
  while (!stop_) {
    pollfd pfd{fd_, POLLIN, 0};
    poll(&pfd, 1, 10);
    std::lock_guard<std::mutex> lock(mutex_);
    if (pfd.revents & POLLIN) {
      sockaddr_in from{};
      socklen_t from_len = sizeof(from);
      ssize_t n = recvfrom(fd_, buf.data(), buf.size(), 0,
                           reinterpret_cast<sockaddr*>(&from), &from_len);
      if (n > 0)
        OnDatagram(buf.data(), static_cast<size_t>(n), from);
    }
    const int64_t now = Now();
    std::vector<uint64_t> expired;
    for (auto& entry : legs_) {
      Leg* leg = entry.second.get();
      if (now - leg->last_seen_ms > kLegTimeoutMs) {
        expired.push_back(entry.first);
        continue;
      }
      if (leg->ssl && !leg->dtls_up && !leg->plain && !leg->target.quiet)
        DTLSv1_handle_timeout(leg->ssl);
      for (auto& kcp : leg->kcp)
        vexo::KcpUpdate(kcp.second, static_cast<uint32_t>(now));
    }
    for (uint64_t id : expired)
      CloseLeg(id, "nothing received");
    probes_->OnTimer(now);
  }
}

ServerNode::Leg* ServerNode::FindLeg(const sockaddr_in& from) {
  Leg* found = nullptr;
  for (auto& entry : legs_) {
    Leg* leg = entry.second.get();
    if (server_node::SameAddress(leg->address, from) &&
        (!found || leg->claim > found->claim))
      found = leg;
  }
  return found;
}

ServerNode::Leg* ServerNode::FindSignalingLeg(
    const std::string& connection_id) {
  for (auto& entry : legs_) {
    Leg* leg = entry.second.get();
    if (leg->media_peer == 0 && leg->connection_id == connection_id)
      return leg;
  }
  return nullptr;
}

void ServerNode::SettleAddress(const sockaddr_in& address) {
  Leg* owner = FindLeg(address);
  for (auto& entry : legs_) {
    Leg* leg = entry.second.get();
    if (server_node::SameAddress(leg->address, address))
      leg->target.quiet = leg != owner;
  }
}

void ServerNode::MoveLeg(Leg* leg, const sockaddr_in& to) {
  const sockaddr_in old = leg->address;
  leg->address = to;
  leg->target.address = to;
  leg->claim = ++sequence_;
  SettleAddress(to);
  if (!server_node::SameAddress(old, to))
    SettleAddress(old);
}

void ServerNode::EndReplacedLegs(Leg* leg) {
  std::vector<uint64_t> replaced;
  for (auto& entry : legs_) {
    Leg* other = entry.second.get();
    if (other == leg || other->media_peer != 0 ||
        !server_node::SameAddress(other->address, leg->address) ||
        other->claim > leg->claim || other->heard > leg->claim) {
      continue;
    }
    replaced.push_back(other->id);
  }
  for (uint64_t id : replaced) {
    // No close alert: it would reach the new connection.
    Leg* other = legs_[id].get();
    if (other->ssl)
      SSL_set_quiet_shutdown(other->ssl, 1);
    CloseLeg(id, "a new connection from its address is up");
  }
}

void ServerNode::OnDatagram(const char* data,
                            size_t size,
                            const sockaddr_in& from) {
  const uint8_t first = static_cast<uint8_t>(data[0]);
  if (first <= 3) {
    OnStun(data, size, from);
    return;
  }
  Leg* leg = FindLeg(from);
  if (!leg) {
    auto media = media_addresses_.find(server_node::AddressKey(from));
    auto known = media == media_addresses_.end() ? legs_.end()
                                                 : legs_.find(media->second);
    if (known == legs_.end()) {
      ServiceLog() << "node: datagram from an address without a checked leg "
                      "dropped";
      return;
    }
    // A peer answers from another of its checked addresses: latch.
    leg = known->second.get();
    MoveLeg(leg, from);
    if (leg->media_peer != 0)
      media_->SetAddress(leg->media_peer, from);
  }
  leg->last_seen_ms = Now();
  if (leg->plain) {
    if (first >= 20 && first <= 63)
      ServiceLog() << "node: leg " << leg->id << " is plain, DTLS dropped";
    else
      OnApplicationData(leg, data, size);
    return;
  }
  if (first >= 20 && first <= 63) {
    OnDtls(leg, data, size);
    return;
  }
  if (first >= 128 && first <= 191 && leg->media_peer != 0 && leg->srtp_up) {
    media_->OnMedia(leg->media_peer, data, size);
    return;
  }
  if (first >= 128 && first <= 191 && leg->media_peer == 0) {
    // SRTP of the peer that rides this signaling leg.
    if (MediaSessions::PeerId peer = media_->SignalingLegPeer(leg->id))
      media_->OnMedia(peer, data, size);
    return;
  }
  // Media on a signaling leg, or before its keys: nothing to do with it.
}

void ServerNode::OnStun(const char* data,
                        size_t size,
                        const sockaddr_in& from) {
  vexo::StunMessage request;
  rtc::BufferReader reader(data, size);
  if (!request.Read(&reader) || request.type() != vexo::STUN_BINDING_REQUEST) {
    ServiceLog() << "node: STUN message that is no binding request dropped";
    return;
  }
  const vexo::StunOctetStringAttribute* username =
      request.GetByteString(vexo::STUN_ATTR_USERNAME);
  const std::string name = username ? username->GetString() : std::string();
  const size_t colon = name.find(':');
  if (colon != std::string::npos &&
      OnMediaStun(data, size, from, name.substr(0, colon),
                  name.substr(colon + 1), request)) {
    return;
  }
  std::string node_id;
  if (colon == std::string::npos ||
      !NodeIdOfConnectionId(name.substr(0, colon), &node_id)) {
    ServiceLog() << "node: check with a user name not of the form "
                    "connection-id:ufrag dropped";
    return;
  }
  std::optional<IssuedLeg> issued = options_.credentials->Find(node_id);
  if (!issued)
    issued = CredentialsOfNestedId(node_id);
  if (!issued || name.substr(colon + 1) != issued->client_ufrag ||
      !vexo::StunMessage::ValidateMessageIntegrity(data, size,
                                                   issued->server_pwd)) {
    ServiceLog() << "node: check for unknown credentials dropped";
    return;
  }
  // A client never takes up a connection it gave up: a check of a
  // connection whose leg ended (a stopped connection whose transport still
  // runs, or one the node timed out) gets no answer and no leg, which would
  // take its address from the client's live connection.
  const std::string connection_id = name.substr(0, colon);
  if (ended_connections_.count(connection_id) != 0) {
    ServiceLog() << "node: check of a connection whose leg ended dropped";
    return;
  }
  SendBindingResponse(request, from, issued->server_pwd);

  // A connection is told by its credentials, not by its address: a client
  // that gives a connection up and connects again from the same address (a
  // NAT or relay keeps its mapping) sends checks under a new connection id.
  if (Leg* leg = FindSignalingLeg(connection_id)) {
    // A keepalive of a connection that has its leg, perhaps from another
    // path (a client with several networks, each reaching the node, for
    // example through a proxy's UDP associations): the leg takes datagrams
    // from that path too, and moves to it when the client nominates it.
    leg->last_seen_ms = Now();
    leg->heard = ++sequence_;
    if (!server_node::SameAddress(leg->address, from)) {
      media_addresses_[server_node::AddressKey(from)] = leg->id;
      if (request.GetByteString(vexo::STUN_ATTR_USE_CANDIDATE))
        MoveLeg(leg, from);
    }
    return;
  }
  // A new connection. A leg at the same address keeps going quietly (what
  // it would send reaches the new connection) until the new one is up and
  // it has not been heard since, or until it times out.
  Leg* leg = NewLeg(from);
  if (!leg)
    return;
  leg->connection_id = connection_id;
  leg->credentials = *issued;
  leg->heard = leg->claim;
  if (!ConnectionIdWantsDtls(connection_id)) {
    leg->plain = true;
    ServiceLog() << "node: leg " << leg->id << " checked, plain (no DTLS)";
    return;
  }
  ServiceLog() << "node: leg " << leg->id << " checked, starting DTLS";
  DriveDtls(leg);
}

void ServerNode::SendBindingResponse(const vexo::StunMessage& request,
                                     const sockaddr_in& to,
                                     const std::string& pwd) {
  vexo::StunMessage response;
  response.SetType(vexo::STUN_BINDING_RESPONSE);
  response.SetTransactionID(request.transaction_id());
  rtc::SocketAddress mapped;
  mapped.FromSockAddr(to);
  response.AddAttribute(std::make_unique<vexo::StunXorAddressAttribute>(
      vexo::STUN_ATTR_XOR_MAPPED_ADDRESS, mapped));
  response.AddMessageIntegrity(pwd);
  response.AddFingerprint();
  rtc::BufferWriter writer;
  response.Write(&writer);
  sendto(fd_, writer.Data(), writer.Length(), 0,
         reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

ServerNode::Leg* ServerNode::NewLeg(const sockaddr_in& from) {
  auto created = std::make_unique<Leg>();
  Leg* leg = created.get();
  leg->node = this;
  leg->id = next_leg_id_++;
  leg->address = from;
  leg->last_seen_ms = Now();
  leg->target.fd = fd_;
  leg->target.address = from;
  leg->ssl = SSL_new(ctx_);
  leg->incoming = BIO_new(BIO_s_mem());
  BIO* outgoing = BIO_new(server_node::TargetMethod());
  if (!leg->ssl || !leg->incoming || !outgoing) {
    BIO_free(leg->incoming);
    BIO_free(outgoing);
    leg->incoming = nullptr;
    ServiceLog() << "node: DTLS session failed";
    return nullptr;
  }
  BIO_set_mem_eof_return(leg->incoming, -1);
  BIO_set_data(outgoing, &leg->target);
  SSL_set_bio(leg->ssl, leg->incoming, outgoing);
  SSL_set_connect_state(leg->ssl);
  DTLS_set_link_mtu(leg->ssl, server_node::kDtlsMtu);
  leg->claim = ++sequence_;
  legs_[leg->id] = std::move(created);
  SettleAddress(from);
  return leg;
}

bool ServerNode::OnMediaStun(const char* data,
                             size_t size,
                             const sockaddr_in& from,
                             const std::string& local_ufrag,
                             const std::string& remote_ufrag,
                             const vexo::StunMessage& request) {
  MediaSessions::PeerId peer = 0;
  std::string pwd;
  std::string expected_remote;
  if (!media_ || !media_->FindIce(local_ufrag, &peer, &pwd, &expected_remote))
    return false;
  if (remote_ufrag != expected_remote ||
      !vexo::StunMessage::ValidateMessageIntegrity(data, size, pwd)) {
    ServiceLog() << "node: media check with wrong credentials dropped";
    return true;
  }
  SendBindingResponse(request, from, pwd);
  const std::string key = server_node::AddressKey(from);
  Leg* leg = nullptr;
  for (auto& entry : legs_) {
    if (entry.second->media_peer == peer)
      leg = entry.second.get();
  }
  const bool nominated =
      request.GetByteString(vexo::STUN_ATTR_USE_CANDIDATE) != nullptr;
  if (leg) {
    media_addresses_[key] = leg->id;
    leg->last_seen_ms = Now();
    if (nominated) {
      if (!server_node::SameAddress(leg->address, from))
        MoveLeg(leg, from);
      media_->SetAddress(peer, from);
    }
    return true;
  }
  leg = NewLeg(from);
  if (!leg)
    return true;
  leg->media_peer = peer;
  media_addresses_[key] = leg->id;
  media_->SetAddress(peer, from);
  ServiceLog() << "node: media leg " << leg->id << " checked, starting DTLS";
  DriveDtls(leg);
  return true;
}

bool ServerNode::ExportSrtpKeys(Leg* leg) {
  const SRTP_PROTECTION_PROFILE* profile =
      SSL_get_selected_srtp_profile(leg->ssl);
  int key_len = 0;
  int salt_len = 0;
  if (!profile || !rtc::GetSrtpKeyAndSaltLengths(static_cast<int>(profile->id),
                                                 &key_len, &salt_len)) {
    ServiceLog() << "node: leg " << leg->id << " negotiated no SRTP profile";
    return false;
  }
  std::vector<uint8_t> material(2 * static_cast<size_t>(key_len + salt_len));
  static const char kLabel[] = "EXTRACTOR-dtls_srtp";
  if (SSL_export_keying_material(leg->ssl, material.data(), material.size(),
                                 kLabel, sizeof(kLabel) - 1, nullptr, 0,
                                 0) != 1) {
    ServiceLog() << "node: leg " << leg->id << " key export failed";
    return false;
  }
  // client key, server key, client salt, server salt; the node is the
  // client.
  const uint8_t* p = material.data();
  leg->client_key.assign(p, p + key_len);
  leg->server_key.assign(p + key_len, p + 2 * key_len);
  leg->client_key.insert(leg->client_key.end(), p + 2 * key_len,
                         p + 2 * key_len + salt_len);
  leg->server_key.insert(leg->server_key.end(), p + 2 * key_len + salt_len,
                         p + 2 * key_len + 2 * salt_len);
  leg->srtp_profile = static_cast<int>(profile->id);
  leg->has_srtp_keys = true;
  return true;
}

void ServerNode::OnMediaDtlsUp(Leg* leg) {
  if (!ExportSrtpKeys(leg))
    return;
  leg->srtp_up = media_->SetSrtpKeys(leg->media_peer, leg->srtp_profile,
                                     leg->client_key, leg->server_key);
}

void ServerNode::BindSignalingLegMedia(Leg* leg) {
  if (!leg->has_srtp_keys || leg->media_peer != 0)
    return;
  for (MediaSessions::PeerId peer :
       media_->SignalingLegPeersWithoutKeys(leg->id)) {
    media_->SetAddress(peer, leg->address);
    media_->SetSrtpKeys(peer, leg->srtp_profile, leg->client_key,
                        leg->server_key);
  }
}

void ServerNode::OnDtls(Leg* leg, const char* data, size_t size) {
  BIO_write(leg->incoming, data, static_cast<int>(size));
  DriveDtls(leg);
}

void ServerNode::DriveDtls(Leg* leg) {
  const uint64_t id = leg->id;
  if (!leg->dtls_up) {
    const int result = SSL_do_handshake(leg->ssl);
    if (result == 1) {
      leg->dtls_up = true;
      ServiceLog() << "node: leg " << id << " DTLS up";
      if (leg->media_peer != 0) {
        OnMediaDtlsUp(leg);
      } else {
        ExportSrtpKeys(leg);
        EndReplacedLegs(leg);
      }
    } else {
      const int code = SSL_get_error(leg->ssl, result);
      if (code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE) {
        ServiceLog() << "node: leg " << id << " DTLS handshake failed: "
                     << ERR_reason_error_string(ERR_peek_last_error());
        ERR_clear_error();
        CloseLeg(id, "DTLS failed");
      }
      return;
    }
  }
  std::vector<char> buf(65536);
  while (true) {
    const int n = SSL_read(leg->ssl, buf.data(), static_cast<int>(buf.size()));
    if (n > 0) {
      OnApplicationData(leg, buf.data(), static_cast<size_t>(n));
      if (legs_.count(id) == 0)
        return;
      continue;
    }
    const int code = SSL_get_error(leg->ssl, n);
    if (code == SSL_ERROR_ZERO_RETURN) {
      CloseLeg(id, "DTLS closed");
    } else if (code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE) {
      ERR_clear_error();
      CloseLeg(id, "DTLS error");
    }
    return;
  }
}

int ServerNode::KcpOutput(const char* data,
                          int len,
                          vexo::KcpControlBlock*,
                          void* user) {
  auto* leg = static_cast<Leg*>(user);
  if ((!leg->dtls_up && !leg->plain) || len <= 0)
    return 0;
  std::vector<char> packet(server_node::kKcpPrefix,
                           server_node::kKcpPrefix + 4);
  packet.insert(packet.end(), data, data + len);
  if (leg->plain) {
    if (!leg->target.quiet)
      sendto(leg->target.fd, packet.data(), packet.size(), 0,
             reinterpret_cast<const sockaddr*>(&leg->target.address),
             sizeof(leg->target.address));
    return 0;
  }
  SSL_write(leg->ssl, packet.data(), static_cast<int>(packet.size()));
  return 0;
}

vexo::KcpControlBlock* ServerNode::Conversation(Leg* leg, uint32_t conv) {
  vexo::KcpControlBlock*& kcp = leg->kcp[conv];
  if (kcp)
    return kcp;
  // The client's settings: conversation 0 reliable, 13 unreliable in
  // order, 11 unreliable in any order.
  kcp = vexo::KcpCreate(conv, leg, conv == 0, conv != 11);
  vexo::KcpNoDelay(kcp, 1, 10, 2, 1);
  vexo::KcpWndSize(kcp, 4096, 4096);
  vexo::KcpSetMtu(kcp, 1192);
  vexo::KcpSetOutput(kcp, &ServerNode::KcpOutput);
  vexo::KcpUpdate(kcp, static_cast<uint32_t>(Now()));
  return kcp;
}

void ServerNode::OnApplicationData(Leg* leg, const char* data, size_t size) {
  if (leg->media_peer != 0) {
    ServiceLog() << "node: media leg " << leg->id
                 << " application data dropped (no data channels)";
    return;
  }
  if (size < 8 || std::memcmp(data, server_node::kKcpPrefix, 4) != 0) {
    ServiceLog() << "node: leg " << leg->id
                 << " application data without the KCP prefix dropped";
    return;
  }
  // Segments carry a 16-bit little-endian conversation id.
  const uint32_t conv =
      static_cast<uint8_t>(data[4]) |
      (static_cast<uint32_t>(static_cast<uint8_t>(data[5])) << 8);
  if (!server_node::IsKnownConversation(conv)) {
    ServiceLog() << "node: leg " << leg->id << " KCP conversation " << conv
                 << " unknown, dropped";
    return;
  }
  vexo::KcpControlBlock* kcp = Conversation(leg, conv);
  if (vexo::KcpInput(kcp, data + 4, static_cast<long>(size - 4)) < 0) {
    ServiceLog() << "node: leg " << leg->id << " KCP segment rejected";
    return;
  }
  const uint64_t id = leg->id;
  std::vector<char> message;
  int peek;
  while ((peek = vexo::KcpPeekSize(kcp)) >= 0) {
    message.resize(static_cast<size_t>(peek) + 1);
    const int n =
        vexo::KcpRecv(kcp, message.data(), static_cast<int>(message.size()));
    if (n < 0)
      break;
    OnKcpMessage(leg, message.data(), static_cast<size_t>(n));
    if (legs_.count(id) == 0)
      return;
  }
  vexo::KcpFlush(kcp);
}

void ServerNode::OnKcpMessage(Leg* leg, const char* data, size_t size) {
  vexo::SignalingFrameMessage frame;
  const int32_t result =
      leg->codec.Decode(reinterpret_cast<const uint8_t*>(data), size,
                        leg->credentials.msg_key, &frame);
  if (result != vexo::kSignalingFrameOk) {
    ServiceLog() << "node: leg " << leg->id << " frame of " << size
                 << " octets does not decode (result " << result
                 << "), dropped";
    return;
  }
  ++frames_received_[frame.name];
  // Names only: bodies carry tokens.
  ServiceLog() << "node: leg " << leg->id << " frame \"" << frame.name << "\""
               << (frame.has_id ? " (acknowledgement)" : "");
  const uint64_t id = leg->id;
  if (probes_->OnFrame(id, frame, Now()))
    return;
  rooms_->OnFrame(id, frame);
  // A publish or subscribe may have made a peer that rides this leg.
  auto still = legs_.find(id);
  if (still != legs_.end())
    BindSignalingLegMedia(still->second.get());
}

void ServerNode::SendFrame(uint64_t leg_id,
                           const vexo::SignalingFrameMessage& frame) {
  auto it = legs_.find(leg_id);
  if (it == legs_.end())
    return;
  Leg* leg = it->second.get();
  std::vector<char> octets;
  const int32_t result =
      leg->codec.Encode(frame, leg->credentials.msg_key, &octets);
  if (result != vexo::kSignalingFrameOk) {
    ServiceLog() << "node: frame \"" << frame.name
                 << "\" does not encode (result " << result << ")";
    return;
  }
  vexo::KcpControlBlock* kcp = Conversation(leg, 0);
  vexo::KcpSend(kcp, octets.data(), static_cast<int>(octets.size()));
  vexo::KcpFlush(kcp);
}

void ServerNode::CloseLeg(uint64_t leg_id, const char* why) {
  auto it = legs_.find(leg_id);
  if (it == legs_.end())
    return;
  ServiceLog() << "node: leg " << leg_id << " closed: " << why;
  // Taken out first: pushes to the other members must not reach it.
  std::unique_ptr<Leg> leg = std::move(it->second);
  legs_.erase(it);
  // A node that ends a leg whose DTLS is up tells the client with a close
  // alert (unless the client closed it).
  if (leg->ssl && leg->dtls_up &&
      !(SSL_get_shutdown(leg->ssl) & SSL_RECEIVED_SHUTDOWN))
    SSL_shutdown(leg->ssl);
  for (auto a = media_addresses_.begin(); a != media_addresses_.end();) {
    if (a->second == leg_id)
      a = media_addresses_.erase(a);
    else
      ++a;
  }
  // A leg that went quiet at this address speaks again.
  SettleAddress(leg->address);
  if (leg->media_peer != 0)
    return;
  if (!leg->connection_id.empty()) {
    ended_connections_.insert(leg->connection_id);
    ended_order_.push_back(leg->connection_id);
    if (ended_order_.size() > kEndedConnectionsKept) {
      ended_connections_.erase(ended_order_.front());
      ended_order_.pop_front();
    }
  }
  if (rooms_)
    rooms_->OnLegClosed(leg_id);
  if (probes_)
    probes_->OnLegClosed(leg_id);
}

}  // namespace corvane_test_service
