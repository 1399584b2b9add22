// The payload encryption node between two nodes of a pipeline: what it
// encrypts and leaves clear, what it drops, and the custom handler paths.
#include "media_engine/net/encryption/nbr_net_encryption_node.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "tests/media_engine/log_capture.h"
#include "vexortc/vexo_rtc_frame_observer.h"

namespace nbr {
namespace nbr_net_encryption_node_test {

constexpr int32_t kEnPipeline = 51;
const char kEnKey[] = "0123456789abcdef0123456789ABCDEF";

// Each reading moves time on by 3 ms.
class EnClock : public NbrClock {
 public:
  int64_t NowNs() override {
    now_ns += 3000000;
    return now_ns;
  }
  int64_t now_ns = 0;
};

class EnSink : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& b) override {
    got.push_back(std::move(b));
    return 0;
  }
  std::vector<std::unique_ptr<NBRBuffer>> got;
};

// The application's handler: XOR with a mask, one marker octet in front
// when encrypting. Refuses to encrypt while `refuse` is set (not by content:
// after the cipher the input begins with a random IV).
class EnXorHandler : public vexortc::IEncryptHandler {
 public:
  int onEncryptRawData(const uint8_t* data,
                       int size,
                       uint8_t* out,
                       int capacity) override {
    ++encrypts;
    if (refuse)
      return 0;
    if (size + 1 > capacity)
      return -1;
    out[0] = 0xC5;
    for (int i = 0; i < size; ++i)
      out[i + 1] = data[i] ^ 0x5A;
    return size + 1;
  }
  int onDecryptRawData(const uint8_t* data,
                       int size,
                       uint8_t* out,
                       int capacity) override {
    ++decrypts;
    if (size < 1 || data[0] != 0xC5 || size - 1 > capacity)
      return 0;
    for (int i = 1; i < size; ++i)
      out[i - 1] = data[i] ^ 0x5A;
    return size - 1;
  }
  bool refuse = false;
  int encrypts = 0;
  int decrypts = 0;
};

std::vector<uint8_t> EnPayload(size_t n) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i)
    p[i] = static_cast<uint8_t>(i * 11 + 3);
  return p;
}

std::unique_ptr<NBRBuffer> EnPacket(const std::vector<uint8_t>& payload) {
  const RtpExtensionMap map = {{kRtpExtensionAbsoluteSendTime, 3}};
  NBRNetRtpPacket p = NBRNetRtpPacket::Create(map, 1450);
  p.SetPayloadType(111);
  p.SetSequenceNumber(4321);
  p.SetSsrc(0x01020304);
  p.SetTimestamp(777);
  p.SetMarker(true);
  NBRRtpSpan ast = p.AllocateExtension(kRtpExtensionAbsoluteSendTime, 3);
  ast.data[0] = 0x12;
  uint8_t* out = p.AllocatePayload(payload.size());
  std::copy(payload.begin(), payload.end(), out);
  return p.Release();
}

std::vector<uint8_t> EnHeader(std::unique_ptr<NBRBuffer>* b) {
  NBRNetRtpPacket p(std::move(*b));
  std::vector<uint8_t> header(p.header_memory()->data(),
                              p.header_memory()->data() + p.headers_size());
  *b = p.Release();
  return header;
}

std::vector<uint8_t> EnBody(std::unique_ptr<NBRBuffer>* b) {
  NBRNetRtpPacket p(std::move(*b));
  std::vector<uint8_t> body(p.payload(), p.payload() + p.payload_size());
  *b = p.Release();
  return body;
}

class EncryptionNodeFixture : public ::testing::Test {
 protected:
  EncryptionNodeFixture() : context_(0) {
    context_.add_network_pipeline(kEnPipeline, true, 1);
    registry_.set("net_encryption",
                  std::make_unique<NBRNetEncryptionNodeFactory>());
    description_.pipeline_id = kEnPipeline;
    pipeline_ = std::make_unique<NBRPipeline>(&registry_, &context_, "en",
                                              &manager_, &description_);
  }

