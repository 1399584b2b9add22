// The TURN port: a relayed candidate from one TURN server (RFC 5766 over
// UDP, TCP or TLS). It allocates with long-term credentials (realm and
// nonce from the server's challenge), follows redirects it can trust,
// retries on allocation mismatch, refreshes the allocation before it
// expires, and releases it when destroyed. Each remote peer gets a
// TurnEntry that holds its permission and, once data flows, its channel;
// packets go out as Send indications or ChannelData, and Data indications
// and ChannelData from the server come back as packets from the peer.
//
// Everything runs on the port's network thread. Failures reach the
// allocator through messages posted to that thread (SignalPortError never
// fires inside a socket or request callback). The port owns its socket
// unless it runs on the allocator's shared UDP socket, its resolver, its
// request manager with every pending request, and its entries. No locks.
#ifndef PC_PORTS_TURN_PORT_H_
#define PC_PORTS_TURN_PORT_H_

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/rtc/async_invoker.h"
#include "base/rtc/async_packet_socket.h"
#include "base/rtc/async_resolver.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/stun_request.h"
#include "pc/ice/port.h"

namespace vexo {

class TurnEntry;
class TurnPort;

// The default TURN server port.
constexpr int kTurnDefaultPort = 3478;
// The first channel number of RFC 5766.
constexpr int kTurnChannelNumberStart = 0x4000;
// Permissions and channel bindings are renewed this often.
constexpr int kTurnPermissionRefreshMs = 240000;
// An entry outlives its last connection this long.
constexpr int kTurnEntryDestructionTimeoutMs = 300000;
// Allocation mismatch retries before the port gives up.
constexpr size_t kTurnMaxAllocateMismatchRetries = 2;

// Messages the port posts to itself.
enum TurnPortMessage : uint32_t {
  MSG_ALLOCATE_ERROR = 1,
  MSG_ALLOCATE_MISMATCH = 2,
  MSG_TRY_ALTERNATE_SERVER = 3,
  MSG_REFRESH_ERROR = 4,
  MSG_ALLOCATION_RELEASED = 5,
};

// TLS certificate policies of a TURN server.
enum TlsCertPolicy : int {
  TLS_CERT_POLICY_SECURE = 0,
  TLS_CERT_POLICY_INSECURE_NO_CHECK = 1,
};

// A hook from outside the port: it may change every outgoing request and
// indication, and may refuse ChannelData for a packet.
class TurnCustomizer {
 public:
  virtual ~TurnCustomizer() = default;
  virtual void MaybeModifyOutgoingStunMessage(TurnPort* port,
                                              StunMessage* message) = 0;
  virtual bool AllowChannelData(TurnPort* port,
                                const void* data,
                                size_t size,
                                bool payload) = 0;
};

class TurnPort : public Port {
 public:
  enum PortState {
    STATE_CONNECTING = 0,
    STATE_CONNECTED = 1,
    STATE_READY = 2,
    STATE_RECEIVEONLY = 3,
    STATE_DISCONNECTED = 4,
  };

  // On the allocator's shared UDP socket (not owned).
  TurnPort(rtc::Thread* thread,
           BasicPacketSocketFactory* factory,
           rtc::Network* network,
           rtc::AsyncPacketSocket* socket,
           const std::string& username,
           const std::string& password,
           const ProtocolAddress& server_address,
           const RelayCredentials& credentials,
           int server_priority,
           const std::string& origin,
           TurnCustomizer* customizer);
  // With a socket of its own.
  TurnPort(rtc::Thread* thread,
           BasicPacketSocketFactory* factory,
           rtc::Network* network,
           uint16_t min_port,
           uint16_t max_port,
           const std::string& username,
           const std::string& password,
           const ProtocolAddress& server_address,
           const RelayCredentials& credentials,
           int server_priority,
           const std::string& origin,
           const std::vector<std::string>& tls_alpn_protocols,
           const std::vector<std::string>& tls_elliptic_curves,
           TurnCustomizer* customizer,
           void* tls_cert_verifier);
  // Releases a ready allocation (REFRESH with LIFETIME 0, not awaited) and
  // destroys the entries, the resolver and an own socket.
  ~TurnPort() override;

  const ProtocolAddress& server_address() const { return server_address_; }
  const RelayCredentials& credentials() const { return credentials_; }
  PortState state() const { return state_; }
  bool connected() const {
    return state_ == STATE_READY || state_ == STATE_CONNECTED;
  }
  const std::string& realm() const { return realm_; }
  const std::string& nonce() const { return nonce_; }
  const std::string& hash() const { return hash_; }
  rtc::AsyncPacketSocket* socket() const { return socket_; }
  StunRequestManager& request_manager() { return request_manager_; }
  size_t allocate_mismatch_retries() const {
    return allocate_mismatch_retries_;
  }
  const std::set<rtc::SocketAddress>& attempted_server_addresses() const {
    return attempted_server_addresses_;
  }
  int next_channel_number() const { return next_channel_number_; }
  // The relayed candidate's URL: turn(s):<ip>:<port>?transport=udp|tcp.
  std::string ReconstructedServerUrl() const;

