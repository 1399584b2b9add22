#include "base/rtc/crypt_string.h"

#include <string.h>

#include "base/rtc/zero_memory.h"

namespace rtc {

size_t EmptyCryptStringImpl::GetLength() const {
  return 0;
}

void EmptyCryptStringImpl::CopyTo(char* dest, bool null_terminate) const {
  if (null_terminate && dest)
    *dest = '\0';
}

std::string EmptyCryptStringImpl::ToText() const {
  return std::string();
}

CryptStringImpl* EmptyCryptStringImpl::Copy() const {
  return new EmptyCryptStringImpl();
}

void EmptyCryptStringImpl::CopyDataTo(std::vector<unsigned char>* dest) const {
  if (dest)
    dest->clear();
}

PlainCryptStringImpl::PlainCryptStringImpl(const std::string& text)
    : password_(text) {}

PlainCryptStringImpl::~PlainCryptStringImpl() {
  if (!password_.empty())
    ExplicitZeroMemory(&password_[0], password_.size());
}

size_t PlainCryptStringImpl::GetLength() const {
  return password_.size();
}

void PlainCryptStringImpl::CopyTo(char* dest, bool null_terminate) const {
  if (!dest)
    return;
  if (!password_.empty())
    memcpy(dest, password_.data(), password_.size());
  if (null_terminate)
    dest[password_.size()] = '\0';
}

std::string PlainCryptStringImpl::ToText() const {
  return password_;
}

CryptStringImpl* PlainCryptStringImpl::Copy() const {
  return new PlainCryptStringImpl(password_);
}

void PlainCryptStringImpl::CopyDataTo(std::vector<unsigned char>* dest) const {
  if (!dest)
    return;
  // Wipe what the vector held before (it may be an earlier secret).
  if (!dest->empty())
    ExplicitZeroMemory(dest->data(), dest->size());
  dest->resize(password_.size());
  if (!password_.empty())
    memcpy(dest->data(), password_.data(), password_.size());
}

CryptString::CryptString() : impl_(new EmptyCryptStringImpl()) {}

CryptString::CryptString(const CryptString& other)
    : impl_(other.impl_->Copy()) {}

CryptString::CryptString(const CryptStringImpl& impl) : impl_(impl.Copy()) {}

CryptString& CryptString::operator=(const CryptString& other) {
  if (this != &other)
    impl_.reset(other.impl_->Copy());
  return *this;
}

CryptString::~CryptString() = default;

}  // namespace rtc
