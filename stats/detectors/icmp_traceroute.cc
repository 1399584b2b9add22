#include "stats/detectors/icmp_traceroute.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vexo {
namespace icmp_traceroute {

constexpr size_t kReceiveSize = 512;
constexpr size_t kPacketSize = 72;
constexpr size_t kIpHeaderSize = 20;
constexpr size_t kIcmpPartSize = kPacketSize - kIpHeaderSize;
constexpr int32_t kMaxTtl = 30;
constexpr int kMaxDescriptor = 1024;

std::atomic<int64_t> g_reply_wait_ms{3000};

void SetError(TraceRouteResult* result, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(result->error, sizeof(result->error), format, args);
  va_end(args);
}

uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

double NowMs() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double, std::milli>(
             Clock::now().time_since_epoch())
      .count();
}

// Sockets the trace opened itself, closed when it returns.
class OwnedSockets {
 public:
  ~OwnedSockets() {
    for (int fd : fds_)
      ::close(fd);
  }
  void Add(int fd) { fds_.push_back(fd); }

 private:
  std::vector<int> fds_;
};

// 0 timeout, <0 failure, else the octets read.
int AwaitIcmpReply(int fd,
                   double send_ms,
                   uint8_t* buffer,
                   sockaddr_in* from,
                   TraceRouteResult* result) {
  double remaining_ms = send_ms + g_reply_wait_ms.load() - NowMs();
  int64_t remaining_us = static_cast<int64_t>(remaining_ms * 1000);
  if (remaining_us < 1)
    remaining_us = 1;
  timeval wait;
  wait.tv_sec = static_cast<time_t>(remaining_us / 1000000);
  wait.tv_usec = static_cast<suseconds_t>(remaining_us % 1000000);
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  int ready = ::select(fd + 1, &readable, nullptr, nullptr, &wait);
  if (ready == 0 || (ready < 0 && errno == EINTR))
    return 0;
  if (ready < 0) {
    if (errno == EINVAL) {
      SetError(result, "botched select() args");
      return -1;
    }
    return 0;
  }
  socklen_t length = sizeof(*from);
  ssize_t n = ::recvfrom(fd, buffer, kReceiveSize, 0,
                         reinterpret_cast<sockaddr*>(from), &length);
  return static_cast<int>(n);
}

