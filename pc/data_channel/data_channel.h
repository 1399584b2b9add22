// A bidirectional message channel of a session. It owns no transport: it
// sends through a DataChannelProvider (the peer connection, or the ICE
// channel for its signaling channel) and receives the provider's events.
// Channels of the SCTP kinds take part in the in-band OPEN / OPEN_ACK
// handshake; the RTP kind is tied to a send and a receive SSRC.
//
// Not locked: every operation and every provider event runs on the thread
// that created the channel. The readiness check of Init is posted to that
// thread and dropped when the channel goes first.
#ifndef PC_DATA_CHANNEL_DATA_CHANNEL_H_
#define PC_DATA_CHANNEL_DATA_CHANNEL_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>

#include "base/rtc/async_invoker.h"
#include "base/rtc/copy_on_write_buffer.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/sigslot.h"
#include "pc/data_channel/data_channel_interface.h"

namespace vexo {

class DataChannel;

enum class DataChannelKind : int32_t {
  kNone = 0,
  kRtp = 1,
  kSctp = 2,
  kMediaTransport = 3,
};

inline bool IsSctpLike(DataChannelKind kind) {
  return kind == DataChannelKind::kSctp ||
         kind == DataChannelKind::kMediaTransport;
}

enum class DataMessageType : int32_t {
  kNone = 0,
  kControl = 1,
  kBinary = 2,
  kText = 3,
};

enum class DataSendResult : int32_t {
  kSuccess = 0,
  kError = 1,
  kBlocked = 2,
};

struct DataSendParams {
  // Stream id, or the send SSRC for the RTP kind.
  int32_t sid = 0;
  DataMessageType type = DataMessageType::kNone;
  bool ordered = false;
  bool reliable = false;
  int32_t max_rtx_count = 0;
  int32_t max_rtx_ms = 0;
};

struct DataReceiveParams {
  // Stream id, or the SSRC for the RTP kind.
  int32_t sid = 0;
  DataMessageType type = DataMessageType::kNone;
};

// The DTLS role of the local side.
enum class SslRole : int32_t { kClient = 0, kServer = 1 };

// What a data channel needs of the object that carries it.
class DataChannelProvider {
 public:
  virtual bool SendData(const DataSendParams& params,
                        const rtc::CopyOnWriteBuffer& payload,
                        DataSendResult* result) = 0;
  // Hooks the channel's event handlers to the transport's events; false
  // while no transport exists.
  virtual bool ConnectDataChannel(DataChannel* channel) = 0;
  virtual void DisconnectDataChannel(DataChannel* channel) = 0;
  // Opens the stream, or starts its reset.
  virtual void AddSctpDataStream(int sid) = 0;
  virtual void RemoveSctpDataStream(int sid) = 0;
  virtual bool IsReadyToSend() const = 0;
  // The largest message the peer takes, in bytes (its "max-message-size");
  // 0 while there is no limit to keep.
  virtual int64_t MaxSendMessageSize() const { return 0; }

 protected:
  virtual ~DataChannelProvider() = default;
};

// The messages waiting in one direction, with the sum of their sizes.
class DataPacketQueue {
 public:
  bool Empty() const { return packets_.empty(); }
  size_t byte_count() const { return byte_count_; }
  std::unique_ptr<DataBuffer> PopFront();
  void PushFront(std::unique_ptr<DataBuffer> packet);
  void PushBack(std::unique_ptr<DataBuffer> packet);
  void Clear();
  void Swap(DataPacketQueue* other);

 private:
  std::deque<std::unique_ptr<DataBuffer>> packets_;
  size_t byte_count_ = 0;
};

class DataChannel : public DataChannelInterface, public rtc::SignalReceiver {
 public:
  enum class HandshakeStep : int32_t {
    kNotStarted = 0,
    kMustSendOpen = 1,
    kMustSendAck = 2,
    kAwaitingAck = 3,
    kDone = 4,
  };

  // Most octets that may wait in the send queue, or in the received queue.
  static constexpr uint64_t kMaxQueuedBytes = 16 * 1024 * 1024;

  // Null when the configuration is refused (logged).
  static rtc::scoped_refptr<DataChannel> Create(DataChannelProvider* provider,
                                                DataChannelKind kind,
                                                const std::string& label,
                                                const DataChannelInit& config);

  void AddRef() const override;
  rtc::RefCountReleaseStatus Release() const override;
  bool HasOneRef() const { return ref_count_.load() == 1; }

