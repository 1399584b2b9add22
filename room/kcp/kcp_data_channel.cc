#include "room/kcp/kcp_data_channel.h"

#include <cstring>
#include <utility>

#include "base/rtc/async_invoker.h"
#include "base/rtc/location.h"
#include "base/rtc/thread.h"
#include "pc/dtls_srtp/dtls_transport.h"

namespace vexo {

constexpr uint8_t KcpDataChannel::kPacketPrefix[4];

KcpDataChannel::KcpDataChannel(KcpSession* kcp_session,
                               rtc::Thread* network_thread,
                               DtlsTransport* transport,
                               int32_t rcv_timeout,
                               int32_t snd_max_trans)
    : kcp_session_(kcp_session),
      network_thread_(network_thread),
      transport_(transport),
      rcv_timeout_(rcv_timeout),
      snd_max_trans_(snd_max_trans),
      invoker_(std::make_unique<rtc::AsyncInvoker>()) {
  if (transport)
    transport->SignalReadPacket.Connect(this,
                                        &KcpDataChannel::OnPacketReceived);
  Conversation(kKcpReliableConversation);
}

KcpDataChannel::~KcpDataChannel() {
  KcpHandle handles[3];
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handles[0] = reliable_;
    handles[1] = ordered_;
    handles[2] = unordered_;
    reliable_ = ordered_ = unordered_ = nullptr;
  }
  for (KcpHandle handle : handles) {
    if (handle && kcp_session_)
      kcp_session_->CloseKcp(handle);
  }
  invoker_->Clear();
  DtlsTransport* transport = transport_.exchange(nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    on_message_ = nullptr;
  }
  // Waits for a send in progress on the network thread.
  invoker_.reset();
  if (transport)
    transport->SignalReadPacket.Disconnect(this);
}

KcpHandle KcpDataChannel::Conversation(uint32_t conv) {
  KcpHandle* slot = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot = conv == kKcpReliableConversation    ? &reliable_
           : conv == kKcpOrderedConversation   ? &ordered_
           : conv == kKcpUnorderedConversation ? &unordered_
                                               : nullptr;
    if (!slot)
      return nullptr;
    if (*slot)
      return *slot;
  }
  if (!kcp_session_)
    return nullptr;
  KcpOptions options;
  options.conversation_id = conv;
  if (conv != kKcpReliableConversation) {
    options.reliable = false;
    options.ordered = conv == kKcpOrderedConversation;
    options.skip_wait = rcv_timeout_;
    options.max_transmit = snd_max_trans_;
  }
  KcpHandle handle = kcp_session_->CreateKcp(
      [this](const char* data, size_t len) { OnKcpSendPacket(data, len); },
      [this](const char* data, size_t len) { OnMessage(data, len); }, options);
  KcpHandle existing = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    existing = *slot;
    if (!existing)
      *slot = handle;
  }
  if (!existing)
    return handle;
  // Another thread made it meanwhile: keep theirs.
  if (handle)
    kcp_session_->CloseKcp(handle);
  return existing;
}

bool KcpDataChannel::Send(std::vector<char> data,
                          int32_t packet_type,
                          KcpSession::CompletionFunction completion) {
  uint32_t conv = 0;
  switch (packet_type) {
    case 1:
      conv = kKcpOrderedConversation;
      break;
    case 2:
      conv = kKcpUnorderedConversation;
      break;
    case 3:
      conv = kKcpReliableConversation;
      break;
    default:
      return false;
  }
  KcpHandle handle = Conversation(conv);
  if (!handle)
    return false;
  kcp_session_->SendData(handle, std::move(data), std::move(completion));
  return true;
}

void KcpDataChannel::SetMessageCallback(MessageCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_message_ = std::move(callback);
}

KcpDataChannel::Stats KcpDataChannel::GetStats() {
  Stats stats;
  KcpHandle handle = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handle = reliable_;
  }
  if (!handle || !kcp_session_ ||
      !kcp_session_->GetCounters(handle, &stats.snd_una, &stats.snd_next,
                                 &stats.rcv_next)) {
    return Stats();
  }
  return stats;
}

void KcpDataChannel::OnKcpSendPacket(const char* data, size_t len) {
  auto packet = std::make_shared<std::vector<char>>(len + 4);
  std::memcpy(packet->data(), kPacketPrefix, 4);
  if (len > 0)
    std::memcpy(packet->data() + 4, data, len);
  if (!network_thread_ || !invoker_)
    return;
  invoker_->AsyncInvoke<void>(
      rtc::Location("OnKcpSendPacket", "kcp_data_channel", __LINE__),
      network_thread_, [this, packet] {
        DtlsTransport* transport = transport_.load();
        if (!transport)
          return;
        rtc::PacketOptions options;
        options.packet_kind = kKcpPacketKind;
        transport->SendPacket(packet->data(), packet->size(), options, 0);
      });
}

void KcpDataChannel::OnPacketReceived(PacketTransport* transport,
                                      const char* data,
                                      size_t len,
                                      int64_t packet_time_us,
                                      int flags) {
  (void)transport;
  (void)packet_time_us;
  if ((flags & kPacketFlagSrtpBypass) || len < 4 ||
      static_cast<uint8_t>(data[0]) != kPacketPrefix[0]) {
    return;
  }
  // A segment needs at least its conversation id.
  if (len < 6)
    return;
  uint32_t conv = static_cast<uint8_t>(data[4]) |
                  (static_cast<uint32_t>(static_cast<uint8_t>(data[5])) << 8);
  if (conv != kKcpReliableConversation && conv != kKcpOrderedConversation &&
      conv != kKcpUnorderedConversation) {
    return;
  }
  KcpHandle handle = Conversation(conv);
  if (!handle)
    return;
  kcp_session_->InputData(handle, std::vector<char>(data + 4, data + len));
}

void KcpDataChannel::OnMessage(const char* data, size_t len) {
  MessageCallback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback = on_message_;
  }
  if (callback)
    callback(data, len);
}

}  // namespace vexo
