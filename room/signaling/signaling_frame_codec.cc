#include "room/signaling/signaling_frame_codec.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/rtc/base64.h"

namespace vexo {

namespace signaling_frame_codec {

// Compress/Decompress results besides an output length.
constexpr int32_t kStageFailed = -1;
constexpr int32_t kStageTooLarge = -2;
// InflateOnce: the output did not fit, or the input ended early.
constexpr int32_t kInflateShortfall = -3;

constexpr int32_t kNonceSize = SignalingFrame::kNonceOctets;
constexpr char kRtmName[] = "rtm";

}  // namespace signaling_frame_codec

struct SignalingFrameCodec::ZlibStreams {
  z_stream deflater{};
  bool deflater_ready = false;
  bool deflater_failed = false;
  z_stream inflater{};
  bool inflater_ready = false;
  bool inflater_failed = false;

  ~ZlibStreams() {
    if (deflater_ready)
      deflateEnd(&deflater);
    if (inflater_ready)
      inflateEnd(&inflater);
  }
};

SignalingFrameCodec::SignalingFrameCodec()
    : SignalingFrameCodec(WallClock(&WallClockNowMs)) {}

SignalingFrameCodec::SignalingFrameCodec(WallClock wall_clock)
    : wall_clock_(std::move(wall_clock)),
      zlib_(std::make_unique<ZlibStreams>()) {}

SignalingFrameCodec::~SignalingFrameCodec() {
  if (cipher_ctx_)
    EVP_CIPHER_CTX_free(cipher_ctx_);
}

int32_t SignalingFrameCodec::WriteVarint(uint64_t value,
                                         uint8_t* buffer,
                                         size_t capacity) {
  if (value > kMaxEncodableId)
    return -1;
  size_t written = 0;
  do {
    if (written >= capacity)
      return -1;
    uint8_t octet = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
    if (value != 0)
      octet |= 0x80;
    buffer[written++] = octet;
  } while (value != 0);
  return static_cast<int32_t>(written);
}

int32_t SignalingFrameCodec::ReadVarint(const uint8_t* buffer,
                                        size_t available,
                                        uint64_t* value) {
  uint64_t result = 0;
  for (size_t i = 0; i < SignalingFrame::kMaxVarintOctets; ++i) {
    if (i >= available)
      return -1;
    const uint8_t octet = buffer[i];
    result |= static_cast<uint64_t>(octet & 0x7F) << (7 * i);
    if ((octet & 0x80) == 0) {
      *value = result;
      return static_cast<int32_t>(i + 1);
    }
  }
  // The fifth octet still announced another one.
  return -1;
}

int32_t SignalingFrameCodec::DecodeKey(const std::string& key_text,
                                       std::vector<uint8_t>* key) {
  if (key_text.empty())
    return kSignalingFrameKeyEmpty;
  std::vector<unsigned char> decoded;
  if (!rtc::Base64::DecodeFromArray(key_text.data(), key_text.size(),
                                    rtc::Base64::DO_STRICT, &decoded,
                                    nullptr)) {
    return kSignalingFrameKeyNotBase64;
  }
  if (decoded.size() < 16)
    return kSignalingFrameKeyTooShort;
  const size_t key_size = decoded.size() >= 32 ? 32 : 16;
  key->assign(decoded.begin(), decoded.begin() + key_size);
  return kSignalingFrameOk;
}

int32_t SignalingFrameCodec::UseKey(const std::string& key_text) {
  if (key_cached_ && key_text == cached_key_text_)
    return cached_key_result_;
  std::vector<uint8_t> key;
  const int32_t result = DecodeKey(key_text, &key);
  key_cached_ = true;
  cached_key_text_ = key_text;
  cached_key_result_ = result;
  cached_key_ = std::move(key);
  return result;
}

bool SignalingFrameCodec::CtrTransform(const uint8_t* key,
                                       size_t key_length,
                                       const uint8_t counter[16],
                                       const uint8_t* in,
                                       size_t length,
                                       uint8_t* out) {
  const EVP_CIPHER* cipher = nullptr;
  if (key_length == 16)
    cipher = EVP_aes_128_ctr();
  else if (key_length == 32)
    cipher = EVP_aes_256_ctr();
  if (!cipher || length > static_cast<size_t>(kMaxInflatedSize))
    return false;
  if (!cipher_ctx_) {
    cipher_ctx_ = EVP_CIPHER_CTX_new();
    if (!cipher_ctx_)
      return false;
  }
  const bool same_key = ctx_key_.size() == key_length &&
                        std::memcmp(ctx_key_.data(), key, key_length) == 0;
  // With the key schedule already in the context only the counter changes.
  int ok =
      same_key
          ? EVP_EncryptInit_ex(cipher_ctx_, nullptr, nullptr, nullptr, counter)
          : EVP_EncryptInit_ex(cipher_ctx_, cipher, nullptr, key, counter);
  if (ok != 1) {
    ctx_key_.clear();
    return false;
  }
  if (!same_key)
    ctx_key_.assign(key, key + key_length);
  int produced = 0;
  if (EVP_EncryptUpdate(cipher_ctx_, out, &produced, in,
                        static_cast<int>(length)) != 1 ||
      produced != static_cast<int>(length)) {
    ctx_key_.clear();
    return false;
  }
  return true;
}

void SignalingFrameCodec::EnsureBuffer(std::unique_ptr<uint8_t[]>* buffer,
                                       int32_t* capacity,
                                       int32_t* allocated) {
  if (*buffer && *allocated == *capacity)
    return;
  buffer->reset(new uint8_t[static_cast<size_t>(*capacity)]);
  *allocated = *capacity;
}

int32_t SignalingFrameCodec::Compress(const uint8_t* in, size_t length) {
  using signaling_frame_codec::kStageFailed;
  using signaling_frame_codec::kStageTooLarge;
  // Sized by zlib's bound rather than the payload length, so that a payload
  // that deflate cannot shrink still fits the buffer.
  if (static_cast<uint64_t>(compression_capacity_) <
      compressBound(static_cast<uLong>(length))) {
    compression_capacity_ = kMaxFrameSize;
  }
  EnsureBuffer(&compression_buffer_, &compression_capacity_,
               &compression_allocated_);
  ZlibStreams& z = *zlib_;
  if (!z.deflater_ready) {
    if (z.deflater_failed)
      return kStageFailed;
    if (deflateInit(&z.deflater, Z_DEFAULT_COMPRESSION) != Z_OK) {
      z.deflater_failed = true;
      return kStageFailed;
    }
    z.deflater_ready = true;
  } else if (deflateReset(&z.deflater) != Z_OK) {
    return kStageFailed;
  }
  z.deflater.next_in = const_cast<Bytef*>(in);
  z.deflater.avail_in = static_cast<uInt>(length);
  z.deflater.next_out = compression_buffer_.get();
  z.deflater.avail_out = static_cast<uInt>(compression_capacity_);
  if (deflate(&z.deflater, Z_FINISH) != Z_STREAM_END)
    return kStageFailed;
  const uLong produced = z.deflater.total_out;
  if (produced < 1)
    return kStageFailed;
  if (produced > static_cast<uLong>(kMaxFrameSize))
    return kStageTooLarge;
  return static_cast<int32_t>(produced);
}

int32_t SignalingFrameCodec::InflateOnce(const uint8_t* in, size_t length) {
  using signaling_frame_codec::kInflateShortfall;
  using signaling_frame_codec::kStageFailed;
  EnsureBuffer(&compression_buffer_, &compression_capacity_,
               &compression_allocated_);
  ZlibStreams& z = *zlib_;
  if (!z.inflater_ready) {
    if (z.inflater_failed)
      return kStageFailed;
    if (inflateInit(&z.inflater) != Z_OK) {
      z.inflater_failed = true;
      return kStageFailed;
    }
    z.inflater_ready = true;
  } else if (inflateReset(&z.inflater) != Z_OK) {
    return kStageFailed;
  }
  z.inflater.next_in = const_cast<Bytef*>(in);
  z.inflater.avail_in = static_cast<uInt>(length);
  z.inflater.next_out = compression_buffer_.get();
  z.inflater.avail_out = static_cast<uInt>(compression_capacity_);
  const int status = inflate(&z.inflater, Z_FINISH);
  if (status == Z_STREAM_END)
    return static_cast<int32_t>(z.inflater.total_out);
  if (status == Z_BUF_ERROR || status == Z_OK)
    return kInflateShortfall;
  return kStageFailed;
}

int32_t SignalingFrameCodec::Decompress(const uint8_t* in, size_t length) {
  using signaling_frame_codec::kInflateShortfall;
  using signaling_frame_codec::kStageTooLarge;
  int32_t result = InflateOnce(in, length);
  if (result != kInflateShortfall)
    return result;
  if (compression_capacity_ >= kMaxInflatedSize)
    return kStageTooLarge;
  compression_capacity_ = kMaxInflatedSize;
  result = InflateOnce(in, length);
  return result == kInflateShortfall ? kStageTooLarge : result;
}

int32_t SignalingFrameCodec::Encrypt(const uint8_t* in,
                                     size_t length,
                                     int64_t nonce) {
  if (length == 0)
    return -1;
  if (static_cast<size_t>(cipher_capacity_) < length)
    cipher_capacity_ = kMaxFrameSize;
  EnsureBuffer(&cipher_buffer_, &cipher_capacity_, &cipher_allocated_);
  uint8_t counter[16];
  const uint64_t bits = static_cast<uint64_t>(nonce);
  for (int i = 0; i < 8; ++i) {
    counter[i] = static_cast<uint8_t>(bits >> (8 * i));
    counter[8 + i] = counter[i];
  }
  if (!CtrTransform(cached_key_.data(), cached_key_.size(), counter, in, length,
                    cipher_buffer_.get())) {
    return -1;
  }
  return static_cast<int32_t>(length);
}

int32_t SignalingFrameCodec::Decrypt(const uint8_t* in,
                                     size_t length,
                                     const uint8_t nonce[8]) {
  if (length == 0)
    return -1;
  if (static_cast<size_t>(cipher_capacity_) < length)
    cipher_capacity_ = kMaxFrameSize;
  EnsureBuffer(&cipher_buffer_, &cipher_capacity_, &cipher_allocated_);
  uint8_t counter[16];
  std::memcpy(counter, nonce, 8);
  std::memcpy(counter + 8, nonce, 8);
  if (!CtrTransform(cached_key_.data(), cached_key_.size(), counter, in, length,
                    cipher_buffer_.get())) {
    return -1;
  }
  return static_cast<int32_t>(length);
}

void SignalingFrameCodec::BuildBracketPayload(
    const SignalingFrameMessage& message) {
  payload_.clear();
  payload_.reserve(message.name.size() + message.body.size() + 5);
  payload_.push_back('[');
  if (!message.name.empty()) {
    payload_.push_back('"');
    payload_.append(message.name);
    payload_.append("\",");
  }
  payload_.append(message.body);
  payload_.push_back(']');
}

int32_t SignalingFrameCodec::Encode(const SignalingFrameMessage& message,
                                    const std::string& key,
                                    std::vector<char>* frame) {
  using signaling_frame_codec::kNonceSize;
  using signaling_frame_codec::kStageTooLarge;
  uint16_t header = kHeaderBase;
  if (message.compressed)
    header |= kHeaderCompressed;
  if (message.encrypted)
    header |= kHeaderEncrypted;
  if (message.category >= kSignalingCategoryP2p &&
      message.category <= kSignalingCategoryRtm) {
    header |=
        static_cast<uint16_t>((message.category - 1) << kHeaderCategoryShift);
  }
  if (message.ack_wanted)
    header |= kHeaderAckWanted;
  if (message.has_id)
    header |= kHeaderHasId;

  uint8_t id_octets[SignalingFrame::kMaxVarintOctets];
  int32_t id_length = 0;
  if (message.ack_wanted || message.has_id) {
    id_length = WriteVarint(message.id, id_octets, sizeof(id_octets));
    if (id_length < 0)
      return kSignalingFrameBadId;
  }

  const uint8_t* payload;
  size_t payload_length;
  if (message.name == signaling_frame_codec::kRtmName) {
    payload = reinterpret_cast<const uint8_t*>(message.body.data());
    payload_length = message.body.size();
  } else {
    BuildBracketPayload(message);
    payload = reinterpret_cast<const uint8_t*>(payload_.data());
    payload_length = payload_.size();
  }

  if (message.compressed) {
    const int32_t produced = Compress(payload, payload_length);
    if (produced == kStageTooLarge)
      return kSignalingFrameTooLarge;
    if (produced < 1)
      return kSignalingFrameCompressFailed;
    payload = compression_buffer_.get();
    payload_length = static_cast<size_t>(produced);
  }

  int64_t nonce = 0;
  if (message.encrypted) {
    if (payload_length > static_cast<size_t>(kMaxFrameSize))
      return kSignalingFrameTooLarge;
    const int32_t key_result = UseKey(key);
    if (key_result != kSignalingFrameOk)
      return key_result;
    nonce = wall_clock_ ? wall_clock_() : WallClockNowMs();
    // One instance never repeats a nonce, even within one millisecond or
    // when the wall clock steps back.
    if (nonce <= last_nonce_)
      nonce = last_nonce_ + 1;
    last_nonce_ = nonce;
    const int32_t produced = Encrypt(payload, payload_length, nonce);
    if (produced < 1)
      return kSignalingFrameEncryptFailed;
    payload = cipher_buffer_.get();
    payload_length = static_cast<size_t>(produced);
  }

  const size_t total = 2 + static_cast<size_t>(id_length) +
                       (message.encrypted ? kNonceSize : 0) + payload_length;
  if (total > static_cast<size_t>(kMaxFrameSize))
    return kSignalingFrameTooLarge;
  std::vector<char> octets(total);
  char* at = octets.data();
  at[0] = static_cast<char>(header & 0xFF);
  at[1] = static_cast<char>(header >> 8);
  at += 2;
  if (id_length > 0) {
    std::memcpy(at, id_octets, static_cast<size_t>(id_length));
    at += id_length;
  }
  if (message.encrypted) {
    const uint64_t bits = static_cast<uint64_t>(nonce);
    for (int i = 0; i < kNonceSize; ++i)
      *at++ = static_cast<char>(bits >> (8 * i));
  }
  if (payload_length > 0)
    std::memcpy(at, payload, payload_length);
  *frame = std::move(octets);
  return kSignalingFrameOk;
}

int32_t SignalingFrameCodec::Decode(const uint8_t* data,
                                    size_t size,
                                    const std::string& key,
                                    SignalingFrameMessage* out) {
  using signaling_frame_codec::kNonceSize;
  using signaling_frame_codec::kStageTooLarge;
  if (!data || size < 2)
    return kSignalingFrameMalformed;
  if (size > static_cast<size_t>(kMaxFrameSize))
    return kSignalingFrameTooLarge;
  const uint16_t header = static_cast<uint16_t>(data[0] | (data[1] << 8));
  const bool compressed = (header & kHeaderCompressed) != 0;
  const bool encrypted = (header & kHeaderEncrypted) != 0;
  const bool ack_wanted = (header & kHeaderAckWanted) != 0;
  const bool has_id = (header & kHeaderHasId) != 0;
  const int32_t category_field =
      (header & kHeaderCategoryMask) >> kHeaderCategoryShift;
  const int32_t category =
      category_field <= 5 ? category_field + 1 : kSignalingCategoryUnknown;

  size_t offset = 2;
  uint64_t id = 0;
  if (ack_wanted || has_id) {
    const int32_t used = ReadVarint(data + offset, size - offset, &id);
    if (used < 0 || id >= kFirstRefusedDecodedId)
      return kSignalingFrameBadId;
    offset += static_cast<size_t>(used);
  }
  if (size - offset < 1)
    return kSignalingFrameMalformed;
  const uint8_t* payload = data + offset;
  size_t payload_length = size - offset;

  if (encrypted) {
    if (payload_length < static_cast<size_t>(kNonceSize) + 1)
      return kSignalingFrameMalformed;
    const int32_t key_result = UseKey(key);
    if (key_result != kSignalingFrameOk)
      return key_result;
    const int32_t produced =
        Decrypt(payload + kNonceSize, payload_length - kNonceSize, payload);
    if (produced < 1)
      return kSignalingFrameDecryptFailed;
    payload = cipher_buffer_.get();
    payload_length = static_cast<size_t>(produced);
  }

  if (compressed) {
    const int32_t produced = Decompress(payload, payload_length);
    if (produced == kStageTooLarge)
      return kSignalingFrameTooLarge;
    if (produced < 0)
      return kSignalingFrameDecompressFailed;
    payload = compression_buffer_.get();
    payload_length = static_cast<size_t>(produced);
  }

  const char* text = reinterpret_cast<const char*>(payload);
  std::string name;
  size_t body_begin = 0;
  size_t body_end = payload_length;
  if (category == kSignalingCategoryRtm) {
    name = signaling_frame_codec::kRtmName;
  } else {
    if (payload_length < 2 || text[0] != '[' ||
        text[payload_length - 1] != ']') {
      return kSignalingFrameMalformed;
    }
    body_end = payload_length - 1;
    if (text[1] == '"') {
      const void* quote = std::memchr(text + 2, '"', payload_length - 2);
      if (!quote)
        return kSignalingFrameMalformed;
      const size_t quote_at =
          static_cast<size_t>(static_cast<const char*>(quote) - text);
      if (quote_at + 1 >= payload_length || text[quote_at + 1] != ',')
        return kSignalingFrameMalformed;
      name.assign(text + 2, quote_at - 2);
      body_begin = quote_at + 2;
    } else {
      body_begin = 1;
    }
  }

  out->category = category;
  out->compressed = compressed;
  out->encrypted = encrypted;
  out->ack_wanted = ack_wanted;
  out->has_id = has_id;
  out->id = (ack_wanted || has_id) ? id : 0;
  out->name = std::move(name);
  out->body.assign(text + body_begin, body_end - body_begin);
  return kSignalingFrameOk;
}

}  // namespace vexo
