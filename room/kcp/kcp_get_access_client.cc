#include "room/kcp/kcp_get_access_client.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/async_invoker.h"
#include "base/rtc/base64.h"
#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/location.h"
#include "base/rtc/thread.h"
#include "stats/traces/connection_gate.h"

namespace vexo {
namespace kcp_access {

std::vector<char> WrapRequest(const std::string& request_id,
                              const std::string& token,
                              const char* kcp,
                              size_t len) {
  size_t header = 8 + token.size();
  std::vector<char> out(header + len, '\0');
  out[0] = static_cast<char>(kMagic);
  out[1] = 0;
  out[2] = static_cast<char>((header >> 8) & 0xff);
  out[3] = static_cast<char>(header & 0xff);
  for (size_t i = 0; i < 4 && i < request_id.size(); ++i)
    out[4 + i] = request_id[i];
  if (!token.empty())
    std::memcpy(out.data() + 8, token.data(), token.size());
  if (len > 0)
    std::memcpy(out.data() + header, kcp, len);
  return out;
}

bool UnwrapReply(const char* data, size_t size, std::vector<char>* kcp) {
  if (!data || size < kMinReplySize)
    return false;
  const auto* u = reinterpret_cast<const uint8_t*>(data);
  if (u[0] != kMagic || u[1] != 0)
    return false;
  size_t header = (static_cast<size_t>(u[2]) << 8) | u[3];
  // The node's header length counts from octet 0 while the KCP datagram
  // starts at octet 4: below 4 the copy would run past the datagram.
  if (size <= header || header < 4)
    return false;
  kcp->assign(data + 4, data + 4 + (size - header));
  return true;
}

bool DecodeKey(const std::string& msg_key, std::string* key) {
  std::string decoded;
  if (!rtc::Base64::DecodeFromArray(msg_key.data(), msg_key.size(),
                                    rtc::Base64::DO_STRICT, &decoded,
                                    nullptr)) {
    return false;
  }
  if (decoded.size() != kKeySize)
    return false;
  *key = std::move(decoded);
  return true;
}

bool Crypt(const std::string& key,
           const uint8_t* iv,
           const char* input,
           size_t len,
           std::string* output) {
  if (key.size() != kKeySize || !iv)
    return false;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx)
    return false;
  output->assign(len, '\0');
  int out_len = 0;
  int final_len = 0;
  bool ok =
      EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr,
                         reinterpret_cast<const uint8_t*>(key.data()), iv) == 1;
  if (ok && len > 0) {
    ok = EVP_EncryptUpdate(ctx, reinterpret_cast<uint8_t*>(&(*output)[0]),
                           &out_len, reinterpret_cast<const uint8_t*>(input),
                           static_cast<int>(len)) == 1;
  }
  if (ok) {
    uint8_t tail[16];
    ok = EVP_EncryptFinal_ex(ctx, tail, &final_len) == 1 && final_len == 0;
  }
  EVP_CIPHER_CTX_free(ctx);
  if (!ok || static_cast<size_t>(out_len) != len) {
    output->clear();
    return false;
  }
  return true;
}

}  // namespace kcp_access

namespace kcp_get_access_client {

SourceLocation Here(int line) {
  return SourceLocation("kcp_get_access_client", line);
}

// Last clock IV of the process: clock IVs only ever grow, so two requests in
// one millisecond never share one.
std::mutex g_clock_iv_mutex;
int64_t g_last_clock_iv = 0;

}  // namespace kcp_get_access_client

KcpGetAccessClient::KcpGetAccessClient(std::shared_ptr<TaskQueue> owner_queue,
                                       KcpSession* kcp_session,
                                       rtc::Thread* network_thread)
    : owner_queue_(std::move(owner_queue)),
      kcp_session_(kcp_session),
      network_thread_(network_thread) {}

KcpGetAccessClient::~KcpGetAccessClient() {
  ResetClient();
  Invalidate();
}

void KcpGetAccessClient::MakeIv(uint8_t* iv) {
  if (fixed_iv_.size() == kcp_access::kIvSize) {
    std::memcpy(iv, fixed_iv_.data(), kcp_access::kIvSize);
    return;
  }
  if (iv_source_ == IvSource::kSecureRandom &&
      RAND_bytes(iv, static_cast<int>(kcp_access::kIvSize)) == 1) {
    return;
  }
  int64_t stamp = WallClockNowMs();
  {
    std::lock_guard<std::mutex> lock(kcp_get_access_client::g_clock_iv_mutex);
    if (stamp <= kcp_get_access_client::g_last_clock_iv)
      stamp = kcp_get_access_client::g_last_clock_iv + 1;
    kcp_get_access_client::g_last_clock_iv = stamp;
  }
  for (int half = 0; half < 2; ++half) {
    for (int i = 0; i < 8; ++i)
      iv[half * 8 + i] = static_cast<uint8_t>(
          (static_cast<uint64_t>(stamp) >> (8 * i)) & 0xff);
  }
}

