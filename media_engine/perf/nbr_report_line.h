// The text of one statistics line: a tag, optionally "_SHARE", then label
// and value pairs, each label a literal with its own separators. Values are
// printed by type ("%u", "%d", "%llu", "%lld", "%g", texts as they are);
// Kbps() prints a bit/s value as kbit/s with truncating division and
// Hundredths() a value held in hundredths as value / 100.0.
#ifndef MEDIA_ENGINE_PERF_NBR_REPORT_LINE_H_
#define MEDIA_ENGINE_PERF_NBR_REPORT_LINE_H_

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vexo {

class ReportLine {
 public:
  ReportLine(const char* tag, bool share) : text_(tag) {
    if (share)
      text_ += "_SHARE";
  }

  ReportLine& Text(const char* label) {
    text_ += label;
    return *this;
  }
  ReportLine& Text(const char* label, const std::string& value) {
    text_ += label;
    text_ += value;
    return *this;
  }
  ReportLine& U(const char* label, uint32_t value) {
    return Format(label, "%u", value);
  }
  ReportLine& Kbps(const char* label, uint32_t bps) {
    return U(label, bps / 1000u);
  }
  ReportLine& D(const char* label, int32_t value) {
    return Format(label, "%d", value);
  }
  ReportLine& Llu(const char* label, uint64_t value) {
    return Format(label, "%llu", static_cast<unsigned long long>(value));
  }
  ReportLine& Lld(const char* label, int64_t value) {
    return Format(label, "%lld", static_cast<long long>(value));
  }
  ReportLine& G(const char* label, double value) {
    return Format(label, "%g", value);
  }
  ReportLine& Hundredths(const char* label, uint32_t value) {
    return G(label, value / 100.0);
  }
  const std::string& str() const { return text_; }

 private:
  template <typename T>
  ReportLine& Format(const char* label, const char* format, T value) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), format, value);
    text_ += label;
    text_ += buffer;
    return *this;
  }

  std::string text_;
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_PERF_NBR_REPORT_LINE_H_
