#include "pc/data_channel/data_channel_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/location.h"
#include "base/rtc/thread.h"
#include "pc/data_channel/sctp_utils.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace data_channel_controller_test {

class FakeHost : public DataChannelControllerHost {
 public:
  bool IsClosed() const override { return closed; }
  bool HaveLocalAndRemoteDescriptions() const override {
    return have_descriptions;
  }
  std::optional<bool> IsCaller() const override { return is_caller; }
  std::optional<SslRole> GetDtlsRole(const std::string& mid) const override {
    asked_mids.push_back(mid);
    return dtls_role;
  }
  void OnDataChannelRenegotiationNeeded() override { ++renegotiations; }
  void NoteDataChannelAdded() override { ++data_added; }
  void OnRemoteDataChannel(rtc::scoped_refptr<DataChannel> channel) override {
    remote_channels.push_back(channel);
  }

  pc::MediaTransport* GetMediaTransport(const std::string& mid) override {
    return mid == media_mid ? media_transport : nullptr;
  }
  bool IsMediaTransportWritable(const std::string& mid) override {
    return mid == media_mid && media_writable;
  }
  rtc::Signal<>* MediaTransportStateSignal() override {
    return &media_state_changed;
  }

  bool closed = false;
  bool have_descriptions = false;
  pc::MediaTransport* media_transport = nullptr;
  std::string media_mid = "data";
  bool media_writable = false;
  rtc::Signal<> media_state_changed;
  std::optional<bool> is_caller;
  std::optional<SslRole> dtls_role;
  mutable std::vector<std::string> asked_mids;
  int renegotiations = 0;
  int data_added = 0;
  std::vector<rtc::scoped_refptr<DataChannel>> remote_channels;
};

struct TransportRecord {
  std::vector<int> opened;
  std::vector<int> reset;
  std::vector<std::pair<int, int>> started;
  std::vector<std::string> sent;
  std::vector<DataSendParams> sent_params;
  DataSendResult result = DataSendResult::kSuccess;
  bool destroyed = false;
};

class FakeSctpTransport : public SctpTransportInternal {
 public:
  explicit FakeSctpTransport(TransportRecord* record) : record_(record) {}
  ~FakeSctpTransport() override { record_->destroyed = true; }
  bool Start(int local_port, int remote_port) override {
    record_->started.push_back({local_port, remote_port});
    return true;
  }
  bool OpenStream(int sid) override {
    record_->opened.push_back(sid);
    return true;
  }
  bool ResetStream(int sid) override {
    record_->reset.push_back(sid);
    return true;
  }
  bool SendData(const DataSendParams& params,
                const rtc::CopyOnWriteBuffer& payload,
                DataSendResult* result) override {
    *result = record_->result;
    if (record_->result != DataSendResult::kSuccess)
      return false;
    record_->sent.push_back(std::string(
        payload.cdata<char>(), payload.cdata<char>() + payload.size()));
    record_->sent_params.push_back(params);
    return true;
  }

 private:
  TransportRecord* record_;
};

class FakeSctpFactory : public SctpTransportFactory {
 public:
  std::unique_ptr<SctpTransportInternal> CreateSctpTransport(
      const std::string& mid) override {
    mids.push_back(mid);
    auto transport = std::make_unique<FakeSctpTransport>(&record);
    last = transport.get();
    return transport;
  }
  std::vector<std::string> mids;
  TransportRecord record;
  FakeSctpTransport* last = nullptr;
};

// A factory that cannot make a transport (for instance no DTLS transport
// for the mid).
class NullSctpFactory : public SctpTransportFactory {
 public:
  std::unique_ptr<SctpTransportInternal> CreateSctpTransport(
      const std::string&) override {
    return nullptr;
  }
};

class DataChannelControllerTest : public testing::Test {
 protected:
  DataChannelControllerTest() : thread_(rtc::Thread::Current()) {}
  ~DataChannelControllerTest() override { thread_->ProcessMessages(0); }

  std::unique_ptr<DataChannelController> Make(
      DataChannelKind kind,
      SctpTransportFactory* factory = nullptr) {
    return std::make_unique<DataChannelController>(&host_, kind, thread_,
                                                   thread_, factory);
  }

  rtc::Thread* thread_;
  FakeHost host_;
};

DataChannelInit WithId(int id, bool negotiated = false) {
  DataChannelInit config;
  config.id = id;
  config.negotiated = negotiated;
  return config;
}

