#ifndef BASE_RTC_CRYPT_STRING_H_
#define BASE_RTC_CRYPT_STRING_H_

#include <stddef.h>

#include <memory>
#include <string>
#include <vector>

namespace rtc {

// A secret text behind an interface, so that it is never handled as an
// ordinary string by code that merely passes it on. Readers take the octets
// through GetLength/CopyTo/CopyDataTo or, where the secret goes into a
// request, ToText. The secret is never part of a log line.
class CryptStringImpl {
 public:
  virtual ~CryptStringImpl() = default;
  virtual size_t GetLength() const = 0;
  // Copies the octets and, when asked, a terminating zero (`dest` must then
  // hold GetLength() + 1 octets).
  virtual void CopyTo(char* dest, bool null_terminate) const = 0;
  virtual std::string ToText() const = 0;
  virtual CryptStringImpl* Copy() const = 0;
  // Replaces the vector's contents with the octets.
  virtual void CopyDataTo(std::vector<unsigned char>* dest) const = 0;
};

class EmptyCryptStringImpl : public CryptStringImpl {
 public:
  ~EmptyCryptStringImpl() override = default;
  size_t GetLength() const override;
  void CopyTo(char* dest, bool null_terminate) const override;
  std::string ToText() const override;
  CryptStringImpl* Copy() const override;
  void CopyDataTo(std::vector<unsigned char>* dest) const override;
};

// Holds the secret as a standard string; the octets are wiped on destruction.
class PlainCryptStringImpl : public CryptStringImpl {
 public:
  explicit PlainCryptStringImpl(const std::string& text);
  ~PlainCryptStringImpl() override;
  size_t GetLength() const override;
  void CopyTo(char* dest, bool null_terminate) const override;
  std::string ToText() const override;
  CryptStringImpl* Copy() const override;
  void CopyDataTo(std::vector<unsigned char>* dest) const override;

 private:
  std::string password_;
};

class CryptString {
 public:
  CryptString();
  CryptString(const CryptString& other);
  // Keeps a copy of `impl`; the caller keeps its own object.
  explicit CryptString(const CryptStringImpl& impl);
  CryptString& operator=(const CryptString& other);
  ~CryptString();

  size_t GetLength() const { return impl_->GetLength(); }
  void CopyTo(char* dest, bool null_terminate) const {
    impl_->CopyTo(dest, null_terminate);
  }
  std::string ToText() const { return impl_->ToText(); }
  void CopyDataTo(std::vector<unsigned char>* dest) const {
    impl_->CopyDataTo(dest);
  }

 private:
  std::unique_ptr<const CryptStringImpl> impl_;
};

}  // namespace rtc

#endif  // BASE_RTC_CRYPT_STRING_H_
