// Payload decryption of the audio jitter buffer node: what the decryptor is
// given, what reaches the packet buffer, and what is dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "base/rtc/frame_decryptor.h"
#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "media_engine/audio_jitter_buffer/nbr_net_audio_jitter_buffer_node.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace ajb_node_decrypt_test {

constexpr uint32_t kDecPipelineId = 9;
constexpr uint8_t kDecOpusPt = 111;
constexpr uint8_t kDecKey = 0x5a;
// The double's authentication tag: ciphertext = (plaintext ^ key) + tag.
constexpr size_t kDecTagSize = 4;

// A 20 ms SILK wideband Opus frame (code 0, no in-band FEC) of `size`
// octets.
std::vector<uint8_t> DecPlainFrame(size_t size, uint8_t seed) {
  std::vector<uint8_t> frame(size);
  for (size_t i = 0; i < size; ++i)
    frame[i] = static_cast<uint8_t>(seed + 3 * i);
  frame[0] = 9 << 3;
  frame[1] = 0;
  return frame;
}

std::vector<uint8_t> DecSeal(const std::vector<uint8_t>& plain) {
  std::vector<uint8_t> sealed;
  for (uint8_t octet : plain)
    sealed.push_back(octet ^ kDecKey);
  sealed.insert(sealed.end(), kDecTagSize, 0xee);
  return sealed;
}

struct DecPacketSpec {
  uint16_t seq = 1;
  uint32_t ts = 960;
  std::vector<uint32_t> csrcs;
  size_t padding = 0;
};

std::unique_ptr<NBRBuffer> DecPacket(const DecPacketSpec& spec,
                                     const std::vector<uint8_t>& payload) {
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
  packet.SetPayloadType(kDecOpusPt);
  packet.SetSequenceNumber(spec.seq);
  packet.SetTimestamp(spec.ts);
  packet.SetSsrc(0x4321);
  if (!spec.csrcs.empty()) {
    EXPECT_TRUE(packet.SetCsrcs(spec.csrcs));
  }
  uint8_t* out = packet.AllocatePayload(payload.size());
  std::copy(payload.begin(), payload.end(), out);
  if (spec.padding > 0) {
    EXPECT_TRUE(packet.SetPadding(spec.padding));
  }
  packet.info()->packet_type = 4;
  return packet.Release();
}

// A decryptor that removes the XOR and the tag and records every call. Its
// status, the extra room it asks for and an override of the reported
// plaintext length are set by the test.
class DecryptorDouble : public rtc::FrameDecryptor {
 public:
  int32_t Decrypt(rtc::FrameMediaType media_type,
                  const std::vector<uint32_t>& csrcs,
                  const uint8_t* additional_data,
                  size_t additional_data_size,
                  const uint8_t* encrypted_frame,
                  size_t encrypted_size,
                  uint8_t* frame,
                  size_t frame_capacity,
                  size_t* bytes_written) override {
    ++decrypt_calls;
    decrypt_media_type = media_type;
    seen_csrcs = csrcs;
    seen_additional_data = additional_data != nullptr;
    seen_additional_data_size = additional_data_size;
    seen_ciphertext.assign(encrypted_frame, encrypted_frame + encrypted_size);
    seen_capacity = frame_capacity;
    size_t plain =
        encrypted_size >= kDecTagSize ? encrypted_size - kDecTagSize : 0;
    plain = std::min(plain, frame_capacity);
    for (size_t i = 0; i < plain; ++i)
      frame[i] = encrypted_frame[i] ^ kDecKey;
    *bytes_written =
        reported_size >= 0 ? static_cast<size_t>(reported_size) : plain;
    return status;
  }

  size_t GetMaxPlaintextByteSize(rtc::FrameMediaType media_type,
                                 size_t encrypted_size) override {
    size_media_type = media_type;
    size_query = encrypted_size;
    return encrypted_size + extra_room;
  }

  int32_t status = kOk;
  int64_t reported_size = -1;  // -1: the true plaintext length
  size_t extra_room = 0;

  int decrypt_calls = 0;
  rtc::FrameMediaType decrypt_media_type = rtc::FrameMediaType::kVideo;
  rtc::FrameMediaType size_media_type = rtc::FrameMediaType::kVideo;
  std::vector<uint32_t> seen_csrcs;
  bool seen_additional_data = true;
  size_t seen_additional_data_size = 1;
  std::vector<uint8_t> seen_ciphertext;
  size_t seen_capacity = 0;
  size_t size_query = 0;
};

class AjbDecryptFixture : public ::testing::Test {
 protected:
  AjbDecryptFixture()
      : context_(0),
        description_{static_cast<int32_t>(kDecPipelineId), 1},
        pipeline_(&registry_, &context_, "audio", &manager_, &description_),
        decryptor_(new rtc::RefCountedObject<DecryptorDouble>()) {
    context_.add_audio_recv_pipeline(kDecPipelineId);
    AudioJitterBufferConfig config;
    config.pipeline_id = kDecPipelineId;
    node_ = std::make_unique<NBRNetAudioJitterBufferNode>(&config, &clock_);
    node_->set_pipeline(&pipeline_);
    AudioCodecInfo opus;
    opus.codec_id = 10001;
    opus.sample_rate = 48000;
    opus.channels = 1;
    node_->RegisterCodec(kDecOpusPt, opus);
  }