rtc::CopyOnWriteBuffer OpenFor(const std::string& label,
                               const DataChannelInit& config) {
  rtc::CopyOnWriteBuffer out;
  WriteOpenMessage(label, config, &out);
  return out;
}

TEST_F(DataChannelControllerTest, SctpChannelsWithoutTransportStayConnecting) {
  NullSctpFactory no_transport;
  auto controller = Make(DataChannelKind::kSctp, &no_transport);
  host_.have_descriptions = true;
  host_.is_caller = true;

  rtc::scoped_refptr<DataChannel> first =
      controller->CreateDataChannel("a", nullptr);
  ASSERT_NE(nullptr, first);
  rtc::scoped_refptr<DataChannel> second =
      controller->CreateDataChannel("b", nullptr);
  ASSERT_NE(nullptr, second);
  // Only the first SCTP channel needs renegotiation; both count as usage.
  EXPECT_EQ(1, host_.renegotiations);
  EXPECT_EQ(2, host_.data_added);

  {
    rtc::test::CapturingLogSink log;
    controller->AllocateStreamIds();
    EXPECT_TRUE(
        log.Contains("Non-rejected SCTP m= section is needed to get "
                     "the SSL Role of the SCTP transport"));
  }
  EXPECT_EQ(-1, first->id());
  EXPECT_EQ(-1, second->id());

  // A factory that makes no transport.
  EXPECT_FALSE(controller->CreateDataChannelTransport("data"));
  EXPECT_FALSE(controller->has_sctp_transport());
  EXPECT_EQ(DataChannel::kConnecting, first->state());

  // An explicit id asks for its stream at once and fails without transport.
  DataChannelInit config = WithId(5);
  rtc::test::CapturingLogSink log;
  rtc::scoped_refptr<DataChannel> explicit_id =
      controller->CreateDataChannel("c", &config);
  ASSERT_NE(nullptr, explicit_id);
  EXPECT_TRUE(
      log.Contains("AddSctpDataStream called when sctp_transport_ is NULL"));
  explicit_id->Close();
  EXPECT_EQ(DataChannel::kClosing, explicit_id->state());
  thread_->ProcessMessages(0);
  EXPECT_EQ(DataChannel::kClosing, explicit_id->state());

  // The same id again is refused and leaves nothing behind.
  log.Clear();
  EXPECT_EQ(nullptr, controller->CreateDataChannel("d", &config));
  EXPECT_TRUE(
      log.Contains("Failed to create a SCTP data channel because the "
                   "id is already in use or out of range"));
  EXPECT_EQ(3u, controller->sctp_data_channels().size());
  EXPECT_EQ(explicit_id.get(), controller->FindDataChannelById(5));
  EXPECT_EQ(nullptr, controller->FindDataChannelById(6));

  log.Clear();
  DataSendResult result = DataSendResult::kSuccess;
  EXPECT_FALSE(controller->SendData(DataSendParams(), rtc::CopyOnWriteBuffer(),
                                    &result));
  EXPECT_TRUE(
      log.Contains("SendData called when rtp_data_channel_, "
                   "sctp_transport_, and media_transport_ are NULL"));
}

TEST_F(DataChannelControllerTest, WithoutSctpFactoryTheTransportIsRefused) {
  auto controller = Make(DataChannelKind::kSctp);
  rtc::test::CapturingLogSink log;
  EXPECT_FALSE(controller->CreateDataChannelTransport("data"));
  EXPECT_TRUE(
      log.Contains("Trying to create SCTP transport, but didn't "
                   "compile with SCTP support (HAVE_SCTP)"));
}

