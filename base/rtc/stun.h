// STUN messages (RFC 5389, with the RFC 3489 16-octet transaction id still
// accepted) and their typed attributes, MESSAGE-INTEGRITY (HMAC-SHA1) and
// FINGERPRINT (CRC-32). Three variants share the codec and differ only in the
// attribute types they know: IceMessage (connectivity checks), TurnMessage
// (TURN) and RelayMessage (the legacy relay protocol).
//
// Pure data handling: no thread, no global state. Every failure is a false or
// empty result; readers never read past the octets they are given.
#ifndef BASE_RTC_STUN_H_
#define BASE_RTC_STUN_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/byte_buffer.h"
#include "base/rtc/socket_address.h"

namespace vexo {

// Message types built or handled by the system.
enum StunMessageType {
  STUN_BINDING_REQUEST = 0x0001,
  STUN_BINDING_INDICATION = 0x0011,
  STUN_BINDING_RESPONSE = 0x0101,
  STUN_BINDING_ERROR_RESPONSE = 0x0111,
};

enum TurnMessageType {
  STUN_ALLOCATE_REQUEST = 0x0003,
  STUN_ALLOCATE_RESPONSE = 0x0103,
  STUN_ALLOCATE_ERROR_RESPONSE = 0x0113,
  TURN_REFRESH_REQUEST = 0x0004,
  TURN_REFRESH_RESPONSE = 0x0104,
  TURN_REFRESH_ERROR_RESPONSE = 0x0114,
  TURN_CREATE_PERMISSION_REQUEST = 0x0008,
  TURN_CREATE_PERMISSION_RESPONSE = 0x0108,
  TURN_CREATE_PERMISSION_ERROR_RESPONSE = 0x0118,
  TURN_CHANNEL_BIND_REQUEST = 0x0009,
  TURN_CHANNEL_BIND_RESPONSE = 0x0109,
  TURN_CHANNEL_BIND_ERROR_RESPONSE = 0x0119,
  TURN_SEND_INDICATION = 0x0016,
  TURN_DATA_INDICATION = 0x0017,
};

enum RelayMessageType {
  STUN_SEND_REQUEST = 0x0004,
  STUN_SEND_RESPONSE = 0x0104,
  STUN_DATA_INDICATION = 0x0115,
};

// Attribute types known to every variant.
enum StunAttributeType {
  STUN_ATTR_MAPPED_ADDRESS = 0x0001,
  STUN_ATTR_USERNAME = 0x0006,
  STUN_ATTR_MESSAGE_INTEGRITY = 0x0008,
  STUN_ATTR_ERROR_CODE = 0x0009,
  STUN_ATTR_UNKNOWN_ATTRIBUTES = 0x000A,
  STUN_ATTR_REALM = 0x0014,
  STUN_ATTR_NONCE = 0x0015,
  STUN_ATTR_XOR_MAPPED_ADDRESS = 0x0020,
  STUN_ATTR_SOFTWARE = 0x8022,
  STUN_ATTR_ALTERNATE_SERVER = 0x8023,
  STUN_ATTR_FINGERPRINT = 0x8028,
  STUN_ATTR_ORIGIN = 0x802F,
  // The NAT filter probes name the address the probe server answers from.
  STUN_ATTR_REQUESTED_SOURCE_ADDRESS = 0x8031,
  STUN_ATTR_RETRANSMIT_COUNT = 0xFF00,
};

// Attribute types of connectivity checks.
enum IceAttributeType {
  STUN_ATTR_PRIORITY = 0x0024,
  STUN_ATTR_USE_CANDIDATE = 0x0025,
  STUN_ATTR_ICE_CONTROLLED = 0x8029,
  STUN_ATTR_ICE_CONTROLLING = 0x802A,
  STUN_ATTR_NOMINATION = 0xC001,
  STUN_ATTR_NETWORK_INFO = 0xC057,
  // Empty marker of pings and responses on the standby (backup) pair.
  STUN_ATTR_STANDBY = 0xC062,
};

// Attribute types of TURN.
enum TurnAttributeType {
  STUN_ATTR_CHANNEL_NUMBER = 0x000C,
  STUN_ATTR_TURN_LIFETIME = 0x000D,
  STUN_ATTR_XOR_PEER_ADDRESS = 0x0012,
  STUN_ATTR_DATA = 0x0013,
  STUN_ATTR_XOR_RELAYED_ADDRESS = 0x0016,
  STUN_ATTR_EVEN_PORT = 0x0018,
  STUN_ATTR_REQUESTED_TRANSPORT = 0x0019,
  STUN_ATTR_DONT_FRAGMENT = 0x001A,
  STUN_ATTR_RESERVATION_TOKEN = 0x0022,
};

// Attribute types of the legacy relay protocol.
enum RelayAttributeType {
  STUN_ATTR_LIFETIME = 0x000D,
  STUN_ATTR_MAGIC_COOKIE = 0x000F,
  STUN_ATTR_BANDWIDTH = 0x0010,
  STUN_ATTR_DESTINATION_ADDRESS = 0x0011,
  STUN_ATTR_SOURCE_ADDRESS2 = 0x0012,
  STUN_ATTR_RELAY_DATA = 0x0013,
  STUN_ATTR_OPTIONS = 0x8001,
};

enum StunAttributeValueType {
  STUN_VALUE_NONE = 0,
  STUN_VALUE_ADDRESS = 1,
  STUN_VALUE_XOR_ADDRESS = 2,
  STUN_VALUE_UINT32 = 3,
  STUN_VALUE_UINT64 = 4,
  STUN_VALUE_OCTET_STRING = 5,
  STUN_VALUE_ERROR_CODE = 6,
  STUN_VALUE_UINT16_LIST = 7,
};

enum StunAddressFamily {
  STUN_ADDRESS_UNDEF = 0,
  STUN_ADDRESS_IPV4 = 1,
  STUN_ADDRESS_IPV6 = 2,
};

enum StunErrorCode {
  STUN_ERROR_TRY_ALTERNATE = 300,
  STUN_ERROR_BAD_REQUEST = 400,
  STUN_ERROR_UNAUTHORIZED = 401,
  STUN_ERROR_ALLOCATION_MISMATCH = 437,
  STUN_ERROR_STALE_NONCE = 438,
  STUN_ERROR_ROLE_CONFLICT = 487,
  STUN_ERROR_SERVER_ERROR = 500,
  // Stands for a message without ERROR-CODE.
  STUN_ERROR_GLOBAL_FAILURE = 600,
};

extern const char STUN_ERROR_REASON_BAD_REQUEST[];
extern const char STUN_ERROR_REASON_ROLE_CONFLICT[];
extern const char STUN_ERROR_REASON_SERVER_ERROR[];

constexpr uint32_t kStunMagicCookie = 0x2112A442;
constexpr size_t kStunMagicCookieLength = 4;
constexpr size_t kStunHeaderSize = 20;
constexpr size_t kStunAttributeHeaderSize = 4;
constexpr size_t kStunTransactionIdLength = 12;
constexpr size_t kStunLegacyTransactionIdLength = 16;
constexpr size_t kStunMessageIntegritySize = 20;
constexpr uint32_t kStunFingerprintXorValue = 0x5354554E;

class StunMessage;
class StunAddressAttribute;
class StunXorAddressAttribute;
class StunUInt32Attribute;
class StunUInt64Attribute;
class StunOctetStringAttribute;
class StunErrorCodeAttribute;
class StunUInt16ListAttribute;

// One TLV of a message: type, value length (without padding) and a value
// whose layout depends on the subclass.
class StunAttribute {
 public:
  virtual ~StunAttribute() = default;
  StunAttribute(const StunAttribute&) = delete;
  StunAttribute& operator=(const StunAttribute&) = delete;

