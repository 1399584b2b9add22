// Signaling frames per second of SignalingFrameCodec: Encode plus Decode with
// zlib and AES-128-CTR, for a 600-octet acknowledgement and a 4 KiB publish
// request with SDP (payload sizes before compression). The baseline does the
// same work with the libraries alone: zlib compress2/uncompress and OpenSSL
// EVP AES-128-CTR on the same payload text (encrypt, then decrypt). Each
// side keeps its buffers, key and cipher context for the whole run.
//
// BM_SignalingFrameCodec and BM_ZlibAesCtrBaseline time each side alone;
// BM_CodecVsBaseline runs both in one loop and prints the frames per second
// of each and the ratio codec / baseline (1.0 = no overhead).
//
// compress2 and uncompress allocate and free their zlib state (about
// 256 KiB) on every call. With glibc's default trim threshold, that free can
// shrink the heap top on each call when the codec's buffers sit below it,
// and the baseline then spends most of its time in brk and TLB flushes; the
// benchmark raises the threshold once so that both sides are timed on their
// own work.
#include <malloc.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "room/signaling/signaling_frame_codec.h"

namespace {

// 16 octets 0x10..0x1f, as Base64 and raw.
constexpr char kCodecBenchKeyText[] = "EBESExQVFhcYGRobHB0eHw==";
const uint8_t kCodecBenchKey[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                                    0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b,
                                    0x1c, 0x1d, 0x1e, 0x1f};

// JSON text `members` plus a "pad" member that makes the whole payload
// ["name",body] exactly `payload_size` octets.
std::string CodecBenchBody(const std::string& name,
                           const std::string& members,
                           size_t payload_size) {
  const size_t framing = name.size() + 5;  // [ " name " , ... ]
  const std::string head = "{" + members + ",\"pad\":\"";
  const std::string tail = "\"}\n";
  const size_t fixed = framing + head.size() + tail.size();
  const size_t pad = payload_size > fixed ? payload_size - fixed : 0;
  return head + std::string(pad, ' ') + tail;
}

std::string CodecBenchAckMembers() {
  std::string members =
      "\"roomId\":\"room-4711\",\"sessionId\":\"8f0c2d4e6a\",\"code\":200,"
      "\"eventSessionId\":\"e-5d1f\",\"messageId\":\"m-1024\",\"users\":[";
  for (int n = 0; n < 9; ++n) {
    members += std::string(n ? "," : "") + "{\"userId\":\"user-" +
               std::to_string(n) + "\",\"attributes\":{\"role\":\"host\"}}";
  }
  return members + "]";
}

std::string CodecBenchPublishMembers() {
  std::string sdp =
      "v=0\\r\\no=- 4611731400430051336 2 IN IP4 127.0.0.1\\r\\ns=-\\r\\n"
      "t=0 0\\r\\na=group:BUNDLE 0 1\\r\\n";
  for (int line = 0; sdp.size() < 3700; ++line) {
    sdp += "a=candidate:" + std::to_string(1000 + line) +
           " 1 udp 2122260223 192.168.1." + std::to_string(line % 250) + " " +
           std::to_string(50000 + line) +
           " typ host generation 0\\r\\na=rtpmap:" +
           std::to_string(96 + line % 30) + " H264/90000\\r\\n";
  }
  return "\"roomId\":\"room-4711\",\"sessionId\":\"8f0c2d4e6a\",\"elapse\":3,"
         "\"sdp\":\"" +
         sdp + "\",\"type\":\"offer\"";
}

vexo::SignalingFrameMessage CodecBenchMessage(int64_t which) {
  vexo::SignalingFrameMessage message;
  message.compressed = true;
  message.encrypted = true;
  message.ack_wanted = true;
  message.id = 4711;
  if (which == 0) {
    message.name = "joinRoom-res";
    message.has_id = true;
    message.ack_wanted = false;
    message.body = CodecBenchBody(message.name, CodecBenchAckMembers(), 600);
  } else {
    message.name = "publish";
    message.body =
        CodecBenchBody(message.name, CodecBenchPublishMembers(), 4096);
  }
  return message;
}

std::string CodecBenchPayload(const vexo::SignalingFrameMessage& message) {
  return "[\"" + message.name + "\"," + message.body + "]";
}

const char* CodecBenchLabel(int64_t which) {
  return which == 0 ? "ack_600B" : "publish_4KiB";
}

// Encode plus Decode on one codec instance.
class CodecBenchSide {
 public:
  explicit CodecBenchSide(const vexo::SignalingFrameMessage& message)
      : message_(message) {}
  bool Run() {
    if (codec_.Encode(message_, kCodecBenchKeyText, &frame_) != 0)
      return false;
    if (codec_.Decode(frame_, kCodecBenchKeyText, &decoded_) != 0)
      return false;
    return decoded_.body.size() == message_.body.size();
  }

