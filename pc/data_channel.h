// The SCTP data channel of the peer connection, in its least form: it keeps
// its configuration and state, connects itself to its provider and asks for
// its stream when told that the transport channel exists, and reports state
// changes and messages to one observer. Without an SCTP transport behind the
// provider it stays connecting and refuses to send. The open handshake
// messages come with the SCTP transport.
#ifndef PC_DATA_CHANNEL_H_
#define PC_DATA_CHANNEL_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/rtc/sigslot.h"

namespace vexo {

class DataChannel;

struct DataBuffer {
  std::string data;
  bool binary = true;
};

// Data channel types; 2 is SCTP.
constexpr int kDataChannelSctp = 2;

enum class OpenHandshakeRole { kOpener, kAcker, kNone };

struct DataChannelInit {
  bool reliable = false;
  bool ordered = true;
  int max_retransmit_time = -1;
  int max_retransmits = -1;
  std::string protocol;
  bool negotiated = false;
  int id = -1;
  OpenHandshakeRole open_handshake_role = OpenHandshakeRole::kOpener;
};

struct SendDataParams {
  int sid = -1;
  int type = 0;  // 1 control, 2 binary, 3 text.
};

struct ReceiveDataParams {
  int sid = -1;
  int type = 0;
};

// What a data channel needs of the object that carries it.
class DataChannelProvider {
 public:
  virtual bool SendData(const SendDataParams& params,
                        const std::string& payload,
                        int* result) = 0;
  virtual bool ConnectDataChannel(DataChannel* channel) = 0;
  virtual void DisconnectDataChannel(DataChannel* channel) = 0;
  virtual void AddSctpDataStream(int sid) = 0;
  virtual void RemoveSctpDataStream(int sid) = 0;
  virtual bool ReadyToSendData() const = 0;
  virtual ~DataChannelProvider() = default;
};

class DataChannelObserver {
 public:
  virtual void OnStateChange() = 0;
  virtual void OnMessage(const DataBuffer& buffer) = 0;
  virtual void OnBufferedAmountChange(uint64_t previous_amount) = 0;
  virtual ~DataChannelObserver() = default;
};

class DataChannel : public rtc::SignalReceiver,
                    public std::enable_shared_from_this<DataChannel> {
 public:
  enum State : int32_t {
    kConnecting = 0,
    kOpen = 1,
    kClosing = 2,
    kClosed = 3
  };

  // Null (logged) when the configuration is invalid.
  static std::shared_ptr<DataChannel> Create(DataChannelProvider* provider,
                                             int type,
                                             const std::string& label,
                                             const DataChannelInit& config);
  ~DataChannel() override;

  void RegisterObserver(DataChannelObserver* observer);
  void UnregisterObserver();
  void Close();
  // False unless the channel is open and the provider takes the data.
  bool Send(const DataBuffer& buffer);
  int32_t state() const { return state_; }
  const std::string& label() const { return label_; }
  const DataChannelInit& config() const { return config_; }
  bool connected_to_provider() const { return connected_; }

  // The provider's transport exists: connect and ask for the stream.
  void OnTransportChannelCreated();
  // Transport events, forwarded by the provider.
  void OnChannelReady(bool writable);
  void OnDataReceived(const ReceiveDataParams& params,
                      const std::string& payload);
  void OnClosingProcedureStartedRemotely(int sid);
  void OnClosingProcedureComplete(int sid);

  rtc::Signal<DataChannel*> SignalClosed;

 private:
  DataChannel(DataChannelProvider* provider,
              const std::string& label,
              const DataChannelInit& config);
  void SetState(State state);

  DataChannelProvider* provider_;
  std::string label_;
  DataChannelInit config_;
  State state_ = kConnecting;
  bool connected_ = false;
  DataChannelObserver* observer_ = nullptr;
};

}  // namespace vexo

#endif  // PC_DATA_CHANNEL_H_
