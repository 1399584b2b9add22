#include "base/engine/icmp_pinger.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/time_utils.h"

namespace vexo {
namespace {

constexpr size_t kEchoSize = 20;
constexpr size_t kReceiveSize = 1024;
constexpr int kPollMs = 20;
constexpr int64_t kMsToNs = 1000000;

std::atomic<uint16_t> g_sequence{0};

SourceLocation Here(int line) {
  return SourceLocation("icmp_pinger", line);
}

uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

}  // namespace

IcmpPinger::IcmpPinger()
    : identifier_(static_cast<uint16_t>(rtc::SystemTimeMillis() % 10000)),
      worker_queue_(
          std::make_shared<TaskQueue>(-1, "icmp_pinger_worker_thread")) {
  worker_queue_->Start();
}

IcmpPinger::~IcmpPinger() {
  // Pending pings are dropped: none of them starts or answers any more.
  worker_queue_->Stop(true);
  StopIo();
  // A socket opened but never used (a descriptor of 1024 or more) is closed
  // here; StopIo closes the others.
  if (socket_ >= 0)
    ::close(socket_);
  socket_ = -1;
  hosts_.clear();
  sequences_.clear();
}

void IcmpPinger::SetMaxHosts(int32_t count) {
  const uint32_t limit = static_cast<uint32_t>(count);
  worker_queue_->PostTask(Here(__LINE__),
                          [this, limit] { max_hosts_ = limit; });
}

void IcmpPinger::Ping(const IcmpPingRequest& request, Callback callback) {
  worker_queue_->PostTask(Here(__LINE__), [this, request, callback] {
    StartHost(request, callback);
  });
}

uint16_t IcmpPinger::Checksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2)
    sum += ReadU16(data + i);
  if (size % 2)
    sum += static_cast<uint32_t>(data[size - 1]) << 8;
  while (sum >> 16)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

void IcmpPinger::StartHost(const IcmpPingRequest& request,
                           const Callback& callback) {
  if (!callback)
    return;
  IcmpPingResult result;
  result.host = request.host;
  auto fail = [&](int32_t status) {
    result.status = status;
    callback(result);
  };
  if (hosts_.size() >= max_hosts_)
    return fail(kIcmpPingHostLimit);
  if (request.host.empty() || request.count == 0 || request.timeout == 0)
    return fail(kIcmpPingInvalidRequest);
  if (hosts_.count(request.host))
    return fail(kIcmpPingHostBusy);

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* answer = nullptr;
  if (getaddrinfo(request.host.c_str(), nullptr, &hints, &answer) != 0 ||
      !answer) {
    return fail(kIcmpPingUnresolved);
  }
  sockaddr_in destination{};
  bool resolved = false;
  if (answer->ai_family == AF_INET && answer->ai_addr &&
      answer->ai_addrlen >= sizeof(sockaddr_in)) {
    std::memcpy(&destination, answer->ai_addr, sizeof(sockaddr_in));
    resolved = destination.sin_addr.s_addr != INADDR_NONE;
  }
  freeaddrinfo(answer);
  if (!resolved)
    return fail(kIcmpPingUnresolved);
  destination.sin_port = 0;

  if (socket_ <= 0 && !OpenSocket())
    return fail(kIcmpPingSocketFailed);
  if (socket_ >= 1024)
    return fail(kIcmpPingSocketTooHigh);

  char ip[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &destination.sin_addr, ip, sizeof(ip));
  HostState state{request, callback, ip, destination, TaskQueue::NextTaskId(),
                  {}};
  hosts_[request.host] = std::move(state);
  if (!io_running_)
    StartIo();
  SendProbe(request.host);
}

bool IcmpPinger::OpenSocket() {
  // An ICMP datagram socket needs no privilege where ping_group_range allows
  // it; otherwise a raw socket (privileged).
  int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
  raw_socket_ = false;
  if (fd > 0) {
    // The kernel puts the bound "port" into the identifier of our probes.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(identifier_);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
      local.sin_port = 0;
      bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    }
    socklen_t length = sizeof(local);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        local.sin_port != 0)
      identifier_ = ntohs(local.sin_port);
  } else {
    fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    raw_socket_ = true;
  }
  if (fd <= 0) {
    EngineLogMessage(kEngineLogWarning, Here(__LINE__), "OpenSocket", "Conn")
        << "icmp socket failed, errno " << errno;
    return false;
  }
  socket_ = fd;
  return true;
}

void IcmpPinger::StartIo() {
  io_running_ = true;
  send_buffer_.assign(kEchoSize, 0);
  receive_buffer_.assign(kReceiveSize, 0);
  io_queue_ = std::make_shared<TaskQueue>(-1, "icmp_pinger_io_thread");
  io_queue_->Start();
  io_queue_->PostTask(Here(__LINE__), [this] { ReceiveLoop(); });
}

