#include "pc/data_channel/data_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtc/thread.h"
#include "pc/data_channel/sctp_utils.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace data_channel_test {

struct SentMessage {
  DataSendParams params;
  std::string payload;
};

// Records what the channel asks of its transport; answers as configured.
class FakeProvider : public DataChannelProvider {
 public:
  bool SendData(const DataSendParams& params,
                const rtc::CopyOnWriteBuffer& payload,
                DataSendResult* result) override {
    if (send_result != DataSendResult::kSuccess) {
      *result = send_result;
      return false;
    }
    sent.push_back(
        {params, std::string(payload.cdata<char>(),
                             payload.cdata<char>() + payload.size())});
    return true;
  }
  bool ConnectDataChannel(DataChannel*) override {
    ++connects;
    return transport_available;
  }
  void DisconnectDataChannel(DataChannel*) override { ++disconnects; }
  void AddSctpDataStream(int sid) override { added.push_back(sid); }
  void RemoveSctpDataStream(int sid) override { removed.push_back(sid); }
  bool IsReadyToSend() const override { return ready; }

  DataSendResult send_result = DataSendResult::kSuccess;
  bool transport_available = true;
  bool ready = false;
  int connects = 0;
  int disconnects = 0;
  std::vector<int> added;
  std::vector<int> removed;
  std::vector<SentMessage> sent;
};

class RecordingObserver : public DataChannelObserver {
 public:
  explicit RecordingObserver(DataChannel* channel) : channel_(channel) {}
  void OnStateChanged() override { states.push_back(channel_->state()); }
  void OnMessageReceived(const DataBuffer& buffer) override {
    messages.push_back(std::string(buffer.data.cdata<char>(),
                                   buffer.data.cdata<char>() + buffer.size()));
    binary.push_back(buffer.binary);
  }
  void OnBufferedAmountChanged(uint64_t previous) override {
    buffered_changes.push_back(previous);
  }

  std::vector<DataChannelInterface::DataState> states;
  std::vector<std::string> messages;
  std::vector<bool> binary;
  std::vector<uint64_t> buffered_changes;

 private:
  DataChannel* channel_;
};

DataChannelInit Negotiated(int id) {
  DataChannelInit config;
  config.negotiated = true;
  config.id = id;
  config.open_role = OpenRole::kNoHandshake;
  return config;
}

DataReceiveParams Incoming(int sid, DataMessageType type) {
  DataReceiveParams params;
  params.sid = sid;
  params.type = type;
  return params;
}

rtc::CopyOnWriteBuffer Text(const std::string& text) {
  return rtc::CopyOnWriteBuffer(text);
}