  void Play() {
    ASSERT_EQ(0, node_->set_state(kReady));
    ASSERT_EQ(0, node_->set_state(kPlaying));
  }

  // The payload of the one frame the node hands out next.
  std::vector<uint8_t> PullPayload(uint32_t* timestamp, uint16_t* seq) {
    AudioPullRequest request;
    std::unique_ptr<NBRBuffer> out;
    EXPECT_EQ(0, node_->GetAudio(nullptr, &out, &request));
    if (!out || out->memories().empty())
      return {};
    *timestamp = out->encoded_audio_info()->rtp_timestamp;
    *seq = out->encoded_audio_info()->sequence_number;
    const NBRCpuMemory* memory = out->memory(0)->as_cpu_memory();
    return std::vector<uint8_t>(memory->data(),
                                memory->data() + memory->size());
  }

  test::AjbFakeClock clock_;
  NBRGlobalContext context_;
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  NBRPipeline pipeline_;
  rtc::scoped_refptr<rtc::RefCountedObject<DecryptorDouble>> decryptor_;
  std::unique_ptr<NBRNetAudioJitterBufferNode> node_;
};

TEST_F(AjbDecryptFixture, DecryptedPayloadReplacesCiphertextHeaderKept) {
  Play();
  node_->SetFrameDecryptor(decryptor_);
  const std::vector<uint8_t> plain = DecPlainFrame(40, 7);
  const std::vector<uint8_t> sealed = DecSeal(plain);
  DecPacketSpec spec;
  spec.seq = 500;
  spec.ts = 96000;
  spec.csrcs = {0x11111111, 0x22222222, 0x33333333};
  spec.padding = 6;
  EXPECT_EQ(0, node_->OnPush(nullptr, DecPacket(spec, sealed)));

  ASSERT_EQ(1, decryptor_->decrypt_calls);
  EXPECT_EQ(rtc::FrameMediaType::kAudio, decryptor_->decrypt_media_type);
  EXPECT_EQ(rtc::FrameMediaType::kAudio, decryptor_->size_media_type);
  EXPECT_EQ(spec.csrcs, decryptor_->seen_csrcs);
  EXPECT_FALSE(decryptor_->seen_additional_data);
  EXPECT_EQ(0u, decryptor_->seen_additional_data_size);
  // The room asked for covers everything behind the header; the ciphertext
  // itself stops before the RTP padding.
  EXPECT_EQ(sealed.size() + spec.padding, decryptor_->size_query);
  EXPECT_EQ(sealed.size() + spec.padding, decryptor_->seen_capacity);
  EXPECT_EQ(sealed, decryptor_->seen_ciphertext);

  ASSERT_EQ(1u, node_->PacketCount());
  uint32_t ts = 0;
  uint16_t seq = 0;
  EXPECT_EQ(plain, PullPayload(&ts, &seq));
  EXPECT_EQ(spec.ts, ts);
  EXPECT_EQ(spec.seq, seq);
}

