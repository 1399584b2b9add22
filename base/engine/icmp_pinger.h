#ifndef BASE_ENGINE_ICMP_PINGER_H_
#define BASE_ENGINE_ICMP_PINGER_H_

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexo {

class TaskQueue;

struct IcmpPingRequest {
  std::string host;      // Dotted IPv4 address or host name.
  int32_t count = 0;     // Probes to send.
  int32_t interval = 0;  // ms from one probe's result to the next probe.
  int32_t timeout = 0;   // ms a probe waits for its reply.
};

struct IcmpProbeRecord {
  int64_t rtt = 0;        // ms; for a timed-out probe the time until then.
  int32_t timed_out = 0;  // 1 timed out, 0 answered.
};

enum IcmpPingStatus : int32_t {
  kIcmpPingCompleted = 0,
  kIcmpPingHostBusy = 1,
  kIcmpPingHostLimit = 2,
  kIcmpPingInvalidRequest = 3,
  kIcmpPingUnresolved = 4,
  kIcmpPingSocketFailed = 5,
  kIcmpPingSocketTooHigh = 6,
};

struct IcmpPingResult {
  std::string host;
  std::string ip;  // Filled only on completion.
  int32_t status = kIcmpPingCompleted;
  std::vector<IcmpProbeRecord> probes;
};

// What a user of the pinger needs: a session limit and a queued ping whose
// callback runs once. Tests put a recording double in its place.
class IcmpPingService {
 public:
  using Callback = std::function<void(const IcmpPingResult&)>;
  virtual ~IcmpPingService() = default;
  virtual void SetMaxSessions(int32_t count) = 0;
  virtual void Ping(const IcmpPingRequest& request, Callback callback) = 0;
};

// Pings hosts with ICMP echo requests over one shared socket (an ICMP
// datagram socket where the system allows it, else a raw socket). All state
// lives on the worker queue "icmp_pinger_worker_thread"; the receive loop
// runs on "icmp_pinger_io_thread" while at least one host is in flight.
class IcmpPinger : public IcmpPingService {
 public:
  using Callback = IcmpPingService::Callback;

  IcmpPinger();
  ~IcmpPinger() override;
  IcmpPinger(const IcmpPinger&) = delete;
  IcmpPinger& operator=(const IcmpPinger&) = delete;

  // Limit of hosts in flight (unlimited until set).
  void SetMaxHosts(int32_t count);
  void SetMaxSessions(int32_t count) override { SetMaxHosts(count); }
  // Queues the request and returns at once. The callback runs once on the
  // worker thread, unless the pinger is destroyed first.
  void Ping(const IcmpPingRequest& request, Callback callback) override;

  // Internet checksum (RFC 1071) of `size` octets.
  static uint16_t Checksum(const uint8_t* data, size_t size);
  // Checks one received datagram (with its IPv4 header when
  // `with_ip_header`, as raw sockets deliver it): true with the sequence
  // number and send time of an echo reply to a probe with `identifier`.
  static bool CheckEchoReply(const uint8_t* data,
                             size_t size,
                             bool with_ip_header,
                             uint16_t identifier,
                             uint16_t* sequence,
                             int64_t* sent_ms);

 private:
  struct HostState {
    IcmpPingRequest request;
    Callback callback;
    std::string ip;
    sockaddr_in destination;
    int64_t task_id;
    std::vector<IcmpProbeRecord> probes;
  };

  void StartHost(const IcmpPingRequest& request, const Callback& callback);
  bool OpenSocket();
  void StartIo();
  void StopIo();
  void ReceiveLoop();
  // Checks one datagram; true with the sequence number and send time of an
  // echo reply to one of our probes.
  bool ParseReply(const uint8_t* data,
                  size_t size,
                  uint16_t* sequence,
                  int64_t* sent_ms) const;
  void SendProbe(const std::string& host);
  void OnProbeResult(uint16_t sequence, bool timed_out, int64_t rtt);

  int socket_ = -1;
  bool raw_socket_ = false;  // Raw sockets deliver the IPv4 header too.
  uint32_t max_hosts_ = 0xFFFFFFFFu;
  uint16_t identifier_;
  std::atomic<bool> io_running_{false};
  std::shared_ptr<TaskQueue> worker_queue_;
  std::shared_ptr<TaskQueue> io_queue_;
  std::map<std::string, HostState> hosts_;
  std::vector<uint8_t> send_buffer_;
  std::vector<uint8_t> receive_buffer_;
  std::map<uint16_t, std::string> sequences_;
};

}  // namespace vexo

#endif  // BASE_ENGINE_ICMP_PINGER_H_
