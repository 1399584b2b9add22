// SignalingFrameCodec: turns one signaling message (name and JSON body, or
// the bare body of a message outside rooms) into the octets of one signaling
// frame and back. A frame is a 16-bit little-endian header, an optional
// LEB128 message id, an optional 8-octet nonce and the payload, which may be
// zlib-compressed and then encrypted with AES-128-CTR or AES-256-CTR.
//
// The codec does octet work only: the caller picks the category, the flags,
// the message id and the key text. It logs nothing and never throws; every
// failure is a result code (SignalingFrameResult) and leaves the caller's
// output untouched.
//
// Ownership and threads: an instance owns two working buffers (compression
// and cipher output), the zlib streams and the cipher context, all reused by
// every call in both directions, plus the last nonce it used. It has no lock:
// calls on one instance must never overlap (one thread, or one lock held by
// everyone who shares the instance).
#ifndef ROOM_SIGNALING_SIGNALING_FRAME_CODEC_H_
#define ROOM_SIGNALING_SIGNALING_FRAME_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct evp_cipher_ctx_st;

namespace vexo {

// Result codes of Encode and Decode; callers log them as a number.
enum SignalingFrameResult : int32_t {
  kSignalingFrameOk = 0,
  // Encode: id above 2^35 - 1. Decode: varint cut off, fifth octet with
  // bit 7 set, or an id of 2^32 or more.
  kSignalingFrameBadId = 1,
  kSignalingFrameCompressFailed = 2,    // Encode.
  kSignalingFrameDecompressFailed = 3,  // Decode: damaged zlib stream.
  kSignalingFrameKeyEmpty = 4,
  kSignalingFrameKeyNotBase64 = 5,  // Not strict Base64.
  kSignalingFrameKeyTooShort = 6,   // Fewer than 16 octets after decoding.
  kSignalingFrameEncryptFailed = 7,
  kSignalingFrameDecryptFailed = 8,
  // The frame or a stage's output above 262144 octets, or an inflated
  // payload above 1048576 octets.
  kSignalingFrameTooLarge = 9,
  kSignalingFrameMalformed = 10,  // Decode.
};

// Frame categories; the header stores the value minus 1 in bits 10-12.
enum SignalingFrameCategory : int32_t {
  kSignalingCategoryUnknown = 0,  // Decode of header values 6 to 15.
  kSignalingCategoryRoom = 1,
  kSignalingCategoryP2p = 2,
  kSignalingCategoryControl = 3,
  kSignalingCategoryPeerSession = 4,
  kSignalingCategoryRtmControl = 5,
  kSignalingCategoryRtm = 6,  // Bare body, name "rtm".
};

// The wire format of one frame: header (16 bits, little-endian), the message
// id as an unsigned LEB128 varint when kHeaderAckWanted or kHeaderHasId is
// set, the 8-octet nonce (signed, little-endian) when kHeaderEncrypted is
// set, then the payload.
struct SignalingFrame {
  static constexpr uint16_t kHeaderBase = 0x0002;
  static constexpr uint16_t kHeaderCompressed = 0x0010;
  static constexpr uint16_t kHeaderEncrypted = 0x0020;
  static constexpr uint16_t kHeaderAckWanted = 0x0100;
  static constexpr uint16_t kHeaderHasId = 0x0200;
  // The sender writes bits 10-12; the receiver reads bits 10-13.
  static constexpr uint16_t kHeaderCategoryMask = 0x3C00;
  static constexpr int kHeaderCategoryShift = 10;
  static constexpr int32_t kMaxVarintOctets = 5;
  static constexpr int32_t kNonceOctets = 8;
  // A whole frame is at most this long.
  static constexpr int32_t kMaxSize = 0x40000;
};

// One framed message, given to Encode and filled by Decode.
struct SignalingFrameMessage {
  int32_t category = kSignalingCategoryRoom;
  bool compressed = false;
  bool encrypted = false;
  bool ack_wanted = false;
  // The frame carries the id of an earlier frame that it answers.
  bool has_id = false;
  // Written and read only when ack_wanted or has_id is set.
  uint64_t id = 0;
  std::string name;
  std::string body;
};

class SignalingFrameCodec {
 public:
  // Header bits (SignalingFrame).
  static constexpr uint16_t kHeaderBase = SignalingFrame::kHeaderBase;
  static constexpr uint16_t kHeaderCompressed =
      SignalingFrame::kHeaderCompressed;
  static constexpr uint16_t kHeaderEncrypted = SignalingFrame::kHeaderEncrypted;
  static constexpr uint16_t kHeaderAckWanted = SignalingFrame::kHeaderAckWanted;
  static constexpr uint16_t kHeaderHasId = SignalingFrame::kHeaderHasId;
  static constexpr uint16_t kHeaderCategoryMask =
      SignalingFrame::kHeaderCategoryMask;
  static constexpr int kHeaderCategoryShift =
      SignalingFrame::kHeaderCategoryShift;

