// A real call with python3-aiortc offering a data channel: both ends say how
// large a message they take ("max-message-size"), and our channels honour
// aiortc's size: a message of exactly that size arrives whole, one octet
// more is refused by Send while the channel stays open and usable.
#include <string>

#include "tests/pc/aiortc_data_channel_call.h"

namespace vexo {
namespace aiortc_data_channel_interop_test {

using aiortc_data_channel_call::ScChannelRecord;
using AiortcInteropTest = aiortc_data_channel_call::AiortcDataChannelCallTest;

// The lines of the first section of `kind` ("application", ...) in `sdp`.
std::string SectionOf(const std::string& sdp, const std::string& kind) {
  const size_t start = sdp.find("m=" + kind + " ");
  if (start == std::string::npos)
    return std::string();
  const size_t end = sdp.find("\nm=", start);
  return sdp.substr(start,
                    end == std::string::npos ? std::string::npos : end - start);
}

TEST_F(AiortcInteropTest, MessageSizeOfferedAndHonoured) {
  ASSERT_TRUE(
      peer_.Start({"/usr/bin/python3", std::string(VEXO_TEST_DATA_DIR) +
                                           "/pc/aiortc_data_channel_peer.py"}));
  const Json::Value offer = WaitForOffer();
  ASSERT_TRUE(offer.isObject()) << peer_.output();
  const std::string offer_sdp = offer["sdp"].asString();
  const std::string offered_data = SectionOf(offer_sdp, "application");
  const size_t mms = offered_data.find("a=max-message-size:");
  ASSERT_NE(std::string::npos, mms) << offer_sdp;
  const size_t peer_limit = std::stoul(offered_data.substr(mms + 19));
  ASSERT_GT(peer_limit, 0u);
  ASSERT_LT(peer_limit, 16u * 1024 * 1024);

  AnswerOffer(offer_sdp);
  EXPECT_NE(
      std::string::npos,
      SectionOf(answer_, "application").find("a=max-message-size:16777216\r\n"))
      << answer_;

  ASSERT_TRUE(WaitFor([&] { return observer_.remote.count("chat") > 0; }))
      << peer_.output();
  ScChannelRecord* chat = nullptr;
  {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    chat = observer_.remote["chat"].get();
  }
  EXPECT_TRUE(Saw(chat, "text:hello from aiortc")) << peer_.output();

  // A binary message of exactly the peer's size arrives whole (aiortc
  // reports its size).
  const std::string octets(peer_limit, '\x5a');
  ASSERT_TRUE(chat->channel()->Send(
      DataBuffer(rtc::CopyOnWriteBuffer(octets.data(), octets.size()), true)));
  EXPECT_TRUE(WaitForPeer({{"event", "binary"},
                           {"label", "chat"},
                           {"size", std::to_string(peer_limit)}}))
      << peer_.output().substr(0, 2000);

  // One octet more is refused here; the channel stays open and usable.
  const std::string larger(peer_limit + 1, '\x5a');
  EXPECT_FALSE(chat->channel()->Send(
      DataBuffer(rtc::CopyOnWriteBuffer(larger.data(), larger.size()), true)));
  EXPECT_EQ(DataChannelInterface::kOpen, chat->channel()->state());
  ASSERT_TRUE(chat->channel()->Send(DataBuffer("after the refusal")));
  EXPECT_TRUE(Saw(chat, "text:echo:after the refusal"));
}

}  // namespace aiortc_data_channel_interop_test
}  // namespace vexo