TEST(DataChannelTest, RefusedConfigurations) {
  FakeProvider provider;
  struct Case {
    const char* name;
    DataChannelKind kind;
    DataChannelInit config;
    std::string label;
    const char* log;
  };
  DataChannelInit both;
  both.maxRetransmits = 1;
  both.maxRetransmitTime = 10;
  DataChannelInit bad_id;
  bad_id.id = -2;
  DataChannelInit bad_rtx;
  bad_rtx.maxRetransmits = -2;
  DataChannelInit bad_time;
  bad_time.maxRetransmitTime = -5;
  DataChannelInit rtp_reliable;
  rtp_reliable.reliable = true;
  DataChannelInit rtp_id;
  rtp_id.id = 4;
  DataChannelInit long_protocol;
  long_protocol.protocol.assign(kMaxOpenFieldLength + 1, 'p');
  const Case cases[] = {
      {"both limits", DataChannelKind::kSctp, both, "x",
       "maxRetransmits and maxRetransmitTime should not be both set."},
      {"id -2", DataChannelKind::kSctp, bad_id, "x",
       "Failed to initialize the SCTP data channel due to invalid "
       "DataChannelInit."},
      {"rtx -2", DataChannelKind::kMediaTransport, bad_rtx, "x",
       "Failed to initialize the SCTP data channel"},
      {"time -5", DataChannelKind::kSctp, bad_time, "x",
       "Failed to initialize the SCTP data channel"},
      {"rtp reliable", DataChannelKind::kRtp, rtp_reliable, "x",
       "Failed to initialize the RTP data channel due to invalid "
       "DataChannelInit."},
      {"rtp id", DataChannelKind::kRtp, rtp_id, "x",
       "Failed to initialize the RTP data channel"},
      {"rtp limits", DataChannelKind::kRtp, both, "x",
       "Failed to initialize the RTP data channel"},
      {"long label", DataChannelKind::kSctp, DataChannelInit(),
       std::string(kMaxOpenFieldLength + 1, 'l'), "longer than 65535"},
      {"long protocol", DataChannelKind::kSctp, long_protocol, "x",
       "longer than 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rtc::test::CapturingLogSink log;
    EXPECT_EQ(nullptr,
              DataChannel::Create(&provider, c.kind, c.label, c.config));
    EXPECT_TRUE(log.Contains(c.log));
  }
  // Nothing was asked of the provider by a refused channel.
  EXPECT_EQ(0, provider.connects);
  EXPECT_TRUE(provider.added.empty());

  // A long label is fine when no OPEN has to carry it.
  DataChannelInit negotiated = Negotiated(2);
  EXPECT_NE(nullptr,
            DataChannel::Create(&provider, DataChannelKind::kSctp,
                                std::string(kMaxOpenFieldLength + 1, 'l'),
                                negotiated));
}

TEST(DataChannelTest, InterfaceReadsOfTheConfiguration) {
  FakeProvider provider;
  rtc::scoped_refptr<DataChannel> channel = DataChannel::Create(
      &provider, DataChannelKind::kSctp, "lbl", DataChannelInit());
  ASSERT_NE(nullptr, channel);
  EXPECT_EQ(65535, channel->maxRetransmitTime());
  EXPECT_EQ(65535, channel->maxRetransmits());
  EXPECT_TRUE(channel->reliable());
  EXPECT_EQ(-1, channel->id());
  EXPECT_EQ(DataChannel::kConnecting, channel->state());
  // Without an id no stream is opened yet.
  EXPECT_TRUE(provider.added.empty());

  DataChannelInit partial;
  partial.maxRetransmitTime = 70000;
  channel =
      DataChannel::Create(&provider, DataChannelKind::kSctp, "p", partial);
  ASSERT_NE(nullptr, channel);
  EXPECT_EQ(70000 & 0xFFFF, channel->maxRetransmitTime());
  EXPECT_FALSE(channel->reliable());

  channel = DataChannel::Create(&provider, DataChannelKind::kRtp, "r",
                                DataChannelInit());
  ASSERT_NE(nullptr, channel);
  EXPECT_FALSE(channel->reliable());
  EXPECT_EQ(DataChannel::HandshakeStep::kDone, channel->handshake());
}

TEST(DataChannelTest, OpenerSendsOpenAndOrdersDataUntilAcknowledged) {
  FakeProvider provider;
  DataChannelInit config;
  config.id = 3;
  config.ordered = false;
  config.maxRetransmits = 2;
  config.protocol = "proto";
  rtc::scoped_refptr<DataChannel> channel =
      DataChannel::Create(&provider, DataChannelKind::kSctp, "chat", config);
  ASSERT_NE(nullptr, channel);
  RecordingObserver observer(channel.get());
  channel->RegisterObserver(&observer);
  EXPECT_TRUE(channel->connected_to_provider());
  EXPECT_EQ(std::vector<int>{3}, provider.added);
  EXPECT_TRUE(provider.sent.empty());

  channel->OnWritable(true);
  ASSERT_EQ(1u, provider.sent.size());
  rtc::CopyOnWriteBuffer expected_open;
  ASSERT_TRUE(WriteOpenMessage("chat", config, &expected_open));
  EXPECT_EQ(std::string(expected_open.cdata<char>(),
                        expected_open.cdata<char>() + expected_open.size()),
            provider.sent[0].payload);
  EXPECT_EQ(DataMessageType::kControl, provider.sent[0].params.type);
  EXPECT_TRUE(provider.sent[0].params.ordered);  // OPEN always ordered.
  EXPECT_EQ(3, provider.sent[0].params.sid);
  EXPECT_EQ(DataChannel::HandshakeStep::kAwaitingAck, channel->handshake());
  EXPECT_EQ(DataChannel::kOpen, channel->state());
  EXPECT_EQ(std::vector<DataChannelInterface::DataState>{DataChannel::kOpen},
            observer.states);

  ASSERT_TRUE(channel->Send(DataBuffer("one")));
  ASSERT_EQ(2u, provider.sent.size());
  EXPECT_TRUE(provider.sent[1].params.ordered);
  EXPECT_EQ(DataMessageType::kText, provider.sent[1].params.type);
  EXPECT_EQ(2, provider.sent[1].params.max_rtx_count);
  EXPECT_EQ(-1, provider.sent[1].params.max_rtx_ms);

  // An OPEN_ACK with a wrong first octet changes nothing.
  channel->OnIncomingData(Incoming(3, DataMessageType::kControl), Text("\x05"));
  EXPECT_EQ(DataChannel::HandshakeStep::kAwaitingAck, channel->handshake());
  // A control message for another stream is not ours.
  channel->OnIncomingData(Incoming(5, DataMessageType::kControl), Text("\x02"));
  EXPECT_EQ(DataChannel::HandshakeStep::kAwaitingAck, channel->handshake());

  channel->OnIncomingData(Incoming(3, DataMessageType::kControl), Text("\x02"));
  EXPECT_EQ(DataChannel::HandshakeStep::kDone, channel->handshake());
  ASSERT_TRUE(channel->Send(DataBuffer("two", true)));
  ASSERT_EQ(3u, provider.sent.size());
  EXPECT_FALSE(provider.sent[2].params.ordered);
  EXPECT_EQ(DataMessageType::kBinary, provider.sent[2].params.type);
  EXPECT_EQ(2u, channel->messages_sent());
  EXPECT_EQ(6u, channel->bytes_sent());

  // Once done, a further control message is unexpected.
  rtc::test::CapturingLogSink log;
  channel->OnIncomingData(Incoming(3, DataMessageType::kControl), Text("\x02"));
  EXPECT_TRUE(
      log.Contains("DataChannel received unexpected CONTROL message, sid = 3"));
}

TEST(DataChannelTest, AnyDataCompletesTheOpenHandshake) {
  FakeProvider provider;
  DataChannelInit config;
  config.id = 0;
  rtc::scoped_refptr<DataChannel> channel =
      DataChannel::Create(&provider, DataChannelKind::kSctp, "x", config);
  channel->OnWritable(true);
  ASSERT_EQ(DataChannel::HandshakeStep::kAwaitingAck, channel->handshake());
  channel->OnIncomingData(Incoming(0, DataMessageType::kBinary), Text("d"));
  EXPECT_EQ(DataChannel::HandshakeStep::kDone, channel->handshake());
}

TEST(DataChannelTest, AckerAnswersOpenAckAndOpens) {
  FakeProvider provider;
  DataChannelInit config;
  config.id = 6;
  config.open_role = OpenRole::kSendAck;
  rtc::scoped_refptr<DataChannel> channel =
      DataChannel::Create(&provider, DataChannelKind::kSctp, "x", config);
  ASSERT_EQ(DataChannel::HandshakeStep::kMustSendAck, channel->handshake());
  // Data that arrives before the channel opens waits for the observer.
  channel->OnIncomingData(Incoming(6, DataMessageType::kText), Text("early"));
  channel->OnWritable(true);
  ASSERT_EQ(1u, provider.sent.size());
  EXPECT_EQ("\x02", provider.sent[0].payload);
  EXPECT_EQ(DataMessageType::kControl, provider.sent[0].params.type);
  EXPECT_EQ(DataChannel::HandshakeStep::kDone, channel->handshake());
  EXPECT_EQ(DataChannel::kOpen, channel->state());
  EXPECT_EQ(0u, channel->messages_received());

  RecordingObserver observer(channel.get());
  channel->RegisterObserver(&observer);
  EXPECT_EQ(std::vector<std::string>{"early"}, observer.messages);
  EXPECT_EQ(1u, channel->messages_received());
  EXPECT_EQ(5u, channel->bytes_received());
}

TEST(DataChannelTest, RegisterObserverDeliversQueuedMessagesWhileConnecting) {
  FakeProvider provider;
  provider.transport_available = false;
  rtc::scoped_refptr<DataChannel> channel = DataChannel::Create(
      &provider, DataChannelKind::kSctp, "x", Negotiated(1));
  channel->OnIncomingData(Incoming(1, DataMessageType::kBinary), Text("a"));
  channel->OnIncomingData(Incoming(1, DataMessageType::kText), Text("bc"));
  channel->OnIncomingData(Incoming(2, DataMessageType::kText), Text("other"));
  RecordingObserver observer(channel.get());
  channel->RegisterObserver(&observer);
  EXPECT_EQ(DataChannel::kConnecting, channel->state());
  EXPECT_EQ((std::vector<std::string>{"a", "bc"}), observer.messages);
  EXPECT_EQ((std::vector<bool>{true, false}), observer.binary);
  EXPECT_EQ(2u, channel->messages_received());
  EXPECT_EQ(3u, channel->bytes_received());
}

TEST(DataChannelTest, EmptySendAndSendWhenNotOpen) {
  FakeProvider provider;
  rtc::scoped_refptr<DataChannel> channel = DataChannel::Create(
      &provider, DataChannelKind::kSctp, "x", Negotiated(1));
  EXPECT_FALSE(channel->Send(DataBuffer("a")));
  channel->OnWritable(true);
  ASSERT_EQ(DataChannel::kOpen, channel->state());
  EXPECT_TRUE(channel->Send(DataBuffer(rtc::CopyOnWriteBuffer(), true)));
  EXPECT_TRUE(provider.sent.empty());
  EXPECT_EQ(0u, channel->messages_sent());
  EXPECT_EQ(0u, channel->bytes_sent());
}

TEST(DataChannelTest, BlockedSendsQueueAndDrainWhenWritable) {
  FakeProvider provider;
  rtc::scoped_refptr<DataChannel> channel = DataChannel::Create(
      &provider, DataChannelKind::kSctp, "x", Negotiated(1));
  RecordingObserver observer(channel.get());
  channel->RegisterObserver(&observer);
  channel->OnWritable(true);
  provider.send_result = DataSendResult::kBlocked;
  EXPECT_TRUE(channel->Send(DataBuffer("abc")));
  EXPECT_TRUE(channel->Send(DataBuffer("de")));
  EXPECT_EQ(5u, channel->buffered_amount());
  EXPECT_EQ((std::vector<uint64_t>{0, 3}), observer.buffered_changes);
  EXPECT_EQ(DataChannel::kOpen, channel->state());

  provider.send_result = DataSendResult::kSuccess;
  channel->OnWritable(true);
  ASSERT_EQ(2u, provider.sent.size());
  EXPECT_EQ("abc", provider.sent[0].payload);
  EXPECT_EQ("de", provider.sent[1].payload);
  EXPECT_EQ(0u, channel->buffered_amount());
  EXPECT_EQ((std::vector<uint64_t>{0, 3, 5}), observer.buffered_changes);
}

TEST(DataChannelTest, FullSendQueueClosesAndTheSendReportsTheDrop) {
  FakeProvider provider;
  rtc::scoped_refptr<DataChannel> channel = DataChannel::Create(
      &provider, DataChannelKind::kSctp, "x", Negotiated(1));
  RecordingObserver observer(channel.get());
  channel->RegisterObserver(&observer);
  channel->OnWritable(true);
  provider.send_result = DataSendResult::kBlocked;
  const std::string big(DataChannel::kMaxQueuedBytes, 'b');
  ASSERT_TRUE(channel->Send(DataBuffer(big, true)));
  EXPECT_EQ(DataChannel::kMaxQueuedBytes, channel->buffered_amount());

  rtc::test::CapturingLogSink log;
  EXPECT_FALSE(channel->Send(DataBuffer("more")));
  EXPECT_TRUE(log.Contains("Can't buffer any more data for the data channel."));
  EXPECT_TRUE(log.Contains(
      "Closing the DataChannel due to a failure to queue additional data."));
  EXPECT_EQ(
      (std::vector<DataChannelInterface::DataState>{
          DataChannel::kOpen, DataChannel::kClosing, DataChannel::kClosed}),
      observer.states);
  EXPECT_EQ(0u, channel->buffered_amount());
  EXPECT_EQ(1, provider.disconnects);
}

TEST(DataChannelTest, SendErrorClosesTheChannel) {
  FakeProvider provider;
  rtc::scoped_refptr<DataChannel> channel = DataChannel::Create(
      &provider, DataChannelKind::kSctp, "x", Negotiated(1));
  channel->OnWritable(true);
  provider.send_result = DataSendResult::kError;
  rtc::test::CapturingLogSink log;
  EXPECT_FALSE(channel->Send(DataBuffer("x")));
  EXPECT_TRUE(log.Contains(
      "Closing the DataChannel due to a failure to send data, send_result = "
      "1"));
  EXPECT_EQ(DataChannel::kClosed, channel->state());
  EXPECT_FALSE(channel->Send(DataBuffer("x")));
}

TEST(DataChannelTest, ControlMessageErrorClosesAndBlockedOneWaits) {
  FakeProvider provider;
  DataChannelInit config;
  config.id = 2;
  rtc::scoped_refptr<DataChannel> channel =
      DataChannel::Create(&provider, DataChannelKind::kSctp, "x", config);
  provider.send_result = DataSendResult::kBlocked;
  channel->OnWritable(true);
  // The OPEN waits; the channel does not open before it went out.
  EXPECT_EQ(DataChannel::kConnecting, channel->state());
  EXPECT_EQ(DataChannel::HandshakeStep::kMustSendOpen, channel->handshake());
  channel->OnWritable(true);  // Still blocked: no second copy is queued.
  provider.send_result = DataSendResult::kSuccess;
  channel->OnWritable(true);
  ASSERT_EQ(1u, provider.sent.size());
  EXPECT_EQ(0x03, provider.sent[0].payload[0]);
  EXPECT_EQ(DataChannel::kOpen, channel->state());

  FakeProvider failing;
  rtc::scoped_refptr<DataChannel> other =
      DataChannel::Create(&failing, DataChannelKind::kSctp, "y", config);
  failing.send_result = DataSendResult::kError;
  rtc::test::CapturingLogSink log;
  other->OnWritable(true);
  EXPECT_TRUE(
      log.Contains("Closing the DataChannel due to a failure to send "
                   "the CONTROL message, send_result = 1"));
  EXPECT_EQ(DataChannel::kClosed, other->state());
}

TEST(DataChannelTest, ReceivedQueueHoldsExactlySixteenMebibytes) {
  FakeProvider provider;
  provider.transport_available = false;
  for (DataChannelKind kind : {DataChannelKind::kSctp, DataChannelKind::kRtp}) {
    rtc::scoped_refptr<DataChannel> channel = DataChannel::Create(
        &provider, kind, "x",
        kind == DataChannelKind::kRtp ? DataChannelInit() : Negotiated(1));
    if (kind == DataChannelKind::kRtp)
      channel->SetReceiveSsrc(1);
    const std::string half(DataChannel::kMaxQueuedBytes / 2, 'h');
    channel->OnIncomingData(Incoming(1, DataMessageType::kBinary), Text(half));
    channel->OnIncomingData(Incoming(1, DataMessageType::kBinary), Text(half));
    EXPECT_EQ(DataChannel::kConnecting, channel->state());
    rtc::test::CapturingLogSink log;
    channel->OnIncomingData(Incoming(1, DataMessageType::kBinary), Text("!"));
    EXPECT_TRUE(
        log.Contains("Queued received data exceeds the max buffer size."));
    // The SCTP kinds close; the RTP kind only drops what waited.
    EXPECT_EQ(kind == DataChannelKind::kRtp ? DataChannel::kConnecting
                                            : DataChannel::kClosed,
              channel->state());
    RecordingObserver observer(channel.get());
    channel->RegisterObserver(&observer);
    EXPECT_TRUE(observer.messages.empty());
  }
}

TEST(DataChannelTest, CloseSendsQueuedDataBeforeTheStreamReset) {
  FakeProvider provider;
  rtc::scoped_refptr<DataChannel> channel = DataChannel::Create(
      &provider, DataChannelKind::kSctp, "x", Negotiated(4));
  RecordingObserver observer(channel.get());
  channel->RegisterObserver(&observer);
  channel->OnWritable(true);
  provider.send_result = DataSendResult::kBlocked;
  ASSERT_TRUE(channel->Send(DataBuffer("queued")));
  channel->Close();
  EXPECT_EQ(DataChannel::kClosing, channel->state());
  EXPECT_TRUE(provider.removed.empty());

  provider.send_result = DataSendResult::kSuccess;
  channel->OnWritable(true);
  ASSERT_EQ(1u, provider.sent.size());
  EXPECT_EQ("queued", provider.sent[0].payload);
  EXPECT_EQ(std::vector<int>{4}, provider.removed);
  EXPECT_EQ(DataChannel::kClosing, channel->state());

  int closed_signals = 0;
  struct Counter : rtc::SignalReceiver {
    explicit Counter(int* n) : count(n) {}
    void OnClosed(DataChannel*) { ++*count; }
    int* count;
  } counter(&closed_signals);
  channel->SignalClosed.Connect(&counter, &Counter::OnClosed);
  channel->OnClosingComplete(5);  // Another stream.
  EXPECT_EQ(DataChannel::kClosing, channel->state());
  channel->OnClosingComplete(4);
  EXPECT_EQ(DataChannel::kClosed, channel->state());
  EXPECT_EQ(1, closed_signals);
  EXPECT_EQ(1, provider.disconnects);
  channel->Close();  // Closed stays closed.
  EXPECT_EQ(DataChannel::kClosed, channel->state());
}

TEST(DataChannelTest, ChannelWithoutTransportStaysClosing) {
  FakeProvider provider;
  provider.transport_available = false;
  rtc::scoped_refptr<DataChannel> channel = DataChannel::Create(
      &provider, DataChannelKind::kSctp, "x", Negotiated(1));
  channel->Close();
  EXPECT_EQ(DataChannel::kClosing, channel->state());
  EXPECT_TRUE(provider.removed.empty());
}

TEST(DataChannelTest, RemoteResetDropsQueuedData) {
  FakeProvider provider;
  rtc::scoped_refptr<DataChannel> channel = DataChannel::Create(
      &provider, DataChannelKind::kSctp, "x", Negotiated(1));
  channel->OnWritable(true);
  provider.send_result = DataSendResult::kBlocked;
  ASSERT_TRUE(channel->Send(DataBuffer("lost")));
  channel->OnRemoteClosingStarted(1);
  EXPECT_EQ(DataChannel::kClosing, channel->state());
  EXPECT_EQ(0u, channel->buffered_amount());
  provider.send_result = DataSendResult::kSuccess;
  channel->OnWritable(true);
  EXPECT_TRUE(provider.sent.empty());
  // The remote side started the reset: ours is not requested again.
  EXPECT_TRUE(provider.removed.empty());
  channel->OnClosingComplete(1);
  EXPECT_EQ(DataChannel::kClosed, channel->state());
}

TEST(DataChannelTest, TransportDestroyedClosesAbruptly) {
  FakeProvider provider;
  rtc::scoped_refptr<DataChannel> channel = DataChannel::Create(
      &provider, DataChannelKind::kSctp, "x", Negotiated(1));
  RecordingObserver observer(channel.get());
  channel->RegisterObserver(&observer);
  channel->OnTransportDestroyed();
  EXPECT_EQ((std::vector<DataChannelInterface::DataState>{
                DataChannel::kClosing, DataChannel::kClosed}),
            observer.states);
  EXPECT_EQ(1, provider.disconnects);
}

TEST(DataChannelTest, AssignStreamIdOpensTheStreamOnce) {
  FakeProvider provider;
  rtc::scoped_refptr<DataChannel> channel = DataChannel::Create(
      &provider, DataChannelKind::kSctp, "x", DataChannelInit());
  channel->AssignStreamId(7);
  channel->AssignStreamId(7);
  EXPECT_EQ(7, channel->id());
  EXPECT_EQ(std::vector<int>{7}, provider.added);
}

TEST(DataChannelTest, ReadyProviderOpensAfterCreateReturns) {
  rtc::Thread* thread = rtc::Thread::Current();
  ASSERT_NE(nullptr, thread);
  FakeProvider provider;
  provider.ready = true;
  rtc::scoped_refptr<DataChannel> channel = DataChannel::Create(
      &provider, DataChannelKind::kSctp, "x", Negotiated(1));
  EXPECT_EQ(DataChannel::kConnecting, channel->state());
  thread->ProcessMessages(0);
  EXPECT_EQ(DataChannel::kOpen, channel->state());

  // A channel gone before the post runs is not touched.
  rtc::scoped_refptr<DataChannel> gone = DataChannel::Create(
      &provider, DataChannelKind::kSctp, "y", Negotiated(3));
  gone = nullptr;
  thread->ProcessMessages(0);
}

TEST(DataChannelTest, RtpKindFollowsItsSsrcs) {
  FakeProvider provider;
  rtc::scoped_refptr<DataChannel> channel = DataChannel::Create(
      &provider, DataChannelKind::kRtp, "rtp", DataChannelInit());
  EXPECT_EQ(0, provider.connects);
  channel->SetSendSsrc(11);
  // One SSRC only: the channel waits.
  EXPECT_EQ(0, provider.connects);
  channel->SetReceiveSsrc(22);
  EXPECT_EQ(1, provider.connects);
  EXPECT_EQ(DataChannel::kConnecting, channel->state());
  channel->OnWritable(true);
  EXPECT_EQ(DataChannel::kOpen, channel->state());
  ASSERT_TRUE(channel->Send(DataBuffer("m")));
  EXPECT_EQ(11, provider.sent[0].params.sid);
  RecordingObserver observer(channel.get());
  channel->RegisterObserver(&observer);
  channel->OnIncomingData(Incoming(23, DataMessageType::kText), Text("no"));
  channel->OnIncomingData(Incoming(22, DataMessageType::kText), Text("yes"));
  EXPECT_EQ(std::vector<std::string>{"yes"}, observer.messages);
  provider.send_result = DataSendResult::kError;
  EXPECT_FALSE(channel->Send(DataBuffer("m")));
  EXPECT_EQ(DataChannel::kOpen, channel->state());  // RTP does not close.

  channel->Close();
  EXPECT_EQ(DataChannel::kClosing, channel->state());
  EXPECT_EQ(1, provider.disconnects);
  channel->OnRemoteCloseRequest();
  EXPECT_EQ(DataChannel::kClosed, channel->state());
}

TEST(StreamIdAllocatorTest, RolesTakeTheirParity) {
  StreamIdAllocator allocator;
  int sid = -1;
  ASSERT_TRUE(allocator.Reserve(1));
  ASSERT_TRUE(allocator.Reserve(3));
  ASSERT_TRUE(allocator.Allocate(SslRole::kServer, &sid));
  EXPECT_EQ(5, sid);
  ASSERT_TRUE(allocator.Allocate(SslRole::kClient, &sid));
  EXPECT_EQ(0, sid);
  ASSERT_TRUE(allocator.Allocate(SslRole::kClient, &sid));
  EXPECT_EQ(2, sid);
  allocator.Release(0);
  allocator.Release(100);  // Unused: no effect.
  ASSERT_TRUE(allocator.Allocate(SslRole::kClient, &sid));
  EXPECT_EQ(0, sid);

  struct Case {
    int sid;
    bool available;
  };
  const Case cases[] = {{-1, false},  {0, false},    {1, false},    {4, true},
                        {1023, true}, {1024, false}, {65535, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sid);
    EXPECT_EQ(c.available, allocator.IsAvailable(c.sid));
  }
  EXPECT_FALSE(allocator.Reserve(1024));
  EXPECT_FALSE(allocator.Reserve(1));
}

TEST(StreamIdAllocatorTest, ExhaustedRoleFails) {
  StreamIdAllocator allocator;
  for (int id = 0; id <= 1022; id += 2)
    ASSERT_TRUE(allocator.Reserve(id));
  int sid = -1;
  EXPECT_FALSE(allocator.Allocate(SslRole::kClient, &sid));
  ASSERT_TRUE(allocator.Allocate(SslRole::kServer, &sid));
  EXPECT_EQ(1, sid);
}

}  // namespace data_channel_test
}  // namespace vexo