  int type() const { return type_; }
  size_t length() const { return length_; }

  virtual StunAttributeValueType value_type() const = 0;
  // Only the XOR address attribute keeps its (non-owning) message.
  virtual void SetOwner(StunMessage* /*owner*/) {}
  // Reads the value (`length()` octets) and its padding.
  virtual bool Read(rtc::BufferReader* buf) = 0;
  // Writes the value and its padding.
  virtual bool Write(rtc::BufferWriter* buf) const = 0;

  // Attribute of `value_type`; null for STUN_VALUE_NONE or an unlisted
  // number. The 32- and 64-bit attributes take length 4 and 8 whatever
  // `length` says.
  static StunAttribute* Create(StunAttributeValueType value_type,
                               uint16_t type,
                               uint16_t length,
                               StunMessage* owner);
  static std::unique_ptr<StunAddressAttribute> CreateAddress(uint16_t type);
  static std::unique_ptr<StunXorAddressAttribute> CreateXorAddress(
      uint16_t type);
  static std::unique_ptr<StunUInt32Attribute> CreateUInt32(uint16_t type);
  static std::unique_ptr<StunUInt64Attribute> CreateUInt64(uint16_t type);
  static std::unique_ptr<StunOctetStringAttribute> CreateByteString(
      uint16_t type);
  static std::unique_ptr<StunErrorCodeAttribute> CreateErrorCode();
  static std::unique_ptr<StunUInt16ListAttribute> CreateUnknownAttributes();

