#include "base/rtc/ipv6_address_flags.h"

#include <errno.h>
#include <net/if.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>

#include "base/rtc/string_encode.h"

namespace rtc {

namespace {

// Longest interface name the kernel keeps (IFNAMSIZ less the terminator).
const size_t kMaxIfNameLength = IFNAMSIZ - 1;

// The 32 hexadecimal digits of an address, as the kernel table writes it.
bool ParseHexAddress(const std::string& text, in6_addr* out) {
  if (text.size() != 2 * sizeof(out->s6_addr))
    return false;
  return hex_decode(reinterpret_cast<char*>(out->s6_addr), sizeof(out->s6_addr),
                    text.data(), text.size()) == sizeof(out->s6_addr);
}

}  // namespace

const char Ipv6AddressFlagsTable::kDefaultPath[] =
    "/proc/thread-self/net/if_inet6";
const char Ipv6AddressFlagsTable::kFallbackPath[] = "/proc/net/if_inet6";

bool Ipv6AddressFlagsTable::Load(int* error) {
  errno = 0;
  std::ifstream file(path_);
  if (!file && path_ == kDefaultPath) {
    errno = 0;
    file.open(kFallbackPath);
  }
  if (!file) {
    *error = errno != 0 ? errno : ENOENT;
    return false;
  }
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string address, ifindex, prefix_len, scope, flags, name;
    if (!(fields >> address >> ifindex >> prefix_len >> scope >> flags >> name))
      continue;  // Skip a malformed line.
    Entry entry;
    if (!ParseHexAddress(address, &entry.address))
      continue;
    char* end = nullptr;
    unsigned long value = strtoul(flags.c_str(), &end, 16);
    if (end == flags.c_str() || *end != '\0')
      continue;
    entry.flags = static_cast<uint32_t>(value);
    entry.ifname = name.substr(0, kMaxIfNameLength);
    entries_.push_back(entry);
  }
  loaded_ = true;
  return true;
}

bool Ipv6AddressFlagsTable::Query(const char* ifname,
                                  const in6_addr& address,
                                  uint32_t* flags,
                                  int* error) {
  int unused_error = 0;
  if (error == nullptr)
    error = &unused_error;
  if (!loaded_ && !Load(error))
    return false;
  // The request carries at most 15 characters of the name.
  std::string name =
      ifname ? std::string(ifname).substr(0, kMaxIfNameLength) : std::string();
  for (const Entry& entry : entries_) {
    if (entry.ifname == name &&
        memcmp(&entry.address, &address, sizeof(address)) == 0) {
      *flags = entry.flags;
      return true;
    }
  }
  *error = EADDRNOTAVAIL;
  return false;
}

}  // namespace rtc
