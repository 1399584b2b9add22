// The taps through which a stream's audio frame receiver sees its encoded
// audio on the external encoded-audio path: the sent tap in front of the
// external input node tells of each unit the node took, with its payload
// and info, and of none it refused; the received tap tells of each unit
// the external output node hands the proxy.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media_engine/framework/nbr_memory.h"
#include "media_engine/pipelines/nbr_audio_receive_pipeline.h"
#include "media_engine/pipelines/nbr_audio_send_pipeline.h"

namespace nbr {
namespace nbr_encoded_audio_taps_test {

std::unique_ptr<NBRBuffer> Unit(const std::string& payload, int32_t codec) {
  auto buffer = NBRBuffer::Create(kEncodedAudio);
  auto memory = std::make_shared<NBRCpuMemory>(payload.size());
  memory->append(reinterpret_cast<const uint8_t*>(payload.data()),
                 payload.size());
  buffer->append_shared_memory(memory);
  buffer->encoded_audio_info()->codec_id = codec;
  buffer->encoded_audio_info()->sample_rate = 48000;
  return buffer;
}

std::string PayloadOf(const NBRBuffer& buffer) {
  std::string out;
  for (const auto& memory : buffer.memories()) {
    const NBRCpuMemory* cpu = memory ? memory->as_cpu_memory() : nullptr;
    if (cpu && cpu->data())
      out.append(reinterpret_cast<const char*>(cpu->data()), cpu->size());
  }
  return out;
}

// A push sink answering a fixed code and keeping what it took.
class Node : public NBREncodedAudioPushSink {
 public:
  explicit Node(int32_t code) : code_(code) {}
  int32_t kind() const override { return 3; }
  int32_t push(std::unique_ptr<NBRBuffer> buffer) override {
    if (buffer)
      taken.push_back(PayloadOf(*buffer));
    return code_;
  }
  std::vector<std::string> taken;

 private:
  const int32_t code_;
};

// Records the encoded units it is told of, as "<payload>/<codec>".
class Receiver : public NBRAudioFrameReceiver {
 public:
  void on_audio_unit(std::unique_ptr<NBRAudioUnit>) override {}
  void on_output_stream_id(int32_t) override {}
  void on_received_encoded_audio(const NBRBuffer& unit) override {
    received.push_back(PayloadOf(unit) + "/" +
                       std::to_string(unit.encoded_audio_info()->codec_id));
  }
  void on_sent_encoded_audio(const NBRBuffer& unit) override {
    sent.push_back(PayloadOf(unit) + "/" +
                   std::to_string(unit.encoded_audio_info()->codec_id));
  }
  std::vector<std::string> received;
  std::vector<std::string> sent;
};

TEST(NbrEncodedAudioTapsTest, SentTapTellsOfTakenUnitsOnly) {
  Node node(0);
  Receiver receiver;
  NBRSentEncodedAudioTap tap(&node, &receiver);
  EXPECT_EQ(3, tap.kind());
  EXPECT_EQ(0, tap.push(Unit("abc", 10001)));
  EXPECT_EQ(0, tap.push(Unit("de", 10001)));
  EXPECT_EQ((std::vector<std::string>{"abc", "de"}), node.taken);
  EXPECT_EQ((std::vector<std::string>{"abc/10001", "de/10001"}), receiver.sent);
  EXPECT_TRUE(receiver.received.empty());

  Node refusing(2);
  Receiver told;
  NBRSentEncodedAudioTap refused(&refusing, &told);
  EXPECT_EQ(2, refused.push(Unit("x", 10001)));
  EXPECT_EQ(2, refused.push(nullptr));
  EXPECT_TRUE(told.sent.empty());
}

TEST(NbrEncodedAudioTapsTest, SentTapInTheProxySlot) {
  // The proxy hands pushes to the tap, which passes them to the node; once
  // the slot is emptied (the node goes) pushes are refused without a call.
  NBRMediaTransportInternalProxy proxy;
  Node node(0);
  Receiver receiver;
  NBRSentEncodedAudioTap tap(&node, &receiver);
  proxy.set_receiver(&tap);
  EXPECT_EQ(0, proxy.push_encoded_audio(Unit("p1", 10004)));
  proxy.clear_receiver();
  EXPECT_EQ(2, proxy.push_encoded_audio(Unit("p2", 10004)));
  EXPECT_EQ(std::vector<std::string>{"p1/10004"}, receiver.sent);
}

TEST(NbrEncodedAudioTapsTest, ReceivedTapTellsOfDeliveredUnits) {
  NBRMediaTransportInternalProxy proxy;
  Receiver receiver;
  NBRReceivedEncodedAudioTap tap(&receiver);
  proxy.set_encoded_receiver(&tap);
  proxy.deliver_encoded_audio(Unit("r1", 10001));
  proxy.deliver_encoded_audio(nullptr);
  proxy.set_encoded_receiver(nullptr);
  proxy.deliver_encoded_audio(Unit("r2", 10001));
  EXPECT_EQ(std::vector<std::string>{"r1/10001"}, receiver.received);
  EXPECT_TRUE(receiver.sent.empty());
}

}  // namespace nbr_encoded_audio_taps_test
}  // namespace nbr