// Every way a decryption can go wrong drops the packet the way an empty
// payload is dropped: nothing reaches the buffer and the push succeeds.
TEST_F(AjbDecryptFixture, FailedDecryptionDropsThePacket) {
  struct Case {
    const char* name;
    int32_t status;
    int64_t reported_size;
    const char* extra_log;
  };
  const Case cases[] = {
      {"failure status", 2, -1, nullptr},
      {"nothing written", DecryptorDouble::kOk, 0, nullptr},
      // Claims one octet more than the area it was given.
      {"oversize", DecryptorDouble::kOk, 45, "FrameDecryptor wrote 45"},
      {"far oversize", DecryptorDouble::kOk, 1 << 20, "dropping packet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    node_ = nullptr;
    AudioJitterBufferConfig config;
    config.pipeline_id = kDecPipelineId;
    node_ = std::make_unique<NBRNetAudioJitterBufferNode>(&config, &clock_);
    node_->set_pipeline(&pipeline_);
    AudioCodecInfo opus;
    opus.codec_id = 10001;
    opus.sample_rate = 48000;
    node_->RegisterCodec(kDecOpusPt, opus);
    Play();
    rtc::scoped_refptr<DecryptorDouble> decryptor(
        new rtc::RefCountedObject<DecryptorDouble>());
    decryptor->status = c.status;
    decryptor->reported_size = c.reported_size;
    node_->SetFrameDecryptor(decryptor);

    test::LogCapture log;
    const std::vector<uint8_t> sealed = DecSeal(DecPlainFrame(40, 1));
    ASSERT_EQ(44u, sealed.size());
    EXPECT_EQ(0, node_->OnPush(nullptr, DecPacket(DecPacketSpec(), sealed)));
    EXPECT_EQ(1, decryptor->decrypt_calls);
    EXPECT_EQ(0u, node_->PacketCount());
    EXPECT_TRUE(log.Contains("payload data null and size zero!"));
    if (c.extra_log) {
      EXPECT_TRUE(log.Contains(c.extra_log));
    } else {
      EXPECT_FALSE(log.Contains("dropping packet"));
    }
  }
}

// A decryptor that asks for extra room may report any length up to it.
TEST_F(AjbDecryptFixture, PlaintextMayUseTheWholeArea) {
  Play();
  decryptor_->extra_room = 8;
  decryptor_->reported_size = 52;  // 44 octets + 8 of room
  node_->SetFrameDecryptor(decryptor_);
  EXPECT_EQ(0,
            node_->OnPush(nullptr, DecPacket(DecPacketSpec(),
                                             DecSeal(DecPlainFrame(40, 2)))));
  EXPECT_EQ(52u, decryptor_->seen_capacity);
  ASSERT_EQ(1u, node_->PacketCount());
  uint32_t ts = 0;
  uint16_t seq = 0;
  EXPECT_EQ(52u, PullPayload(&ts, &seq).size());
}

TEST_F(AjbDecryptFixture, WithoutDecryptorPayloadIsUsedAsIs) {
  Play();
  const std::vector<uint8_t> plain = DecPlainFrame(40, 3);
  DecPacketSpec spec;
  spec.csrcs = {7};
  EXPECT_EQ(0, node_->OnPush(nullptr, DecPacket(spec, plain)));
  uint32_t ts = 0;
  uint16_t seq = 0;
  EXPECT_EQ(plain, PullPayload(&ts, &seq));
  EXPECT_EQ(0, decryptor_->decrypt_calls);
}

TEST_F(AjbDecryptFixture, RequiredEncryptionWithoutDecryptorDropsPacket) {
  Play();
  node_->SetFrameEncryptionRequired(true);
  test::LogCapture log;
  EXPECT_EQ(0, node_->OnPush(nullptr,
                             DecPacket(DecPacketSpec(), DecPlainFrame(40, 4))));
  EXPECT_TRUE(
      log.Contains("FrameDecryptor required but not set, dropping packet"));
  EXPECT_EQ(0u, node_->PacketCount());

  // A decryptor given afterwards opens the next packets.
  node_->SetFrameDecryptor(decryptor_);
  DecPacketSpec next;
  next.seq = 2;
  next.ts = 1920;
  EXPECT_EQ(0, node_->OnPush(nullptr,
                             DecPacket(next, DecSeal(DecPlainFrame(40, 5)))));
  EXPECT_EQ(1u, node_->PacketCount());
}

// Configuring the node again forgets the decryptor: the next packet's payload
// is buffered as it arrived.
TEST_F(AjbDecryptFixture, ReconfigurationDropsTheDecryptor) {
  Play();
  node_->SetFrameDecryptor(decryptor_);
  EXPECT_EQ(0,
            node_->OnPush(nullptr, DecPacket(DecPacketSpec(),
                                             DecSeal(DecPlainFrame(40, 6)))));
  EXPECT_EQ(1, decryptor_->decrypt_calls);
  EXPECT_FALSE(decryptor_->HasOneRef());

  ASSERT_EQ(0, node_->set_state(kNull));
  Play();
  // The node let go of its reference at configuration.
  EXPECT_TRUE(decryptor_->HasOneRef());
  const std::vector<uint8_t> plain = DecPlainFrame(40, 8);
  DecPacketSpec spec;
  spec.seq = 9;
  spec.ts = 9 * 960;
  EXPECT_EQ(0, node_->OnPush(nullptr, DecPacket(spec, plain)));
  EXPECT_EQ(1, decryptor_->decrypt_calls);
  uint32_t ts = 0;
  uint16_t seq = 0;
  EXPECT_EQ(plain, PullPayload(&ts, &seq));
}

// The decryptor is replaced while packets arrive on the transport's thread:
// every packet is opened by one of the decryptors or, in the moments without
// one, dropped as encryption requires.
TEST_F(AjbDecryptFixture, DecryptorSwappedWhilePacketsArrive) {
  Play();
  node_->SetFrameEncryptionRequired(true);
  rtc::scoped_refptr<rtc::RefCountedObject<DecryptorDouble>> other(
      new rtc::RefCountedObject<DecryptorDouble>());
  constexpr int kDecPackets = 200;
  std::thread transport([this] {
    for (int i = 0; i < kDecPackets; ++i) {
      DecPacketSpec spec;
      spec.seq = static_cast<uint16_t>(i);
      spec.ts = static_cast<uint32_t>(i) * 960;
      EXPECT_EQ(
          0, node_->OnPush(nullptr,
                           DecPacket(spec, DecSeal(DecPlainFrame(
                                               40, static_cast<uint8_t>(i))))));
    }
  });
  for (int i = 0; i < kDecPackets; ++i) {
    if (i % 3 == 2)
      node_->SetFrameDecryptor(nullptr);
    else if (i % 3 == 1)
      node_->SetFrameDecryptor(other);
    else
      node_->SetFrameDecryptor(decryptor_);
  }
  transport.join();
  EXPECT_LE(decryptor_->decrypt_calls + other->decrypt_calls, kDecPackets);
}

}  // namespace ajb_node_decrypt_test
}  // namespace nbr
