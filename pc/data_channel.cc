#include "pc/data_channel.h"

#include "base/rtc/logging.h"

namespace vexo {

std::shared_ptr<DataChannel> DataChannel::Create(
    DataChannelProvider* provider,
    int type,
    const std::string& label,
    const DataChannelInit& config) {
  bool valid =
      provider && type == kDataChannelSctp &&
      !(config.max_retransmit_time >= 0 && config.max_retransmits >= 0) &&
      config.id >= -1 && config.id <= 65534 &&
      !(config.negotiated && config.id < 0);
  if (!valid) {
    RTC_LOG(LS_ERROR) << "Failed to initialize the SCTP data channel due to "
                         "invalid DataChannelInit.";
    return nullptr;
  }
  return std::shared_ptr<DataChannel>(new DataChannel(provider, label, config));
}

DataChannel::DataChannel(DataChannelProvider* provider,
                         const std::string& label,
                         const DataChannelInit& config)
    : provider_(provider), label_(label), config_(config) {}

DataChannel::~DataChannel() = default;

void DataChannel::RegisterObserver(DataChannelObserver* observer) {
  observer_ = observer;
}

void DataChannel::UnregisterObserver() {
  observer_ = nullptr;
}

void DataChannel::SetState(State state) {
  if (state == state_)
    return;
  state_ = state;
  if (observer_)
    observer_->OnStateChange();
  if (state_ == kClosed)
    SignalClosed(this);
}

void DataChannel::Close() {
  if (state_ == kClosed || state_ == kClosing)
    return;
  SetState(kClosing);
  if (connected_ && provider_) {
    provider_->DisconnectDataChannel(this);
    connected_ = false;
  }
  if (config_.id >= 0 && provider_)
    provider_->RemoveSctpDataStream(config_.id);
  SetState(kClosed);
}

bool DataChannel::Send(const DataBuffer& buffer) {
  if (state_ != kOpen || !provider_)
    return false;
  SendDataParams params;
  params.sid = config_.id;
  params.type = buffer.binary ? 2 : 3;
  int result = 0;
  return provider_->SendData(params, buffer.data, &result);
}

void DataChannel::OnTransportChannelCreated() {
  if (!connected_ && provider_)
    connected_ = provider_->ConnectDataChannel(this);
  if (config_.id >= 0 && provider_)
    provider_->AddSctpDataStream(config_.id);
}

void DataChannel::OnChannelReady(bool writable) {
  if (writable && state_ == kConnecting &&
      config_.open_handshake_role == OpenHandshakeRole::kNone)
    SetState(kOpen);
}

void DataChannel::OnDataReceived(const ReceiveDataParams& params,
                                 const std::string& payload) {
  if (params.sid != config_.id || !observer_)
    return;
  DataBuffer buffer;
  buffer.data = payload;
  buffer.binary = params.type != 3;
  observer_->OnMessage(buffer);
}

void DataChannel::OnClosingProcedureStartedRemotely(int sid) {
  if (sid == config_.id && state_ != kClosed)
    SetState(kClosing);
}

void DataChannel::OnClosingProcedureComplete(int sid) {
  if (sid == config_.id)
    SetState(kClosed);
}

}  // namespace vexo
