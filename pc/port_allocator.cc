#include "pc/port_allocator.h"

#include "absl/strings/match.h"

namespace vexo {

namespace {

constexpr const char* kProtocolNames[] = {"udp", "tcp", "ssltcp", "tls"};

}  // namespace

const char* ProtoToString(ProtocolType proto) {
  const int index = static_cast<int>(proto);
  if (index < 0 || index > PROTO_TLS)
    return "";
  return kProtocolNames[index];
}

bool StringToProto(const std::string& text, ProtocolType* proto) {
  for (int i = PROTO_UDP; i <= PROTO_TLS; ++i) {
    if (absl::EqualsIgnoreCase(text, kProtocolNames[i])) {
      if (proto)
        *proto = static_cast<ProtocolType>(i);
      return true;
    }
  }
  return false;
}

}  // namespace vexo