 private:
  vexo::SignalingFrameCodec codec_;
  vexo::SignalingFrameMessage message_;
  vexo::SignalingFrameMessage decoded_;
  std::vector<char> frame_;
};

// The same octet work with zlib and OpenSSL called directly.
class BaselineBenchSide {
 public:
  explicit BaselineBenchSide(const std::string& payload)
      : payload_(payload),
        deflated_(compressBound(static_cast<uLong>(payload.size()))),
        encrypted_(deflated_.size()),
        decrypted_(deflated_.size()),
        inflated_(payload.size()),
        ctx_(EVP_CIPHER_CTX_new()) {
    EVP_EncryptInit_ex(ctx_, EVP_aes_128_ctr(), nullptr, kCodecBenchKey, iv_);
  }
  ~BaselineBenchSide() { EVP_CIPHER_CTX_free(ctx_); }
  BaselineBenchSide(const BaselineBenchSide&) = delete;
  BaselineBenchSide& operator=(const BaselineBenchSide&) = delete;

  bool Run() {
    uLongf deflated_size = static_cast<uLongf>(deflated_.size());
    if (compress2(deflated_.data(), &deflated_size,
                  reinterpret_cast<const Bytef*>(payload_.data()),
                  static_cast<uLong>(payload_.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
      return false;
    }
    ++nonce_;
    std::memcpy(iv_, &nonce_, 8);
    std::memcpy(iv_ + 8, &nonce_, 8);
    int out = 0;
    if (EVP_EncryptInit_ex(ctx_, nullptr, nullptr, nullptr, iv_) != 1 ||
        EVP_EncryptUpdate(ctx_, encrypted_.data(), &out, deflated_.data(),
                          static_cast<int>(deflated_size)) != 1) {
      return false;
    }
    if (EVP_EncryptInit_ex(ctx_, nullptr, nullptr, nullptr, iv_) != 1 ||
        EVP_EncryptUpdate(ctx_, decrypted_.data(), &out, encrypted_.data(),
                          static_cast<int>(deflated_size)) != 1) {
      return false;
    }
    uLongf inflated_size = static_cast<uLongf>(inflated_.size());
    return uncompress(inflated_.data(), &inflated_size, decrypted_.data(),
                      deflated_size) == Z_OK &&
           inflated_size == payload_.size();
  }

 private:
  std::string payload_;
  std::vector<uint8_t> deflated_;
  std::vector<uint8_t> encrypted_;
  std::vector<uint8_t> decrypted_;
  std::vector<uint8_t> inflated_;
  EVP_CIPHER_CTX* ctx_;
  uint8_t iv_[16] = {};
  int64_t nonce_ = 1765944000000;
};

const bool kCodecBenchHeapKept = [] {
  return mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;
}();

void BM_SignalingFrameCodec(benchmark::State& state) {
  CodecBenchSide side(CodecBenchMessage(state.range(0)));
  for (auto _ : state) {
    if (!side.Run()) {
      state.SkipWithError("codec round trip failed");
      break;
    }
  }
  state.SetLabel(CodecBenchLabel(state.range(0)));
  state.counters["frames_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ZlibAesCtrBaseline(benchmark::State& state) {
  BaselineBenchSide side(CodecBenchPayload(CodecBenchMessage(state.range(0))));
  for (auto _ : state) {
    if (!side.Run()) {
      state.SkipWithError("baseline round trip failed");
      break;
    }
  }
  state.SetLabel(CodecBenchLabel(state.range(0)));
  state.counters["frames_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CodecVsBaseline(benchmark::State& state) {
  const vexo::SignalingFrameMessage message = CodecBenchMessage(state.range(0));
  CodecBenchSide codec(message);
  BaselineBenchSide baseline(CodecBenchPayload(message));
  using Clock = std::chrono::steady_clock;
  Clock::duration codec_time{};
  Clock::duration baseline_time{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const bool codec_ok = codec.Run();
    const Clock::time_point middle = Clock::now();
    const bool baseline_ok = baseline.Run();
    const Clock::time_point end = Clock::now();
    if (!codec_ok || !baseline_ok) {
      state.SkipWithError("round trip failed");
      break;
    }
    codec_time += middle - start;
    baseline_time += end - middle;
  }
  const double frames = static_cast<double>(state.iterations());
  const double codec_s = std::chrono::duration<double>(codec_time).count();
  const double baseline_s =
      std::chrono::duration<double>(baseline_time).count();
  if (codec_s > 0 && baseline_s > 0) {
    state.counters["codec_frames_per_s"] = frames / codec_s;
    state.counters["baseline_frames_per_s"] = frames / baseline_s;
    state.counters["ratio"] = baseline_s / codec_s;
  }
  state.SetLabel(std::string(CodecBenchLabel(state.range(0))) +
                 (kCodecBenchHeapKept ? "" : " (default heap trimming)"));
}

}  // namespace

BENCHMARK(BM_SignalingFrameCodec)->Arg(0)->Arg(1);
BENCHMARK(BM_ZlibAesCtrBaseline)->Arg(0)->Arg(1);
BENCHMARK(BM_CodecVsBaseline)->Arg(0)->Arg(1);