TEST_F(DataChannelControllerTest, RefusalsByKindAndState) {
  {
    auto controller = Make(DataChannelKind::kNone);
    rtc::test::CapturingLogSink log;
    EXPECT_EQ(nullptr, controller->CreateDataChannel("x", nullptr));
    EXPECT_TRUE(log.Contains(
        "InternalCreateDataChannel: Data is not supported in this call"));
  }
  {
    auto controller = Make(DataChannelKind::kSctp);
    host_.closed = true;
    rtc::test::CapturingLogSink log;
    EXPECT_EQ(nullptr, controller->CreateDataChannel("x", nullptr));
    EXPECT_TRUE(log.lines().empty());
    host_.closed = false;
  }
  {
    // A configuration the channel refuses gives its id back.
    auto controller = Make(DataChannelKind::kSctp);
    DataChannelInit both = WithId(8);
    both.maxRetransmits = 1;
    both.maxRetransmitTime = 1;
    EXPECT_EQ(nullptr, controller->CreateDataChannel("x", &both));
    DataChannelInit good = WithId(8);
    EXPECT_NE(nullptr, controller->CreateDataChannel("x", &good));
    EXPECT_EQ(1, host_.renegotiations);
    // A label an OPEN cannot announce is refused, and its id stays free.
    DataChannelInit long_label = WithId(10);
    EXPECT_EQ(nullptr,
              controller->CreateDataChannel(
                  std::string(kMaxOpenFieldLength + 1, 'l'), &long_label));
    EXPECT_NE(nullptr, controller->CreateDataChannel("y", &long_label));
  }
}

