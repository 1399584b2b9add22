// SCTP data channels of a real call: one of our peer connections, made by
// the factory on real signaling, worker and network threads, answers a
// python3-aiortc offer with a data channel over 127.0.0.1 (SDP as JSON
// lines on the peer's standard input and output; our candidates go in the
// answer, as aiortc does not trickle). aiortc speaks SCTP of its own over
// DTLS; the channel it opens reaches us, text and binary messages travel
// both ways, a channel we open reaches aiortc, and closing it resets its
// stream on both sides. Nothing is timed: every wait is for an event, with
// a generous bound that only keeps a broken run from hanging.
#include "tests/pc/aiortc_data_channel_call.h"

namespace vexo {
namespace nbr_peer_connection_sctp_aiortc_test {

using aiortc_data_channel_call::ScChannelRecord;
using NBRPeerConnectionSctpAiortcTest =
    aiortc_data_channel_call::AiortcDataChannelCallTest;

TEST_F(NBRPeerConnectionSctpAiortcTest, ChannelsOpenAndCarryMessagesBothWays) {
  ASSERT_TRUE(
      peer_.Start({"/usr/bin/python3", std::string(VEXO_TEST_DATA_DIR) +
                                           "/pc/aiortc_data_channel_peer.py"}));
  const Json::Value offer = WaitForOffer();
  ASSERT_TRUE(offer.isObject()) << peer_.output();
  AnswerOffer(offer["sdp"].asString());
  ASSERT_NE(std::string::npos, answer_.find("m=application")) << answer_;
  // The SCTP port in the form aiortc offered it (sctpmap or sctp-port).
  ASSERT_TRUE(answer_.find("a=sctpmap:5000") != std::string::npos ||
              answer_.find("a=sctp-port:5000") != std::string::npos)
      << answer_;

  // aiortc's channel arrives through its OPEN, and its first messages with
  // it.
  ASSERT_TRUE(WaitFor([&] { return observer_.remote.count("chat") > 0; }))
      << peer_.output();
  ScChannelRecord* chat = nullptr;
  {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    chat = observer_.remote["chat"].get();
  }
  EXPECT_TRUE(Saw(chat, "text:hello from aiortc")) << peer_.output();
  EXPECT_TRUE(Saw(chat, "binary:000102ff")) << peer_.output();
  EXPECT_EQ(DataChannelInterface::kOpen, chat->channel()->state());

  // Ours to aiortc, and aiortc's answers back.
  ASSERT_TRUE(chat->channel()->Send(DataBuffer("hello from corvane")));
  EXPECT_TRUE(WaitForPeer(
      {{"event", "text"}, {"label", "chat"}, {"data", "hello from corvane"}}))
      << peer_.output();
  EXPECT_TRUE(Saw(chat, "text:echo:hello from corvane"));
  const uint8_t octets[] = {0x10, 0x20, 0x30};
  ASSERT_TRUE(chat->channel()->Send(
      DataBuffer(rtc::CopyOnWriteBuffer(octets, sizeof(octets)), true)));
  EXPECT_TRUE(
      WaitForPeer({{"event", "binary"}, {"label", "chat"}, {"hex", "102030"}}))
      << peer_.output();
  EXPECT_TRUE(Saw(chat, "binary:302010"));
  // A message above one SCTP packet arrives whole.
  const std::string large(5000, 'x');
  ASSERT_TRUE(chat->channel()->Send(DataBuffer(large)));
  EXPECT_TRUE(Saw(chat, "text:echo:" + large));

  // A channel we open reaches aiortc through our OPEN and opens on its ACK.
  // Made and observed in one signaling-thread task: the channel reports its
  // opening to the observer it has by then.
  rtc::scoped_refptr<DataChannelInterface> mine =
      signaling_->Invoke<rtc::scoped_refptr<DataChannelInterface>>(
          RTC_FROM_HERE, [this] {
            DataChannelInit init;
            rtc::scoped_refptr<DataChannelInterface> channel =
                pc_->CreateDataChannel("ours", &init);
            if (channel) {
              ours_ = std::make_unique<ScChannelRecord>(&shared_, channel);
              channel->RegisterObserver(ours_.get());
            }
            return channel;
          });
  ASSERT_TRUE(mine);
  EXPECT_TRUE(WaitForPeer({{"event", "open"}, {"label", "ours"}}))
      << peer_.output();
  EXPECT_TRUE(
      Saw(ours_.get(), "state:" + std::to_string(DataChannelInterface::kOpen)));
  ASSERT_TRUE(mine->Send(DataBuffer("ping")));
  EXPECT_TRUE(Saw(ours_.get(), "text:echo:ping"));
  EXPECT_NE(mine->id(), chat->channel()->id());

  // Closing resets the stream both ways: aiortc sees the close and ours
  // completes.
  mine->Close();
  EXPECT_TRUE(WaitForPeer({{"event", "closed"}, {"label", "ours"}}))
      << peer_.output();
  EXPECT_TRUE(Saw(ours_.get(),
                  "state:" + std::to_string(DataChannelInterface::kClosed)));
  // The other channel still works.
  ASSERT_TRUE(chat->channel()->Send(DataBuffer("still here")));
  EXPECT_TRUE(Saw(chat, "text:echo:still here"));
}

}  // namespace nbr_peer_connection_sctp_aiortc_test
}  // namespace vexo