  // DataChannelInterface.
  void RegisterObserver(DataChannelObserver* observer) override;
  void UnregisterObserver() override;
  std::string label() const override { return label_; }
  bool reliable() const override;
  bool ordered() const override { return config_.ordered; }
  uint16_t maxRetransmitTime() const override {
    return static_cast<uint16_t>(config_.maxRetransmitTime);
  }
  uint16_t maxRetransmits() const override {
    return static_cast<uint16_t>(config_.maxRetransmits);
  }
  std::string protocol() const override { return config_.protocol; }
  bool negotiated() const override { return config_.negotiated; }
  int id() const override { return config_.id; }
  DataState state() const override { return state_; }
  uint32_t messages_sent() const override { return messages_sent_; }
  uint64_t bytes_sent() const override { return bytes_sent_; }
  uint32_t messages_received() const override { return messages_received_; }
  uint64_t bytes_received() const override { return bytes_received_; }
  uint64_t buffered_amount() const override {
    return queued_send_data_.byte_count();
  }
  void Close() override;
  // False when not open, or when the message could not be sent or queued
  // (a refused queueing also closes the channel).
  bool Send(const DataBuffer& buffer) override;

  DataChannelKind kind() const { return kind_; }
  const DataChannelInit& config() const { return config_; }
  HandshakeStep handshake() const { return handshake_; }
  bool connected_to_provider() const { return connected_to_provider_; }
  bool writable() const { return writable_; }

  // Events the provider delivers.
  void OnWritable(bool writable);
  void OnIncomingData(const DataReceiveParams& params,
                      const rtc::CopyOnWriteBuffer& payload);
  void OnRemoteClosingStarted(int sid);
  void OnClosingComplete(int sid);

  // Calls from the owner.
  void AssignStreamId(int sid);
  void SetSendSsrc(uint32_t ssrc);
  void SetReceiveSsrc(uint32_t ssrc);
  void OnTransportCreated();
  void OnTransportDestroyed();
  void OnRemoteCloseRequest();

  rtc::Signal<DataChannel*> SignalOpened;
  rtc::Signal<DataChannel*> SignalClosed;

 protected:
  DataChannel(DataChannelProvider* provider,
              DataChannelKind kind,
              const std::string& label);
  ~DataChannel() override;

 private:
  bool Init(const DataChannelInit& config);
  void UpdateState();
  void SetState(DataState state);
  void CloseNow();
  void DeliverQueuedReceived();
  void ConnectToProvider();
  void DisconnectFromProvider();
  bool SendDataMessage(const DataBuffer& buffer, bool queue_if_blocked);
  bool QueueSendData(const DataBuffer& buffer);
  void SendQueuedData();
  bool SendControlMessage(const rtc::CopyOnWriteBuffer& buffer);
  void SendQueuedControl();
  bool IsSctp() const { return IsSctpLike(kind_); }

  mutable std::atomic<int> ref_count_{0};
  std::string label_;
  DataChannelInit config_;
  DataChannelObserver* observer_ = nullptr;
  DataState state_ = kConnecting;
  uint32_t messages_sent_ = 0;
  uint64_t bytes_sent_ = 0;
  uint32_t messages_received_ = 0;
  uint64_t bytes_received_ = 0;
  DataChannelKind kind_;
  DataChannelProvider* provider_;
  HandshakeStep handshake_ = HandshakeStep::kNotStarted;
  bool connected_to_provider_ = false;
  bool send_ssrc_set_ = false;
  bool receive_ssrc_set_ = false;
  bool writable_ = false;
  bool started_closing_procedure_ = false;
  uint32_t send_ssrc_ = 0;
  uint32_t receive_ssrc_ = 0;
  DataPacketQueue queued_control_data_;
  DataPacketQueue queued_received_data_;
  DataPacketQueue queued_send_data_;
  // Declared last: destroyed first, dropping posts that have not run.
  rtc::AsyncInvoker invoker_;
};

// The SCTP stream ids in use. Valid ids are 0 to 1023; the DTLS client
// takes even ids and the server odd ones, each the lowest free one.
class StreamIdAllocator {
 public:
  static constexpr int kMaxSctpSid = 1023;

  bool Allocate(SslRole role, int* sid);
  bool IsAvailable(int sid) const;
  bool Reserve(int sid);
  void Release(int sid);

 private:
  std::set<int> used_ids_;
};

}  // namespace vexo

#endif  // PC_DATA_CHANNEL_DATA_CHANNEL_H_