 protected:
  StunAttribute(uint16_t type, uint16_t length)
      : type_(type), length_(length) {}
  void SetLength(uint16_t length) { length_ = length; }
  // Padding up to the next multiple of 4: written as zeros, skipped unread.
  void WritePadding(rtc::BufferWriter* buf) const;
  void ConsumePadding(rtc::BufferReader* buf) const;

 private:
  uint16_t type_;
  uint16_t length_;
};

// MAPPED-ADDRESS and the other plain addresses: 0, family, port, address.
class StunAddressAttribute : public StunAttribute {
 public:
  static constexpr uint16_t kSizeIpv4 = 8;
  static constexpr uint16_t kSizeIpv6 = 20;

  StunAddressAttribute(uint16_t type, const rtc::SocketAddress& addr);
  StunAddressAttribute(uint16_t type, uint16_t length);

  StunAttributeValueType value_type() const override {
    return STUN_VALUE_ADDRESS;
  }
  StunAddressFamily family() const;
  const rtc::SocketAddress& GetAddress() const { return address_; }
  const rtc::IPAddress& ipaddr() const { return address_.ipaddr(); }
  uint16_t port() const { return address_.port(); }
  // Sets the length from the family: 8, 20, or 0 for anything else.
  void SetAddress(const rtc::SocketAddress& addr);
  void SetIP(const rtc::IPAddress& ip);
  void SetPort(uint16_t port) { address_.SetPort(port); }

  bool Read(rtc::BufferReader* buf) override;
  bool Write(rtc::BufferWriter* buf) const override;

 protected:
  rtc::SocketAddress address_;
};

// XOR-MAPPED-ADDRESS and the other XOR addresses: the port is xored with the
// top half of the magic cookie, an IPv4 address with the cookie and an IPv6
// address with the cookie followed by the owner's 12-octet transaction id.
class StunXorAddressAttribute : public StunAddressAttribute {
 public:
  StunXorAddressAttribute(uint16_t type, const rtc::SocketAddress& addr);
  StunXorAddressAttribute(uint16_t type, uint16_t length, StunMessage* owner);

  StunAttributeValueType value_type() const override {
    return STUN_VALUE_XOR_ADDRESS;
  }
  void SetOwner(StunMessage* owner) override { owner_ = owner; }
  bool Read(rtc::BufferReader* buf) override;
  bool Write(rtc::BufferWriter* buf) const override;

 private:
  // The transformed address; unspecified for IPv6 without an owner or with
  // a legacy transaction id.
  rtc::IPAddress GetXoredIP() const;

  StunMessage* owner_;
};

class StunUInt32Attribute : public StunAttribute {
 public:
  static constexpr uint16_t kSize = 4;
  StunUInt32Attribute(uint16_t type, uint32_t value);
  explicit StunUInt32Attribute(uint16_t type);

  StunAttributeValueType value_type() const override {
    return STUN_VALUE_UINT32;
  }
  uint32_t value() const { return bits_; }
  void SetValue(uint32_t bits) { bits_ = bits; }
  // Bits 0 to 31; other indexes read false and are not set.
  bool GetBit(size_t index) const;
  void SetBit(size_t index, bool value);

  bool Read(rtc::BufferReader* buf) override;
  bool Write(rtc::BufferWriter* buf) const override;

 private:
  uint32_t bits_;
};

class StunUInt64Attribute : public StunAttribute {
 public:
  static constexpr uint16_t kSize = 8;
  StunUInt64Attribute(uint16_t type, uint64_t value);
  explicit StunUInt64Attribute(uint16_t type);

  StunAttributeValueType value_type() const override {
    return STUN_VALUE_UINT64;
  }
  uint64_t value() const { return bits_; }
  void SetValue(uint64_t bits) { bits_ = bits; }

  bool Read(rtc::BufferReader* buf) override;
  bool Write(rtc::BufferWriter* buf) const override;