  // Whether the insecure TLS policy may switch certificate checks off; off
  // by default, so a policy from a server configuration alone never does.
  void set_allow_insecure_tls(bool allow) { allow_insecure_tls_ = allow; }
  bool allow_insecure_tls() const { return allow_insecure_tls_; }

  virtual TlsCertPolicy GetTlsCertPolicy() const { return tls_cert_policy_; }
  virtual void SetTlsCertPolicy(TlsCertPolicy policy) {
    tls_cert_policy_ = policy;
  }
  virtual std::vector<std::string> GetTlsAlpnProtocols() const {
    return tls_alpn_protocols_;
  }
  virtual std::vector<std::string> GetTlsEllipticCurves() const {
    return tls_elliptic_curves_;
  }

  bool SupportsProtocol(const std::string& protocol) const override;
  void PrepareAddress() override;
  Connection* CreateConnection(const Candidate& remote,
                               CandidateOrigin origin) override;
  int SetOption(rtc::Socket::Option opt, int value) override;
  int GetOption(rtc::Socket::Option opt, int* value) override;
  int GetError() override { return error_; }
  ProtocolType GetProtocol() const override { return server_address_.proto; }
  // The caller's size on success, -1 before the allocation is ready or on a
  // socket failure, 0 when the peer has no entry.
  int SendTo(const void* data,
             size_t size,
             const rtc::SocketAddress& addr,
             const rtc::PacketOptions& options,
             bool payload) override;
  bool HandleIncomingPacket(rtc::AsyncPacketSocket* socket,
                            const char* data,
                            size_t size,
                            const rtc::SocketAddress& remote,
                            int64_t packet_time_us) override;
  bool CanHandleIncomingPacketsFrom(
      const rtc::SocketAddress& remote) const override;
  void OnMessage(rtc::Message* msg) override;
  void OnSentPacket(rtc::AsyncPacketSocket* socket,
                    const rtc::SentPacket& sent) override;
  int StunDscpValue() const override { return stun_dscp_value_; }
  void HandleConnectionDestroyed(Connection* conn) override;

  // The socket's read handler: every packet goes to HandleIncomingPacket.
  virtual void OnReadPacket(rtc::AsyncPacketSocket* socket,
                            const char* data,
                            size_t size,
                            const rtc::SocketAddress& remote,
                            int64_t packet_time_us);
  virtual void OnReadyToSend(rtc::AsyncPacketSocket* socket);

  // Entries.
  TurnEntry* FindEntry(const rtc::SocketAddress& addr) const;
  TurnEntry* FindEntry(int channel_id) const;
  bool HasPermission(const rtc::IPAddress& ip) const;
  bool EntryExists(TurnEntry* entry) const;
  bool SetEntryChannelId(const rtc::SocketAddress& address, int channel_id);
  size_t entry_count() const { return entries_.size(); }
  void ScheduleEntryDestruction(TurnEntry* entry);

  // Called by the requests.
  void OnAllocateSuccess(const rtc::SocketAddress& address,
                         const rtc::SocketAddress& stun_address);
  void OnAllocateError();
  void OnAllocateRequestTimeout();
  void OnRefreshError();
  void OnAllocateMismatch();
  // False when the redirect is refused.
  bool SetAlternateServer(const rtc::SocketAddress& address);
  void ScheduleRefresh(uint32_t lifetime);
  void set_realm(const std::string& realm);
  void set_nonce(const std::string& nonce) { nonce_ = nonce; }
  // Takes REALM and NONCE of a stale-nonce answer; false (logged) when one
  // is missing.
  bool UpdateNonce(StunMessage* response);
  // USERNAME, REALM, NONCE and MESSAGE-INTEGRITY keyed with the hash.
  void AddRequestAuthInfo(StunMessage* msg);
  void TurnCustomizerMaybeModifyOutgoingStunMessage(StunMessage* message);
  bool TurnCustomizerAllowChannelData(const void* data,
                                      size_t size,
                                      bool payload);
  // Sends framed octets to the server; the socket's result.
  int Send(const void* data, size_t size, const rtc::PacketOptions& options);
  // The refresh delay in ms for a LIFETIME in seconds.
  static uint32_t RefreshDelayMs(uint32_t lifetime);

