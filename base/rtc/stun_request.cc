#include "base/rtc/stun_request.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/rtc/byte_buffer.h"
#include "base/rtc/helpers.h"
#include "base/rtc/location.h"
#include "base/rtc/logging.h"
#include "base/rtc/string_encode.h"
#include "base/rtc/time_utils.h"

namespace vexo {

namespace stun_request_internal {
// Transmissions 1 to 13 are this far apart; then the wait doubles.
constexpr int kRetransmitDelayMs = 250;
constexpr int kMaxRetransmitDelayMs = 8000;
constexpr int kDoublingStartCount = 13;
}  // namespace stun_request_internal

// ---------------------------------------------------------------------------
// StunRequestManager

StunRequestManager::StunRequestManager(rtc::Thread* thread) : thread_(thread) {}

StunRequestManager::~StunRequestManager() {
  Clear();
}

void StunRequestManager::Send(StunRequest* request) {
  SendDelayed(request, 0);
}

void StunRequestManager::SendDelayed(StunRequest* request, int delay) {
  std::unique_ptr<StunRequest> owned(request);
  request->set_manager(this);
  request->set_origin(origin_);
  request->Construct();
  const std::string id = request->id();
  if (requests_.find(id) != requests_.end())
    return;  // `owned` destroys the duplicate.
  requests_[id] = std::move(owned);
  if (delay > 0) {
    thread_->PostDelayed(RTC_FROM_HERE_WITH_FUNCTION("SendDelayed"), delay,
                         request, kStunRequestMsgSend, nullptr);
  } else {
    thread_->Send(RTC_FROM_HERE_WITH_FUNCTION("SendDelayed"), request,
                  kStunRequestMsgSend, nullptr);
  }
}

void StunRequestManager::Flush(int msg_type) {
  // Collected first: a transmission may end a request (its timeout).
  std::vector<StunRequest*> to_send;
  for (const auto& kv : requests_) {
    if (msg_type == 0 || msg_type == kv.second->type())
      to_send.push_back(kv.second.get());
  }
  for (StunRequest* request : to_send) {
    thread_->Clear(request, kStunRequestMsgSend);
    thread_->Send(RTC_FROM_HERE_WITH_FUNCTION("Flush"), request,
                  kStunRequestMsgSend, nullptr);
  }
}

bool StunRequestManager::HasRequest(int msg_type) const {
  if (requests_.empty())
    return false;
  if (msg_type == 0)
    return true;
  for (const auto& kv : requests_) {
    if (kv.second->type() == msg_type)
      return true;
  }
  return false;
}

void StunRequestManager::Remove(StunRequest* request) {
  auto iter = requests_.find(request->id());
  if (iter != requests_.end() && iter->second.get() == request)
    requests_.erase(iter);
}

void StunRequestManager::Clear() {
  // Destroyed outside the map, so a destructor that looks at the manager
  // sees a consistent (empty) map.
  RequestMap requests;
  requests.swap(requests_);
  requests.clear();
}

bool StunRequestManager::CheckResponse(StunMessage* msg) {
  auto iter = requests_.find(msg->transaction_id());
  if (iter == requests_.end())
    return false;

  StunRequest* request = iter->second.get();
  const int success_type = GetStunSuccessResponseType(request->type());
  if (msg->type() == success_type) {
    request->OnResponse(msg);
  } else if (msg->type() == GetStunErrorResponseType(request->type())) {
    request->OnErrorResponse(msg);
  } else {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "Received response with wrong type: " << msg->type()
        << " (expecting " << success_type << ")";
    return false;
  }
  // The handler may have handed new requests to this manager (iterators of a
  // std::map stay valid) but this one is still in the map.
  Remove(request);
  return true;
}

bool StunRequestManager::CheckResponse(const char* data, size_t size) {
  if (size < kStunHeaderSize)
    return false;
  // The last 12 octets of the header are the transaction id.
  std::string id(data + kStunMagicCookieLength + 4, kStunTransactionIdLength);
  auto iter = requests_.find(id);
  if (iter == requests_.end())
    return false;

  std::unique_ptr<StunMessage> response(iter->second->msg_->CreateNew());
  rtc::BufferReader buf(data, size);
  if (!response->Read(&buf)) {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << "Failed to read STUN response " << rtc::hex_encode(id);
    return false;
  }
  return CheckResponse(response.get());
}

// ---------------------------------------------------------------------------
// StunRequest

StunRequest::StunRequest() : msg_(new StunMessage()) {
  msg_->SetTransactionID(rtc::CreateRandomString(kStunTransactionIdLength));
}

StunRequest::StunRequest(StunMessage* request) : msg_(request) {
  msg_->SetTransactionID(rtc::CreateRandomString(kStunTransactionIdLength));
}

StunRequest::~StunRequest() {
  if (manager_)
    manager_->thread_->Clear(this);
}

void StunRequest::Construct() {
  if (msg_->type() != 0)
    return;
  if (!origin_.empty()) {
    msg_->AddAttribute(
        std::make_unique<StunOctetStringAttribute>(STUN_ATTR_ORIGIN, origin_));
  }
  Prepare(msg_.get());
}

int StunRequest::Elapsed() const {
  return static_cast<int>(rtc::TimeMillis() - tstamp_);
}

void StunRequest::OnMessage(rtc::Message* pmsg) {
  if (pmsg->message_id != kStunRequestMsgSend)
    return;
  if (timeout_) {
    OnTimeout();
    manager_->Remove(this);  // Destroys this request.
    return;
  }

  tstamp_ = rtc::TimeMillis();
  rtc::BufferWriter buf;
  msg_->Write(&buf);
  manager_->SignalSendPacket(buf.Data(), buf.Length(), this);

  OnSent();
  manager_->thread_->PostDelayed(RTC_FROM_HERE_WITH_FUNCTION("OnMessage"),
                                 resend_delay(), this, kStunRequestMsgSend,
                                 nullptr);
}

void StunRequest::OnSent() {
  // The transmission that finds 20 earlier ones is the last.
  if (count_ >= kStunRequestMaxSends - 1)
    timeout_ = true;
  count_ += 1;
  RTC_LOG_M(LM_WEBRTC, LS_DEBUG) << "Sent STUN request " << count_
                                 << "; resend delay = " << resend_delay();
}

int StunRequest::resend_delay() {
  if (count_ == 0)
    return 0;
  if (count_ <= stun_request_internal::kDoublingStartCount)
    return stun_request_internal::kRetransmitDelayMs;
  int shift = std::min(count_ - stun_request_internal::kDoublingStartCount, 6);
  return std::min(stun_request_internal::kRetransmitDelayMs << shift,
                  stun_request_internal::kMaxRetransmitDelayMs);
}

}  // namespace vexo
