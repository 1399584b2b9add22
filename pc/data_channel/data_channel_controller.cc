#include "pc/data_channel/data_channel_controller.h"

#include <algorithm>
#include <utility>

#include "base/rtc/location.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/thread.h"
#include "pc/data_channel/sctp_utils.h"

#define DCC_LOG(sev) PC_LOG("nbr_peer_connection", sev)

namespace vexo {

DataChannelController::DataChannelController(DataChannelControllerHost* host,
                                             DataChannelKind kind,
                                             rtc::Thread* signaling_thread,
                                             rtc::Thread* network_thread,
                                             SctpTransportFactory* sctp_factory)
    : host_(host),
      kind_(kind),
      signaling_thread_(signaling_thread),
      network_thread_(network_thread),
      sctp_factory_(sctp_factory) {}

DataChannelController::~DataChannelController() {
  for (const rtc::scoped_refptr<DataChannel>& channel : sctp_data_channels_)
    channel->SignalClosed.Disconnect(this);
  if (sctp_transport_) {
    network_thread_->Invoke<void>(RTC_FROM_HERE, [this] {
      sctp_transport_->SignalReadyToSendData.Disconnect(this);
      sctp_transport_->SignalDataReceived.Disconnect(this);
      sctp_transport_->SignalClosingProcedureStartedRemotely.Disconnect(this);
      sctp_transport_->SignalClosingProcedureComplete.Disconnect(this);
      sctp_transport_.reset();
    });
  }
  sctp_invoker_.reset();
  if (media_transport_)
    network_thread_->Invoke<void>(RTC_FROM_HERE,
                                  [this] { DetachMediaTransport_n(); });
  media_transport_invoker_.reset();
}

rtc::scoped_refptr<DataChannel> DataChannelController::CreateDataChannel(
    const std::string& label,
    const DataChannelInit* config) {
  const bool first_channel = !HasDataChannels();
  std::optional<DataChannelInit> internal_config;
  if (config) {
    internal_config = *config;
    internal_config->open_role =
        config->negotiated ? OpenRole::kNoHandshake : OpenRole::kSendOpen;
  }
  rtc::scoped_refptr<DataChannel> channel = InternalCreateDataChannel(
      label, internal_config ? &*internal_config : nullptr);
  if (!channel)
    return nullptr;
  // Every RTP data channel changes the description; of the SCTP ones only
  // the first (it adds the data media section).
  if (kind_ == DataChannelKind::kRtp || first_channel)
    host_->OnDataChannelRenegotiationNeeded();
  host_->NoteDataChannelAdded();
  return channel;
}

rtc::scoped_refptr<DataChannel>
DataChannelController::InternalCreateDataChannel(
    const std::string& label,
    const DataChannelInit* config) {
  if (host_->IsClosed())
    return nullptr;
  if (kind_ == DataChannelKind::kNone) {
    DCC_LOG(LS_ERROR)
        << "InternalCreateDataChannel: Data is not supported in this call";
    return nullptr;
  }
  DataChannelInit new_config = config ? *config : DataChannelInit();
  if (IsSctpLike(kind_)) {
    if (new_config.id < 0) {
      SslRole role;
      if (GetSctpSslRole(&role) &&
          !sid_allocator_.Allocate(role, &new_config.id)) {
        DCC_LOG(LS_ERROR) << "No id can be allocated for the SCTP data channel";
        return nullptr;
      }
    } else if (!sid_allocator_.Reserve(new_config.id)) {
      DCC_LOG(LS_ERROR) << "Failed to create a SCTP data channel because the "
                           "id is already in use or out of range";
      return nullptr;
    }
  }

  rtc::scoped_refptr<DataChannel> channel =
      DataChannel::Create(this, kind_, label, new_config);
  if (!channel) {
    if (IsSctpLike(kind_) && new_config.id >= 0)
      sid_allocator_.Release(new_config.id);
    return nullptr;
  }

  if (kind_ == DataChannelKind::kRtp) {
    if (rtp_data_channels_.count(label) != 0) {
      DCC_LOG(LS_ERROR) << "DataChannel with label " << label
                        << " already exists";
      return nullptr;
    }
    rtp_data_channels_[label] = channel;
  } else {
    sctp_data_channels_.push_back(channel);
    channel->SignalClosed.Connect(
        this, &DataChannelController::OnSctpDataChannelClosed);
  }
  SignalDataChannelCreated(channel.get());
  return channel;
}

bool DataChannelController::HasDataChannels() const {
  return !rtp_data_channels_.empty() || !sctp_data_channels_.empty();
}

DataChannel* DataChannelController::FindDataChannelById(int sid) const {
  for (const rtc::scoped_refptr<DataChannel>& channel : sctp_data_channels_) {
    if (channel->id() == sid)
      return channel.get();
  }
  return nullptr;
}

void DataChannelController::OnSctpDataChannelClosed(DataChannel* channel) {
  auto it = std::find_if(sctp_data_channels_.begin(), sctp_data_channels_.end(),
                         [channel](const rtc::scoped_refptr<DataChannel>& c) {
                           return c.get() == channel;
                         });
  if (it == sctp_data_channels_.end())
    return;
  if (channel->id() >= 0)
    sid_allocator_.Release(channel->id());
  // Not released inside its own closed signal: dropped on a later turn of
  // the signaling thread.
  sctp_data_channels_to_free_.push_back(*it);
  sctp_data_channels_.erase(it);
  free_invoker_.AsyncInvoke<void>(RTC_FROM_HERE, signaling_thread_,
                                  [this] { FreeClosedDataChannels(); });
}

void DataChannelController::FreeClosedDataChannels() {
  sctp_data_channels_to_free_.clear();
}

void DataChannelController::AllocateStreamIds() {
  if (!IsSctpLike(kind_))
    return;
  SslRole role;
  if (!GetSctpSslRole(&role))
    return;
  for (const rtc::scoped_refptr<DataChannel>& channel : sctp_data_channels_) {
    if (channel->id() >= 0)
      continue;
    int sid = -1;
    if (!sid_allocator_.Allocate(role, &sid)) {
      DCC_LOG(LS_ERROR) << "Failed to allocate SCTP sid";
      continue;
    }
    channel->AssignStreamId(sid);
  }
}

bool DataChannelController::GetSctpSslRole(SslRole* role) const {
  if (!host_->HaveLocalAndRemoteDescriptions()) {
    DCC_LOG(LS_INFO) << "Local and Remote descriptions must be applied to get "
                        "the SSL Role of the SCTP transport";
    return false;
  }
  if (!sctp_transport_ && !media_transport_) {
    DCC_LOG(LS_INFO) << "Non-rejected SCTP m= section is needed to get the "
                        "SSL Role of the SCTP transport";
    return false;
  }
  if (sctp_mid_) {
    std::optional<SslRole> dtls_role = host_->GetDtlsRole(*sctp_mid_);
    if (dtls_role) {
      *role = *dtls_role;
      return true;
    }
  }
  std::optional<bool> is_caller = host_->IsCaller();
  if (is_caller) {
    // The caller takes odd ids.
    *role = *is_caller ? SslRole::kServer : SslRole::kClient;
    return true;
  }
  return false;
}

bool DataChannelController::GetSslRole(const std::string& content_name,
                                       SslRole* role) const {
  if (!host_->HaveLocalAndRemoteDescriptions()) {
    DCC_LOG(LS_INFO) << "Local and Remote descriptions must be applied to get "
                        "the SSL Role of the session";
    return false;
  }
  std::optional<SslRole> dtls_role = host_->GetDtlsRole(content_name);
  if (!dtls_role)
    return false;
  *role = *dtls_role;
  return true;
}

void DataChannelController::ApplyLocalDataStreams(
    const std::vector<StreamParams>& streams) {
  if (kind_ != DataChannelKind::kRtp)
    return;
  std::vector<std::string> active;
  for (const StreamParams& stream : streams) {
    const std::string label = stream.first_stream_id();
    auto it = rtp_data_channels_.find(label);
    if (it == rtp_data_channels_.end()) {
      DCC_LOG(LS_ERROR) << "channel label not found: " << label;
      continue;
    }
    it->second->SetSendSsrc(stream.first_ssrc());
    active.push_back(label);
  }
  CloseMissingDataChannels(active, true);
}

void DataChannelController::AddRtpDataChannelOptions(
    MediaSectionOptions* options) const {
  for (const auto& entry : rtp_data_channels_) {
    const DataChannel::DataState state = entry.second->state();
    if (state == DataChannel::kConnecting || state == DataChannel::kOpen)
      options->AddSender(entry.first, {entry.first});
  }
}

void DataChannelController::ApplyRemoteDataStreams(
    const std::vector<StreamParams>& streams) {
  if (kind_ != DataChannelKind::kRtp)
    return;
  std::vector<std::string> active;
  for (const StreamParams& stream : streams) {
    std::string label = stream.first_stream_id();
    if (label.empty())
      label = std::to_string(stream.first_ssrc());
    auto it = rtp_data_channels_.find(label);
    if (it == rtp_data_channels_.end())
      CreateRemoteDataChannel(label, stream.first_ssrc());
    else
      it->second->SetReceiveSsrc(stream.first_ssrc());
    active.push_back(label);
  }
  CloseMissingDataChannels(active, false);
}

void DataChannelController::CloseMissingDataChannels(
    const std::vector<std::string>& active,
    bool is_local_update) {
  auto it = rtp_data_channels_.begin();
  while (it != rtp_data_channels_.end()) {
    if (std::find(active.begin(), active.end(), it->first) != active.end()) {
      ++it;
      continue;
    }
    // Keep the channel alive while it reacts.
    rtc::scoped_refptr<DataChannel> channel = it->second;
    if (is_local_update)
      channel->SetSendSsrc(0);
    else
      channel->OnRemoteCloseRequest();
    if (channel->state() == DataChannel::kClosed) {
      rtp_data_channels_.erase(it);
      it = rtp_data_channels_.begin();
    } else {
      ++it;
    }
  }
}

void DataChannelController::CreateRemoteDataChannel(const std::string& label,
                                                    uint32_t ssrc) {
  rtc::scoped_refptr<DataChannel> channel =
      InternalCreateDataChannel(label, nullptr);
  if (!channel) {
    DCC_LOG(LS_WARNING) << "Remote peer requested a DataChannel but"
                           "CreateDataChannel failed";
    return;
  }
  channel->SetReceiveSsrc(ssrc);
  host_->OnRemoteDataChannel(channel);
}

bool DataChannelController::HandleOpenMessage(
    const DataReceiveParams& params,
    const rtc::CopyOnWriteBuffer& payload) {
  if (params.type != DataMessageType::kControl || !IsOpenMessage(payload))
    return false;
  DataChannelInit config;
  config.id = params.sid;
  std::string label;
  if (!ParseOpenMessage(payload, &label, &config)) {
    DCC_LOG(LS_WARNING) << "Failed to parse the OPEN message for ssrc "
                        << params.sid;
    return true;
  }
  config.open_role = OpenRole::kSendAck;
  OnOpenMessage(label, config);
  return true;
}

void DataChannelController::OnOpenMessage(const std::string& label,
                                          const DataChannelInit& config) {
  rtc::scoped_refptr<DataChannel> channel =
      InternalCreateDataChannel(label, &config);
  if (!channel) {
    DCC_LOG(LS_ERROR) << "Failed to create DataChannel from the OPEN message";
    return;
  }
  host_->OnRemoteDataChannel(channel);
  host_->NoteDataChannelAdded();
}

bool DataChannelController::SendData(const DataSendParams& params,
                                     const rtc::CopyOnWriteBuffer& payload,
                                     DataSendResult* result) {
  if (media_transport_) {
    pc::MediaTransportSendDataParams send_params;
    switch (params.type) {
      case DataMessageType::kText:
        send_params.type = pc::MediaTransportMessageType::kText;
        break;
      case DataMessageType::kBinary:
        send_params.type = pc::MediaTransportMessageType::kBinary;
        break;
      default:
        send_params.type = pc::MediaTransportMessageType::kControl;
        break;
    }
    send_params.ordered = params.ordered;
    if (params.max_rtx_count >= 0)
      send_params.max_rtx_count = params.max_rtx_count;
    else if (params.max_rtx_ms >= 0)
      send_params.max_rtx_ms = params.max_rtx_ms;
    RTCError error =
        media_transport_->SendData(params.sid, send_params, payload);
    if (result)
      *result = error.ok() ? DataSendResult::kSuccess : DataSendResult::kError;
    return error.ok();
  }
  if (!sctp_transport_) {
    DCC_LOG(LS_ERROR) << "SendData called when rtp_data_channel_, "
                         "sctp_transport_, and media_transport_ are NULL";
    if (result)
      *result = DataSendResult::kError;
    return false;
  }
  return network_thread_->Invoke<bool>(RTC_FROM_HERE, [&] {
    return sctp_transport_->SendData(params, payload, result);
  });
}

bool DataChannelController::ConnectDataChannel(DataChannel* channel) {
  // Channels ask this to learn whether a transport exists: no log.
  if (!sctp_transport_ && !media_transport_)
    return false;
  if (media_transport_) {
    SignalMediaTransportWritable.Connect(channel, &DataChannel::OnWritable);
    SignalMediaTransportReceivedData.Connect(channel,
                                             &DataChannel::OnIncomingData);
    SignalMediaTransportChannelClosing.Connect(
        channel, &DataChannel::OnRemoteClosingStarted);
    SignalMediaTransportChannelClosed.Connect(channel,
                                              &DataChannel::OnClosingComplete);
    return true;
  }
  SignalSctpReadyToSendData.Connect(channel, &DataChannel::OnWritable);
  SignalSctpDataReceived.Connect(channel, &DataChannel::OnIncomingData);
  SignalSctpClosingProcedureStartedRemotely.Connect(
      channel, &DataChannel::OnRemoteClosingStarted);
  SignalSctpClosingProcedureComplete.Connect(channel,
                                             &DataChannel::OnClosingComplete);
  return true;
}

void DataChannelController::DisconnectDataChannel(DataChannel* channel) {
  if (!sctp_transport_ && !media_transport_) {
    DCC_LOG(LS_ERROR) << "DisconnectDataChannel called when rtp_data_channel_ "
                         "and sctp_transport_ are NULL";
    return;
  }
  if (media_transport_) {
    SignalMediaTransportWritable.Disconnect(channel);
    SignalMediaTransportReceivedData.Disconnect(channel);
    SignalMediaTransportChannelClosing.Disconnect(channel);
    SignalMediaTransportChannelClosed.Disconnect(channel);
    return;
  }
  SignalSctpReadyToSendData.Disconnect(channel);
  SignalSctpDataReceived.Disconnect(channel);
  SignalSctpClosingProcedureStartedRemotely.Disconnect(channel);
  SignalSctpClosingProcedureComplete.Disconnect(channel);
}

void DataChannelController::AddSctpDataStream(int sid) {
  // The media transport opens its channels itself.
  if (media_transport_)
    return;
  if (!sctp_transport_) {
    DCC_LOG(LS_ERROR)
        << "AddSctpDataStream called when sctp_transport_ is NULL";
    return;
  }
  network_thread_->Invoke<void>(
      RTC_FROM_HERE, [this, sid] { sctp_transport_->OpenStream(sid); });
}

void DataChannelController::RemoveSctpDataStream(int sid) {
  if (media_transport_) {
    // Its answer is not used: the channel closes on the transport's events.
    media_transport_->CloseChannel(sid);
    return;
  }
  if (!sctp_transport_) {
    DCC_LOG(LS_ERROR)
        << "RemoveSctpDataStream called when sctp_transport_ is NULL";
    return;
  }
  network_thread_->Invoke<void>(
      RTC_FROM_HERE, [this, sid] { sctp_transport_->ResetStream(sid); });
}

void DataChannelController::SetRemoteMaxMessageSize(int64_t signalled) {
  remote_max_message_size_ = signalled < 0 ? kDefaultMaxMessageSize : signalled;
}

bool DataChannelController::IsReadyToSend() const {
  return (media_transport_ && media_transport_ready_to_send_data_) ||
         sctp_ready_to_send_data_;
}

bool DataChannelController::CreateDataChannelTransport(const std::string& mid) {
  switch (kind_) {
    case DataChannelKind::kSctp: {
      if (!sctp_factory_) {
        DCC_LOG(LS_ERROR) << "Trying to create SCTP transport, but didn't "
                             "compile with SCTP support (HAVE_SCTP)";
        return false;
      }
      if (sctp_transport_)
        return true;
      const bool made = network_thread_->Invoke<bool>(
          RTC_FROM_HERE, [this, &mid] { return MakeSctpTransport_n(mid); });
      if (!made)
        return false;
      // Channels made before the transport connect now.
      std::vector<rtc::scoped_refptr<DataChannel>> channels =
          sctp_data_channels_;
      for (const rtc::scoped_refptr<DataChannel>& channel : channels)
        channel->OnTransportCreated();
      return true;
    }
    case DataChannelKind::kMediaTransport: {
      if (media_transport_)
        return true;
      const bool attached = network_thread_->Invoke<bool>(
          RTC_FROM_HERE, [this, &mid] { return AttachMediaTransport_n(mid); });
      if (!attached)
        return false;
      std::vector<rtc::scoped_refptr<DataChannel>> channels =
          sctp_data_channels_;
      for (const rtc::scoped_refptr<DataChannel>& channel : channels)
        channel->OnTransportCreated();
      return true;
    }
    case DataChannelKind::kNone:
    case DataChannelKind::kRtp:
      return false;
  }
  return false;
}

bool DataChannelController::MakeSctpTransport_n(const std::string& mid) {
  std::unique_ptr<SctpTransportInternal> transport =
      sctp_factory_->CreateSctpTransport(mid);
  if (!transport)
    return false;
  transport->SignalReadyToSendData.Connect(
      this, &DataChannelController::OnSctpTransportReadyToSendData_n);
  transport->SignalDataReceived.Connect(
      this, &DataChannelController::OnSctpTransportDataReceived_n);
  transport->SignalClosingProcedureStartedRemotely.Connect(
      this, &DataChannelController::OnSctpClosingProcedureStartedRemotely_n);
  transport->SignalClosingProcedureComplete.Connect(
      this, &DataChannelController::OnSctpClosingProcedureComplete_n);
  sctp_invoker_ = std::make_unique<rtc::AsyncInvoker>();
  sctp_mid_ = mid;
  sctp_transport_ = std::move(transport);
  return true;
}

bool DataChannelController::AttachMediaTransport_n(const std::string& mid) {
  pc::MediaTransport* transport = host_->GetMediaTransport(mid);
  if (!transport) {
    DCC_LOG(LS_ERROR) << "Media transport is not available for data channels";
    return false;
  }
  media_transport_invoker_ = std::make_unique<rtc::AsyncInvoker>();
  transport->SetDataSink(this);
  media_transport_data_mid_ = mid;
  media_transport_ = transport;
  if (rtc::Signal<>* state = host_->MediaTransportStateSignal()) {
    state->Connect(this,
                   &DataChannelController::OnMediaTransportStateChanged_n);
  }
  // The transport may be writable already.
  OnMediaTransportStateChanged_n();
  return true;
}

void DataChannelController::DetachMediaTransport_n() {
  if (rtc::Signal<>* state = host_->MediaTransportStateSignal())
    state->Disconnect(this);
  media_transport_data_mid_.reset();
  if (media_transport_)
    media_transport_->SetDataSink(nullptr);
  media_transport_ = nullptr;
}

void DataChannelController::OnMediaTransportStateChanged_n() {
  if (!media_transport_data_mid_ || !media_transport_invoker_ ||
      !host_->IsMediaTransportWritable(*media_transport_data_mid_))
    return;
  media_transport_invoker_->AsyncInvoke<void>(
      RTC_FROM_HERE, signaling_thread_, [this] {
        media_transport_ready_to_send_data_ = true;
        SignalMediaTransportWritable(true);
      });
}

void DataChannelController::OnDataReceived(
    int channel_id,
    pc::MediaTransportMessageType type,
    const rtc::CopyOnWriteBuffer& payload) {
  DataReceiveParams params;
  params.sid = channel_id;
  switch (static_cast<int32_t>(type)) {
    case 0:
      params.type = DataMessageType::kText;
      break;
    case 1:
      params.type = DataMessageType::kBinary;
      break;
    case 2:
      params.type = DataMessageType::kControl;
      break;
    default:
      params.type = DataMessageType::kNone;
      break;
  }
  if (!media_transport_invoker_)
    return;
  media_transport_invoker_->AsyncInvoke<void>(
      RTC_FROM_HERE, signaling_thread_, [this, params, payload] {
        if (!HandleOpenMessage(params, payload))
          SignalMediaTransportReceivedData(params, payload);
      });
}

void DataChannelController::OnChannelClosing(int channel_id) {
  if (!media_transport_invoker_)
    return;
  media_transport_invoker_->AsyncInvoke<void>(
      RTC_FROM_HERE, signaling_thread_,
      [this, channel_id] { SignalMediaTransportChannelClosing(channel_id); });
}

void DataChannelController::OnChannelClosed(int channel_id) {
  if (!media_transport_invoker_)
    return;
  media_transport_invoker_->AsyncInvoke<void>(
      RTC_FROM_HERE, signaling_thread_,
      [this, channel_id] { SignalMediaTransportChannelClosed(channel_id); });
}

void DataChannelController::DestroyDataChannelTransport() {
  if (media_transport_) {
    OnDataTransportDestroyed();
    network_thread_->Invoke<void>(RTC_FROM_HERE,
                                  [this] { DetachMediaTransport_n(); });
    // No event can be posted any more: drop those that have not run.
    media_transport_invoker_.reset();
    media_transport_ready_to_send_data_ = false;
  }
  if (!sctp_transport_)
    return;
  OnDataTransportDestroyed();
  network_thread_->Invoke<void>(RTC_FROM_HERE, [this] {
    sctp_transport_->SignalReadyToSendData.Disconnect(this);
    sctp_transport_->SignalDataReceived.Disconnect(this);
    sctp_transport_->SignalClosingProcedureStartedRemotely.Disconnect(this);
    sctp_transport_->SignalClosingProcedureComplete.Disconnect(this);
    sctp_transport_.reset();
  });
  // No event can be posted any more: drop those that have not run.
  sctp_invoker_.reset();
  sctp_mid_.reset();
  sctp_ready_to_send_data_ = false;
}

bool DataChannelController::StartSctpTransport(int local_port,
                                               int remote_port) {
  // A missing port would reach the association as -1.
  if (local_port < 1 || local_port > 0xFFFF || remote_port < 1 ||
      remote_port > 0xFFFF) {
    DCC_LOG(LS_WARNING) << "Not starting the SCTP transport without valid "
                           "ports, local "
                        << local_port << ", remote " << remote_port;
    return false;
  }
  if (!sctp_mid_ || !sctp_transport_)
    return false;
  return network_thread_->Invoke<bool>(RTC_FROM_HERE, [&] {
    return sctp_transport_->Start(local_port, remote_port);
  });
}

void DataChannelController::OnDataTransportDestroyed() {
  // Channels call back into the controller while closing: take the
  // registries apart first.
  std::map<std::string, rtc::scoped_refptr<DataChannel>> rtp_channels;
  rtp_channels.swap(rtp_data_channels_);
  std::vector<rtc::scoped_refptr<DataChannel>> sctp_channels;
  sctp_channels.swap(sctp_data_channels_);
  for (const auto& entry : rtp_channels)
    entry.second->OnTransportDestroyed();
  for (const rtc::scoped_refptr<DataChannel>& channel : sctp_channels) {
    channel->SignalClosed.Disconnect(this);
    // The channel is gone: its id may serve a later channel.
    if (channel->id() >= 0)
      sid_allocator_.Release(channel->id());
    channel->OnTransportDestroyed();
  }
}

void DataChannelController::OnSctpTransportReadyToSendData_n() {
  sctp_invoker_->AsyncInvoke<void>(RTC_FROM_HERE, signaling_thread_, [this] {
    sctp_ready_to_send_data_ = true;
    SignalSctpReadyToSendData(true);
  });
}

void DataChannelController::OnSctpTransportDataReceived_n(
    const DataReceiveParams& params,
    const rtc::CopyOnWriteBuffer& payload) {
  sctp_invoker_->AsyncInvoke<void>(
      RTC_FROM_HERE, signaling_thread_,
      [this, params, payload] { OnSctpDataReceived_s(params, payload); });
}

void DataChannelController::OnSctpClosingProcedureStartedRemotely_n(int sid) {
  sctp_invoker_->AsyncInvoke<void>(
      RTC_FROM_HERE, signaling_thread_,
      [this, sid] { SignalSctpClosingProcedureStartedRemotely(sid); });
}

void DataChannelController::OnSctpClosingProcedureComplete_n(int sid) {
  sctp_invoker_->AsyncInvoke<void>(
      RTC_FROM_HERE, signaling_thread_,
      [this, sid] { SignalSctpClosingProcedureComplete(sid); });
}

void DataChannelController::OnSctpDataReceived_s(
    const DataReceiveParams& params,
    const rtc::CopyOnWriteBuffer& payload) {
  if (!HandleOpenMessage(params, payload))
    SignalSctpDataReceived(params, payload);
}

}  // namespace vexo

#undef DCC_LOG