  rtc::Signal<TurnPort*, const rtc::SocketAddress&, const rtc::SocketAddress&>
      SignalResolvedServerAddress;
  rtc::Signal<TurnPort*> SignalTurnPortClosed;
  rtc::Signal<TurnPort*, int> SignalTurnRefreshResult;
  rtc::Signal<TurnPort*, const rtc::SocketAddress&, int>
      SignalCreatePermissionResult;

 private:
  void Construct();
  bool CreateTurnClientSocket();
  void ResolveTurnAddress(const rtc::SocketAddress& address);
  void OnResolveResult(rtc::HostResolver* resolver);
  void OnSocketConnect(rtc::AsyncPacketSocket* socket);
  void OnSocketClose(rtc::AsyncPacketSocket* socket, int error);
  void SendRequest(StunRequest* request, int delay);
  void OnSendStunPacket(const void* data, size_t size, StunRequest* request);
  void HandleDataIndication(const char* data,
                            size_t size,
                            int64_t packet_time_us);
  void HandleChannelData(int channel_id,
                         const char* data,
                         size_t size,
                         int64_t packet_time_us);
  void DispatchPacket(const char* data,
                      size_t size,
                      const rtc::SocketAddress& remote,
                      int64_t packet_time_us);
  void HandleRefreshError();
  void Release();
  void Close();
  void ResetSocket();
  void DestroyEntry(TurnEntry* entry);
  void DestroyEntryIfNotCancelled(TurnEntry* entry, int64_t timestamp);
  void SendAllocateRequest();

  ProtocolAddress server_address_;
  TlsCertPolicy tls_cert_policy_ = TLS_CERT_POLICY_SECURE;
  bool allow_insecure_tls_ = false;
  std::vector<std::string> tls_alpn_protocols_;
  std::vector<std::string> tls_elliptic_curves_;
  void* tls_cert_verifier_ = nullptr;
  RelayCredentials credentials_;
  std::set<rtc::SocketAddress> attempted_server_addresses_;
  rtc::AsyncPacketSocket* socket_ = nullptr;
  std::map<rtc::Socket::Option, int> socket_options_;
  rtc::HostResolver* resolver_ = nullptr;
  int error_ = 0;
  int stun_dscp_value_ = -1;
  StunRequestManager request_manager_;
  std::string realm_;
  std::string nonce_;
  std::string hash_;
  int next_channel_number_ = kTurnChannelNumberStart;
  std::list<TurnEntry*> entries_;
  PortState state_ = STATE_CONNECTING;
  int server_priority_;
  size_t allocate_mismatch_retries_ = 0;
  TurnCustomizer* customizer_;
  // Declared last: dropped (with its queued tasks) first.
  rtc::AsyncInvoker invoker_;
};

// One remote peer of a TURN port: its permission, its channel and the
// framing of what is sent to it.
class TurnEntry : public rtc::SignalReceiver {
 public:
  enum BindState { STATE_UNBOUND = 0, STATE_BINDING = 1, STATE_BOUND = 2 };

  // Sends a CREATE-PERMISSION at once.
  TurnEntry(TurnPort* port, int channel_id, const rtc::SocketAddress& ext_addr);

  TurnPort* port() { return port_; }
  int channel_id() const { return channel_id_; }
  void set_channel_id(int channel_id) { channel_id_ = channel_id; }
  const rtc::SocketAddress& address() const { return ext_addr_; }
  BindState state() const { return state_; }
  std::optional<int64_t> destruction_timestamp() const {
    return destruction_timestamp_;
  }
  void set_destruction_timestamp(int64_t timestamp) {
    destruction_timestamp_ = timestamp;
  }
  void reset_destruction_timestamp() { destruction_timestamp_.reset(); }

  // A Send indication before the channel is bound (real data then asks for
  // the binding), ChannelData afterwards; the socket's result.
  int Send(const void* data,
           size_t size,
           bool payload,
           const rtc::PacketOptions& options);

  void SendCreatePermissionRequest(int delay);
  void SendChannelBindRequest(int delay);

  void OnCreatePermissionSuccess();
  void OnCreatePermissionError(StunMessage* response, int code);
  void OnCreatePermissionTimeout();
  void OnChannelBindSuccess();
  void OnChannelBindError(StunMessage* response, int code);
  void OnChannelBindTimeout();

  rtc::Signal<TurnEntry*> SignalDestroyed;

 private:
  TurnPort* port_;
  int channel_id_;
  rtc::SocketAddress ext_addr_;
  BindState state_ = STATE_UNBOUND;
  std::optional<int64_t> destruction_timestamp_;
};

}  // namespace vexo

#endif  // PC_PORTS_TURN_PORT_H_
