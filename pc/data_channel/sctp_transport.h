// The SCTP association of a data media section, carried over the section's
// DTLS transport. The association itself is Debian's userland SCTP stack
// (usrsctp); this class is the layer between it and the data channels:
// `SendData` goes down as an SCTP message on the channel's stream with the
// payload protocol id of its message type, and the packets the stack makes
// go out as DTLS application data; DTLS application data that arrives goes
// into the stack, and whole messages come up through SignalDataReceived.
//
// Streams: `OpenStream` admits a stream id, `ResetStream` starts the close
// of its outgoing half. A stream is closed when both halves were reset:
// SignalClosingProcedureStartedRemotely tells that the peer reset first,
// SignalClosingProcedureComplete that both halves are gone.
//
// Threads: every operation, every signal and the destructor run on the
// network thread given at construction, which is also the DTLS transport's.
// The stack calls back on its own timer thread as well as from inside calls
// made on the network thread; those callbacks copy what they are given and
// post it to the network thread, naming the transport by a number that a
// process-wide registry (under its own mutex) maps to a live transport. A
// transport leaves the registry in its destructor, so a post that arrives
// later finds nothing and is dropped.
//
// Failures: `Start` answers false when the ports are invalid or differ from
// those of an earlier Start; `SendData` answers false with kBlocked while
// the association is not up or its send buffer is full (SignalReadyToSendData
// follows when it can take data again) and with kError for an unknown or
// closing stream or a refused message.
#ifndef PC_DATA_CHANNEL_SCTP_TRANSPORT_H_
#define PC_DATA_CHANNEL_SCTP_TRANSPORT_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/rtc/copy_on_write_buffer.h"
#include "base/rtc/sigslot.h"
#include "pc/data_channel/data_channel_controller.h"

struct socket;

namespace rtc {
class Thread;
}

namespace vexo {

class DtlsTransportInternal;
class PacketTransport;

// Payload protocol ids of the data channel messages (RFC 8831).
enum class SctpPpid : uint32_t {
  kControl = 50,
  kText = 51,
  kBinary = 53,
  kTextEmpty = 56,
  kBinaryEmpty = 57,
};

class UsrsctpTransport : public SctpTransportInternal,
                         public rtc::SignalReceiver {
 public:
  // `dtls` may be null (nothing is sent until one is set); not owned. The
  // transport follows the DTLS transport's SignalDestroyed.
  UsrsctpTransport(rtc::Thread* network_thread, DtlsTransportInternal* dtls);
  ~UsrsctpTransport() override;

  // Replaces the DTLS transport the association runs over (network thread).
  void SetDtlsTransport(DtlsTransportInternal* dtls);

  // SctpTransportInternal.
  bool Start(int local_port, int remote_port) override;
  bool OpenStream(int sid) override;
  bool ResetStream(int sid) override;
  bool SendData(const DataSendParams& params,
                const rtc::CopyOnWriteBuffer& payload,
                DataSendResult* result) override;

  // Whether the association is established.
  bool association_up() const { return association_up_; }
  // The highest stream id the association accepts.
  static constexpr int kMaxSid = 1023;

  // What the stack calls, already moved to the network thread (public for
  // the fuzz target, which feeds them directly).
  void OnOutboundPacket_n(const rtc::CopyOnWriteBuffer& packet);
  void OnInboundData_n(uint16_t sid,
                       uint32_t ppid,
                       int flags,
                       const rtc::CopyOnWriteBuffer& data);
  void OnSendSpace_n();

 private:
  struct StreamState {
    bool outgoing_reset_requested = false;
    bool outgoing_reset_done = false;
    bool incoming_reset_done = false;
  };

  void ConnectDtlsSignals();
  void DisconnectDtlsSignals();
  void OnDtlsWritableState(PacketTransport* transport);
  void OnDtlsReadPacket(PacketTransport* transport,
                        const char* data,
                        size_t size,
                        int64_t packet_time_us,
                        int flags);
  void OnDtlsDestroyed(DtlsTransportInternal* transport);

  // Opens the socket and starts the association once Start was called and
  // the DTLS transport is writable.
  void MaybeConnect();
  bool OpenSocket();
  void CloseSocket();
  void SendQueuedStreamResets();
  void OnNotification(const rtc::CopyOnWriteBuffer& data);
  void OnStreamResetEvent(const uint8_t* event, size_t size);
  void MaybeCompleteClose(int sid);
  void SetReadyToSend(bool ready);

  rtc::Thread* const network_thread_;
  DtlsTransportInternal* dtls_ = nullptr;
  // The number the stack knows this transport by (its connection address).
  const uintptr_t id_;
  struct socket* sock_ = nullptr;
  bool started_ = false;
  int local_port_ = -1;
  int remote_port_ = -1;
  bool association_up_ = false;
  bool ready_to_send_ = false;
  std::map<int, StreamState> streams_;
  // Outgoing resets waiting for the one in flight to finish.
  std::set<int> queued_resets_;
  bool reset_in_flight_ = false;
  // A message that arrives in pieces, until its last piece.
  rtc::CopyOnWriteBuffer partial_message_;
  bool partial_pending_ = false;
  // The rest of an oversized message is being dropped.
  bool partial_dropping_ = false;
};

// Makes usrsctp transports over the DTLS transport of the data section;
// `dtls_of_mid` runs on the network thread and may answer null.
class UsrsctpTransportFactory : public SctpTransportFactory {
 public:
  UsrsctpTransportFactory(
      rtc::Thread* network_thread,
      std::function<DtlsTransportInternal*(const std::string& mid)>
          dtls_of_mid);
  std::unique_ptr<SctpTransportInternal> CreateSctpTransport(
      const std::string& mid) override;

 private:
  rtc::Thread* const network_thread_;
  const std::function<DtlsTransportInternal*(const std::string& mid)>
      dtls_of_mid_;
};

}  // namespace vexo

#endif  // PC_DATA_CHANNEL_SCTP_TRANSPORT_H_
