#include "effects/vorpa/any_value.h"

#include <utility>

namespace Vorpa {

namespace {

template <typename T>
const std::type_info& typeOf() {
  return typeid(T);
}

void destroyWord(AnyValue::Storage&) {}
void copyFloat(const AnyValue::Storage& from, AnyValue::Storage& to) {
  to.number = from.number;
}
void copyInteger(const AnyValue::Storage& from, AnyValue::Storage& to) {
  to.integer = from.integer;
}
void moveFloat(AnyValue::Storage& from, AnyValue::Storage& to) {
  to.number = from.number;
}
void moveInteger(AnyValue::Storage& from, AnyValue::Storage& to) {
  to.integer = from.integer;
}
void swapWords(AnyValue::Storage& a, AnyValue::Storage& b) {
  std::swap(a, b);
}

void destroyText(AnyValue::Storage& storage) {
  delete storage.text;
  storage.text = nullptr;
}
void copyText(const AnyValue::Storage& from, AnyValue::Storage& to) {
  to.text = new std::string(*from.text);
}
void moveText(AnyValue::Storage& from, AnyValue::Storage& to) {
  to.text = from.text;
  from.text = nullptr;
}
void swapTexts(AnyValue::Storage& a, AnyValue::Storage& b) {
  std::swap(a.text, b.text);
}

const AnyValue::Operations kFloatOperations{typeOf<float>, destroyWord,
                                            copyFloat, moveFloat, swapWords};
const AnyValue::Operations kIntegerOperations{
    typeOf<int32_t>, destroyWord, copyInteger, moveInteger, swapWords};
const AnyValue::Operations kTextOperations{typeOf<std::string>, destroyText,
                                           copyText, moveText, swapTexts};

}  // namespace

AnyValue::AnyValue(float value) : operations_(&kFloatOperations) {
  storage_.number = value;
}

AnyValue::AnyValue(int32_t value) : operations_(&kIntegerOperations) {
  storage_.integer = value;
}

AnyValue::AnyValue(const std::string& value) : operations_(&kTextOperations) {
  storage_.text = new std::string(value);
}

AnyValue::AnyValue(const char* value)
    : AnyValue(std::string(value == nullptr ? "" : value)) {}

AnyValue::AnyValue(const AnyValue& other) : operations_(other.operations_) {
  if (operations_ != nullptr)
    operations_->copy(other.storage_, storage_);
}

AnyValue::AnyValue(AnyValue&& other) noexcept : operations_(other.operations_) {
  if (operations_ != nullptr)
    operations_->move(other.storage_, storage_);
  other.operations_ = nullptr;
}

AnyValue& AnyValue::operator=(const AnyValue& other) {
  if (this != &other) {
    AnyValue copy(other);
    swap(copy);
  }
  return *this;
}

AnyValue& AnyValue::operator=(AnyValue&& other) noexcept {
  if (this != &other) {
    AnyValue moved(std::move(other));
    swap(moved);
  }
  return *this;
}

AnyValue::~AnyValue() {
  if (operations_ != nullptr)
    operations_->destroy(storage_);
}

void AnyValue::swap(AnyValue& other) noexcept {
  if (operations_ == other.operations_) {
    if (operations_ != nullptr)
      operations_->swap(storage_, other.storage_);
    return;
  }
  // Different types: every held type moves through its own operation.
  Storage mine{};
  Storage theirs{};
  if (operations_ != nullptr)
    operations_->move(storage_, mine);
  if (other.operations_ != nullptr)
    other.operations_->move(other.storage_, theirs);
  std::swap(operations_, other.operations_);
  if (operations_ != nullptr)
    operations_->move(theirs, storage_);
  if (other.operations_ != nullptr)
    other.operations_->move(mine, other.storage_);
}

const std::type_info& AnyValue::type() const {
  return operations_ == nullptr ? typeid(void) : operations_->type();
}

float AnyValue::asFloat() const {
  if (operations_ != &kFloatOperations)
    throw bad_any_cast();
  return storage_.number;
}

int32_t AnyValue::asInt() const {
  if (operations_ != &kIntegerOperations)
    throw bad_any_cast();
  return storage_.integer;
}

const std::string& AnyValue::asText() const {
  if (operations_ != &kTextOperations)
    throw bad_any_cast();
  return *storage_.text;
}

Any AnyValue::toAny() const {
  if (operations_ == &kFloatOperations)
    return Any(storage_.number);
  if (operations_ == &kIntegerOperations)
    return Any(storage_.integer);
  if (operations_ == &kTextOperations)
    return Any(*storage_.text);
  return Any();
}

}  // namespace Vorpa
