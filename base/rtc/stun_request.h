// Outgoing STUN requests with their retransmission schedule, and the manager
// that holds the outstanding requests of one port or server link.
//
// Everything runs on the manager's thread: retransmissions are messages
// posted to it, and a request's destruction removes them. The manager owns
// its requests from the moment they are handed over until they are answered,
// time out, are removed or the manager is cleared or destroyed. No locks.
#ifndef BASE_RTC_STUN_REQUEST_H_
#define BASE_RTC_STUN_REQUEST_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "base/rtc/message_queue.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/stun.h"
#include "base/rtc/thread.h"

namespace vexo {

class StunRequest;

// Transmissions after which a request gives up (one more wait follows).
constexpr int kStunRequestMaxSends = 21;
// Message id of a request's transmission on the manager's thread.
constexpr uint32_t kStunRequestMsgSend = 1;

class StunRequestManager {
 public:
  explicit StunRequestManager(rtc::Thread* thread);
  ~StunRequestManager();
  StunRequestManager(const StunRequestManager&) = delete;
  StunRequestManager& operator=(const StunRequestManager&) = delete;

  // Hands the request over and sends it at once (on this thread, before the
  // call returns). A request whose id is already pending is destroyed.
  void Send(StunRequest* request);
  void SendDelayed(StunRequest* request, int delay);

  // Sends at once every pending request of `msg_type` (all of them for 0).
  void Flush(int msg_type);
  bool HasRequest(int msg_type) const;

  // Removes (and destroys) the request when it is pending.
  void Remove(StunRequest* request);
  // Destroys all pending requests.
  void Clear();

  // Hands a response to the request of its transaction id; false when no
  // request matches, the octets cannot be parsed or the type is not a
  // response to that request.
  bool CheckResponse(StunMessage* msg);
  bool CheckResponse(const char* data, size_t size);

  bool empty() const { return requests_.empty(); }
  const std::string& origin() const { return origin_; }
  void set_origin(const std::string& origin) { origin_ = origin; }
  rtc::Thread* thread() const { return thread_; }

  // (octets, size, request): the owner sends the octets.
  rtc::Signal<const void*, size_t, StunRequest*> SignalSendPacket;

 private:
  using RequestMap = std::map<std::string, std::unique_ptr<StunRequest>>;

  rtc::Thread* const thread_;
  RequestMap requests_;
  std::string origin_;

  friend class StunRequest;
};

// One outgoing request. Subclasses fill in the message (Prepare) and learn
// the outcome (OnResponse, OnErrorResponse, OnTimeout).
class StunRequest : public rtc::MessageHandler {
 public:
  // A plain message with a fresh 12-character transaction id.
  StunRequest();
  // Takes `request`; its transaction id is replaced by a fresh one.
  explicit StunRequest(StunMessage* request);
  ~StunRequest() override;

  const std::string& id() const { return msg_->transaction_id(); }
  int type() const { return msg_->type(); }
  const StunMessage* msg() const { return msg_.get(); }
  // Milliseconds since the latest transmission.
  int Elapsed() const;
  int count() const { return count_; }
  bool timeout() const { return timeout_; }
  const std::string& origin() const { return origin_; }

  void OnMessage(rtc::Message* pmsg) override;

 protected:
  // Fills in type and attributes before the first transmission.
  virtual void Prepare(StunMessage* /*request*/) {}
  virtual void OnResponse(StunMessage* /*response*/) {}
  virtual void OnErrorResponse(StunMessage* /*response*/) {}
  virtual void OnTimeout() {}
  // Counts a transmission; after the last one the request times out.
  virtual void OnSent();
  // Wait after the current transmission, from the send count.
  virtual int resend_delay();

  StunRequestManager* manager() { return manager_; }

  int count_ = 0;
  bool timeout_ = false;

 private:
  void set_manager(StunRequestManager* manager) { manager_ = manager; }
  void set_origin(const std::string& origin) { origin_ = origin; }
  // Before the first transmission: origin and Prepare, unless the message
  // already has a type.
  void Construct();

  std::string origin_;
  StunRequestManager* manager_ = nullptr;
  std::unique_ptr<StunMessage> msg_;
  int64_t tstamp_ = 0;

  friend class StunRequestManager;
};

}  // namespace vexo

#endif  // BASE_RTC_STUN_REQUEST_H_
