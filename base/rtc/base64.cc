#include "base/rtc/base64.h"

#include <string.h>

namespace rtc {

namespace {

const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kPad = '=';

// Classes of the decode table besides the values 0..63.
const unsigned char kIllegal = 0xFF;
const unsigned char kWhite = 0xFE;
const unsigned char kPadClass = 0xFD;

struct DecodeTable {
  unsigned char entries[256];
  DecodeTable() {
    memset(entries, kIllegal, sizeof(entries));
    for (int i = 0; i < 64; ++i)
      entries[static_cast<unsigned char>(kBase64Alphabet[i])] =
          static_cast<unsigned char>(i);
    entries[static_cast<unsigned char>(kPad)] = kPadClass;
    for (unsigned char ch : {'\t', '\n', '\v', '\f', '\r', ' '})
      entries[ch] = kWhite;
  }
};

const DecodeTable& Table() {
  static const DecodeTable table;
  return table;
}

}  // namespace

bool Base64::IsBase64Char(char ch) {
  unsigned char v = Table().entries[static_cast<unsigned char>(ch)];
  return v < 64;
}

bool Base64::IsBase64Encoded(const std::string& str) {
  for (char ch : str) {
    if (!IsBase64Char(ch))
      return false;
  }
  return true;
}

bool Base64::GetNextBase64Char(char ch, char* next_ch) {
  if (next_ch == nullptr)
    return false;
  unsigned char v = Table().entries[static_cast<unsigned char>(ch)];
  if (v >= 64)
    return false;
  *next_ch = kBase64Alphabet[(v + 1) % 64];
  return true;
}

void Base64::EncodeFromArray(const void* data,
                             size_t len,
                             std::string* result) {
  if (result == nullptr)
    return;
  result->resize((len + 2) / 3 * 4);
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  size_t i = 0;
  size_t dpos = 0;
  while (i < len) {
    unsigned char b0 = bytes[i];
    (*result)[dpos++] = kBase64Alphabet[b0 >> 2];
    unsigned char c = static_cast<unsigned char>((b0 << 4) & 0x30);
    if (i + 1 < len) {
      unsigned char b1 = bytes[i + 1];
      (*result)[dpos++] = kBase64Alphabet[c | (b1 >> 4)];
      c = static_cast<unsigned char>((b1 << 2) & 0x3C);
      if (i + 2 < len) {
        unsigned char b2 = bytes[i + 2];
        (*result)[dpos++] = kBase64Alphabet[c | (b2 >> 6)];
        (*result)[dpos++] = kBase64Alphabet[b2 & 0x3F];
      } else {
        (*result)[dpos++] = kBase64Alphabet[c];
        (*result)[dpos++] = kPad;
      }
    } else {
      (*result)[dpos++] = kBase64Alphabet[c];
      (*result)[dpos++] = kPad;
      (*result)[dpos++] = kPad;
    }
    i += 3;
  }
}

size_t Base64::GetNextQuantum(Base64DecodeFlags parse_flags,
                              bool illegal_pads,
                              const char* data,
                              size_t len,
                              size_t* dpos,
                              unsigned char qbuf[4],
                              bool* padded) {
  const unsigned char* table = Table().entries;
  size_t byte_len = 0;
  size_t pad_len = 0;
  size_t pad_start = 0;
  for (; byte_len < 4 && *dpos < len; ++*dpos) {
    unsigned char v = table[static_cast<unsigned char>(data[*dpos])];
    if (v == kIllegal || (illegal_pads && v == kPadClass)) {
      if (parse_flags != DO_PARSE_ANY)
        break;
      // Illegal characters are skipped.
    } else if (v == kWhite) {
      if (parse_flags == DO_PARSE_STRICT)
        break;
      // Whitespace is skipped.
    } else if (v == kPadClass) {
      if (byte_len < 2 || byte_len + pad_len >= 4) {
        // A pad before two data characters, or one pad too many.
        if (parse_flags != DO_PARSE_ANY)
          break;
      } else if (++pad_len == 1) {
        pad_start = *dpos;
      }
    } else {
      if (pad_len > 0) {
        // Data after padding.
        if (parse_flags != DO_PARSE_ANY)
          break;
        pad_len = 0;
      }
      qbuf[byte_len++] = v;
    }
  }
  for (size_t i = byte_len; i < 4; ++i)
    qbuf[i] = 0;
  if (byte_len + pad_len == 4) {
    *padded = true;
  } else {
    *padded = false;
    if (pad_len > 0)
      *dpos = pad_start;  // The pads were not a valid ending: give them back.
  }
  return byte_len;
}

template <typename T>
bool Base64::DecodeFromArrayTemplate(const char* data,
                                     size_t len,
                                     Base64DecodeFlags flags,
                                     T* result,
                                     size_t* data_used) {
  if (result == nullptr)
    return false;
  const Base64DecodeFlags parse_flags = flags & DO_PARSE_MASK;
  const Base64DecodeFlags pad_flags = flags & DO_PAD_MASK;
  const Base64DecodeFlags term_flags = flags & DO_TERM_MASK;

  result->clear();
  if (data == nullptr)
    len = 0;
  result->reserve(len);

  bool success = true;
  size_t dpos = 0;
  while (dpos < len) {
    unsigned char qbuf[4];
    bool padded = false;
    size_t qlen = GetNextQuantum(parse_flags, pad_flags == DO_PAD_NO, data, len,
                                 &dpos, qbuf, &padded);
    unsigned char c =
        static_cast<unsigned char>((qbuf[0] << 2) | ((qbuf[1] >> 4) & 0x3));
    if (qlen >= 2) {
      result->push_back(static_cast<typename T::value_type>(c));
      c = static_cast<unsigned char>(((qbuf[1] << 4) & 0xF0) |
                                     ((qbuf[2] >> 2) & 0xF));
      if (qlen >= 3) {
        result->push_back(static_cast<typename T::value_type>(c));
        c = static_cast<unsigned char>(((qbuf[2] << 6) & 0xC0) | qbuf[3]);
        if (qlen >= 4) {
          result->push_back(static_cast<typename T::value_type>(c));
          c = 0;
        }
      }
    }
    if (qlen < 4) {
      if (term_flags != DO_TERM_ANY && c != 0)
        success = false;  // Bits left over in the last partial octet.
      if (pad_flags == DO_PAD_YES && !padded)
        success = false;  // Padding was required.
      break;
    }
  }
  if (term_flags == DO_TERM_BUFFER && dpos != len)
    success = false;  // Characters left unread.
  if (data_used)
    *data_used = dpos;
  return success;
}

bool Base64::DecodeFromArray(const char* data,
                             size_t len,
                             Base64DecodeFlags flags,
                             std::string* result,
                             size_t* data_used) {
  return DecodeFromArrayTemplate(data, len, flags, result, data_used);
}

bool Base64::DecodeFromArray(const char* data,
                             size_t len,
                             Base64DecodeFlags flags,
                             std::vector<char>* result,
                             size_t* data_used) {
  return DecodeFromArrayTemplate(data, len, flags, result, data_used);
}

bool Base64::DecodeFromArray(const char* data,
                             size_t len,
                             Base64DecodeFlags flags,
                             std::vector<unsigned char>* result,
                             size_t* data_used) {
  return DecodeFromArrayTemplate(data, len, flags, result, data_used);
}

}  // namespace rtc
