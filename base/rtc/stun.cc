#include "base/rtc/stun.h"

#include <arpa/inet.h>
#include <string.h>

#include <utility>

#include "base/rtc/crc32.h"
#include "base/rtc/logging.h"
#include "base/rtc/message_digest.h"

namespace vexo {

const char STUN_ERROR_REASON_BAD_REQUEST[] = "Bad Request";
const char STUN_ERROR_REASON_ROLE_CONFLICT[] = "Role Conflict";
const char STUN_ERROR_REASON_SERVER_ERROR[] = "Server Error";

namespace stun_internal {

// Class bits of a message type.
constexpr int kStunTypeMask = 0x0110;
constexpr int kStunRequestClass = 0x0000;
constexpr int kStunIndicationClass = 0x0010;
constexpr int kStunSuccessClass = 0x0100;
constexpr int kStunErrorClass = 0x0110;
constexpr char kStunMagicCookieOctets[4] = {'\x21', '\x12', '\xA4', '\x42'};
constexpr size_t kStunFingerprintAttrSize = 8;
constexpr size_t kStunIntegrityAttrSize = 24;
constexpr char kEmptyTransactionId[] = "0000000000000000";

size_t DefaultHmacSha1(const void* key,
                       size_t key_len,
                       const void* input,
                       size_t in_len,
                       void* output,
                       size_t out_len) {
  return rtc::ComputeHmac(rtc::kDigestSha1, key, key_len, input, in_len, output,
                          out_len);
}

stun_testing::HmacFunction g_hmac_function = nullptr;

size_t HmacSha1(const void* key,
                size_t key_len,
                const void* input,
                size_t in_len,
                void* output,
                size_t out_len) {
  stun_testing::HmacFunction fn =
      g_hmac_function ? g_hmac_function : &DefaultHmacSha1;
  return fn(key, key_len, input, in_len, output, out_len);
}

size_t PaddedLength(size_t length) {
  return (length + 3) & ~static_cast<size_t>(3);
}

uint16_t ReadBigEndian16(const char* p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) << 8 |
                               static_cast<uint8_t>(p[1]));
}

