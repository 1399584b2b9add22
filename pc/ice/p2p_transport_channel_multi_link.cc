// The ICE channel's standby connection (a second writable pair on another
// interface, kept while cellular enhancement is on for some media type) and
// the multi-link copies of enhanced packets sent over it.
#include "base/rtc/logging.h"
#include "base/rtc/network.h"
#include "pc/ice/connection.h"
#include "pc/ice/p2p_transport_channel.h"
#include "pc/ice/port.h"

#define P2P_ML_LOG(sev) RTC_LOG_M(LM_WEBRTC, sev) << ToString() << ": "

namespace vexo {

void P2PTransportChannel::SetCellularEnhancement(
    const CellularEnhancementConfig& config) {
  bool stored = false;
  for (int i = 0; i < CellularEnhancementConfig::kMediaTypes; ++i) {
    const CellularEnhancementConfig::Switch& entry = config.at(i);
    if (!entry.present || config.origin < cellular_[i].level)
      continue;
    cellular_[i].on = entry.value;
    cellular_[i].level = config.origin;
    stored = true;
  }
  if (!stored)
    return;
  SignalMultiLinkConfigChanged(GetCellularEnhancement());
  SortConnectionsAndUpdateState("cellular enhancement set");
}

CellularEnhancementConfig P2PTransportChannel::GetCellularEnhancement() const {
  CellularEnhancementConfig config;
  for (int i = 0; i < CellularEnhancementConfig::kMediaTypes; ++i) {
    if (cellular_[i].on) {
      config.at(i).present = true;
      config.at(i).value = *cellular_[i].on;
    }
  }
  config.origin = 4;
  return config;
}

void P2PTransportChannel::OnCellularEnhancementChanged() {
  bool any_on = false;
  for (const CellularSwitch& entry : cellular_) {
    if (entry.on.value_or(false))
      any_on = true;
  }
  if (!any_on) {
    if (!standby_connection_)
      return;
    P2P_ML_LOG(LS_INFO) << "Disable standby connection, conn: "
                        << standby_connection_->ToString();
    standby_connection_->set_standby(false);
    standby_connection_ = nullptr;
    SignalMultiLinkStatusChanged(
        2, "no need to enhance, " + GetCellularEnhancement().ToString());
    return;
  }
  if (selected_connection_) {
    const rtc::Network* selected_network =
        selected_connection_->port()->Network();
    for (Connection* conn : connections_) {
      if (conn == standby_connection_)
        break;
      if (conn == selected_connection_)
        continue;
      const rtc::Network* network = conn->port()->Network();
      if (!conn->writable() || !conn->receiving() || !conn->connected() ||
          !network || !network->active() || conn->GetError() != 0) {
        continue;
      }
      if (selected_network && network->name() == selected_network->name())
        continue;
      if (standby_connection_) {
        const std::string text =
            "previous standby: " + standby_connection_->ToString() +
            ", new standby: " + conn->ToString();
        standby_connection_->set_standby(false);
        SignalMultiLinkStatusChanged(3, text);
      } else {
        SignalMultiLinkStatusChanged(1, "new standby: " + conn->ToString());
      }
      standby_connection_ = conn;
      conn->set_standby(true);
      P2P_ML_LOG(LS_INFO) << "Set backup connection to: " << conn->ToString();
      break;
    }
  }
  if (standby_connection_ &&
      standby_connection_->write_state() == Connection::STATE_WRITE_TIMEOUT) {
    Connection* old = standby_connection_;
    old->set_standby(false);
    standby_connection_ = nullptr;
    SignalMultiLinkStatusChanged(
        2, "standby connection become timeout: " + old->ToString());
  }
  if (!standby_connection_ && network_thread_) {
    invoker_.AsyncInvokeDelayed<void>(
        RTC_FROM_HERE, network_thread_,
        [this] {
          RequestSortAndStateUpdate(
              "checking for the expected standby connection");
        },
        1000);
  }
}

int P2PTransportChannel::SendMultiLinkPacket(
    const char* data,
    size_t len,
    const rtc::PacketOptions& options) {
  const uint8_t* framed = multi_link_writer_.Frame(data, len);
  P2P_ML_LOG(LS_VERBOSE) << "send multi link packet, seq: "
                         << multi_link_writer_.last_sequence_number()
                         << ", len: " << len
                         << ", media_type: " << options.packet_kind
                         << ", conn: " << standby_connection_->ToString();
  const size_t size = multi_link_writer_.framed_size();
  const int result = selected_connection_->Send(framed, size, options);
  // The copy's result does not count: the selected pair carries the packet.
  if (standby_connection_)
    standby_connection_->Send(framed, size, options);
  return result;
}

void P2PTransportChannel::ReceiveMultiLinkPacket(Connection* conn,
                                                 const char* data,
                                                 size_t len,
                                                 int64_t packet_time_us) {
  const bool first = !multi_link_window_.started();
  const MultiLinkReceiveWindow::Result result =
      multi_link_window_.Receive(reinterpret_cast<const uint8_t*>(data), len);
  const uint16_t seq = multi_link_window_.sequence_number();
  switch (result) {
    case MultiLinkReceiveWindow::Result::kInvalid:
      P2P_ML_LOG(LS_WARNING) << "invalid multi link packet, len: " << len;
      return;
    case MultiLinkReceiveWindow::Result::kDuplicate:
      P2P_ML_LOG(LS_VERBOSE)
          << "receive duplicate multi link packet, seq: " << seq;
      return;
    default:
      break;
  }
  if (first) {
    P2P_ML_LOG(LS_INFO) << "receive first multi link packet, seq: " << seq
                        << ", conn: " << conn->ToString();
  } else if (result == MultiLinkReceiveWindow::Result::kLatest) {
    P2P_ML_LOG(LS_VERBOSE) << "receive latest multi link packet, seq: " << seq
                           << ", left_wnd: " << multi_link_window_.left_edge()
                           << ", step: " << multi_link_window_.step()
                           << ", conn: " << conn->ToString();
  }
  SignalReadPacket(this, data + kMultiLinkHeaderSize,
                   len - kMultiLinkHeaderSize, packet_time_us, 0);
  P2P_ML_LOG(LS_VERBOSE) << "receive normal multi link packet, seq: " << seq;
}

}  // namespace vexo

#undef P2P_ML_LOG