void KcpGetAccessClient::Start(const Target& target,
                               const std::string& body,
                               Callback callback,
                               int32_t timeout_ms) {
  started_ = true;
  reported_ = false;
  target_ = target;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    callback_ = std::move(callback);
  }
  timeout_ms_ = timeout_ms;
  remote_address_ = rtc::SocketAddress(target.ip, target.port);

  std::string gate_target =
      "kcp://" + target.ip + ":" + std::to_string(target.port);
  std::string gate_first;
  std::string gate_second;
  if (!ConnectionGate::Instance().Allow(gate_target, &gate_first,
                                        &gate_second)) {
    VEXO_ENGINE_LOG(kEngineLogError, "Conn")
        << "kcp getaccess refused by the connection gate";
    PostReport(kKcpAccessSocketFailed, "kcp create udp socket failed");
    return;
  }
  int created = -1;
  if (network_thread_) {
    created = network_thread_->Invoke<int>(
        RTC_FROM_HERE, [this] { return CreateUdpSocket(); });
  }
  if (created != 0) {
    PostReport(kKcpAccessSocketFailed, "kcp create udp socket failed");
    return;
  }

  KcpHandle handle = nullptr;
  if (kcp_session_) {
    handle = kcp_session_->CreateKcp(
        [this](const char* data, size_t len) { SendUdpPacket(data, len); },
        [this](const char* data, size_t len) { OnKcpData(data, len); },
        KcpOptions());
  }
  kcp_handle_ = handle;

  std::string key;
  uint8_t iv[kcp_access::kIvSize];
  MakeIv(iv);
  std::string cipher;
  if (!kcp_access::DecodeKey(target.msg_key, &key) ||
      !kcp_access::Crypt(key, iv, body.data(), body.size(), &cipher)) {
    VEXO_ENGINE_LOG(kEngineLogError, "Conn")
        << "kcp getaccess: message key unusable, nothing sent";
  } else if (handle) {
    std::vector<char> payload(kcp_access::kIvSize + cipher.size());
    std::memcpy(payload.data(), iv, kcp_access::kIvSize);
    if (!cipher.empty())
      std::memcpy(payload.data() + kcp_access::kIvSize, cipher.data(),
                  cipher.size());
    kcp_session_->SendData(handle, std::move(payload), nullptr);
  }

  int64_t task_id = TaskQueue::NextTaskId();
  timeout_task_id_ = task_id;
  owner_queue_->PostDelayedTask(
      kcp_get_access_client::Here(__LINE__),
      static_cast<int64_t>(timeout_ms) * 1000000,
      Wrap([this] { Report(kKcpAccessTimeout, "kcp getaccess timeout"); }),
      task_id);
}

int KcpGetAccessClient::CreateUdpSocket() {
  invoker_ = std::make_unique<rtc::AsyncInvoker>();
  BasicPacketSocketFactory factory(network_thread_);
  socket_.reset(factory.CreateUdpSocket(rtc::SocketAddress(0u, 0), 0, 0));
  if (!socket_)
    return -1;
  socket_->SignalReadPacket.Connect(this, &KcpGetAccessClient::OnReadPacket);
  return 0;
}

void KcpGetAccessClient::SendUdpPacket(const char* data, size_t len) {
  auto datagram = std::make_shared<std::vector<char>>(
      kcp_access::WrapRequest(target_.request_id, target_.token, data, len));
  if (!invoker_ || !network_thread_)
    return;
  invoker_->AsyncInvoke<void>(RTC_FROM_HERE, network_thread_, [this, datagram] {
    if (socket_) {
      socket_->SendTo(datagram->data(), datagram->size(), remote_address_,
                      packet_options_);
    }
  });
}

void KcpGetAccessClient::OnReadPacket(rtc::AsyncPacketSocket* socket,
                                      const char* data,
                                      size_t size,
                                      const rtc::SocketAddress& remote,
                                      int64_t packet_time_us) {
  (void)socket;
  (void)packet_time_us;
  // Only the node itself may answer.
  if (!(remote == remote_address_))
    return;
  std::vector<char> kcp;
  if (!kcp_access::UnwrapReply(data, size, &kcp))
    return;
  KcpHandle handle = kcp_handle_.load();
  if (handle && kcp_session_)
    kcp_session_->InputData(handle, std::move(kcp));
}

void KcpGetAccessClient::OnKcpData(const char* data, size_t len) {
  std::string key;
  std::string plain;
  if (len < kcp_access::kIvSize ||
      !kcp_access::DecodeKey(target_.msg_key, &key) ||
      !kcp_access::Crypt(key, reinterpret_cast<const uint8_t*>(data),
                         data + kcp_access::kIvSize, len - kcp_access::kIvSize,
                         &plain)) {
    PostReport(kKcpAccessDecryptFailed, "decrypt message failed");
  } else {
    PostReport(kKcpAccessOk, plain);
  }
  owner_queue_->CancelTask(timeout_task_id_.load());
}

void KcpGetAccessClient::PostReport(int32_t code, const std::string& text) {
  owner_queue_->PostTask(kcp_get_access_client::Here(__LINE__),
                         Wrap([this, code, text] { Report(code, text); }));
}

void KcpGetAccessClient::Report(int32_t code, const std::string& text) {
  if (reported_.exchange(true))
    return;
  Callback callback;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    callback = callback_;
  }
  if (callback)
    callback(code, text);
}

void KcpGetAccessClient::ResetClient() {
  if (!started_.exchange(false))
    return;
  int64_t task_id = timeout_task_id_.exchange(-1);
  if (task_id >= 0)
    owner_queue_->CancelTask(task_id);
  KcpHandle handle = kcp_handle_.exchange(nullptr);
  if (handle && kcp_session_)
    kcp_session_->CloseKcp(handle);
  if (network_thread_) {
    network_thread_->Invoke<void>(RTC_FROM_HERE, [this] {
      if (socket_)
        socket_->SignalReadPacket.Disconnect(this);
      if (invoker_)
        invoker_->Clear();
      invoker_.reset();
      socket_.reset();
    });
  }
  std::lock_guard<std::mutex> lock(callback_mutex_);
  callback_ = nullptr;
}

std::unique_ptr<KcpGetAccessClient> KcpGetAccessClientFactory::Create(
    std::shared_ptr<TaskQueue> owner_queue,
    KcpSession* kcp_session,
    rtc::Thread* network_thread) {
  return std::make_unique<KcpGetAccessClient>(std::move(owner_queue),
                                              kcp_session, network_thread);
}

}  // namespace vexo