uint32_t ReadBigEndian32(const char* p) {
  return static_cast<uint32_t>(static_cast<uint8_t>(p[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(p[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(p[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(p[3]));
}

uint32_t ReduceTransactionId(const std::string& id) {
  uint32_t reduced = 0;
  for (size_t i = 0; i + 4 <= id.size(); i += 4)
    reduced ^= ReadBigEndian32(id.data() + i);
  return reduced;
}

}  // namespace stun_internal

namespace stun_testing {
HmacFunction SetHmacFunctionForTesting(HmacFunction fn) {
  HmacFunction previous = stun_internal::g_hmac_function;
  stun_internal::g_hmac_function = fn;
  return previous;
}
}  // namespace stun_testing

// ---------------------------------------------------------------------------
// StunAttribute

void StunAttribute::WritePadding(rtc::BufferWriter* buf) const {
  size_t remainder = length() % 4;
  if (remainder > 0) {
    static const char kZeros[4] = {0, 0, 0, 0};
    buf->WriteOctets(kZeros, 4 - remainder);
  }
}

void StunAttribute::ConsumePadding(rtc::BufferReader* buf) const {
  size_t remainder = length() % 4;
  if (remainder > 0)
    buf->Consume(4 - remainder);
}

StunAttribute* StunAttribute::Create(StunAttributeValueType value_type,
                                     uint16_t type,
                                     uint16_t length,
                                     StunMessage* owner) {
  switch (value_type) {
    case STUN_VALUE_ADDRESS:
      return new StunAddressAttribute(type, length);
    case STUN_VALUE_XOR_ADDRESS:
      return new StunXorAddressAttribute(type, length, owner);
    case STUN_VALUE_UINT32:
      return new StunUInt32Attribute(type);
    case STUN_VALUE_UINT64:
      return new StunUInt64Attribute(type);
    case STUN_VALUE_OCTET_STRING:
      return new StunOctetStringAttribute(type, length);
    case STUN_VALUE_ERROR_CODE:
      return new StunErrorCodeAttribute(type, length);
    case STUN_VALUE_UINT16_LIST:
      return new StunUInt16ListAttribute(type, length);
    default:
      return nullptr;
  }
}

std::unique_ptr<StunAddressAttribute> StunAttribute::CreateAddress(
    uint16_t type) {
  return std::make_unique<StunAddressAttribute>(type, 0);
}

std::unique_ptr<StunXorAddressAttribute> StunAttribute::CreateXorAddress(
    uint16_t type) {
  return std::make_unique<StunXorAddressAttribute>(type, 0, nullptr);
}

std::unique_ptr<StunUInt32Attribute> StunAttribute::CreateUInt32(
    uint16_t type) {
  return std::make_unique<StunUInt32Attribute>(type);
}

std::unique_ptr<StunUInt64Attribute> StunAttribute::CreateUInt64(
    uint16_t type) {
  return std::make_unique<StunUInt64Attribute>(type);
}

std::unique_ptr<StunOctetStringAttribute> StunAttribute::CreateByteString(
    uint16_t type) {
  return std::make_unique<StunOctetStringAttribute>(type, 0);
}

std::unique_ptr<StunErrorCodeAttribute> StunAttribute::CreateErrorCode() {
  return std::make_unique<StunErrorCodeAttribute>(
      STUN_ATTR_ERROR_CODE, StunErrorCodeAttribute::kMinSize);
}

std::unique_ptr<StunUInt16ListAttribute>
StunAttribute::CreateUnknownAttributes() {
  return std::make_unique<StunUInt16ListAttribute>(STUN_ATTR_UNKNOWN_ATTRIBUTES,
                                                   0);
}

// ---------------------------------------------------------------------------
// StunAddressAttribute

StunAddressAttribute::StunAddressAttribute(uint16_t type,
                                           const rtc::SocketAddress& addr)
    : StunAttribute(type, 0) {
  SetAddress(addr);
}

StunAddressAttribute::StunAddressAttribute(uint16_t type, uint16_t length)
    : StunAttribute(type, length) {}

StunAddressFamily StunAddressAttribute::family() const {
  switch (address_.ipaddr().family()) {
    case AF_INET:
      return STUN_ADDRESS_IPV4;
    case AF_INET6:
      return STUN_ADDRESS_IPV6;
    default:
      return STUN_ADDRESS_UNDEF;
  }
}

void StunAddressAttribute::SetAddress(const rtc::SocketAddress& addr) {
  address_ = addr;
  switch (family()) {
    case STUN_ADDRESS_IPV4:
      SetLength(kSizeIpv4);
      break;
    case STUN_ADDRESS_IPV6:
      SetLength(kSizeIpv6);
      break;
    default:
      SetLength(0);
      break;
  }
}

void StunAddressAttribute::SetIP(const rtc::IPAddress& ip) {
  rtc::SocketAddress addr(ip, address_.port());
  SetAddress(addr);
}

bool StunAddressAttribute::Read(rtc::BufferReader* buf) {
  uint8_t dummy;
  if (!buf->ReadUInt8(&dummy))
    return false;
  uint8_t stun_family;
  if (!buf->ReadUInt8(&stun_family))
    return false;
  uint16_t port;
  if (!buf->ReadUInt16(&port))
    return false;
  if (stun_family == STUN_ADDRESS_IPV4) {
    if (length() != kSizeIpv4)
      return false;
    in_addr v4;
    if (!buf->ReadOctets(reinterpret_cast<char*>(&v4), sizeof(v4)))
      return false;
    address_ = rtc::SocketAddress(rtc::IPAddress(v4), port);
  } else if (stun_family == STUN_ADDRESS_IPV6) {
    if (length() != kSizeIpv6)
      return false;
    in6_addr v6;
    if (!buf->ReadOctets(reinterpret_cast<char*>(&v6), sizeof(v6)))
      return false;
    address_ = rtc::SocketAddress(rtc::IPAddress(v6), port);
  } else {
    return false;
  }
  return true;
}

bool StunAddressAttribute::Write(rtc::BufferWriter* buf) const {
  StunAddressFamily address_family = family();
  if (address_family == STUN_ADDRESS_UNDEF) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "Error writing address attribute: unknown family.";
    return false;
  }
  buf->WriteUInt8(0);
  buf->WriteUInt8(address_family);
  buf->WriteUInt16(address_.port());
  if (address_family == STUN_ADDRESS_IPV4) {
    in_addr v4 = address_.ipaddr().ipv4_address();
    buf->WriteOctets(reinterpret_cast<const char*>(&v4), sizeof(v4));
  } else {
    in6_addr v6 = address_.ipaddr().ipv6_address();
    buf->WriteOctets(reinterpret_cast<const char*>(&v6), sizeof(v6));
  }
  return true;
}

// ---------------------------------------------------------------------------
// StunXorAddressAttribute

StunXorAddressAttribute::StunXorAddressAttribute(uint16_t type,
                                                 const rtc::SocketAddress& addr)
    : StunAddressAttribute(type, addr), owner_(nullptr) {}

StunXorAddressAttribute::StunXorAddressAttribute(uint16_t type,
                                                 uint16_t length,
                                                 StunMessage* owner)
    : StunAddressAttribute(type, length), owner_(owner) {}

rtc::IPAddress StunXorAddressAttribute::GetXoredIP() const {
  const rtc::IPAddress ip = address_.ipaddr();
  switch (ip.family()) {
    case AF_INET: {
      in_addr v4 = ip.ipv4_address();
      v4.s_addr ^= htonl(kStunMagicCookie);
      return rtc::IPAddress(v4);
    }
    case AF_INET6: {
      if (!owner_)
        return rtc::IPAddress();
      const std::string& id = owner_->transaction_id();
      if (id.size() != kStunTransactionIdLength)
        return rtc::IPAddress();
      in6_addr v6 = ip.ipv6_address();
      uint8_t* octets = reinterpret_cast<uint8_t*>(&v6);
      for (size_t i = 0; i < 4; ++i)
        octets[i] ^=
            static_cast<uint8_t>(stun_internal::kStunMagicCookieOctets[i]);
      for (size_t i = 0; i < kStunTransactionIdLength; ++i)
        octets[4 + i] ^= static_cast<uint8_t>(id[i]);
      return rtc::IPAddress(v6);
    }
    default:
      return rtc::IPAddress();
  }
}

bool StunXorAddressAttribute::Read(rtc::BufferReader* buf) {
  if (!StunAddressAttribute::Read(buf))
    return false;
  uint16_t xored_port = address_.port() ^ (kStunMagicCookie >> 16);
  rtc::IPAddress xored_ip = GetXoredIP();
  address_ = rtc::SocketAddress(xored_ip, xored_port);
  return true;
}

bool StunXorAddressAttribute::Write(rtc::BufferWriter* buf) const {
  StunAddressFamily address_family = family();
  if (address_family == STUN_ADDRESS_UNDEF) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "Error writing xor-address attribute: unknown family.";
    return false;
  }
  rtc::IPAddress xored_ip = GetXoredIP();
  if (xored_ip.family() == AF_UNSPEC)
    return false;
  buf->WriteUInt8(0);
  buf->WriteUInt8(address_family);
  buf->WriteUInt16(address_.port() ^ (kStunMagicCookie >> 16));
  if (address_family == STUN_ADDRESS_IPV4) {
    in_addr v4 = xored_ip.ipv4_address();
    buf->WriteOctets(reinterpret_cast<const char*>(&v4), sizeof(v4));
  } else {
    in6_addr v6 = xored_ip.ipv6_address();
    buf->WriteOctets(reinterpret_cast<const char*>(&v6), sizeof(v6));
  }
  return true;
}

// ---------------------------------------------------------------------------
// StunUInt32Attribute, StunUInt64Attribute

StunUInt32Attribute::StunUInt32Attribute(uint16_t type, uint32_t value)
    : StunAttribute(type, kSize), bits_(value) {}

StunUInt32Attribute::StunUInt32Attribute(uint16_t type)
    : StunAttribute(type, kSize), bits_(0) {}

bool StunUInt32Attribute::GetBit(size_t index) const {
  if (index >= 32)
    return false;
  return static_cast<bool>((bits_ >> index) & 0x1);
}

void StunUInt32Attribute::SetBit(size_t index, bool value) {
  if (index >= 32)
    return;
  bits_ &= ~(1u << index);
  bits_ |= value ? (1u << index) : 0u;
}

bool StunUInt32Attribute::Read(rtc::BufferReader* buf) {
  if (length() != kSize || !buf->ReadUInt32(&bits_))
    return false;
  return true;
}

bool StunUInt32Attribute::Write(rtc::BufferWriter* buf) const {
  buf->WriteUInt32(bits_);
  return true;
}

StunUInt64Attribute::StunUInt64Attribute(uint16_t type, uint64_t value)
    : StunAttribute(type, kSize), bits_(value) {}

StunUInt64Attribute::StunUInt64Attribute(uint16_t type)
    : StunAttribute(type, kSize), bits_(0) {}

bool StunUInt64Attribute::Read(rtc::BufferReader* buf) {
  if (length() != kSize || !buf->ReadUInt64(&bits_))
    return false;
  return true;
}

bool StunUInt64Attribute::Write(rtc::BufferWriter* buf) const {
  buf->WriteUInt64(bits_);
  return true;
}

// ---------------------------------------------------------------------------
// StunOctetStringAttribute

StunOctetStringAttribute::StunOctetStringAttribute(uint16_t type)
    : StunAttribute(type, 0) {}

StunOctetStringAttribute::StunOctetStringAttribute(uint16_t type,
                                                   const std::string& str)
    : StunAttribute(type, 0) {
  CopyBytes(str.data(), str.size());
}

StunOctetStringAttribute::StunOctetStringAttribute(uint16_t type,
                                                   const void* bytes,
                                                   size_t length)
    : StunAttribute(type, 0) {
  CopyBytes(bytes, length);
}

StunOctetStringAttribute::StunOctetStringAttribute(uint16_t type,
                                                   uint16_t length)
    : StunAttribute(type, length) {}

void StunOctetStringAttribute::CopyBytes(const char* bytes) {
  CopyBytes(bytes, strlen(bytes));
}

void StunOctetStringAttribute::CopyBytes(const void* bytes, size_t length) {
  char* new_bytes = new char[length];
  if (length > 0)
    memcpy(new_bytes, bytes, length);
  SetBytes(new_bytes, length);
}

void StunOctetStringAttribute::SetBytes(char* bytes, size_t length) {
  bytes_.reset(bytes);
  SetLength(static_cast<uint16_t>(length));
}

uint8_t StunOctetStringAttribute::GetByte(size_t index) const {
  if (!bytes_ || index >= length())
    return 0;
  return static_cast<uint8_t>(bytes_[index]);
}

void StunOctetStringAttribute::SetByte(size_t index, uint8_t value) {
  if (!bytes_ || index >= length())
    return;
  bytes_[index] = static_cast<char>(value);
}

bool StunOctetStringAttribute::Read(rtc::BufferReader* buf) {
  std::unique_ptr<char[]> new_bytes(new char[length()]);
  if (!buf->ReadOctets(new_bytes.get(), length()))
    return false;
  bytes_ = std::move(new_bytes);
  ConsumePadding(buf);
  return true;
}

bool StunOctetStringAttribute::Write(rtc::BufferWriter* buf) const {
  if (length() > 0)
    buf->WriteOctets(bytes_.get(), length());
  WritePadding(buf);
  return true;
}

// ---------------------------------------------------------------------------
// StunErrorCodeAttribute

StunErrorCodeAttribute::StunErrorCodeAttribute(uint16_t type,
                                               int code,
                                               const std::string& reason)
    : StunAttribute(type, 0) {
  SetCode(code);
  SetReason(reason);
}

StunErrorCodeAttribute::StunErrorCodeAttribute(uint16_t type, uint16_t length)
    : StunAttribute(type, length) {}

void StunErrorCodeAttribute::SetCode(int code) {
  class_ = static_cast<uint8_t>(code / 100);
  number_ = static_cast<uint8_t>(code % 100);
}

void StunErrorCodeAttribute::SetReason(const std::string& reason) {
  SetLength(static_cast<uint16_t>(kMinSize + reason.size()));
  reason_ = reason;
}

bool StunErrorCodeAttribute::Read(rtc::BufferReader* buf) {
  uint32_t val;
  if (length() < kMinSize || !buf->ReadUInt32(&val))
    return false;
  if ((val & 0xfffff800) != 0)
    RTC_LOG_M(LM_WEBRTC, LS_ERROR) << "error-code bits not zero";
  class_ = static_cast<uint8_t>((val >> 8) & 0x7);
  number_ = static_cast<uint8_t>(val & 0xff);
  reason_.clear();
  if (!buf->ReadString(&reason_, length() - kMinSize))
    return false;
  ConsumePadding(buf);
  return true;
}

bool StunErrorCodeAttribute::Write(rtc::BufferWriter* buf) const {
  buf->WriteUInt32(static_cast<uint32_t>(class_) << 8 | number_);
  buf->WriteString(reason_);
  WritePadding(buf);
  return true;
}

// ---------------------------------------------------------------------------
// StunUInt16ListAttribute

StunUInt16ListAttribute::StunUInt16ListAttribute(uint16_t type, uint16_t length)
    : StunAttribute(type, length) {}

void StunUInt16ListAttribute::AddType(uint16_t value) {
  attr_types_.push_back(value);
  SetLength(static_cast<uint16_t>(attr_types_.size() * 2));
}

bool StunUInt16ListAttribute::Read(rtc::BufferReader* buf) {
  if (length() % 2)
    return false;
  attr_types_.clear();
  for (size_t i = 0; i < length() / 2; ++i) {
    uint16_t attr;
    if (!buf->ReadUInt16(&attr))
      return false;
    attr_types_.push_back(attr);
  }
  ConsumePadding(buf);
  return true;
}

bool StunUInt16ListAttribute::Write(rtc::BufferWriter* buf) const {
  for (uint16_t attr : attr_types_)
    buf->WriteUInt16(attr);
  WritePadding(buf);
  return true;
}

// ---------------------------------------------------------------------------
// Free functions

std::unique_ptr<StunAttribute> CopyStunAttribute(
    const StunAttribute& attribute,
    rtc::BufferWriter* tmp_buffer) {
  std::unique_ptr<StunAttribute> copy(StunAttribute::Create(
      attribute.value_type(), attribute.type(),
      static_cast<uint16_t>(attribute.length()), nullptr));
  if (!copy)
    return nullptr;
  rtc::BufferWriter local_buffer;
  rtc::BufferWriter* buffer = tmp_buffer ? tmp_buffer : &local_buffer;
  size_t start = buffer->Length();
  if (!attribute.Write(buffer))
    return nullptr;
  rtc::BufferReader reader(buffer->Data() + start, buffer->Length() - start);
  if (!copy->Read(&reader))
    return nullptr;
  return copy;
}

int GetStunSuccessResponseType(int request_type) {
  return IsStunRequestType(request_type) ? (request_type | 0x100) : -1;
}

int GetStunErrorResponseType(int request_type) {
  return IsStunRequestType(request_type) ? (request_type | 0x110) : -1;
}

bool IsStunRequestType(int msg_type) {
  return (msg_type & stun_internal::kStunTypeMask) ==
         stun_internal::kStunRequestClass;
}

bool IsStunIndicationType(int msg_type) {
  return (msg_type & stun_internal::kStunTypeMask) ==
         stun_internal::kStunIndicationClass;
}

bool IsStunSuccessResponseType(int msg_type) {
  return (msg_type & stun_internal::kStunTypeMask) ==
         stun_internal::kStunSuccessClass;
}

bool IsStunErrorResponseType(int msg_type) {
  return (msg_type & stun_internal::kStunTypeMask) ==
         stun_internal::kStunErrorClass;
}

bool ComputeStunCredentialHash(const std::string& username,
                               const std::string& realm,
                               const std::string& password,
                               std::string* hash) {
  std::string input = username + ":" + realm + ":" + password;
  char digest[rtc::kMaxDigestSize];
  size_t size = rtc::ComputeDigest(rtc::kDigestMd5, input.data(), input.size(),
                                   digest, sizeof(digest));
  if (size == 0)
    return false;
  *hash = std::string(digest, size);
  return true;
}

// ---------------------------------------------------------------------------
// StunMessage

StunMessage::StunMessage()
    : transaction_id_(stun_internal::kEmptyTransactionId) {
  reduced_transaction_id_ = stun_internal::ReduceTransactionId(transaction_id_);
}

StunMessage::~StunMessage() = default;

bool StunMessage::IsLegacy() const {
  return transaction_id_.size() == kStunLegacyTransactionIdLength;
}

bool StunMessage::IsValidTransactionId(const std::string& id) {
  return id.size() == kStunTransactionIdLength ||
         id.size() == kStunLegacyTransactionIdLength;
}

bool StunMessage::SetTransactionID(const std::string& id) {
  if (!IsValidTransactionId(id))
    return false;
  transaction_id_ = id;
  reduced_transaction_id_ = stun_internal::ReduceTransactionId(id);
  return true;
}

void StunMessage::AddAttribute(std::unique_ptr<StunAttribute> attr) {
  attr->SetOwner(this);
  size_t attr_length = stun_internal::PaddedLength(attr->length());
  length_ =
      static_cast<uint16_t>(length_ + kStunAttributeHeaderSize + attr_length);
  attrs_.push_back(std::move(attr));
}

std::unique_ptr<StunAttribute> StunMessage::RemoveAttribute(int type) {
  std::unique_ptr<StunAttribute> attribute;
  for (auto it = attrs_.rbegin(); it != attrs_.rend(); ++it) {
    if ((*it)->type() == type) {
      attribute = std::move(*it);
      attrs_.erase(std::next(it).base());
      break;
    }
  }
  if (attribute) {
    attribute->SetOwner(nullptr);
    size_t attr_length = stun_internal::PaddedLength(attribute->length());
    length_ =
        static_cast<uint16_t>(length_ - kStunAttributeHeaderSize - attr_length);
  }
  return attribute;
}

const StunAttribute* StunMessage::GetAttribute(int type) const {
  for (const auto& attr : attrs_) {
    if (attr->type() == type)
      return attr.get();
  }
  return nullptr;
}

const StunAddressAttribute* StunMessage::GetAddress(int type) const {
  switch (type) {
    case STUN_ATTR_MAPPED_ADDRESS: {
      const StunAttribute* mapped = GetAttribute(STUN_ATTR_MAPPED_ADDRESS);
      if (!mapped)
        mapped = GetAttribute(STUN_ATTR_XOR_MAPPED_ADDRESS);
      return static_cast<const StunAddressAttribute*>(mapped);
    }
    default:
      return static_cast<const StunAddressAttribute*>(GetAttribute(type));
  }
}

const StunUInt32Attribute* StunMessage::GetUInt32(int type) const {
  return static_cast<const StunUInt32Attribute*>(GetAttribute(type));
}

const StunUInt64Attribute* StunMessage::GetUInt64(int type) const {
  return static_cast<const StunUInt64Attribute*>(GetAttribute(type));
}

const StunOctetStringAttribute* StunMessage::GetByteString(int type) const {
  return static_cast<const StunOctetStringAttribute*>(GetAttribute(type));
}

const StunUInt16ListAttribute* StunMessage::GetUInt16List(int type) const {
  return static_cast<const StunUInt16ListAttribute*>(GetAttribute(type));
}

const StunErrorCodeAttribute* StunMessage::GetErrorCode() const {
  return static_cast<const StunErrorCodeAttribute*>(
      GetAttribute(STUN_ATTR_ERROR_CODE));
}

const StunUInt16ListAttribute* StunMessage::GetUnknownAttributes() const {
  return static_cast<const StunUInt16ListAttribute*>(
      GetAttribute(STUN_ATTR_UNKNOWN_ATTRIBUTES));
}

int StunMessage::GetErrorCodeValue() const {
  const StunErrorCodeAttribute* error_attribute = GetErrorCode();
  return error_attribute ? error_attribute->code() : STUN_ERROR_GLOBAL_FAILURE;
}

bool StunMessage::AddMessageIntegrity(const std::string& password) {
  return AddMessageIntegrity(password.data(), password.size());
}

bool StunMessage::AddMessageIntegrity(const char* key, size_t keylen) {
  // The HMAC covers the header with a length that already counts the
  // integrity attribute, so a placeholder goes in first.
  static const char kIntegrityPlaceholder[kStunMessageIntegritySize + 1] =
      "00000000000000000000";
  AddAttribute(std::make_unique<StunOctetStringAttribute>(
      STUN_ATTR_MESSAGE_INTEGRITY, kIntegrityPlaceholder,
      kStunMessageIntegritySize));

  rtc::BufferWriter buf;
  bool ok = Write(&buf);
  char hmac[kStunMessageIntegritySize];
  if (ok) {
    size_t ret = stun_internal::HmacSha1(
        key, keylen, buf.Data(),
        buf.Length() - stun_internal::kStunIntegrityAttrSize, hmac,
        sizeof(hmac));
    if (ret != sizeof(hmac)) {
      RTC_LOG_M(LM_WEBRTC, LS_ERROR)
          << "HMAC computation failed. Message-Integrity has dummy value.";
      ok = false;
    }
  }
  if (!ok) {
    // A message with a placeholder integrity would be refused by the peer
    // and looks authenticated to nobody; take it out again.
    RemoveAttribute(STUN_ATTR_MESSAGE_INTEGRITY);
    return false;
  }
  // The attribute just added is the last one.
  static_cast<StunOctetStringAttribute*>(attrs_.back().get())
      ->CopyBytes(hmac, sizeof(hmac));
  return true;
}

bool StunMessage::ValidateMessageIntegrity(const char* data,
                                           size_t size,
                                           const std::string& password) {
  if (size < kStunHeaderSize || (size % 4) != 0)
    return false;
  if (size != stun_internal::ReadBigEndian16(data + 2) + kStunHeaderSize)
    return false;
  if (size < stun_internal::kStunIntegrityAttrSize)
    return false;

  size_t current_pos = kStunHeaderSize;
  bool has_message_integrity_attr = false;
  while (current_pos + kStunAttributeHeaderSize <= size) {
    uint16_t attr_type = stun_internal::ReadBigEndian16(data + current_pos);
    uint16_t attr_length =
        stun_internal::ReadBigEndian16(data + current_pos + 2);
    if (attr_type == STUN_ATTR_MESSAGE_INTEGRITY) {
      if (attr_length != kStunMessageIntegritySize ||
          current_pos + kStunAttributeHeaderSize + attr_length > size) {
        return false;
      }
      has_message_integrity_attr = true;
      break;
    }
    current_pos +=
        kStunAttributeHeaderSize + stun_internal::PaddedLength(attr_length);
  }
  if (!has_message_integrity_attr)
    return false;

  std::string temp_data(data, current_pos);
  if (size > current_pos + stun_internal::kStunIntegrityAttrSize) {
    // Attributes after MESSAGE-INTEGRITY (FINGERPRINT) are not covered: the
    // hashed header length ends with the integrity attribute.
    size_t new_adjusted_len =
        current_pos - kStunHeaderSize + stun_internal::kStunIntegrityAttrSize;
    temp_data[2] = static_cast<char>((new_adjusted_len >> 8) & 0xff);
    temp_data[3] = static_cast<char>(new_adjusted_len & 0xff);
  }

  char hmac[kStunMessageIntegritySize];
  size_t ret =
      rtc::ComputeHmac(rtc::kDigestSha1, password.data(), password.size(),
                       temp_data.data(), temp_data.size(), hmac, sizeof(hmac));
  if (ret != sizeof(hmac))
    return false;
  return memcmp(data + current_pos + kStunAttributeHeaderSize, hmac,
                sizeof(hmac)) == 0;
}

bool StunMessage::AddFingerprint() {
  auto fingerprint_attr_ptr =
      std::make_unique<StunUInt32Attribute>(STUN_ATTR_FINGERPRINT, 0);
  StunUInt32Attribute* fingerprint_attr = fingerprint_attr_ptr.get();
  AddAttribute(std::move(fingerprint_attr_ptr));

  rtc::BufferWriter buf;
  if (!Write(&buf))
    return false;
  uint32_t crc = rtc::ComputeCrc32(
      buf.Data(), buf.Length() - stun_internal::kStunFingerprintAttrSize);
  fingerprint_attr->SetValue(crc ^ kStunFingerprintXorValue);
  return true;
}

bool StunMessage::ValidateFingerprint(const char* data, size_t size) {
  size_t fingerprint_attr_size = stun_internal::kStunFingerprintAttrSize;
  if (size % 4 != 0 || size < kStunHeaderSize + fingerprint_attr_size)
    return false;
  if (memcmp(data + 4, stun_internal::kStunMagicCookieOctets, 4) != 0)
    return false;
  const char* fingerprint_attr_data = data + size - fingerprint_attr_size;
  if (stun_internal::ReadBigEndian16(fingerprint_attr_data) !=
          STUN_ATTR_FINGERPRINT ||
      stun_internal::ReadBigEndian16(fingerprint_attr_data + 2) !=
          StunUInt32Attribute::kSize) {
    return false;
  }
  uint32_t fingerprint =
      stun_internal::ReadBigEndian32(fingerprint_attr_data + 4);
  return (fingerprint ^ kStunFingerprintXorValue) ==
         rtc::ComputeCrc32(data, size - fingerprint_attr_size);
}

bool StunMessage::Read(rtc::BufferReader* buf) {
  if (!buf->ReadUInt16(&type_))
    return false;
  if (type_ & 0x8000) {
    // The first two bits of a STUN message are zero.
    return false;
  }
  if (!buf->ReadUInt16(&length_))
    return false;

  std::string magic_cookie;
  if (!buf->ReadString(&magic_cookie, kStunMagicCookieLength))
    return false;
  std::string transaction_id;
  if (!buf->ReadString(&transaction_id, kStunTransactionIdLength))
    return false;
  if (memcmp(magic_cookie.data(), stun_internal::kStunMagicCookieOctets,
             kStunMagicCookieLength) != 0) {
    // RFC 3489: the would-be cookie is the start of a 16-octet id.
    transaction_id.insert(0, magic_cookie);
  }
  transaction_id_ = transaction_id;
  reduced_transaction_id_ = stun_internal::ReduceTransactionId(transaction_id);

  if (length_ != buf->Length())
    return false;

  attrs_.clear();
  size_t rest = buf->Length() - length_;
  while (buf->Length() > rest) {
    uint16_t attr_type, attr_length;
    if (!buf->ReadUInt16(&attr_type))
      return false;
    if (!buf->ReadUInt16(&attr_length))
      return false;

    StunAttributeValueType value_type = GetAttributeValueType(attr_type);
    // The fixed-size integer values must declare their size; otherwise the
    // rest of the value would be taken for the next attribute header.
    if ((value_type == STUN_VALUE_UINT32 &&
         attr_length != StunUInt32Attribute::kSize) ||
        (value_type == STUN_VALUE_UINT64 &&
         attr_length != StunUInt64Attribute::kSize)) {
      return false;
    }

    std::unique_ptr<StunAttribute> attr;
    if (value_type != STUN_VALUE_NONE) {
      attr.reset(
          StunAttribute::Create(value_type, attr_type, attr_length, this));
    } else if (attr_type & 0x4000) {
      attr = std::make_unique<StunOctetStringAttribute>(attr_type, attr_length);
    }
    if (!attr) {
      // Unrecognised comprehension-required type: skipped.
      if ((attr_length % 4) != 0)
        attr_length += static_cast<uint16_t>(4 - (attr_length % 4));
      if (!buf->Consume(attr_length))
        return false;
      continue;
    }
    if (!attr->Read(buf))
      return false;
    attrs_.push_back(std::move(attr));
  }
  return buf->Length() == rest;
}

bool StunMessage::Write(rtc::BufferWriter* buf) const {
  buf->WriteUInt16(type_);
  buf->WriteUInt16(length_);
  if (!IsLegacy())
    buf->WriteUInt32(magic_cookie_);
  buf->WriteString(transaction_id_);
  for (const auto& attr : attrs_) {
    buf->WriteUInt16(static_cast<uint16_t>(attr->type()));
    buf->WriteUInt16(static_cast<uint16_t>(attr->length()));
    if (!attr->Write(buf))
      return false;
  }
  return true;
}

StunAttribute* StunMessage::CreateAttribute(int type, size_t length) {
  StunAttributeValueType value_type = GetAttributeValueType(type);
  if (value_type != STUN_VALUE_NONE) {
    return StunAttribute::Create(value_type, static_cast<uint16_t>(type),
                                 static_cast<uint16_t>(length), this);
  }
  if (type & 0x4000) {
    return new StunOctetStringAttribute(static_cast<uint16_t>(type),
                                        static_cast<uint16_t>(length));
  }
  return nullptr;
}

StunAttributeValueType StunMessage::GetAttributeValueType(int type) const {
  switch (type) {
    case STUN_ATTR_MAPPED_ADDRESS:
    case STUN_ATTR_ALTERNATE_SERVER:
    case STUN_ATTR_REQUESTED_SOURCE_ADDRESS:
      return STUN_VALUE_ADDRESS;
    case STUN_ATTR_USERNAME:
    case STUN_ATTR_MESSAGE_INTEGRITY:
    case STUN_ATTR_REALM:
    case STUN_ATTR_NONCE:
    case STUN_ATTR_SOFTWARE:
    case STUN_ATTR_ORIGIN:
      return STUN_VALUE_OCTET_STRING;
    case STUN_ATTR_ERROR_CODE:
      return STUN_VALUE_ERROR_CODE;
    case STUN_ATTR_UNKNOWN_ATTRIBUTES:
      return STUN_VALUE_UINT16_LIST;
    case STUN_ATTR_XOR_MAPPED_ADDRESS:
      return STUN_VALUE_XOR_ADDRESS;
    case STUN_ATTR_FINGERPRINT:
    case STUN_ATTR_RETRANSMIT_COUNT:
      return STUN_VALUE_UINT32;
    default:
      return STUN_VALUE_NONE;
  }
}

StunAttributeValueType IceMessage::GetAttributeValueType(int type) const {
  switch (type) {
    case STUN_ATTR_PRIORITY:
    case STUN_ATTR_NOMINATION:
    case STUN_ATTR_NETWORK_INFO:
      return STUN_VALUE_UINT32;
    case STUN_ATTR_USE_CANDIDATE:
      return STUN_VALUE_OCTET_STRING;
    case STUN_ATTR_ICE_CONTROLLED:
    case STUN_ATTR_ICE_CONTROLLING:
      return STUN_VALUE_UINT64;
    default:
      return StunMessage::GetAttributeValueType(type);
  }
}

StunAttributeValueType TurnMessage::GetAttributeValueType(int type) const {
  switch (type) {
    case STUN_ATTR_CHANNEL_NUMBER:
    case STUN_ATTR_TURN_LIFETIME:
    case STUN_ATTR_REQUESTED_TRANSPORT:
      return STUN_VALUE_UINT32;
    case STUN_ATTR_XOR_PEER_ADDRESS:
    case STUN_ATTR_XOR_RELAYED_ADDRESS:
      return STUN_VALUE_XOR_ADDRESS;
    case STUN_ATTR_DATA:
    case STUN_ATTR_EVEN_PORT:
    case STUN_ATTR_DONT_FRAGMENT:
    case STUN_ATTR_RESERVATION_TOKEN:
      return STUN_VALUE_OCTET_STRING;
    default:
      return StunMessage::GetAttributeValueType(type);
  }
}

StunAttributeValueType RelayMessage::GetAttributeValueType(int type) const {
  switch (type) {
    case STUN_ATTR_LIFETIME:
    case STUN_ATTR_BANDWIDTH:
    case STUN_ATTR_OPTIONS:
      return STUN_VALUE_UINT32;
    case STUN_ATTR_MAGIC_COOKIE:
    case STUN_ATTR_RELAY_DATA:
      return STUN_VALUE_OCTET_STRING;
    case STUN_ATTR_DESTINATION_ADDRESS:
    case STUN_ATTR_SOURCE_ADDRESS2:
      return STUN_VALUE_ADDRESS;
    default:
      return StunMessage::GetAttributeValueType(type);
  }
}

}  // namespace vexo