 private:
  uint64_t bits_;
};

// An octet-string value (USERNAME, NONCE, DATA, unrecognised types, ...).
class StunOctetStringAttribute : public StunAttribute {
 public:
  explicit StunOctetStringAttribute(uint16_t type);
  StunOctetStringAttribute(uint16_t type, const std::string& str);
  StunOctetStringAttribute(uint16_t type, const void* bytes, size_t length);
  // The value follows on reading.
  StunOctetStringAttribute(uint16_t type, uint16_t length);

  StunAttributeValueType value_type() const override {
    return STUN_VALUE_OCTET_STRING;
  }
  const char* bytes() const { return bytes_.get(); }
  std::string GetString() const { return std::string(bytes_.get(), length()); }

  void CopyBytes(const char* bytes);  // A C string, without its terminator.
  void CopyBytes(const void* bytes, size_t length);
  // Takes ownership of `bytes` (`length` octets, allocated with new[]).
  void SetBytes(char* bytes, size_t length);

  uint8_t GetByte(size_t index) const;
  void SetByte(size_t index, uint8_t value);

  bool Read(rtc::BufferReader* buf) override;
  bool Write(rtc::BufferWriter* buf) const override;

 private:
  std::unique_ptr<char[]> bytes_;
};

// ERROR-CODE: a word with class (bits 8-10) and number (bits 0-7), then the
// reason text.
class StunErrorCodeAttribute : public StunAttribute {
 public:
  static constexpr uint16_t kMinSize = 4;
  StunErrorCodeAttribute(uint16_t type, int code, const std::string& reason);
  StunErrorCodeAttribute(uint16_t type, uint16_t length);

  StunAttributeValueType value_type() const override {
    return STUN_VALUE_ERROR_CODE;
  }
  // class * 100 + number.
  int code() const { return class_ * 100 + number_; }
  int eclass() const { return class_; }
  int number() const { return number_; }
  const std::string& reason() const { return reason_; }
  void SetCode(int code);
  void SetReason(const std::string& reason);

  bool Read(rtc::BufferReader* buf) override;
  bool Write(rtc::BufferWriter* buf) const override;

 private:
  uint8_t class_ = 0;
  uint8_t number_ = 0;
  std::string reason_;
};

// UNKNOWN-ATTRIBUTES: a list of 16-bit attribute types.
class StunUInt16ListAttribute : public StunAttribute {
 public:
  StunUInt16ListAttribute(uint16_t type, uint16_t length);

  StunAttributeValueType value_type() const override {
    return STUN_VALUE_UINT16_LIST;
  }
  size_t Size() const { return attr_types_.size(); }
  uint16_t GetType(int index) const { return attr_types_[index]; }
  void SetType(int index, uint16_t value) { attr_types_[index] = value; }
  void AddType(uint16_t value);

  bool Read(rtc::BufferReader* buf) override;
  bool Write(rtc::BufferWriter* buf) const override;

 private:
  std::vector<uint16_t> attr_types_;
};

// A copy of `attribute` made by writing its value into `tmp_buffer` (or a
// local writer) and reading it back; null when either step fails.
std::unique_ptr<StunAttribute> CopyStunAttribute(
    const StunAttribute& attribute,
    rtc::BufferWriter* tmp_buffer = nullptr);

// The response types of a request type; -1 when `request_type` is not a
// request.
int GetStunSuccessResponseType(int request_type);
int GetStunErrorResponseType(int request_type);
bool IsStunRequestType(int msg_type);
bool IsStunIndicationType(int msg_type);
bool IsStunSuccessResponseType(int msg_type);
bool IsStunErrorResponseType(int msg_type);

// The long-term credential key of RFC 5389: MD5(username ":" realm ":"
// password), 16 octets, into `hash`; false when the digest fails.
bool ComputeStunCredentialHash(const std::string& username,
                               const std::string& realm,
                               const std::string& password,
                               std::string* hash);

// A STUN message in memory. The length is the attribute section length as
// accumulated by adding and removing attributes, written unchanged.
class StunMessage {
 public:
  StunMessage();
  virtual ~StunMessage();
  StunMessage(const StunMessage&) = delete;
  StunMessage& operator=(const StunMessage&) = delete;

  // A new, empty message of the same variant.
  virtual StunMessage* CreateNew() const { return new StunMessage(); }

