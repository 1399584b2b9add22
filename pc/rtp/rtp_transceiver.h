// RtpTransceiver groups the senders and receivers of one media type and
// holds the per-section state the offer/answer handler negotiates: mid,
// m-line index, desired, current and fired directions, stopped.
//
// A Unified Plan transceiver is made from one sender and one receiver,
// which stay the first entries of its lists. A Plan B transceiver is made
// from a media type with empty lists; senders and receivers come and go.
// Each entry pairs the object handed out (the proxy) with the working
// object behind it.
//
// Used on the signaling thread only; only the reference count is atomic.
#ifndef PC_RTP_RTP_TRANSCEIVER_H_
#define PC_RTP_RTP_TRANSCEIVER_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/scoped_refptr.h"
#include "base/rtc/slot_holder.h"
#include "pc/rtp/rtp_receiver.h"
#include "pc/rtp/rtp_sender.h"
#include "pc/rtp/rtp_transceiver_interface.h"

namespace vexo {

class RtpTransceiver : public RtpTransceiverInterface, public rtc::SlotHolder {
 public:
  struct SenderEntry {
    rtc::scoped_refptr<RtpSenderInterface> proxy;
    rtc::scoped_refptr<RtpSenderInternal> internal;
  };
  struct ReceiverEntry {
    rtc::scoped_refptr<RtpReceiverInterface> proxy;
    rtc::scoped_refptr<RtpReceiverInternal> internal;
  };

  // Plan B: empty lists.
  explicit RtpTransceiver(MediaType media_type);
  // Unified Plan: the media type is the sender's.
  RtpTransceiver(SenderEntry sender, ReceiverEntry receiver);
  ~RtpTransceiver() override;

  // Emitted by SetDirection when the desired direction changes.
  rtc::Signal0 SignalNegotiationNeeded;

  // RtpTransceiverInterface.
  MediaType media_type() const override { return media_type_; }
  std::optional<std::string> mid() const override { return mid_; }
  // The first entry; null when the list is empty (Plan B).
  rtc::scoped_refptr<RtpSenderInterface> sender() const override;
  rtc::scoped_refptr<RtpReceiverInterface> receiver() const override;
  bool stopped() const override { return stopped_; }
  MediaDirection direction() const override { return direction_; }
  void SetDirection(MediaDirection direction) override;
  std::optional<MediaDirection> current_direction() const override {
    return current_direction_;
  }
  std::optional<MediaDirection> fired_direction() const override {
    return fired_direction_;
  }
  // Unbinds and stops every sender and receiver, unsets the current
  // direction. Repeats its work when called again.
  void Stop() override;

  // For the transmission manager and the offer/answer handler.
  void AddSender(SenderEntry sender);
  void AddReceiver(ReceiverEntry receiver);
  // Stops and removes the entry whose proxy is this very object; false
  // when there is none.
  bool RemoveSender(RtpSenderInterface* sender);
  bool RemoveReceiver(RtpReceiverInterface* receiver);
  RtpSenderInternal* sender_internal() const;
  RtpReceiverInternal* receiver_internal() const;
  const std::vector<SenderEntry>& senders() const { return senders_; }
  const std::vector<ReceiverEntry>& receivers() const { return receivers_; }
  // Logs the change; a direction with sending marks the transceiver as
  // used to send, for good.
  void set_current_direction(MediaDirection direction);
  void set_fired_direction(MediaDirection direction) {
    fired_direction_ = direction;
  }
  // Direct writes: no signal.
  void set_direction(MediaDirection direction) { direction_ = direction; }
  void set_mid(const std::optional<std::string>& mid) { mid_ = mid; }
  std::optional<size_t> mline_index() const { return mline_index_; }
  void set_mline_index(std::optional<size_t> index) { mline_index_ = index; }
  bool created_by_addtrack() const { return created_by_addtrack_; }
  void set_created_by_addtrack(bool value) { created_by_addtrack_ = value; }
  bool has_ever_been_used_to_send() const {
    return has_ever_been_used_to_send_;
  }
  bool unified_plan() const { return unified_plan_; }

 private:
  const bool unified_plan_;
  const MediaType media_type_;
  std::vector<SenderEntry> senders_;
  std::vector<ReceiverEntry> receivers_;
  bool stopped_ = false;
  MediaDirection direction_ = MD_INACTIVE;
  std::optional<MediaDirection> current_direction_;
  std::optional<MediaDirection> fired_direction_;
  std::optional<std::string> mid_;
  std::optional<size_t> mline_index_;
  bool created_by_addtrack_ = false;
  bool has_ever_been_used_to_send_ = false;
};

}  // namespace vexo

#endif  // PC_RTP_RTP_TRANSCEIVER_H_