int32_t Trace(const char* host,
              TraceRouteResult* result,
              int32_t first_ttl,
              int32_t max_ttl,
              int32_t probes,
              int receive_fd,
              int send_fd) {
  OwnedSockets owned;
  protoent* proto = ::getprotobyname("icmp");
  if (!proto) {
    SetError(result, "unknown protocol %s\n", "icmp");
    return -1;
  }
  const int protocol = proto->p_proto;
  // The probes carry their own IPv4 header, which Linux accepts only on a
  // raw socket with IP_HDRINCL.
  for (int* fd : {&receive_fd, &send_fd}) {
    if (*fd > 0)
      continue;
    int opened = ::socket(AF_INET, SOCK_RAW, protocol);
    if (opened < 0) {
      SetError(result, "icmp socket: %s\n", std::strerror(errno));
      return -1;
    }
    owned.Add(opened);
    if (opened >= kMaxDescriptor) {
      SetError(result, "icmp socket file descriptor more than 1024");
      return -1;
    }
    *fd = opened;
  }
  if (max_ttl < first_ttl) {
    SetError(result, "first ttl (%d) may not be greater than max ttl (%d)\n",
             first_ttl, max_ttl);
    return -1;
  }
  sockaddr_in destination{};
  if (!ResolveTraceHost(host, &destination, result->error))
    return -1;

  uint8_t packet[kPacketSize] = {};
  packet[0] = 0x45;
  uint16_t total = static_cast<uint16_t>(kPacketSize);
  std::memcpy(packet + 2, &total, 2);  // host order, as raw IP wants it
  packet[9] = IPPROTO_ICMP;
  std::memcpy(packet + 16, &destination.sin_addr, 4);

  int buffer_size = static_cast<int>(kPacketSize);
  if (::setsockopt(send_fd, SOL_SOCKET, SO_SNDBUF, &buffer_size,
                   sizeof(buffer_size)) < 0) {
    SetError(result, "SO_SNDBUF: %s\n", std::strerror(errno));
    return -1;
  }
  int on = 1;
  if (::setsockopt(send_fd, IPPROTO_IP, IP_HDRINCL, &on, sizeof(on)) < 0) {
    SetError(result, "IP_HDRINCL: %s\n", std::strerror(errno));
    return -1;
  }
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (::bind(send_fd, reinterpret_cast<sockaddr*>(&any), sizeof(any)) < 0 &&
      errno != EINVAL) {
    // EINVAL: the caller's socket is bound already.
    SetError(result, "bind: %s\n", std::strerror(errno));
    return -1;
  }

  const uint16_t identifier =
      static_cast<uint16_t>((::getpid() & 0xffff) | 0x8000);
  uint16_t sequence = 0;
  uint8_t buffer[kReceiveSize];
  for (int32_t ttl = first_ttl; ttl <= max_ttl; ++ttl) {
    int reached = 0;
    int unreachable = 0;
    in_addr last_from{};
    bool seen = false;
    for (int32_t probe = 0; probe < probes; ++probe) {
      ++sequence;
      double send_ms = NowMs();
      FillEchoProbe(packet + kIpHeaderSize, identifier, sequence);
      packet[8] = static_cast<uint8_t>(ttl);
      WriteU16(packet + 4, static_cast<uint16_t>(identifier + sequence));
      ::sendto(send_fd, packet, kPacketSize, 0,
               reinterpret_cast<const sockaddr*>(&destination),
               sizeof(destination));
      for (;;) {
        sockaddr_in from{};
        int n = AwaitIcmpReply(receive_fd, send_ms, buffer, &from, result);
        if (n == 0) {
          result->lost = 1;
          break;
        }
        if (n < 0)
          return -1;
        int32_t kind = ClassifyIcmpReply(buffer, static_cast<size_t>(n),
                                         identifier, sequence);
        if (kind == kIcmpReplyNotOurs)
          continue;
        if (!seen || from.sin_addr.s_addr != last_from.s_addr) {
          std::snprintf(result->address, sizeof(result->address), "%s",
                        ::inet_ntoa(from.sin_addr));
          last_from = from.sin_addr;
          seen = true;
        }
        result->rtt = static_cast<float>(NowMs() - send_ms);
        result->lost = 0;
        if (kind == kIcmpReplyReached || kind == 3 || kind == 4)
          ++reached;
        else if (kind > 0)
          ++unreachable;
        break;
      }
    }
    if (reached > 0 || (unreachable > 0 && unreachable >= probes - 1))
      break;
  }
  return 0;
}

}  // namespace icmp_traceroute

namespace itr = icmp_traceroute;

int64_t SetTraceRouteReplyWaitMsForTesting(int64_t wait_ms) {
  return itr::g_reply_wait_ms.exchange(wait_ms);
}

uint16_t TraceRouteChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2)
    sum += itr::ReadU16(data + i);
  if (size % 2)
    sum += static_cast<uint32_t>(data[size - 1]) << 8;
  while (sum >> 16)
    sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

bool MatchEchoProbe(const uint8_t* icmp,
                    uint16_t identifier,
                    uint16_t sequence) {
  return itr::ReadU16(icmp + 4) == identifier &&
         itr::ReadU16(icmp + 6) == sequence;
}

void FillEchoProbe(uint8_t* icmp, uint16_t identifier, uint16_t sequence) {
  std::memset(icmp, 0, itr::kIcmpPartSize);
  icmp[0] = 8;
  itr::WriteU16(icmp + 4, identifier);
  itr::WriteU16(icmp + 6, static_cast<uint16_t>(sequence & 0xff));
  uint16_t sum = TraceRouteChecksum(icmp, itr::kIcmpPartSize);
  itr::WriteU16(icmp + 2, sum == 0 ? 0xffff : sum);
}

