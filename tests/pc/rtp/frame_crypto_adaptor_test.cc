#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/ref_counted_object.h"
#include "pc/rtp/receiver_decryptor_adaptor.h"
#include "pc/rtp/sender_encryptor_adaptor.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace frame_crypto_adaptor_test_impl {

// XORs with a key byte and appends a 4-octet tag carrying the SSRC's low
// byte and the media type; the decryptor checks and strips the tag.
class XorEncryptor : public rtc::FrameEncryptor {
 public:
  int32_t Encrypt(rtc::FrameMediaType media_type,
                  uint32_t ssrc,
                  const uint8_t*,
                  size_t,
                  const uint8_t* frame,
                  size_t frame_size,
                  uint8_t* out,
                  size_t capacity,
                  size_t* written) override {
    ++calls;
    if (status != 0)
      return status;
    if (claim_written) {
      *written = claim_written;
      return 0;
    }
    if (frame_size + 4 > capacity)
      return -1;
    for (size_t i = 0; i < frame_size; ++i)
      out[i] = frame[i] ^ 0x5a;
    out[frame_size] = 'T';
    out[frame_size + 1] = 'G';
    out[frame_size + 2] = static_cast<uint8_t>(ssrc);
    out[frame_size + 3] = static_cast<uint8_t>(media_type);
    *written = frame_size + 4;
    return 0;
  }
  int calls = 0;
  int32_t status = 0;
  size_t claim_written = 0;
};

class XorDecryptor : public rtc::FrameDecryptor {
 public:
  int32_t Decrypt(rtc::FrameMediaType media_type,
                  const std::vector<uint32_t>&,
                  const uint8_t*,
                  size_t,
                  const uint8_t* encrypted,
                  size_t size,
                  uint8_t* out,
                  size_t capacity,
                  size_t* written) override {
    ++calls;
    if (size < 4 || encrypted[size - 4] != 'T' ||
        encrypted[size - 1] != static_cast<uint8_t>(media_type))
      return 1;
    if (size - 4 > capacity)
      return 2;
    for (size_t i = 0; i + 4 < size; ++i)
      out[i] = encrypted[i] ^ 0x5a;
    *written = size - 4;
    return 0;
  }
  size_t GetMaxPlaintextByteSize(rtc::FrameMediaType, size_t size) override {
    return size;
  }
  int calls = 0;
};

std::shared_ptr<nbr::NBRCpuMemory> Frame(const std::string& text) {
  auto frame = std::make_shared<nbr::NBRCpuMemory>(text.size() + 1);
  frame->append(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return frame;
}

std::string Text(const std::shared_ptr<nbr::NBRCpuMemory>& frame) {
  return std::string(reinterpret_cast<const char*>(frame->data()),
                     static_cast<size_t>(frame->size()));
}

TEST(FrameCryptoAdaptorTest, RoundTripForKnownStreams) {
  auto encryptor = rtc::make_ref_counted<XorEncryptor>();
  auto decryptor = rtc::make_ref_counted<XorDecryptor>();
  AudioSenderEncryptorAdaptor audio_out({"s1", ""}, encryptor, nullptr);
  AudioReceiverDecryptorAdaptor audio_in({"s1"}, decryptor, nullptr);
  VideoSenderEncryptorAdaptor video_out({"s2"}, encryptor, nullptr);
  VideoReceiverDecryptorAdaptor video_in({"s2"}, decryptor, nullptr);

  auto sealed = audio_out.on_audio_stream_encyption("s1", Frame("hello"));
  ASSERT_NE(sealed, nullptr);
  EXPECT_EQ(sealed->size(), 9u);
  EXPECT_NE(Text(sealed).substr(0, 5), "hello");
  auto opened = audio_in.on_audio_stream_decyption("s1", sealed);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(Text(opened), "hello");

  auto vsealed = video_out.on_video_stream_encyption("s2", Frame("frame"));
  ASSERT_NE(vsealed, nullptr);
  auto vopened = video_in.on_video_stream_decyption("s2", vsealed);
  ASSERT_NE(vopened, nullptr);
  EXPECT_EQ(Text(vopened), "frame");
  // An audio-sealed frame does not open as video.
  EXPECT_EQ(video_in.on_video_stream_decyption("s2", sealed), nullptr);

  // An empty stream id matches an empty entry; empty frames pass as empty.
  auto empty = audio_out.on_audio_stream_encyption(
      "", std::make_shared<nbr::NBRCpuMemory>(nullptr, 0, false));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->size(), 4u);
}

TEST(FrameCryptoAdaptorTest, UnknownStreamsAndFailuresDropTheFrame) {
  auto encryptor = rtc::make_ref_counted<XorEncryptor>();
  auto decryptor = rtc::make_ref_counted<XorDecryptor>();
  AudioSenderEncryptorAdaptor out({"s1"}, encryptor, nullptr);
  AudioReceiverDecryptorAdaptor in({"s1"}, decryptor, nullptr);
  rtc::test::CapturingLogSink log;

  EXPECT_EQ(out.on_audio_stream_encyption("other", Frame("x")), nullptr);
  EXPECT_TRUE(log.Contains(
      "AudioSenderEncryptorAdaptor::on_audio_stream_encyption: No stream_id "
      "exists"));
  EXPECT_EQ(encryptor->calls, 0);
  EXPECT_EQ(in.on_audio_stream_decyption("", Frame("x")), nullptr);
  EXPECT_TRUE(log.Contains(
      "AudioReceiverDecryptorAdaptor::on_audio_stream_decyption: No stream_id "
      "exists."));
  EXPECT_EQ(decryptor->calls, 0);

  // A failing status or an impossible length never passes the plain frame.
  encryptor->status = 3;
  EXPECT_EQ(out.on_audio_stream_encyption("s1", Frame("secret")), nullptr);
  encryptor->status = 0;
  encryptor->claim_written =
      6 + SenderEncryptorAdaptorBase::kEncryptionOverhead + 1;
  EXPECT_EQ(out.on_audio_stream_encyption("s1", Frame("secret")), nullptr);
  EXPECT_EQ(in.on_audio_stream_decyption("s1", Frame("tampered")), nullptr);
  EXPECT_TRUE(log.Contains("frame dropped"));
}

TEST(FrameCryptoAdaptorTest, OtherDirectionsPassFramesUnchanged) {
  auto encryptor = rtc::make_ref_counted<XorEncryptor>();
  AudioSenderEncryptorAdaptor audio({"s"}, encryptor, nullptr);
  auto frame = Frame("abc");
  EXPECT_EQ(audio.on_video_stream_encyption("s", frame), frame);
  EXPECT_EQ(audio.on_audio_stream_decyption("s", frame), frame);
  EXPECT_EQ(audio.on_video_stream_decyption("s", frame), frame);
  EXPECT_EQ(encryptor->calls, 0);
}

}  // namespace frame_crypto_adaptor_test_impl
}  // namespace vexo
