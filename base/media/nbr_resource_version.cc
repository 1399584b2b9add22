#include "base/media/nbr_resource_version.h"

#include <cctype>

#include "base/rtc/logging.h"

namespace nbr {

namespace {

std::vector<std::string> SplitNonEmpty(const std::string& text,
                                       char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos)
      end = text.size();
    if (end > start)
      pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// The decimal number at the start of `piece` (an optional sign, then digits);
// false without leading digits or outside 0..32767.
bool ParsePart(const std::string& piece, int16_t* out) {
  size_t i = 0;
  bool negative = false;
  if (i < piece.size() && (piece[i] == '-' || piece[i] == '+')) {
    negative = piece[i] == '-';
    ++i;
  }
  if (i >= piece.size() || !isdigit(static_cast<unsigned char>(piece[i])))
    return false;
  long value = 0;
  for (; i < piece.size() && isdigit(static_cast<unsigned char>(piece[i]));
       ++i) {
    value = value * 10 + (piece[i] - '0');
    if (value > 0x7FFF)
      return false;
  }
  if (negative && value != 0)
    return false;
  *out = static_cast<int16_t>(value);
  return true;
}

}  // namespace

NbrResourceVersion::NbrResourceVersion(int16_t major)
    : major_(major), count_(1) {}

NbrResourceVersion::NbrResourceVersion(int16_t major, int16_t minor)
    : major_(major), minor_(minor), count_(2) {}

NbrResourceVersion::NbrResourceVersion(int16_t major,
                                       int16_t minor,
                                       int16_t patch)
    : major_(major), minor_(minor), patch_(patch), count_(3) {}

NbrResourceVersion::NbrResourceVersion(const std::string& text) {
  std::vector<std::string> pieces = SplitNonEmpty(text, '.');
  if (pieces.empty() || pieces.size() > 3) {
    RTC_LOG(LS_ERROR) << "invalid version string";
    return;
  }
  int16_t* parts[] = {&major_, &minor_, &patch_};
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!ParsePart(pieces[i], parts[i]))
      return;  // Invalid; the parts read so far stay.
  }
  count_ = static_cast<uint8_t>(pieces.size());
}

NbrResourceVersion::NbrResourceVersion(NbrResourceVersion&& other) noexcept
    : major_(other.major_),
      minor_(other.minor_),
      patch_(other.patch_),
      count_(other.count_) {
  other.count_ = 0;
}

NbrResourceVersion& NbrResourceVersion::operator=(
    NbrResourceVersion&& other) noexcept {
  major_ = other.major_;
  minor_ = other.minor_;
  patch_ = other.patch_;
  count_ = other.count_;
  if (this != &other)
    other.count_ = 0;
  return *this;
}

std::string NbrResourceVersion::ToString() const {
  std::string text;
  if (count_ == 0)
    return text;
  for (int16_t part : {major_, minor_, patch_}) {
    if (part != -1) {
      text += std::to_string(part);
      text += '.';
    }
  }
  if (!text.empty())
    text.pop_back();
  return text;
}

bool NbrResourceVersion::operator==(const NbrResourceVersion& other) const {
  return count_ == other.count_ && major_ == other.major_ &&
         minor_ == other.minor_ && patch_ == other.patch_;
}

bool NbrResourceVersion::Equals(const std::string& text) const {
  return *this == NbrResourceVersion(text);
}

NbrResourceVersion NbrResourceVersion::SelectFrom(
    const std::vector<NbrResourceVersion>& available) const {
  if (count_ == 0)
    return NbrResourceVersion();
  if (count_ == 1) {
    int16_t best_minor = -1;
    for (const NbrResourceVersion& version : available) {
      if (version.count_ == 2 && version.major_ == major_ &&
          version.minor_ > best_minor) {
        best_minor = version.minor_;
      }
    }
    if (best_minor < 0)
      return NbrResourceVersion();
    return NbrResourceVersion(major_, best_minor, -1);
  }
  for (const NbrResourceVersion& version : available) {
    if (version == *this)
      return *this;
  }
  return NbrResourceVersion();
}

NbrResourceVersion NbrResourceVersion::SelectFrom(
    const std::vector<std::string>& available) const {
  std::vector<NbrResourceVersion> versions;
  versions.reserve(available.size());
  for (const std::string& text : available)
    versions.emplace_back(text);
  return SelectFrom(versions);
}

std::vector<std::string> NbrDownloadHandler::Filter(
    const std::vector<std::string>& entries,
    const std::string& removed) const {
  std::vector<std::string> kept;
  for (const std::string& entry : entries) {
    if (entry != removed)
      kept.push_back(entry);
  }
  return kept;
}

}  // namespace nbr