void IcmpPinger::StopIo() {
  if (!io_running_)
    return;
  io_running_ = false;
  if (io_queue_) {
    io_queue_->Quit();
    io_queue_->Stop(false);
    io_queue_.reset();
  }
  send_buffer_.clear();
  receive_buffer_.clear();
  if (socket_ >= 0)
    ::close(socket_);
  socket_ = -1;
}

void IcmpPinger::ReceiveLoop() {
  while (io_running_) {
    pollfd fds{socket_, POLLIN, 0};
    if (::poll(&fds, 1, kPollMs) <= 0 || !(fds.revents & POLLIN))
      continue;
    const ssize_t n =
        ::recv(socket_, receive_buffer_.data(), receive_buffer_.size(), 0);
    if (n <= 0)
      continue;
    uint16_t sequence = 0;
    int64_t sent_ms = 0;
    if (!ParseReply(receive_buffer_.data(), static_cast<size_t>(n), &sequence,
                    &sent_ms))
      continue;
    const int64_t rtt = rtc::SystemTimeMillis() - sent_ms;
    worker_queue_->PostTask(Here(__LINE__), [this, sequence, rtt] {
      OnProbeResult(sequence, false, rtt);
    });
  }
}

bool IcmpPinger::ParseReply(const uint8_t* data,
                            size_t size,
                            uint16_t* sequence,
                            int64_t* sent_ms) const {
  return CheckEchoReply(data, size, raw_socket_, identifier_, sequence,
                        sent_ms);
}

bool IcmpPinger::CheckEchoReply(const uint8_t* data,
                                size_t size,
                                bool with_ip_header,
                                uint16_t identifier,
                                uint16_t* sequence,
                                int64_t* sent_ms) {
  if (!data)
    return false;
  const uint8_t* icmp = data;
  if (with_ip_header) {
    if (size < 28 || (data[0] >> 4) != 4 || data[9] != IPPROTO_ICMP)
      return false;
    const size_t header = static_cast<size_t>(data[0] & 0x0F) * 4;
    if (size < header + 8 || size - header < kEchoSize)
      return false;
    icmp = data + header;
  } else if (size < kEchoSize) {
    return false;
  }
  if (icmp[0] != 0)  // Echo reply.
    return false;
  if (ReadU16(icmp + 4) != identifier)
    return false;
  if (ReadU16(icmp + 16) != ReadU16(icmp + 4) ||
      ReadU16(icmp + 18) != ReadU16(icmp + 6))
    return false;
  *sequence = ReadU16(icmp + 6);
  std::memcpy(sent_ms, icmp + 8, sizeof(*sent_ms));
  return true;
}

void IcmpPinger::SendProbe(const std::string& host) {
  auto it = hosts_.find(host);
  if (it == hosts_.end() || send_buffer_.size() < kEchoSize)
    return;
  HostState& state = it->second;
  const int64_t t = rtc::SystemTimeMillis();
  const uint16_t sequence = static_cast<uint16_t>(g_sequence.fetch_add(1) + 1);

  uint8_t* p = send_buffer_.data();
  std::memset(p, 0, kEchoSize);
  p[0] = 8;  // Echo request.
  p[1] = 0;
  WriteU16(p + 4, identifier_);
  WriteU16(p + 6, sequence);
  std::memcpy(p + 8, &t, sizeof(t));
  WriteU16(p + 16, identifier_);
  WriteU16(p + 18, sequence);
  WriteU16(p + 2, Checksum(p, kEchoSize));

  sequences_[sequence] = host;
  // A send error is not looked at: the probe then times out.
  ::sendto(socket_, p, kEchoSize, 0,
           reinterpret_cast<const sockaddr*>(&state.destination),
           sizeof(state.destination));
  worker_queue_->PostDelayedTask(
      Here(__LINE__), static_cast<int64_t>(state.request.timeout) * kMsToNs,
      [this, sequence, t] {
        OnProbeResult(sequence, true, rtc::SystemTimeMillis() - t);
      },
      state.task_id);
}

void IcmpPinger::OnProbeResult(uint16_t sequence, bool timed_out, int64_t rtt) {
  auto seq = sequences_.find(sequence);
  if (seq == sequences_.end())
    return;  // Already has its result.
  const std::string host = seq->second;
  sequences_.erase(seq);
  auto it = hosts_.find(host);
  if (it != hosts_.end()) {
    HostState& state = it->second;
    worker_queue_->CancelTask(state.task_id);
    state.probes.push_back({rtt, timed_out ? 1 : 0});
    if (static_cast<int32_t>(state.probes.size()) < state.request.count) {
      worker_queue_->PostDelayedTask(
          Here(__LINE__),
          static_cast<int64_t>(state.request.interval) * kMsToNs,
          [this, host] { SendProbe(host); }, -1);
    } else {
      IcmpPingResult result{host, state.ip, kIcmpPingCompleted, state.probes};
      Callback callback = state.callback;
      hosts_.erase(it);
      callback(result);
    }
  }
  if (hosts_.empty())
    StopIo();
}

}  // namespace vexo