TEST_F(DataChannelControllerTest, StreamIdsFollowTheRole) {
  struct Case {
    std::optional<SslRole> dtls_role;
    std::optional<bool> is_caller;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {SslRole::kServer, std::nullopt, {1, 3, 5}},
      {SslRole::kClient, true, {0, 2, 4}},  // The DTLS role wins.
      {std::nullopt, true, {1, 3, 5}},      // The caller is the server.
      {std::nullopt, false, {0, 2, 4}},
      {std::nullopt, std::nullopt, {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    FakeSctpFactory factory;
    auto controller = Make(DataChannelKind::kSctp, &factory);
    std::vector<rtc::scoped_refptr<DataChannel>> channels;
    for (const char* label : {"a", "b", "c"})
      channels.push_back(controller->CreateDataChannel(label, nullptr));
    ASSERT_TRUE(controller->CreateDataChannelTransport("dc"));
    host_.have_descriptions = true;
    host_.dtls_role = c.dtls_role;
    host_.is_caller = c.is_caller;
    controller->AllocateStreamIds();
    std::vector<int> ids;
    for (const auto& channel : channels)
      ids.push_back(channel->id());
    EXPECT_EQ(c.ids, ids);
    if (c.ids[0] >= 0) {
      EXPECT_EQ(c.ids, factory.record.opened);
    }
    host_.have_descriptions = false;
  }
}

TEST_F(DataChannelControllerTest, TransportCarriesTheHandshakeAndData) {
  FakeSctpFactory factory;
  auto controller = Make(DataChannelKind::kSctp, &factory);
  DataChannelInit config = WithId(1);
  rtc::scoped_refptr<DataChannel> channel =
      controller->CreateDataChannel("chat", &config);
  ASSERT_NE(nullptr, channel);
  EXPECT_FALSE(channel->connected_to_provider());

  ASSERT_TRUE(controller->CreateDataChannelTransport("data"));
  EXPECT_EQ(std::vector<std::string>{"data"}, factory.mids);
  EXPECT_EQ("data", controller->sctp_mid().value_or(""));
  EXPECT_TRUE(channel->connected_to_provider());
  EXPECT_EQ(std::vector<int>{1}, factory.record.opened);

  // Ports are checked before the association starts.
  EXPECT_FALSE(controller->StartSctpTransport(-1, 5000));
  EXPECT_FALSE(controller->StartSctpTransport(5000, 70000));
  EXPECT_TRUE(controller->StartSctpTransport(5000, 5001));
  EXPECT_EQ((std::vector<std::pair<int, int>>{{5000, 5001}}),
            factory.record.started);

  // Ready to send arrives on the network thread and reaches the channel
  // on the signaling thread.
  factory.last->SignalReadyToSendData();
  EXPECT_FALSE(controller->IsReadyToSend());
  thread_->ProcessMessages(0);
  EXPECT_TRUE(controller->IsReadyToSend());
  EXPECT_EQ(DataChannel::kOpen, channel->state());
  ASSERT_EQ(1u, factory.record.sent.size());
  EXPECT_EQ(OpenFor("chat", config).size(), factory.record.sent[0].size());
  EXPECT_EQ(0x03, factory.record.sent[0][0]);

  // OPEN_ACK from the remote side, then data both ways.
  DataReceiveParams ack;
  ack.sid = 1;
  ack.type = DataMessageType::kControl;
  factory.last->SignalDataReceived(ack, rtc::CopyOnWriteBuffer("\x02"));
  thread_->ProcessMessages(0);
  EXPECT_EQ(DataChannel::HandshakeStep::kDone, channel->handshake());
  ASSERT_TRUE(channel->Send(DataBuffer("hi")));
  EXPECT_EQ("hi", factory.record.sent.back());

  // The remote reset of the stream closes the channel, which is then
  // dropped from the registry on a later turn.
  factory.last->SignalClosingProcedureStartedRemotely(1);
  thread_->ProcessMessages(0);
  EXPECT_EQ(DataChannel::kClosing, channel->state());
  factory.last->SignalClosingProcedureComplete(1);
  thread_->ProcessMessages(0);
  thread_->ProcessMessages(0);
  EXPECT_EQ(DataChannel::kClosed, channel->state());
  EXPECT_TRUE(controller->sctp_data_channels().empty());
  EXPECT_EQ(0u, controller->channels_to_free_for_testing());
  // Its id is free again.
  DataChannelInit again = WithId(1);
  EXPECT_NE(nullptr, controller->CreateDataChannel("again", &again));
}

TEST_F(DataChannelControllerTest, RemoteOpenMakesAnAnsweringChannel) {
  FakeSctpFactory factory;
  auto controller = Make(DataChannelKind::kSctp, &factory);
  ASSERT_TRUE(controller->CreateDataChannelTransport("data"));
  factory.last->SignalReadyToSendData();
  thread_->ProcessMessages(0);

  DataChannelInit remote;
  remote.ordered = false;
  remote.maxRetransmitTime = 300;
  remote.protocol = "p";
  DataReceiveParams params;
  params.sid = 4;
  params.type = DataMessageType::kControl;
  factory.last->SignalDataReceived(params, OpenFor("remote", remote));
  thread_->ProcessMessages(0);  // The post.
  thread_->ProcessMessages(0);  // The channel's readiness post.

  ASSERT_EQ(1u, host_.remote_channels.size());
  rtc::scoped_refptr<DataChannel> channel = host_.remote_channels[0];
  EXPECT_EQ("remote", channel->label());
  EXPECT_EQ(4, channel->id());
  EXPECT_FALSE(channel->ordered());
  EXPECT_EQ(300, channel->maxRetransmitTime());
  EXPECT_EQ("p", channel->protocol());
  EXPECT_EQ(1, host_.data_added);
  EXPECT_EQ(0, host_.renegotiations);
  EXPECT_EQ(DataChannel::kOpen, channel->state());
  ASSERT_FALSE(factory.record.sent.empty());
  EXPECT_EQ("\x02", factory.record.sent[0]);
  EXPECT_EQ(channel.get(), controller->FindDataChannelById(4));

  // An OPEN on a stream in use is refused.
  rtc::test::CapturingLogSink log;
  EXPECT_TRUE(controller->HandleOpenMessage(params, OpenFor("dup", remote)));
  EXPECT_TRUE(
      log.Contains("Failed to create DataChannel from the OPEN message"));
}

TEST_F(DataChannelControllerTest, WhichMessagesAreOpenMessages) {
  auto controller = Make(DataChannelKind::kSctp);
  DataReceiveParams control;
  control.sid = 2;
  control.type = DataMessageType::kControl;
  DataReceiveParams text = control;
  text.type = DataMessageType::kText;
  const rtc::CopyOnWriteBuffer open = OpenFor("x", DataChannelInit());

  EXPECT_FALSE(controller->HandleOpenMessage(text, open));
  EXPECT_FALSE(
      controller->HandleOpenMessage(control, rtc::CopyOnWriteBuffer("\x02")));
  {
    rtc::test::CapturingLogSink log;
    // A broken OPEN is swallowed with a warning.
    EXPECT_TRUE(controller->HandleOpenMessage(
        control, rtc::CopyOnWriteBuffer(open.cdata(), 5)));
    EXPECT_TRUE(log.Contains("Failed to parse the OPEN message for ssrc 2"));
    EXPECT_TRUE(host_.remote_channels.empty());
  }
  EXPECT_TRUE(controller->HandleOpenMessage(control, open));
  EXPECT_EQ(1u, host_.remote_channels.size());
}

TEST_F(DataChannelControllerTest, DestroyingTheTransportClosesEveryChannel) {
  FakeSctpFactory factory;
  auto controller = Make(DataChannelKind::kSctp, &factory);
  DataChannelInit config = WithId(3);
  rtc::scoped_refptr<DataChannel> channel =
      controller->CreateDataChannel("x", &config);
  ASSERT_TRUE(controller->CreateDataChannelTransport("data"));
  factory.last->SignalReadyToSendData();
  thread_->ProcessMessages(0);
  ASSERT_EQ(DataChannel::kOpen, channel->state());

  // An event posted but not yet run is dropped with the transport.
  factory.last->SignalClosingProcedureStartedRemotely(3);
  controller->DestroyDataChannelTransport();
  EXPECT_TRUE(factory.record.destroyed);
  EXPECT_EQ(DataChannel::kClosed, channel->state());
  EXPECT_FALSE(controller->HasDataChannels());
  EXPECT_FALSE(controller->IsReadyToSend());
  EXPECT_FALSE(controller->sctp_mid().has_value());
  thread_->ProcessMessages(0);
  EXPECT_EQ(DataChannel::kClosed, channel->state());
}

TEST_F(DataChannelControllerTest, RtpKindLabelsAndStreams) {
  auto controller = Make(DataChannelKind::kRtp);
  rtc::scoped_refptr<DataChannel> a =
      controller->CreateDataChannel("a", nullptr);
  ASSERT_NE(nullptr, a);
  rtc::scoped_refptr<DataChannel> b =
      controller->CreateDataChannel("b", nullptr);
  ASSERT_NE(nullptr, b);
  // Every RTP channel asks for renegotiation.
  EXPECT_EQ(2, host_.renegotiations);
  EXPECT_TRUE(controller->HasRtpDataChannels());
  {
    rtc::test::CapturingLogSink log;
    EXPECT_EQ(nullptr, controller->CreateDataChannel("a", nullptr));
    EXPECT_TRUE(log.Contains("DataChannel with label a already exists"));
  }
  // Each channel is offered as the sender of its own stream, in label order.
  auto senders_of = [&controller] {
    MediaSectionOptions options(MEDIA_TYPE_DATA, "data", MD_SENDRECV, false);
    controller->AddRtpDataChannelOptions(&options);
    std::vector<std::string> out;
    for (const LocalSenderOptions& sender : options.senders) {
      EXPECT_EQ(std::vector<std::string>{sender.track_id}, sender.stream_ids);
      out.push_back(sender.track_id);
    }
    return out;
  };
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), senders_of());

  StreamParams local_a;
  local_a.ssrcs = {111};
  local_a.set_stream_ids({"a"});
  StreamParams unknown;
  unknown.ssrcs = {999};
  unknown.set_stream_ids({"zz"});
  {
    rtc::test::CapturingLogSink log;
    controller->ApplyLocalDataStreams({local_a, unknown});
    EXPECT_TRUE(log.Contains("channel label not found: zz"));
  }

  // A remote stream without an id is labelled by its SSRC.
  StreamParams remote_a;
  remote_a.ssrcs = {222};
  remote_a.set_stream_ids({"a"});
  StreamParams anonymous;
  anonymous.ssrcs = {4242};
  controller->ApplyRemoteDataStreams({remote_a, anonymous});
  ASSERT_EQ(1u, host_.remote_channels.size());
  EXPECT_EQ("4242", host_.remote_channels[0]->label());
  // "b" is missing from the remote description: closed and removed.
  EXPECT_EQ(DataChannel::kClosed, b->state());
  EXPECT_NE(DataChannel::kClosed, a->state());
  // A closed channel is offered no more.
  EXPECT_EQ((std::vector<std::string>{"4242", "a"}), senders_of());

  // The remote side drops everything.
  controller->ApplyRemoteDataStreams({});
  EXPECT_EQ(DataChannel::kClosed, host_.remote_channels[0]->state());
}