  // A node of the given setup between nothing and a sink of its own.
  NBRNetEncryptionNode* Make(int32_t type,
                             bool encrypt,
                             std::shared_ptr<NBREncryptionProcessor> adapter,
                             const std::string& key = kEnKey,
                             bool play = true) {
    NBRNetEncryptionSettings settings;
    settings.key = key;
    settings.encryption_type = type;
    settings.encrypt = encrypt;
    settings.custom_handler = std::move(adapter);
    settings.clock = clock_;
    auto* node = static_cast<NBRNetEncryptionNode*>(pipeline_->create_node(
        encrypt ? "NEnc" : "NEncD", "net_encryption", &settings));
    EXPECT_NE(node, nullptr);
    sinks_.push_back(std::make_unique<EnSink>());
    EXPECT_TRUE(NBRNode::connect(node, {}, sinks_.back().get(), {}, 0));
    node->set_ports_active(true);
    sinks_.back()->set_ports_active(true);
    EXPECT_EQ(node->set_state(kReady), 0);
    if (play) {
      EXPECT_EQ(node->set_state(kPlaying), 0);
    }
    return node;
  }

  // Pushes into `node` and returns what reached its sink (null if nothing).
  std::unique_ptr<NBRBuffer> Through(NBRNetEncryptionNode* node,
                                     std::unique_ptr<NBRBuffer> in,
                                     int32_t* result = nullptr) {
    const int32_t r = node->on_push(nullptr, in);
    if (result)
      *result = r;
    EnSink* sink =
        static_cast<EnSink*>(node->first_output_port()->peer_port()->owner());
    if (sink->got.empty())
      return nullptr;
    auto out = std::move(sink->got.front());
    sink->got.erase(sink->got.begin());
    return out;
  }

  NBRNodeFactoryRegistry registry_;
  NBRMessageManager manager_;
  NBRGlobalContext context_;
  NBRPipelineDescription description_;
  std::unique_ptr<NBRPipeline> pipeline_;
  std::shared_ptr<EnClock> clock_ = std::make_shared<EnClock>();
  std::vector<std::unique_ptr<EnSink>> sinks_;
};

TEST_F(EncryptionNodeFixture, RtpPayloadIsEncryptedHeaderStaysClear) {
  struct Case {
    int32_t type;
    size_t clear;
    size_t sealed;
  };
  const Case cases[] = {
      {2, 100, 128}, {3, 0, 32}, {4, 100, 112}, {5, 16, 32}, {2, 15, 32}};
  for (const Case& c : cases) {
    NBRNetEncryptionNode* enc = Make(c.type, true, nullptr);
    NBRNetEncryptionNode* dec = Make(c.type, false, nullptr);
    const std::vector<uint8_t> clear = EnPayload(c.clear);
    auto packet = EnPacket(clear);
    const std::vector<uint8_t> header = EnHeader(&packet);
    auto sealed = Through(enc, std::move(packet));
    ASSERT_TRUE(sealed) << c.type;
    EXPECT_EQ(EnHeader(&sealed), header) << c.type;
    EXPECT_EQ(EnBody(&sealed).size(), c.sealed) << c.type << "/" << c.clear;
    EXPECT_NE(EnBody(&sealed), clear);
    auto opened = Through(dec, std::move(sealed));
    ASSERT_TRUE(opened) << c.type;
    EXPECT_EQ(EnHeader(&opened), header);
    EXPECT_EQ(EnBody(&opened), clear) << c.type;
  }
  EXPECT_EQ(context_.find_network_statistics(kEnPipeline)
                ->recovery.encryption_time_ms.TakeMax(),
            3);
}

TEST_F(EncryptionNodeFixture, VideoFrameIsEncryptedWholeAndRebuilt) {
  NBRNetEncryptionNode* enc = Make(2, true, nullptr);
  NBRNetEncryptionNode* dec = Make(2, false, nullptr);
  const std::vector<uint8_t> annexb = {0, 0, 0, 1,    0x67, 1, 2, 3,
                                       0, 0, 1, 0x65, 9,    9, 9, 9};
  auto frame = NBRBuffer::Create(kEncodedVideo);
  frame->append_shared_memory(
      StreamMemory::FromAnnexB(annexb.data(), annexb.size()));
  auto sealed = Through(enc, std::move(frame));
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->encoded_video_info()->encrypted, 1);
  const NBRCpuMemory* block = sealed->memory(0)->as_cpu_memory();
  EXPECT_EQ(block->size(), 16u + 32u);
  auto opened = Through(dec, std::move(sealed));
  ASSERT_TRUE(opened);
  const auto* stream = dynamic_cast<const StreamMemory*>(opened->memory(0));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(
      std::vector<uint8_t>(stream->data(), stream->data() + stream->size()),
      annexb);
  EXPECT_EQ(stream->fragments().size(), 2u);
}

