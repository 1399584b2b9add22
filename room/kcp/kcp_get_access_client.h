// KcpGetAccessClient performs one get-access exchange with one KCP access
// node over UDP: it opens a UDP socket on the network thread, opens a KCP
// conversation on the engine's KCP session, sends the request body encrypted
// with the node's message key (AES-128-CTR behind a 16-octet IV), waits for
// one encrypted reply and reports exactly once on the owner's task queue:
// the decrypted reply with code 200, or a failure code.
//
// Threads: Start, the reports and the timeout run on the owner's task queue;
// the socket lives on the network thread (created, used and destroyed there);
// SendUdpPacket and OnKcpData run on the KCP session's worker. ResetClient
// (also run by the destructor) may be called from any thread but those three.
// Reports are posted through the client's lifetime guard, so a report posted
// just before destruction does nothing.
#ifndef ROOM_KCP_KCP_GET_ACCESS_CLIENT_H_
#define ROOM_KCP_KCP_GET_ACCESS_CLIENT_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/rtc/async_packet_socket.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/socket_address.h"
#include "room/kcp/kcp_session.h"

namespace rtc {
class AsyncInvoker;
class Thread;
}  // namespace rtc

namespace vexo {

class TaskQueue;

// Report codes of the exchange.
constexpr int32_t kKcpAccessOk = 200;
constexpr int32_t kKcpAccessDecryptFailed = -10010;
constexpr int32_t kKcpAccessTimeout = -10011;
constexpr int32_t kKcpAccessSocketFailed = -10013;

// Wire helpers of the exchange (also used by the tests and the test node).
namespace kcp_access {

constexpr uint8_t kMagic = 0xC6;
constexpr size_t kIvSize = 16;
constexpr size_t kKeySize = 16;
constexpr size_t kMinReplySize = 28;

// Client-to-node datagram: C6 00, big-endian H = 8 + token length, the first
// four characters of the request id (zero padded), the token, the KCP data.
std::vector<char> WrapRequest(const std::string& request_id,
                              const std::string& token,
                              const char* kcp,
                              size_t len);
// Node-to-client datagram: C6 00 and a big-endian H; the KCP datagram is the
// (size - H) octets from octet 4. False for datagrams shorter than 28 octets,
// another octet 0 or 1, a size not above H, or H below 4.
bool UnwrapReply(const char* data, size_t size, std::vector<char>* kcp);
// The node's message key: strict Base64 of exactly 16 octets.
bool DecodeKey(const std::string& msg_key, std::string* key);
// AES-128-CTR of `input` with `key` (16 octets) from `iv` (16 octets).
bool Crypt(const std::string& key,
           const uint8_t* iv,
           const char* input,
           size_t len,
           std::string* output);

}  // namespace kcp_access

class KcpGetAccessClient : public rtc::SignalReceiver, public LifetimeGuard {
 public:
  using Callback = std::function<void(int32_t code, const std::string& text)>;

  struct Target {
    std::string ip;
    int32_t port = -1;
    std::string request_id;
    std::string token;
    std::string msg_key;
  };

  // Where the request's IV comes from. The node reads the IV from the
  // message, so any unique IV works; the clock form (wall-clock ms, written
  // twice) is kept for nodes that need it and never repeats in a process.
  enum class IvSource { kSecureRandom, kClock };

  KcpGetAccessClient(std::shared_ptr<TaskQueue> owner_queue,
                     KcpSession* kcp_session,
                     rtc::Thread* network_thread);
  ~KcpGetAccessClient() override;
  KcpGetAccessClient(const KcpGetAccessClient&) = delete;
  KcpGetAccessClient& operator=(const KcpGetAccessClient&) = delete;

  // Runs the exchange; returns after sending. Call on the owner's queue.
  void Start(const Target& target,
             const std::string& body,
             Callback callback,
             int32_t timeout_ms);
  // Stops the exchange and releases the socket and the conversation; the
  // callback is dropped. Nothing happens when not started.
  void ResetClient();

  void SetIvSource(IvSource source) { iv_source_ = source; }
  // Tests: every request uses this IV.
  void SetFixedIvForTesting(const std::vector<uint8_t>& iv) { fixed_iv_ = iv; }
  bool started() const { return started_.load(); }

 private:
  int CreateUdpSocket();
  void SendUdpPacket(const char* data, size_t len);
  void OnReadPacket(rtc::AsyncPacketSocket* socket,
                    const char* data,
                    size_t size,
                    const rtc::SocketAddress& remote,
                    int64_t packet_time_us);
  void OnKcpData(const char* data, size_t len);
  void PostReport(int32_t code, const std::string& text);
  void Report(int32_t code, const std::string& text);
  void MakeIv(uint8_t* iv);

  std::atomic<bool> started_{false};
  std::atomic<bool> reported_{false};
  std::shared_ptr<TaskQueue> owner_queue_;
  KcpSession* kcp_session_;
  rtc::Thread* network_thread_;
  rtc::SocketAddress remote_address_;
  Target target_;
  std::mutex callback_mutex_;
  Callback callback_;
  int32_t timeout_ms_ = 3000;
  std::atomic<int64_t> timeout_task_id_{-1};
  std::atomic<KcpHandle> kcp_handle_{nullptr};
  std::unique_ptr<rtc::AsyncInvoker> invoker_;
  std::unique_ptr<rtc::AsyncPacketSocket> socket_;
  rtc::PacketOptions packet_options_;
  IvSource iv_source_ = IvSource::kSecureRandom;
  std::vector<uint8_t> fixed_iv_;
};

// Makes clients for the ICE connection manager.
class KcpGetAccessClientFactory {
 public:
  virtual ~KcpGetAccessClientFactory() = default;
  virtual std::unique_ptr<KcpGetAccessClient> Create(
      std::shared_ptr<TaskQueue> owner_queue,
      KcpSession* kcp_session,
      rtc::Thread* network_thread);
};

}  // namespace vexo

#endif  // ROOM_KCP_KCP_GET_ACCESS_CLIENT_H_