  // A whole frame, and every stage's output, is at most this long.
  static constexpr int32_t kMaxFrameSize = SignalingFrame::kMaxSize;
  // An inflated payload is at most this long.
  static constexpr int32_t kMaxInflatedSize = 0x100000;
  // Both working buffers start with this capacity.
  static constexpr int32_t kInitialBufferCapacity = 65536;
  // Largest id the sender writes (5 varint octets) and the first id the
  // receiver refuses.
  static constexpr uint64_t kMaxEncodableId = (uint64_t{1} << 35) - 1;
  static constexpr uint64_t kFirstRefusedDecodedId = uint64_t{1} << 32;

  // Wall-clock milliseconds since the Unix epoch; the nonce source.
  using WallClock = std::function<int64_t()>;

  // Reads the engine's wall clock.
  SignalingFrameCodec();
  // Reads `wall_clock` instead (tests).
  explicit SignalingFrameCodec(WallClock wall_clock);
  ~SignalingFrameCodec();
  SignalingFrameCodec(const SignalingFrameCodec&) = delete;
  SignalingFrameCodec& operator=(const SignalingFrameCodec&) = delete;

  // Encodes `message`; `key` is used only when the message is encrypted. On
  // kSignalingFrameOk `*frame` is replaced by the frame octets (exactly the
  // frame's size); on any other result it is untouched.
  int32_t Encode(const SignalingFrameMessage& message,
                 const std::string& key,
                 std::vector<char>* frame);
  // Decodes `size` octets at `data`; `key` is used only when the frame is
  // encrypted. On kSignalingFrameOk every field of `*out` is filled; on any
  // other result it is untouched.
  int32_t Decode(const uint8_t* data,
                 size_t size,
                 const std::string& key,
                 SignalingFrameMessage* out);
  int32_t Decode(const std::vector<char>& frame,
                 const std::string& key,
                 SignalingFrameMessage* out) {
    return Decode(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(),
                  key, out);
  }

  // Unsigned LEB128 of at most 5 octets. Returns the octets written, or -1
  // when `value` is above 2^35 - 1 or the varint does not fit `capacity`.
  static int32_t WriteVarint(uint64_t value, uint8_t* buffer, size_t capacity);
  // Reads at most 5 octets of `available`. Returns the octets used, or -1
  // when the octets end before the last varint octet or the fifth octet
  // still has bit 7 set.
  static int32_t ReadVarint(const uint8_t* buffer,
                            size_t available,
                            uint64_t* value);
  // Strict Base64 key text to key octets: 0 with 16 octets (16 to 31
  // decoded) or 32 octets (32 and more decoded); else 4, 5 or 6.
  static int32_t DecodeKey(const std::string& key_text,
                           std::vector<uint8_t>* key);

  // The cipher step alone: AES-CTR (AES-128 for a 16-octet key, AES-256 for
  // a 32-octet key) from the initial counter block `counter`, which counts
  // as one 128-bit big-endian number per block. Writes `length` octets to
  // `out` (which may equal `in`). False for another key length or a cipher
  // failure.
  bool CtrTransform(const uint8_t* key,
                    size_t key_length,
                    const uint8_t counter[16],
                    const uint8_t* in,
                    size_t length,
                    uint8_t* out);

  // The nonce of the last encrypted frame (0 before the first).
  int64_t last_nonce() const { return last_nonce_; }
  // Current capacities of the working buffers.
  int32_t compression_capacity() const { return compression_capacity_; }
  int32_t cipher_capacity() const { return cipher_capacity_; }

 private:
  struct ZlibStreams;

  // Each returns the output length in its working buffer, or a negative
  // value (-1 failure, -2 too large for Decompress and Compress).
  int32_t Compress(const uint8_t* in, size_t length);
  int32_t Decompress(const uint8_t* in, size_t length);
  int32_t Encrypt(const uint8_t* in, size_t length, int64_t nonce);
  int32_t Decrypt(const uint8_t* in, size_t length, const uint8_t nonce[8]);
  // Decodes `key_text` once per distinct text and keeps the octets.
  int32_t UseKey(const std::string& key_text);
  int32_t InflateOnce(const uint8_t* in, size_t length);
  // The payload text of a message that is not "rtm", in `payload_`.
  void BuildBracketPayload(const SignalingFrameMessage& message);
  void EnsureBuffer(std::unique_ptr<uint8_t[]>* buffer,
                    int32_t* capacity,
                    int32_t* allocated);

  WallClock wall_clock_;
  int64_t last_nonce_ = 0;

  std::unique_ptr<uint8_t[]> compression_buffer_;
  int32_t compression_capacity_ = kInitialBufferCapacity;
  int32_t compression_allocated_ = 0;
  std::unique_ptr<uint8_t[]> cipher_buffer_;
  int32_t cipher_capacity_ = kInitialBufferCapacity;
  int32_t cipher_allocated_ = 0;

  std::unique_ptr<ZlibStreams> zlib_;
  std::string payload_;

  // The key text last used, its result and octets, and the cipher context
  // keyed with them.
  bool key_cached_ = false;
  std::string cached_key_text_;
  int32_t cached_key_result_ = kSignalingFrameKeyEmpty;
  std::vector<uint8_t> cached_key_;
  evp_cipher_ctx_st* cipher_ctx_ = nullptr;
  std::vector<uint8_t> ctx_key_;
};

}  // namespace vexo

#endif  // ROOM_SIGNALING_SIGNALING_FRAME_CODEC_H_