TEST_F(EncryptionNodeFixture, DropsWhatItCannotProcess) {
  test::LogCapture logs;
  // Not playing.
  NBRNetEncryptionNode* idle = Make(2, true, nullptr, kEnKey, false);
  int32_t result = 0;
  EXPECT_FALSE(Through(idle, EnPacket(EnPayload(20)), &result));
  EXPECT_EQ(result, kEncryptionDropped);
  // A kind the node does not handle.
  NBRNetEncryptionNode* enc = Make(2, true, nullptr);
  EXPECT_FALSE(Through(enc, NBRBuffer::Create(kEncodedAudio), &result));
  EXPECT_EQ(result, kEncryptionDropped);
  // Another key fails the padding check. The format has no integrity
  // check: with a fresh random IV per packet about one in 256 wrong-key
  // decryptions still ends in valid padding, so a few packets are tried.
  NBRNetEncryptionNode* wrong =
      Make(2, false, nullptr, "fedcba9876543210fedcba9876543210");
  bool dropped = false;
  for (int i = 0; i < 20 && !dropped; ++i) {
    auto sealed = Through(enc, EnPacket(EnPayload(40)));
    ASSERT_TRUE(sealed);
    result = 0;
    dropped = !Through(wrong, std::move(sealed), &result);
  }
  EXPECT_TRUE(dropped);
  EXPECT_EQ(result, kEncryptionDropped);
  EXPECT_TRUE(logs.Contains("AES Decyption final error "));
  // A payload shorter than the IV is no CBC payload.
  NBRNetEncryptionNode* dec = Make(2, false, nullptr);
  EXPECT_FALSE(Through(dec, EnPacket(EnPayload(10)), &result));
  EXPECT_EQ(result, kEncryptionDropped);
}

TEST_F(EncryptionNodeFixture, CustomHandlerPaths) {
  EnXorHandler handler;
  struct Case {
    int32_t type;
    bool with_handler;
    bool passes;           // something reaches the sink
    bool clear_unchanged;  // ... unchanged
    bool handler_acts;
  };
  const Case cases[] = {
      {1, false, true, true, false},    // nothing to do
      {1, true, true, false, true},     // the handler alone
      {7, true, true, false, true},     // unknown type: the handler alone
      {7, false, false, false, false},  // never sent in the clear
      {2, true, true, false, true},     // cipher, then handler
  };
  for (const Case& c : cases) {
    auto adapter = c.with_handler
                       ? NBRCustomEncryptionAdapter::ForTrack(0, "s1", &handler)
                       : nullptr;
    NBRNetEncryptionNode* enc = Make(c.type, true, adapter);
    NBRNetEncryptionNode* dec = Make(c.type, false, adapter);
    const int before = handler.encrypts;
    const std::vector<uint8_t> clear = EnPayload(33);
    auto sealed = Through(enc, EnPacket(clear));
    EXPECT_EQ(sealed != nullptr, c.passes) << c.type << c.with_handler;
    EXPECT_EQ(handler.encrypts > before, c.handler_acts) << c.type;
    if (!sealed)
      continue;
    EXPECT_EQ(EnBody(&sealed) == clear, c.clear_unchanged) << c.type;
    auto opened = Through(dec, std::move(sealed));
    ASSERT_TRUE(opened);
    EXPECT_EQ(EnBody(&opened), clear) << c.type;
  }
  // A refusal of the handler drops the buffer.
  auto adapter = NBRCustomEncryptionAdapter::ForTrack(3, "v1", &handler);
  ASSERT_TRUE(adapter);
  EXPECT_TRUE(static_cast<NBRCustomEncryptionAdapter*>(adapter.get())->video());
  NBRNetEncryptionNode* enc = Make(1, true, adapter);
  handler.refuse = true;
  int32_t result = 0;
  EXPECT_FALSE(Through(enc, EnPacket(EnPayload(8)), &result));
  EXPECT_EQ(result, kEncryptionDropped);
  handler.refuse = false;
  EXPECT_EQ(NBRCustomEncryptionAdapter::ForTrack(0, "s", nullptr), nullptr);
  EXPECT_EQ(NBRCustomEncryptionAdapter::ForTrack(4, "s", &handler), nullptr);
}

TEST_F(EncryptionNodeFixture, ReadyNeedsAPipelineContext) {
  NBRNetEncryptionSettings settings;
  settings.encryption_type = 2;
  settings.key = kEnKey;
  NBRNetEncryptionNode orphan(nullptr, settings);
  EXPECT_EQ(orphan.on_state_change(kNull, kReady), 1);
}

}  // namespace nbr_net_encryption_node_test
}  // namespace nbr
