#include "pc/data_channel/data_channel.h"

#include <utility>

#include "base/rtc/location.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/thread.h"
#include "pc/data_channel/sctp_utils.h"

#define DC_LOG(sev) PC_LOG("data_channel", sev)

namespace vexo {

std::unique_ptr<DataBuffer> DataPacketQueue::PopFront() {
  if (packets_.empty())
    return nullptr;
  std::unique_ptr<DataBuffer> packet = std::move(packets_.front());
  packets_.pop_front();
  byte_count_ -= packet->size();
  return packet;
}

void DataPacketQueue::PushFront(std::unique_ptr<DataBuffer> packet) {
  byte_count_ += packet->size();
  packets_.push_front(std::move(packet));
}

void DataPacketQueue::PushBack(std::unique_ptr<DataBuffer> packet) {
  byte_count_ += packet->size();
  packets_.push_back(std::move(packet));
}

void DataPacketQueue::Clear() {
  packets_.clear();
  byte_count_ = 0;
}

void DataPacketQueue::Swap(DataPacketQueue* other) {
  packets_.swap(other->packets_);
  std::swap(byte_count_, other->byte_count_);
}

rtc::scoped_refptr<DataChannel> DataChannel::Create(
    DataChannelProvider* provider,
    DataChannelKind kind,
    const std::string& label,
    const DataChannelInit& config) {
  if (!provider) {
    DC_LOG(LS_ERROR) << "DataChannel needs a provider.";
    return nullptr;
  }
  rtc::scoped_refptr<DataChannel> channel(
      new DataChannel(provider, kind, label));
  if (!channel->Init(config))
    return nullptr;
  return channel;
}

DataChannel::DataChannel(DataChannelProvider* provider,
                         DataChannelKind kind,
                         const std::string& label)
    : label_(label), kind_(kind), provider_(provider) {}

DataChannel::~DataChannel() = default;

void DataChannel::AddRef() const {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

rtc::RefCountReleaseStatus DataChannel::Release() const {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return rtc::RefCountReleaseStatus::kDroppedLastRef;
  }
  return rtc::RefCountReleaseStatus::kOtherRefsRemained;
}

bool DataChannel::Init(const DataChannelInit& config) {
  if (kind_ == DataChannelKind::kRtp) {
    if (config.reliable || config.id != -1 || config.maxRetransmits != -1 ||
        config.maxRetransmitTime != -1) {
      DC_LOG(LS_ERROR) << "Failed to initialize the RTP data channel due to "
                          "invalid DataChannelInit.";
      return false;
    }
    handshake_ = HandshakeStep::kDone;
    return true;
  }
  if (!IsSctp())
    return true;

  if (config.id < -1 || config.maxRetransmits < -1 ||
      config.maxRetransmitTime < -1) {
    DC_LOG(LS_ERROR) << "Failed to initialize the SCTP data channel due to "
                        "invalid DataChannelInit.";
    return false;
  }
  if (config.maxRetransmits != -1 && config.maxRetransmitTime != -1) {
    DC_LOG(LS_ERROR)
        << "maxRetransmits and maxRetransmitTime should not be both set.";
    return false;
  }
  // The OPEN length fields are 16 bits: a longer label or protocol could
  // only be announced cut.
  if (config.open_role == OpenRole::kSendOpen &&
      (label_.size() > kMaxOpenFieldLength ||
       config.protocol.size() > kMaxOpenFieldLength)) {
    DC_LOG(LS_ERROR) << "Failed to initialize the SCTP data channel: label "
                        "or protocol longer than "
                     << kMaxOpenFieldLength << " octets.";
    return false;
  }
  config_ = config;
  switch (config_.open_role) {
    case OpenRole::kSendOpen:
      handshake_ = HandshakeStep::kMustSendOpen;
      break;
    case OpenRole::kSendAck:
      handshake_ = HandshakeStep::kMustSendAck;
      break;
    case OpenRole::kNoHandshake:
      handshake_ = HandshakeStep::kDone;
      break;
  }

  OnTransportCreated();

  // The provider may be ready already; tell the channel after Create has
  // returned, so the caller can register its observer first.
  if (provider_->IsReadyToSend()) {
    rtc::Thread* current = rtc::Thread::Current();
    if (current) {
      invoker_.AsyncInvoke<void>(RTC_FROM_HERE, current,
                                 [this] { OnWritable(true); });
    }
  }
  return true;
}

bool DataChannel::reliable() const {
  if (kind_ == DataChannelKind::kRtp)
    return false;
  return config_.maxRetransmits == -1 && config_.maxRetransmitTime == -1;
}

void DataChannel::RegisterObserver(DataChannelObserver* observer) {
  observer_ = observer;
  DeliverQueuedReceived();
}

void DataChannel::UnregisterObserver() {
  observer_ = nullptr;
}

void DataChannel::Close() {
  if (state_ == kClosed)
    return;
  send_ssrc_ = 0;
  send_ssrc_set_ = false;
  SetState(kClosing);
  UpdateState();
}

bool DataChannel::Send(const DataBuffer& buffer) {
  if (state_ != kOpen)
    return false;
  if (buffer.size() == 0)
    return true;
  // The peer would drop the association over a message it cannot take:
  // such a message is refused here and the channel stays open.
  const int64_t limit = IsSctp() ? provider_->MaxSendMessageSize() : 0;
  if (limit > 0 &&
      static_cast<uint64_t>(buffer.size()) > static_cast<uint64_t>(limit)) {
    DC_LOG(LS_ERROR) << "Refused a message of " << buffer.size()
                     << " bytes: the peer takes at most " << limit << ".";
    return false;
  }
  // Keep the order: while earlier messages wait, this one waits behind them.
  if (!queued_send_data_.Empty()) {
    if (!QueueSendData(buffer)) {
      DC_LOG(LS_ERROR) << "Closing the DataChannel due to a failure to queue "
                          "additional data.";
      CloseNow();
      // The message was dropped: the caller must not think it went out.
      return false;
    }
    return true;
  }
  const bool sent = SendDataMessage(buffer, true);
  if (kind_ == DataChannelKind::kRtp)
    return sent;
  // Not sent but queued (blocked) still counts as accepted; a message that
  // closed the channel was dropped.
  return sent || state_ == kOpen;
}

void DataChannel::AssignStreamId(int sid) {
  if (config_.id == sid)
    return;
  config_.id = sid;
  provider_->AddSctpDataStream(sid);
}

void DataChannel::SetSendSsrc(uint32_t ssrc) {
  if (send_ssrc_set_)
    return;
  send_ssrc_ = ssrc;
  send_ssrc_set_ = true;
  UpdateState();
}

void DataChannel::SetReceiveSsrc(uint32_t ssrc) {
  if (receive_ssrc_set_)
    return;
  receive_ssrc_ = ssrc;
  receive_ssrc_set_ = true;
  UpdateState();
}

void DataChannel::OnTransportCreated() {
  if (!connected_to_provider_)
    connected_to_provider_ = provider_->ConnectDataChannel(this);
  if (config_.id >= 0)
    provider_->AddSctpDataStream(config_.id);
}

void DataChannel::OnTransportDestroyed() {
  CloseNow();
}

void DataChannel::OnRemoteCloseRequest() {
  CloseNow();
}

void DataChannel::OnWritable(bool writable) {
  writable_ = writable;
  if (!writable)
    return;
  SendQueuedControl();
  SendQueuedData();
  UpdateState();
}

void DataChannel::OnIncomingData(const DataReceiveParams& params,
                                 const rtc::CopyOnWriteBuffer& payload) {
  if (kind_ == DataChannelKind::kRtp) {
    if (static_cast<uint32_t>(params.sid) != receive_ssrc_)
      return;
  } else if (IsSctp()) {
    if (params.sid != config_.id)
      return;
  }

  if (params.type == DataMessageType::kControl) {
    if (handshake_ != HandshakeStep::kAwaitingAck) {
      DC_LOG(LS_WARNING)
          << "DataChannel received unexpected CONTROL message, sid = "
          << params.sid;
      return;
    }
    if (ParseOpenAckMessage(payload)) {
      handshake_ = HandshakeStep::kDone;
      DC_LOG(LS_INFO) << "DataChannel received OPEN_ACK message, sid = "
                      << params.sid;
    } else {
      DC_LOG(LS_WARNING)
          << "DataChannel failed to parse OPEN_ACK message, sid = "
          << params.sid;
    }
    return;
  }

  DC_LOG(LS_DEBUG) << "DataChannel received DATA message, sid = " << params.sid;
  // Any data proves the remote side saw our OPEN.
  if (handshake_ == HandshakeStep::kAwaitingAck)
    handshake_ = HandshakeStep::kDone;

  DataBuffer buffer(payload, params.type == DataMessageType::kBinary);
  if (state_ == kOpen && observer_) {
    ++messages_received_;
    bytes_received_ += buffer.size();
    observer_->OnMessageReceived(buffer);
    return;
  }
  if (queued_received_data_.byte_count() + payload.size() > kMaxQueuedBytes) {
    DC_LOG(LS_ERROR) << "Queued received data exceeds the max buffer size.";
    queued_received_data_.Clear();
    if (kind_ != DataChannelKind::kRtp)
      CloseNow();
    return;
  }
  queued_received_data_.PushBack(std::make_unique<DataBuffer>(buffer));
}

void DataChannel::OnRemoteClosingStarted(int sid) {
  if (!IsSctp() || sid != config_.id)
    return;
  if (state_ == kClosing || state_ == kClosed)
    return;
  // The remote side reset the stream: what waits here is not sent.
  queued_send_data_.Clear();
  queued_control_data_.Clear();
  started_closing_procedure_ = true;
  SetState(kClosing);
}

void DataChannel::OnClosingComplete(int sid) {
  if (!IsSctp() || sid != config_.id)
    return;
  DisconnectFromProvider();
  SetState(kClosed);
}

void DataChannel::UpdateState() {
  switch (state_) {
    case kConnecting: {
      if (send_ssrc_set_ != receive_ssrc_set_)
        return;
      if (kind_ == DataChannelKind::kRtp && !connected_to_provider_)
        connected_to_provider_ = provider_->ConnectDataChannel(this);
      if (!connected_to_provider_)
        return;
      // A control message still queued (blocked) goes out first; writing
      // another one would repeat it.
      if (queued_control_data_.Empty()) {
        if (handshake_ == HandshakeStep::kMustSendOpen) {
          rtc::CopyOnWriteBuffer open;
          if (WriteOpenMessage(label_, config_, &open))
            SendControlMessage(open);
        } else if (handshake_ == HandshakeStep::kMustSendAck) {
          rtc::CopyOnWriteBuffer ack;
          WriteOpenAckMessage(&ack);
          SendControlMessage(ack);
        }
      }
      if (state_ == kConnecting && writable_ &&
          (handshake_ == HandshakeStep::kAwaitingAck ||
           handshake_ == HandshakeStep::kDone)) {
        SetState(kOpen);
        DeliverQueuedReceived();
      }
      return;
    }
    case kOpen:
    case kClosed:
      return;
    case kClosing: {
      if (!queued_send_data_.Empty() || !queued_control_data_.Empty())
        return;
      if (kind_ == DataChannelKind::kRtp) {
        DisconnectFromProvider();
        if (!send_ssrc_set_ && !receive_ssrc_set_)
          SetState(kClosed);
      } else if (IsSctp()) {
        if (connected_to_provider_ && !started_closing_procedure_ &&
            config_.id >= 0) {
          started_closing_procedure_ = true;
          provider_->RemoveSctpDataStream(config_.id);
        }
      }
      return;
    }
  }
}

void DataChannel::SetState(DataState state) {
  if (state_ == state)
    return;
  state_ = state;
  if (observer_)
    observer_->OnStateChanged();
  if (state_ == kOpen)
    SignalOpened(this);
  else if (state_ == kClosed)
    SignalClosed(this);
}

void DataChannel::CloseNow() {
  if (state_ == kClosed)
    return;
  DisconnectFromProvider();
  queued_send_data_.Clear();
  queued_control_data_.Clear();
  SetState(kClosing);
  SetState(kClosed);
}

void DataChannel::DeliverQueuedReceived() {
  while (observer_ && !queued_received_data_.Empty()) {
    std::unique_ptr<DataBuffer> buffer = queued_received_data_.PopFront();
    ++messages_received_;
    bytes_received_ += buffer->size();
    observer_->OnMessageReceived(*buffer);
  }
}

void DataChannel::DisconnectFromProvider() {
  if (!connected_to_provider_)
    return;
  provider_->DisconnectDataChannel(this);
  connected_to_provider_ = false;
}

bool DataChannel::SendDataMessage(const DataBuffer& buffer,
                                  bool queue_if_blocked) {
  DataSendParams params;
  if (IsSctp()) {
    params.ordered = config_.ordered;
    // Until the remote side confirmed OPEN, data must not overtake it.
    if (handshake_ != HandshakeStep::kDone) {
      if (!params.ordered) {
        DC_LOG(LS_DEBUG)
            << "Sending data as ordered for unordered DataChannel because "
               "the OPEN_ACK message has not been received.";
      }
      params.ordered = true;
    }
    params.max_rtx_count = config_.maxRetransmits;
    params.max_rtx_ms = config_.maxRetransmitTime;
    params.sid = config_.id;
  } else {
    params.sid = static_cast<int32_t>(send_ssrc_);
  }
  params.type =
      buffer.binary ? DataMessageType::kBinary : DataMessageType::kText;

  DataSendResult result = DataSendResult::kSuccess;
  if (provider_->SendData(params, buffer.data, &result)) {
    ++messages_sent_;
    bytes_sent_ += buffer.size();
    return true;
  }
  if (!IsSctp())
    return false;
  if (result == DataSendResult::kBlocked) {
    if (!queue_if_blocked || QueueSendData(buffer))
      return false;
  }
  DC_LOG(LS_ERROR) << "Closing the DataChannel due to a failure to send data, "
                      "send_result = "
                   << static_cast<int>(result);
  CloseNow();
  return false;
}

bool DataChannel::QueueSendData(const DataBuffer& buffer) {
  const uint64_t start_amount = buffered_amount();
  if (start_amount >= kMaxQueuedBytes) {
    DC_LOG(LS_ERROR) << "Can't buffer any more data for the data channel.";
    return false;
  }
  queued_send_data_.PushBack(std::make_unique<DataBuffer>(buffer));
  if (observer_ && buffered_amount() > start_amount)
    observer_->OnBufferedAmountChanged(start_amount);
  return true;
}

void DataChannel::SendQueuedData() {
  if (queued_send_data_.Empty())
    return;
  const uint64_t start_amount = buffered_amount();
  while (!queued_send_data_.Empty()) {
    std::unique_ptr<DataBuffer> buffer = queued_send_data_.PopFront();
    if (!SendDataMessage(*buffer, false)) {
      // A failure that closed the channel dropped the queue with it.
      if (state_ != kClosed)
        queued_send_data_.PushFront(std::move(buffer));
      break;
    }
  }
  if (observer_ && buffered_amount() < start_amount)
    observer_->OnBufferedAmountChanged(start_amount);
}

bool DataChannel::SendControlMessage(const rtc::CopyOnWriteBuffer& buffer) {
  const bool is_open_message = handshake_ == HandshakeStep::kMustSendOpen;
  DataSendParams params;
  params.sid = config_.id;
  params.type = DataMessageType::kControl;
  // An OPEN always goes ordered.
  params.ordered = config_.ordered || is_open_message;
  params.reliable = false;
  params.max_rtx_count = 0;
  params.max_rtx_ms = 0;

  DataSendResult result = DataSendResult::kSuccess;
  if (provider_->SendData(params, buffer, &result)) {
    DC_LOG(LS_INFO) << "Sent CONTROL message on channel " << config_.id;
    if (handshake_ == HandshakeStep::kMustSendAck)
      handshake_ = HandshakeStep::kDone;
    else if (handshake_ == HandshakeStep::kMustSendOpen)
      handshake_ = HandshakeStep::kAwaitingAck;
    return true;
  }
  if (result == DataSendResult::kBlocked) {
    queued_control_data_.PushBack(std::make_unique<DataBuffer>(buffer, true));
    return false;
  }
  DC_LOG(LS_ERROR) << "Closing the DataChannel due to a failure to send the "
                      "CONTROL message, send_result = "
                   << static_cast<int>(result);
  CloseNow();
  return false;
}

void DataChannel::SendQueuedControl() {
  DataPacketQueue control;
  control.Swap(&queued_control_data_);
  while (!control.Empty() && state_ != kClosed) {
    std::unique_ptr<DataBuffer> buffer = control.PopFront();
    SendControlMessage(buffer->data);
  }
}

bool StreamIdAllocator::Allocate(SslRole role, int* sid) {
  int candidate = role == SslRole::kClient ? 0 : 1;
  while (used_ids_.count(candidate) != 0)
    candidate += 2;
  if (candidate > kMaxSctpSid)
    return false;
  used_ids_.insert(candidate);
  if (sid)
    *sid = candidate;
  return true;
}

bool StreamIdAllocator::IsAvailable(int sid) const {
  return sid >= 0 && sid <= kMaxSctpSid && used_ids_.count(sid) == 0;
}

bool StreamIdAllocator::Reserve(int sid) {
  if (!IsAvailable(sid))
    return false;
  used_ids_.insert(sid);
  return true;
}

void StreamIdAllocator::Release(int sid) {
  used_ids_.erase(sid);
}

}  // namespace vexo

#undef DC_LOG
