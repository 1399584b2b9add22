#include "pc/rtp/rtp_transceiver.h"

#include <utility>

#include "base/rtc/pc_log.h"
#include "pc/rtp/rtp_transceiver_direction.h"

namespace vexo {

RtpTransceiver::RtpTransceiver(MediaType media_type)
    : unified_plan_(false), media_type_(media_type) {}

RtpTransceiver::RtpTransceiver(SenderEntry sender, ReceiverEntry receiver)
    : unified_plan_(true),
      media_type_(sender.internal ? sender.internal->media_type()
                                  : MEDIA_TYPE_AUDIO) {
  senders_.push_back(std::move(sender));
  receivers_.push_back(std::move(receiver));
}

RtpTransceiver::~RtpTransceiver() {
  Stop();
  mid_.reset();
  receivers_.clear();
  senders_.clear();
  SignalNegotiationNeeded.DisconnectAll();
}

rtc::scoped_refptr<RtpSenderInterface> RtpTransceiver::sender() const {
  return senders_.empty() ? nullptr : senders_.front().proxy;
}

rtc::scoped_refptr<RtpReceiverInterface> RtpTransceiver::receiver() const {
  return receivers_.empty() ? nullptr : receivers_.front().proxy;
}

RtpSenderInternal* RtpTransceiver::sender_internal() const {
  return senders_.empty() ? nullptr : senders_.front().internal.get();
}

RtpReceiverInternal* RtpTransceiver::receiver_internal() const {
  return receivers_.empty() ? nullptr : receivers_.front().internal.get();
}

void RtpTransceiver::SetDirection(MediaDirection direction) {
  if (stopped_ || direction == direction_)
    return;
  direction_ = direction;
  SignalNegotiationNeeded.Emit();
}

void RtpTransceiver::set_current_direction(MediaDirection direction) {
  PC_LOG("rtp_transceiver", LS_INFO)
      << "Changing transceiver (MID=" << (mid_ ? *mid_ : "<not set>")
      << ") current direction from "
      << (current_direction_
              ? RtpTransceiverDirectionToString(*current_direction_)
              : std::string("<not set>"))
      << " to " << RtpTransceiverDirectionToString(direction);
  current_direction_ = direction;
  if (RtpTransceiverDirectionHasSend(direction))
    has_ever_been_used_to_send_ = true;
}

void RtpTransceiver::Stop() {
  for (const SenderEntry& sender : senders_) {
    sender.internal->SetSsrc(0);
    sender.internal->Stop();
  }
  for (const ReceiverEntry& receiver : receivers_) {
    receiver.internal->SetTrackId(0);
    receiver.internal->Stop();
  }
  stopped_ = true;
  current_direction_.reset();
}

void RtpTransceiver::AddSender(SenderEntry sender) {
  senders_.push_back(std::move(sender));
}

void RtpTransceiver::AddReceiver(ReceiverEntry receiver) {
  receivers_.push_back(std::move(receiver));
}

bool RtpTransceiver::RemoveSender(RtpSenderInterface* sender) {
  for (auto it = senders_.begin(); it != senders_.end(); ++it) {
    if (it->proxy.get() == sender) {
      it->internal->Stop();
      senders_.erase(it);
      return true;
    }
  }
  return false;
}

bool RtpTransceiver::RemoveReceiver(RtpReceiverInterface* receiver) {
  for (auto it = receivers_.begin(); it != receivers_.end(); ++it) {
    if (it->proxy.get() == receiver) {
      it->internal->Stop();
      receivers_.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace vexo