int32_t ClassifyIcmpReply(const uint8_t* packet,
                          size_t size,
                          uint16_t identifier,
                          uint16_t sequence) {
  if (!packet || size < 1)
    return kIcmpReplyNotOurs;
  const size_t h = static_cast<size_t>(packet[0] & 0x0f) * 4;
  if (size < h + 8)
    return kIcmpReplyNotOurs;
  const uint8_t* icmp = packet + h;
  const uint8_t type = icmp[0];
  const uint8_t code = icmp[1];
  // The probe carries the low 8 bits of its sequence number.
  const uint16_t probe_sequence = static_cast<uint16_t>(sequence & 0xff);
  if (type == 0)
    return MatchEchoProbe(icmp, identifier, probe_sequence) ? kIcmpReplyReached
                                                            : kIcmpReplyNotOurs;
  if (type != 3 && !(type == 11 && code == 0))
    return kIcmpReplyNotOurs;
  const uint8_t* quoted = icmp + 8;
  if (size < h + 8 + 1)
    return kIcmpReplyNotOurs;
  const size_t h2 = static_cast<size_t>(quoted[0] & 0x0f) * 4;
  // The quoted IPv4 header and the 8 octets of the probe's ICMP header must
  // lie inside what was read.
  if (size - h < 8 + h2 + 8 || h2 < 20)
    return kIcmpReplyNotOurs;
  if (quoted[9] != IPPROTO_ICMP)
    return kIcmpReplyNotOurs;
  if (!MatchEchoProbe(quoted + h2, identifier, probe_sequence))
    return kIcmpReplyNotOurs;
  return type == 11 ? kIcmpReplyTtlExceeded : static_cast<int32_t>(code) + 1;
}

bool ResolveTraceHost(const char* host, sockaddr_in* out, char* error) {
  std::memset(out, 0, sizeof(*out));
  out->sin_family = AF_INET;
  const std::string name = host ? host : "";
  if (name.size() > 64) {
    std::snprintf(error, 256, "hostname \"%.32s...\" is too long",
                  name.c_str());
    return false;
  }
  if (::inet_pton(AF_INET, name.c_str(), &out->sin_addr) == 1)
    return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* answer = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &answer) != 0 || !answer) {
    std::snprintf(error, 256, "unknown host %s", name.c_str());
    return false;
  }
  bool ok = answer->ai_family == AF_INET && answer->ai_addr &&
            answer->ai_addrlen >= sizeof(sockaddr_in);
  if (ok)
    out->sin_addr = reinterpret_cast<sockaddr_in*>(answer->ai_addr)->sin_addr;
  ::freeaddrinfo(answer);
  if (!ok)
    std::snprintf(error, 256, "bad host %s", name.c_str());
  return ok;
}

int32_t TraceRouteProbe(const char* host,
                        TraceRouteResult* result,
                        int32_t first_ttl,
                        int32_t max_ttl,
                        int32_t probes,
                        int32_t receive_socket,
                        int32_t send_socket) {
  if (!result)
    return -1;
  *result = TraceRouteResult();
  if (max_ttl < 1 || max_ttl > itr::kMaxTtl)
    max_ttl = itr::kMaxTtl;
  if (first_ttl == 0)
    first_ttl = 1;
  if (probes == 0)
    probes = 1;
  if (receive_socket < 1 || receive_socket >= itr::kMaxDescriptor)
    receive_socket = -1;
  if (send_socket < 1 || send_socket >= itr::kMaxDescriptor)
    send_socket = -1;
  return itr::Trace(host, result, first_ttl, max_ttl, probes, receive_socket,
                    send_socket);
}

}  // namespace vexo