// Transport work runs on the network thread and its events reach the
// channels on the signaling thread.
class ThreadCheckingSctpFactory : public SctpTransportFactory {
 public:
  explicit ThreadCheckingSctpFactory(rtc::Thread* network)
      : network_(network) {}
  std::unique_ptr<SctpTransportInternal> CreateSctpTransport(
      const std::string&) override {
    made_on_network = network_->IsCurrent();
    auto transport = std::make_unique<FakeSctpTransport>(&record);
    last = transport.get();
    return transport;
  }
  rtc::Thread* network_;
  bool made_on_network = false;
  TransportRecord record;
  FakeSctpTransport* last = nullptr;
};

TEST_F(DataChannelControllerTest, NetworkThreadCarriesTheTransport) {
  std::unique_ptr<rtc::Thread> network = rtc::Thread::Create();
  ASSERT_TRUE(network->Start());
  ThreadCheckingSctpFactory factory(network.get());
  {
    DataChannelController controller(&host_, DataChannelKind::kSctp, thread_,
                                     network.get(), &factory);
    DataChannelInit config = WithId(2, true);
    rtc::scoped_refptr<DataChannel> channel =
        controller.CreateDataChannel("x", &config);
    ASSERT_TRUE(controller.CreateDataChannelTransport("data"));
    EXPECT_TRUE(factory.made_on_network);
    network->Invoke<void>(RTC_FROM_HERE,
                          [&] { factory.last->SignalReadyToSendData(); });
    EXPECT_EQ(DataChannel::kConnecting, channel->state());
    thread_->ProcessMessages(0);
    ASSERT_EQ(DataChannel::kOpen, channel->state());
    ASSERT_TRUE(channel->Send(DataBuffer("over the network thread")));
    network->Invoke<void>(RTC_FROM_HERE, [&] {
      ASSERT_EQ(1u, factory.record.sent.size());
      EXPECT_EQ("over the network thread", factory.record.sent[0]);
    });
    DataReceiveParams params;
    params.sid = 2;
    params.type = DataMessageType::kText;
    network->Invoke<void>(RTC_FROM_HERE, [&] {
      factory.last->SignalDataReceived(params, rtc::CopyOnWriteBuffer("in"));
    });
    thread_->ProcessMessages(0);
    struct Counter : DataChannelObserver {
      void OnStateChanged() override {}
      void OnMessageReceived(const DataBuffer& buffer) override {
        EXPECT_EQ(2u, buffer.size());
        ++count;
      }
      int count = 0;
    } counter;
    channel->RegisterObserver(&counter);
    EXPECT_EQ(1, counter.count);
    channel->UnregisterObserver();
    controller.DestroyDataChannelTransport();
    EXPECT_TRUE(factory.record.destroyed);
    EXPECT_EQ(DataChannel::kClosed, channel->state());
  }
  network->Stop();
}

