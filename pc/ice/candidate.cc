#include "pc/ice/candidate.h"

#include <sstream>

#include "base/rtc/helpers.h"
#include "base/rtc/ip_address.h"

namespace vexo {

const char LOCAL_PORT_TYPE[] = "local";
const char STUN_PORT_TYPE[] = "stun";
const char PRFLX_PORT_TYPE[] = "prflx";
const char RELAY_PORT_TYPE[] = "relay";

namespace candidate_impl {
constexpr size_t kCandidateIdLength = 8;
}  // namespace candidate_impl

Candidate::Candidate()
    : id_(rtc::CreateRandomString(candidate_impl::kCandidateIdLength)) {}

Candidate::Candidate(int component,
                     const std::string& protocol,
                     const rtc::SocketAddress& address,
                     uint32_t priority,
                     const std::string& username,
                     const std::string& password,
                     const std::string& type,
                     uint32_t generation,
                     const std::string& foundation,
                     uint16_t network_id,
                     uint16_t network_cost)
    : id_(rtc::CreateRandomString(candidate_impl::kCandidateIdLength)),
      component_(component),
      protocol_(protocol),
      address_(address),
      priority_(priority),
      username_(username),
      password_(password),
      type_(type),
      generation_(generation),
      foundation_(foundation),
      network_id_(network_id),
      network_cost_(network_cost) {}

Candidate::Candidate(const Candidate&) = default;
Candidate& Candidate::operator=(const Candidate&) = default;
Candidate::~Candidate() = default;

bool Candidate::operator==(const Candidate& o) const {
  return id_ == o.id_ && component_ == o.component_ &&
         protocol_ == o.protocol_ && relay_protocol_ == o.relay_protocol_ &&
         address_ == o.address_ && priority_ == o.priority_ &&
         username_ == o.username_ && password_ == o.password_ &&
         type_ == o.type_ && network_name_ == o.network_name_ &&
         network_type_ == o.network_type_ && generation_ == o.generation_ &&
         foundation_ == o.foundation_ &&
         related_address_ == o.related_address_ && tcptype_ == o.tcptype_ &&
         transport_name_ == o.transport_name_ && network_id_ == o.network_id_;
}

bool Candidate::IsEquivalent(const Candidate& c) const {
  return component_ == c.component_ && protocol_ == c.protocol_ &&
         address_ == c.address_ && username_ == c.username_ &&
         password_ == c.password_ && type_ == c.type_ &&
         generation_ == c.generation_ && foundation_ == c.foundation_ &&
         related_address_ == c.related_address_ && network_id_ == c.network_id_;
}

bool Candidate::IsSameTransportAddress(const Candidate& c) const {
  return component_ == c.component_ && protocol_ == c.protocol_ &&
         address_ == c.address_;
}

uint32_t Candidate::GetPriority(uint32_t type_preference,
                                uint32_t network_adapter_preference,
                                uint32_t relay_preference) const {
  const uint32_t addr_pref =
      static_cast<uint32_t>(rtc::IPAddressPrecedence(address_.ipaddr()));
  const uint32_t local_pref =
      ((network_adapter_preference << 8) | addr_pref) + relay_preference;
  return (type_preference << 24) | (local_pref << 8) |
         (256 - static_cast<uint32_t>(component_));
}

Candidate Candidate::ToSanitizedCopy(bool use_hostname_address,
                                     bool filter_related_address) const {
  Candidate copy(*this);
  if (use_hostname_address) {
    rtc::SocketAddress hostname_only;
    if (!address_.hostname().empty())
      hostname_only.SetIP(address_.hostname());
    hostname_only.SetPort(address_.port());
    copy.set_address(hostname_only);
  }
  if (filter_related_address) {
    copy.set_related_address(
        rtc::EmptySocketAddressWithFamily(copy.address().family()));
  }
  return copy;
}

std::string Candidate::ToStringInternal(bool sensitive) const {
  std::ostringstream ost;
  ost << "Cand[" << transport_name_ << ":" << foundation_ << ":" << component_
      << ":" << protocol_ << ":" << priority_ << ":"
      << (sensitive ? address_.ToSensitiveString() : address_.ToString()) << ":"
      << type_ << ":" << related_address_.ToString() << ":" << username_ << ":"
      << network_id_ << ":" << network_cost_ << ":" << generation_ << "]";
  return ost.str();
}

}  // namespace vexo
