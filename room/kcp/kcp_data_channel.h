// The data channel of an ICE channel of type 1: up to three KCP conversations
// of the engine's KCP session, one per kind of delivery, whose segments
// travel over the channel's DTLS transport as packets with the prefix
// C7 00 00 04. Conversation 0 (reliable, ordered) exists from construction;
// 13 (unreliable, ordered) and 11 (unreliable, unordered) are made on first
// use, by a send or by a received packet.
//
// Threads: Send comes from the ICE channel's caller; outgoing segments and
// delivered messages come on the KCP session's worker; packets arrive on the
// network thread, where outgoing packets are sent through an invoker.
// Construct and destroy on the network thread: destruction closes the
// conversations, drops queued sends and waits for one in progress.
#ifndef ROOM_KCP_KCP_DATA_CHANNEL_H_
#define ROOM_KCP_KCP_DATA_CHANNEL_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/rtc/sigslot.h"
#include "room/kcp/kcp_session.h"

namespace rtc {
class AsyncInvoker;
class Thread;
}  // namespace rtc

namespace vexo {

class DtlsTransport;
class PacketTransport;

constexpr uint32_t kKcpReliableConversation = 0;
constexpr uint32_t kKcpOrderedConversation = 13;
constexpr uint32_t kKcpUnorderedConversation = 11;

class KcpDataChannel : public rtc::SignalReceiver {
 public:
  using MessageCallback = std::function<void(const char* data, size_t len)>;

  struct Stats {
    uint32_t snd_una = 0;
    uint32_t snd_next = 0;
    uint32_t rcv_next = 0;
  };

  KcpDataChannel(KcpSession* kcp_session,
                 rtc::Thread* network_thread,
                 DtlsTransport* transport,
                 int32_t rcv_timeout,
                 int32_t snd_max_trans);
  ~KcpDataChannel() override;
  KcpDataChannel(const KcpDataChannel&) = delete;
  KcpDataChannel& operator=(const KcpDataChannel&) = delete;

  // Packet type 1 → conversation 13, 2 → 11, 3 → 0; false (nothing sent)
  // for any other type.
  bool Send(std::vector<char> data,
            int32_t packet_type,
            KcpSession::CompletionFunction completion);
  void SetMessageCallback(MessageCallback callback);
  // Counters of conversation 0, zeros when it does not exist.
  Stats GetStats();

  static constexpr uint8_t kPacketPrefix[4] = {0xC7, 0x00, 0x00, 0x04};
  static constexpr int kKcpPacketKind = 4;

 private:
  KcpHandle Conversation(uint32_t conv);
  void OnKcpSendPacket(const char* data, size_t len);
  void OnPacketReceived(PacketTransport* transport,
                        const char* data,
                        size_t len,
                        int64_t packet_time_us,
                        int flags);
  void OnMessage(const char* data, size_t len);

  KcpSession* kcp_session_;
  rtc::Thread* network_thread_;
  std::atomic<DtlsTransport*> transport_;
  int32_t rcv_timeout_;
  int32_t snd_max_trans_;
  std::mutex mutex_;  // Guards the handles and the callback.
  KcpHandle reliable_ = nullptr;
  KcpHandle ordered_ = nullptr;
  KcpHandle unordered_ = nullptr;
  MessageCallback on_message_;
  std::unique_ptr<rtc::AsyncInvoker> invoker_;
};

}  // namespace vexo

#endif  // ROOM_KCP_KCP_DATA_CHANNEL_H_
