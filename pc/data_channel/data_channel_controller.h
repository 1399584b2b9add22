// The data channels of one peer connection: it creates them for the
// application and for the remote side (an OPEN on an unknown stream, or an
// RTP data stream of a description), chooses their SCTP stream ids, keeps
// the registries, and is the DataChannelProvider that carries their
// messages to the data transport of the session.
//
// The peer connection owns one controller and forwards its data channel
// operations to it; what the controller needs of the peer connection comes
// through DataChannelControllerHost. The SCTP transport comes from the
// SctpTransportFactory the peer connection gives
// (pc/data_channel/sctp_transport.h: usrsctp over the data section's DTLS
// transport); without a factory SCTP channels are created and registered but
// stay connecting.
//
// Threads: every public operation runs on the signaling thread; transport
// operations run on the network thread by synchronous invoke; transport
// events arrive on the network thread and are posted to the signaling
// thread through an invoker that is dropped with the transport.
#ifndef PC_DATA_CHANNEL_DATA_CHANNEL_CONTROLLER_H_
#define PC_DATA_CHANNEL_DATA_CHANNEL_CONTROLLER_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/async_invoker.h"
#include "base/rtc/copy_on_write_buffer.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/sigslot.h"
#include "media_engine/session/stream_params.h"
#include "pc/data_channel/data_channel.h"
#include "pc/sdp/media_session.h"
#include "pc/transport/media_transport.h"

namespace rtc {
class Thread;
}

namespace vexo {

// The data side of an SCTP association; lives on the network thread.
class SctpTransportInternal {
 public:
  virtual ~SctpTransportInternal() = default;
  virtual bool Start(int local_port, int remote_port) = 0;
  virtual bool OpenStream(int sid) = 0;
  virtual bool ResetStream(int sid) = 0;
  virtual bool SendData(const DataSendParams& params,
                        const rtc::CopyOnWriteBuffer& payload,
                        DataSendResult* result) = 0;

  // Events, emitted on the network thread.
  rtc::Signal<> SignalReadyToSendData;
  rtc::Signal<const DataReceiveParams&, const rtc::CopyOnWriteBuffer&>
      SignalDataReceived;
  rtc::Signal<int> SignalClosingProcedureStartedRemotely;
  rtc::Signal<int> SignalClosingProcedureComplete;
};

// Makes the SCTP transport of a data media section; network thread.
class SctpTransportFactory {
 public:
  virtual ~SctpTransportFactory() = default;
  // Null when none can be made.
  virtual std::unique_ptr<SctpTransportInternal> CreateSctpTransport(
      const std::string& mid) = 0;
};

// What the controller needs of its peer connection (signaling thread).
class DataChannelControllerHost {
 public:
  virtual bool IsClosed() const = 0;
  // Both a local and a remote description have been applied.
  virtual bool HaveLocalAndRemoteDescriptions() const = 0;
  // Whether this side made the offer; none while unknown.
  virtual std::optional<bool> IsCaller() const = 0;
  // The DTLS role of the transport of `mid` when it is known.
  virtual std::optional<SslRole> GetDtlsRole(const std::string& mid) const = 0;
  // The offer/answer handler should tell the observer to renegotiate.
  virtual void OnDataChannelRenegotiationNeeded() = 0;
  // A data channel was added (usage event 0x4).
  virtual void NoteDataChannelAdded() = 0;
  // A channel the remote side opened: the peer connection hands a proxy of
  // it to its observer.
  virtual void OnRemoteDataChannel(rtc::scoped_refptr<DataChannel> channel) = 0;

  // The media transport side, read on the network thread: the transport
  // controller's media transport of `mid` (null when none), whether it is
  // writable, and the signal the controller raises when a media transport's
  // state changes (null when there is none).
  virtual pc::MediaTransport* GetMediaTransport(const std::string& mid) {
    (void)mid;
    return nullptr;
  }
  virtual bool IsMediaTransportWritable(const std::string& mid) {
    (void)mid;
    return false;
  }
  virtual rtc::Signal<>* MediaTransportStateSignal() { return nullptr; }