  int type() const { return type_; }
  size_t length() const { return length_; }
  const std::string& transaction_id() const { return transaction_id_; }
  uint32_t reduced_transaction_id() const { return reduced_transaction_id_; }
  uint32_t magic_cookie() const { return magic_cookie_; }
  // The id is 16 octets (RFC 3489).
  bool IsLegacy() const;

  void SetType(int type) { type_ = static_cast<uint16_t>(type); }
  // False, and no change, unless `id` is 12 or 16 octets long.
  bool SetTransactionID(const std::string& id);
  void SetMagicCookie(uint32_t cookie) { magic_cookie_ = cookie; }
  static bool IsValidTransactionId(const std::string& id);

  // First attribute of the type, or null. MAPPED-ADDRESS falls back to the
  // first XOR-MAPPED-ADDRESS.
  const StunAddressAttribute* GetAddress(int type) const;
  const StunUInt32Attribute* GetUInt32(int type) const;
  const StunUInt64Attribute* GetUInt64(int type) const;
  const StunOctetStringAttribute* GetByteString(int type) const;
  const StunUInt16ListAttribute* GetUInt16List(int type) const;
  const StunErrorCodeAttribute* GetErrorCode() const;
  const StunUInt16ListAttribute* GetUnknownAttributes() const;
  // class * 100 + number of the first ERROR-CODE; 600 without one.
  int GetErrorCodeValue() const;
  const std::vector<std::unique_ptr<StunAttribute>>& attributes() const {
    return attrs_;
  }

  // Appends the attribute (which this message now owns) and grows the length
  // by its header and padded value.
  void AddAttribute(std::unique_ptr<StunAttribute> attr);
  // Removes the last attribute of `type` and hands it back; null when none.
  std::unique_ptr<StunAttribute> RemoveAttribute(int type);

  // Appends MESSAGE-INTEGRITY keyed with `password` (or key octets). On
  // failure the attribute is taken out again, so the message never carries a
  // placeholder integrity value.
  bool AddMessageIntegrity(const std::string& password);
  bool AddMessageIntegrity(const char* key, size_t keylen);
  // Appends FINGERPRINT.
  bool AddFingerprint();

  // On the received octets: the HMAC-SHA1 of MESSAGE-INTEGRITY, and the
  // CRC-32 of a final FINGERPRINT.
  static bool ValidateMessageIntegrity(const char* data,
                                       size_t size,
                                       const std::string& password);
  static bool ValidateFingerprint(const char* data, size_t size);

  // Parses a whole message. On failure the message is left partly filled and
  // is to be discarded.
  bool Read(rtc::BufferReader* buf);
  bool Write(rtc::BufferWriter* buf) const;

  // An attribute for `type` by this variant's table; an octet string for an
  // unlisted type with bit 0x4000 set; null otherwise.
  StunAttribute* CreateAttribute(int type, size_t length);

 protected:
  // The value type of an attribute type in this variant.
  virtual StunAttributeValueType GetAttributeValueType(int type) const;

 private:
  const StunAttribute* GetAttribute(int type) const;

  uint16_t type_ = 0;
  uint16_t length_ = 0;
  std::string transaction_id_;
  uint32_t reduced_transaction_id_ = 0;
  std::vector<std::unique_ptr<StunAttribute>> attrs_;
  uint32_t magic_cookie_ = kStunMagicCookie;
};

// Connectivity checks.
class IceMessage : public StunMessage {
 public:
  StunMessage* CreateNew() const override { return new IceMessage(); }

 protected:
  StunAttributeValueType GetAttributeValueType(int type) const override;
};

// TURN.
class TurnMessage : public StunMessage {
 public:
  StunMessage* CreateNew() const override { return new TurnMessage(); }

 protected:
  StunAttributeValueType GetAttributeValueType(int type) const override;
};

// The legacy relay protocol.
class RelayMessage : public StunMessage {
 public:
  StunMessage* CreateNew() const override { return new RelayMessage(); }

 protected:
  StunAttributeValueType GetAttributeValueType(int type) const override;
};

namespace stun_testing {
// Replaces the HMAC-SHA1 used by AddMessageIntegrity (null restores it), so
// that tests can make it fail. Returns the previous function.
using HmacFunction = size_t (*)(const void* key,
                                size_t key_len,
                                const void* input,
                                size_t in_len,
                                void* output,
                                size_t out_len);
HmacFunction SetHmacFunctionForTesting(HmacFunction fn);
}  // namespace stun_testing

}  // namespace vexo

#endif  // BASE_RTC_STUN_H_
