// The ICE candidate value passed around the peer-connection stack: its
// fields, comparisons, RFC 8445 priority and log text (which never carries
// the password).
#ifndef PC_ICE_CANDIDATE_H_
#define PC_ICE_CANDIDATE_H_

#include <cstdint>
#include <string>

#include "base/rtc/socket_address.h"

namespace vexo {

extern const char LOCAL_PORT_TYPE[];  // "local"
extern const char STUN_PORT_TYPE[];   // "stun"
extern const char PRFLX_PORT_TYPE[];  // "prflx"
extern const char RELAY_PORT_TYPE[];  // "relay"

class Candidate {
 public:
  Candidate();
  Candidate(int component,
            const std::string& protocol,
            const rtc::SocketAddress& address,
            uint32_t priority,
            const std::string& username,
            const std::string& password,
            const std::string& type,
            uint32_t generation,
            const std::string& foundation,
            uint16_t network_id = 0,
            uint16_t network_cost = 0);
  Candidate(const Candidate&);
  Candidate& operator=(const Candidate&);
  ~Candidate();

  const std::string& id() const { return id_; }
  void set_id(const std::string& id) { id_ = id; }
  int component() const { return component_; }
  void set_component(int c) { component_ = c; }
  const std::string& protocol() const { return protocol_; }
  void set_protocol(const std::string& p) { protocol_ = p; }
  const std::string& relay_protocol() const { return relay_protocol_; }
  void set_relay_protocol(const std::string& p) { relay_protocol_ = p; }
  const rtc::SocketAddress& address() const { return address_; }
  void set_address(const rtc::SocketAddress& a) { address_ = a; }
  uint32_t priority() const { return priority_; }
  void set_priority(uint32_t p) { priority_ = p; }
  const std::string& username() const { return username_; }
  void set_username(const std::string& u) { username_ = u; }
  const std::string& password() const { return password_; }
  void set_password(const std::string& p) { password_ = p; }
  const std::string& type() const { return type_; }
  void set_type(const std::string& t) { type_ = t; }
  const std::string& network_name() const { return network_name_; }
  void set_network_name(const std::string& n) { network_name_ = n; }
  int32_t network_type() const { return network_type_; }
  void set_network_type(int32_t t) { network_type_ = t; }
  uint32_t generation() const { return generation_; }
  void set_generation(uint32_t g) { generation_ = g; }
  const std::string& foundation() const { return foundation_; }
  void set_foundation(const std::string& f) { foundation_ = f; }
  const rtc::SocketAddress& related_address() const { return related_address_; }
  void set_related_address(const rtc::SocketAddress& a) {
    related_address_ = a;
  }
  const std::string& tcptype() const { return tcptype_; }
  void set_tcptype(const std::string& t) { tcptype_ = t; }
  const std::string& transport_name() const { return transport_name_; }
  void set_transport_name(const std::string& n) { transport_name_ = n; }
  uint16_t network_id() const { return network_id_; }
  void set_network_id(uint16_t id) { network_id_ = id; }
  uint16_t network_cost() const { return network_cost_; }
  void set_network_cost(uint16_t c) { network_cost_ = c; }
  const std::string& url() const { return url_; }
  void set_url(const std::string& u) { url_ = u; }

  // Every field but network_cost and url.
  bool operator==(const Candidate& o) const;
  bool operator!=(const Candidate& o) const { return !(*this == o); }
  bool IsEquivalent(const Candidate& c) const;
  bool IsSameTransportAddress(const Candidate& c) const;

  uint32_t GetPriority(uint32_t type_preference,
                       uint32_t network_adapter_preference,
                       uint32_t relay_preference) const;
  Candidate ToSanitizedCopy(bool use_hostname_address,
                            bool filter_related_address) const;

  std::string ToString() const { return ToStringInternal(false); }
  std::string ToSensitiveString() const { return ToStringInternal(true); }

 private:
  std::string ToStringInternal(bool sensitive) const;

  std::string id_;
  int component_ = 0;
  std::string protocol_;
  std::string relay_protocol_;
  rtc::SocketAddress address_;
  uint32_t priority_ = 0;
  std::string username_;
  std::string password_;
  std::string type_;
  std::string network_name_;
  int32_t network_type_ = 0;
  uint32_t generation_ = 0;
  std::string foundation_;
  rtc::SocketAddress related_address_;
  std::string tcptype_;
  std::string transport_name_;
  uint16_t network_id_ = 0;
  uint16_t network_cost_ = 0;
  std::string url_;
};

}  // namespace vexo

#endif  // PC_ICE_CANDIDATE_H_