// A media transport that records what the peer connection sends and closes,
// and lets the test deliver its data-channel events.
class FakeMediaTransport : public pc::MediaTransport {
 public:
  struct Sent {
    int channel_id;
    pc::MediaTransportSendDataParams params;
    std::string payload;
  };
  void SetDataSink(pc::MediaTransportDataSink* data_sink) override {
    sink = data_sink;
  }
  RTCError SendData(int channel_id,
                    const pc::MediaTransportSendDataParams& params,
                    const rtc::CopyOnWriteBuffer& payload) override {
    if (refuse_sends)
      return RTCError(RTCErrorType::NETWORK_ERROR, "refused");
    sent.push_back({channel_id, params,
                    std::string(payload.cdata<char>(),
                                payload.cdata<char>() + payload.size())});
    return RTCError::OK();
  }
  RTCError CloseChannel(int channel_id) override {
    closed.push_back(channel_id);
    return RTCError::OK();
  }
  pc::MediaTransportDataSink* sink = nullptr;
  std::vector<Sent> sent;
  std::vector<int> closed;
  bool refuse_sends = false;
};

TEST_F(DataChannelControllerTest, MediaTransportCarriesTheChannels) {
  FakeMediaTransport transport;
  auto controller = Make(DataChannelKind::kMediaTransport);
  // No media transport for the mid: refused.
  {
    rtc::test::CapturingLogSink log;
    EXPECT_FALSE(controller->CreateDataChannelTransport("data"));
    EXPECT_TRUE(
        log.Contains("Media transport is not available for data channels"));
  }
  host_.media_transport = &transport;
  DataChannelInit config = WithId(3);
  rtc::scoped_refptr<DataChannel> channel =
      controller->CreateDataChannel("chat", &config);
  ASSERT_NE(nullptr, channel);
  ASSERT_TRUE(controller->CreateDataChannelTransport("data"));
  EXPECT_EQ(controller.get(), transport.sink);
  EXPECT_TRUE(controller->has_media_transport());
  EXPECT_TRUE(channel->connected_to_provider());
  EXPECT_FALSE(controller->IsReadyToSend());

  // Writable only once the controller reports the mid's transport so.
  host_.media_state_changed();
  thread_->ProcessMessages(0);
  EXPECT_FALSE(controller->IsReadyToSend());
  host_.media_writable = true;
  host_.media_state_changed();
  thread_->ProcessMessages(0);
  EXPECT_TRUE(controller->IsReadyToSend());
  EXPECT_EQ(DataChannel::kOpen, channel->state());
  // The OPEN went out as a control message on the channel's id.
  ASSERT_EQ(1u, transport.sent.size());
  EXPECT_EQ(3, transport.sent[0].channel_id);
  EXPECT_EQ(pc::MediaTransportMessageType::kControl,
            transport.sent[0].params.type);
  EXPECT_EQ(0x03, transport.sent[0].payload[0]);

  // Message types and retransmission limits by table.
  struct Case {
    DataMessageType type;
    int rtx_count;
    int rtx_ms;
    pc::MediaTransportMessageType sent_type;
    int sent_count;
    int sent_ms;
  } cases[] = {
      {DataMessageType::kText, 2, 50, pc::MediaTransportMessageType::kText, 2,
       -1},
      {DataMessageType::kBinary, -1, 50, pc::MediaTransportMessageType::kBinary,
       -1, 50},
      {DataMessageType::kNone, -1, -1, pc::MediaTransportMessageType::kControl,
       -1, -1},
  };
  for (const Case& c : cases) {
    DataSendParams params;
    params.sid = 3;
    params.type = c.type;
    params.ordered = true;
    params.max_rtx_count = c.rtx_count;
    params.max_rtx_ms = c.rtx_ms;
    DataSendResult result = DataSendResult::kError;
    EXPECT_TRUE(
        controller->SendData(params, rtc::CopyOnWriteBuffer("x"), &result));
    EXPECT_EQ(DataSendResult::kSuccess, result);
    const FakeMediaTransport::Sent& sent = transport.sent.back();
    EXPECT_EQ(c.sent_type, sent.params.type);
    EXPECT_TRUE(sent.params.ordered);
    EXPECT_EQ(c.sent_count, sent.params.max_rtx_count);
    EXPECT_EQ(c.sent_ms, sent.params.max_rtx_ms);
  }
  transport.refuse_sends = true;
  DataSendResult result = DataSendResult::kSuccess;
  EXPECT_FALSE(controller->SendData(DataSendParams(),
                                    rtc::CopyOnWriteBuffer("x"), &result));
  EXPECT_EQ(DataSendResult::kError, result);
  transport.refuse_sends = false;

  // Received data: type 0 is text; an unknown type reaches no channel as
  // text. Events arrive on the signaling thread only.
  struct Counter : DataChannelObserver {
    void OnStateChanged() override {}
    void OnMessageReceived(const DataBuffer& buffer) override {
      texts.push_back(std::string(buffer.data.cdata<char>(),
                                  buffer.data.cdata<char>() + buffer.size()));
    }
    std::vector<std::string> texts;
  } counter;
  channel->RegisterObserver(&counter);
  transport.sink->OnDataReceived(3, pc::MediaTransportMessageType::kText,
                                 rtc::CopyOnWriteBuffer("hello"));
  EXPECT_TRUE(counter.texts.empty());
  thread_->ProcessMessages(0);
  EXPECT_EQ(std::vector<std::string>{"hello"}, counter.texts);

  // An OPEN on a new id makes a remote channel.
  DataChannelInit remote = WithId(8);
  transport.sink->OnDataReceived(8, pc::MediaTransportMessageType::kControl,
                                 OpenFor("remote", remote));
  thread_->ProcessMessages(0);
  ASSERT_EQ(1u, host_.remote_channels.size());
  EXPECT_EQ("remote", host_.remote_channels[0]->label());

  // Closing goes to the transport; its events close the channel.
  channel->Close();
  EXPECT_EQ(std::vector<int>{3}, transport.closed);
  transport.sink->OnChannelClosing(3);
  transport.sink->OnChannelClosed(3);
  thread_->ProcessMessages(0);
  EXPECT_EQ(DataChannel::kClosed, channel->state());
  channel->UnregisterObserver();

  // Teardown detaches the sink and closes the channels left.
  controller->DestroyDataChannelTransport();
  EXPECT_EQ(nullptr, transport.sink);
  EXPECT_FALSE(controller->has_media_transport());
  EXPECT_FALSE(controller->IsReadyToSend());
  thread_->ProcessMessages(0);
  EXPECT_EQ(DataChannel::kClosed, host_.remote_channels[0]->state());
}

}  // namespace data_channel_controller_test
}  // namespace vexo