 protected:
  virtual ~DataChannelControllerHost() = default;
};

class DataChannelController : public DataChannelProvider,
                              public pc::MediaTransportDataSink,
                              public rtc::SignalReceiver {
 public:
  // The message size a peer takes when its description does not say.
  static constexpr int64_t kDefaultMaxMessageSize = 65536;

  // `sctp_factory` may be null (no SCTP support); not owned, outlives the
  // controller. Both threads must outlive it.
  DataChannelController(DataChannelControllerHost* host,
                        DataChannelKind kind,
                        rtc::Thread* signaling_thread,
                        rtc::Thread* network_thread,
                        SctpTransportFactory* sctp_factory);
  ~DataChannelController() override;

  // The application's channel (the caller wraps it in its proxy). Null when
  // refused (logged).
  rtc::scoped_refptr<DataChannel> CreateDataChannel(
      const std::string& label,
      const DataChannelInit* config);
  rtc::scoped_refptr<DataChannel> InternalCreateDataChannel(
      const std::string& label,
      const DataChannelInit* config);

  bool HasDataChannels() const;
  bool HasRtpDataChannels() const { return !rtp_data_channels_.empty(); }
  // One sender option per RTP data channel that is connecting or open, in
  // label order: the label is its sender id and its one stream id.
  void AddRtpDataChannelOptions(MediaSectionOptions* options) const;
  DataChannelKind data_channel_kind() const { return kind_; }
  DataChannel* FindDataChannelById(int sid) const;
  const std::vector<rtc::scoped_refptr<DataChannel>>& sctp_data_channels()
      const {
    return sctp_data_channels_;
  }

  // RTP data streams of an applied description (RTP kind only).
  void ApplyLocalDataStreams(const std::vector<StreamParams>& streams);
  void ApplyRemoteDataStreams(const std::vector<StreamParams>& streams);

  // Gives every channel without an id one, once the SSL role is known.
  void AllocateStreamIds();
  bool GetSctpSslRole(SslRole* role) const;
  bool GetSslRole(const std::string& content_name, SslRole* role) const;

  bool CreateDataChannelTransport(const std::string& mid);
  void DestroyDataChannelTransport();
  // Starts the association; only with two ports in 1..65535 and a data
  // media section. False when nothing was started.
  bool StartSctpTransport(int local_port, int remote_port);
  bool has_sctp_transport() const { return sctp_transport_ != nullptr; }
  bool has_media_transport() const { return media_transport_ != nullptr; }
  const std::optional<std::string>& sctp_mid() const { return sctp_mid_; }

  // An OPEN on a stream nobody owns becomes a remote channel. True when the
  // message was an OPEN (handled, also when it did not parse).
  bool HandleOpenMessage(const DataReceiveParams& params,
                         const rtc::CopyOnWriteBuffer& payload);

  // Closes every channel abruptly and empties the registries.
  void OnDataTransportDestroyed();

  // DataChannelProvider.
  bool SendData(const DataSendParams& params,
                const rtc::CopyOnWriteBuffer& payload,
                DataSendResult* result) override;
  bool ConnectDataChannel(DataChannel* channel) override;
  void DisconnectDataChannel(DataChannel* channel) override;
  void AddSctpDataStream(int sid) override;
  void RemoveSctpDataStream(int sid) override;
  bool IsReadyToSend() const override;
  int64_t MaxSendMessageSize() const override {
    return remote_max_message_size_;
  }

  // The largest message the remote description's data section takes:
  // `signalled` is its "max-message-size" value (0 for any size), -1 when
  // the section has none, which means 65536 (RFC 8841). Signaling thread.
  void SetRemoteMaxMessageSize(int64_t signalled);

  // pc::MediaTransportDataSink (network thread): relayed to the signaling
  // thread through the media invoker.
  void OnDataReceived(int channel_id,
                      pc::MediaTransportMessageType type,
                      const rtc::CopyOnWriteBuffer& payload) override;
  void OnChannelClosing(int channel_id) override;
  void OnChannelClosed(int channel_id) override;

  // Signals the channels hook through ConnectDataChannel.
  rtc::Signal<bool> SignalSctpReadyToSendData;
  rtc::Signal<const DataReceiveParams&, const rtc::CopyOnWriteBuffer&>
      SignalSctpDataReceived;
  rtc::Signal<int> SignalSctpClosingProcedureStartedRemotely;
  rtc::Signal<int> SignalSctpClosingProcedureComplete;
  rtc::Signal<DataChannel*> SignalDataChannelCreated;
  // The same four for channels carried by the media transport.
  rtc::Signal<bool> SignalMediaTransportWritable;
  rtc::Signal<const DataReceiveParams&, const rtc::CopyOnWriteBuffer&>
      SignalMediaTransportReceivedData;
  rtc::Signal<int> SignalMediaTransportChannelClosing;
  rtc::Signal<int> SignalMediaTransportChannelClosed;

  size_t channels_to_free_for_testing() const {
    return sctp_data_channels_to_free_.size();
  }

 private:
  void OnSctpDataChannelClosed(DataChannel* channel);
  void FreeClosedDataChannels();
  void OnOpenMessage(const std::string& label, const DataChannelInit& config);
  void CreateRemoteDataChannel(const std::string& label, uint32_t ssrc);
  void CloseMissingDataChannels(const std::vector<std::string>& active,
                                bool is_local_update);
  bool MakeSctpTransport_n(const std::string& mid);
  bool AttachMediaTransport_n(const std::string& mid);
  void DetachMediaTransport_n();
  void OnMediaTransportStateChanged_n();

  // Transport events on the network thread, relayed to the signaling one.
  void OnSctpTransportReadyToSendData_n();
  void OnSctpTransportDataReceived_n(const DataReceiveParams& params,
                                     const rtc::CopyOnWriteBuffer& payload);
  void OnSctpClosingProcedureStartedRemotely_n(int sid);
  void OnSctpClosingProcedureComplete_n(int sid);
  void OnSctpDataReceived_s(const DataReceiveParams& params,
                            const rtc::CopyOnWriteBuffer& payload);

  DataChannelControllerHost* const host_;
  const DataChannelKind kind_;
  rtc::Thread* const signaling_thread_;
  rtc::Thread* const network_thread_;
  SctpTransportFactory* const sctp_factory_;

  std::map<std::string, rtc::scoped_refptr<DataChannel>> rtp_data_channels_;
  std::vector<rtc::scoped_refptr<DataChannel>> sctp_data_channels_;
  std::vector<rtc::scoped_refptr<DataChannel>> sctp_data_channels_to_free_;
  StreamIdAllocator sid_allocator_;

  std::unique_ptr<SctpTransportInternal> sctp_transport_;
  std::optional<std::string> sctp_mid_;
  bool sctp_ready_to_send_data_ = false;
  // What MaxSendMessageSize answers; until a remote description says more,
  // the size every peer takes.
  int64_t remote_max_message_size_ = kDefaultMaxMessageSize;
  // Posts of the transport's events; dropped with the transport.
  std::unique_ptr<rtc::AsyncInvoker> sctp_invoker_;
  // The media transport of the data mid (not owned; the transport
  // controller's), with its mid, readiness and the invoker of its events.
  pc::MediaTransport* media_transport_ = nullptr;
  std::optional<std::string> media_transport_data_mid_;
  bool media_transport_ready_to_send_data_ = false;
  std::unique_ptr<rtc::AsyncInvoker> media_transport_invoker_;
  // Posts of the free step for closed channels. Declared last: destroyed
  // first.
  rtc::AsyncInvoker free_invoker_;
};

}  // namespace vexo

#endif  // PC_DATA_CHANNEL_DATA_CHANNEL_CONTROLLER_H_
