#include "voice/base/voice_checks.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>

#include "voice/base/voice_log.h"

namespace nimbra {

namespace {

// printf into a string, sized first so the rendering is never cut.
void AppendFormatV(std::string* out, const char* format, va_list args) {
  va_list sizing;
  va_copy(sizing, args);
  const int size = vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (size <= 0)
    return;
  const size_t start = out->size();
  out->resize(start + static_cast<size_t>(size) + 1);
  vsnprintf(&(*out)[start], static_cast<size_t>(size) + 1, format, args);
  out->resize(start + static_cast<size_t>(size));
}

void AppendFormat(std::string* out, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(out, format, args);
  va_end(args);
}

// Renders the value of `type` taken from `args`; false for an unknown code.
bool RenderCheckArg(CheckArgType type, va_list* args, std::string* out) {
  switch (type) {
    case kCheckArgInt:
      AppendFormat(out, "%d", va_arg(*args, int));
      return true;
    case kCheckArgLong:
      AppendFormat(out, "%ld", va_arg(*args, long));
      return true;
    case kCheckArgLongLong:
      AppendFormat(out, "%lld", va_arg(*args, long long));
      return true;
    case kCheckArgUInt:
      AppendFormat(out, "%u", va_arg(*args, unsigned));
      return true;
    case kCheckArgULong:
      AppendFormat(out, "%lu", va_arg(*args, unsigned long));
      return true;
    case kCheckArgULongLong:
      AppendFormat(out, "%llu", va_arg(*args, unsigned long long));
      return true;
    case kCheckArgDouble:
      AppendFormat(out, "%g", va_arg(*args, double));
      return true;
    case kCheckArgLongDouble:
      AppendFormat(out, "%Lg", va_arg(*args, long double));
      return true;
    case kCheckArgCharP: {
      const char* s = va_arg(*args, const char*);
      if (s != nullptr)
        out->append(s);
      return true;
    }
    case kCheckArgStdString: {
      const std::string* s = va_arg(*args, const std::string*);
      if (s != nullptr)
        out->append(*s);
      return true;
    }
    case kCheckArgVoidP:
      AppendFormat(out, "%p", va_arg(*args, const void*));
      return true;
    default:
      return false;
  }
}

void ReportCheckFailure(const char* file,
                        int line,
                        const char* condition,
                        const CheckArgType* codes,
                        va_list* args) {
  // Read before anything else can change it.
  const unsigned last_error = static_cast<unsigned>(errno);
  std::string text;
  AppendFormat(&text,
               "\n\n#\n# Fatal error in: %s, line %d\n# last system error: "
               "%u\n# Check failed: %s",
               file != nullptr ? file : "", line, last_error,
               condition != nullptr ? condition : "");
  static const CheckArgType kEmpty[] = {kCheckArgEnd};
  const CheckArgType* code = codes != nullptr ? codes : kEmpty;
  bool valid = true;
  if (*code == kCheckArgCheckOp) {
    std::string lhs;
    std::string rhs;
    valid = RenderCheckArg(code[1], args, &lhs) &&
            RenderCheckArg(code[2], args, &rhs);
    if (valid) {
      AppendFormat(&text, " (%s vs. %s)\n# ", lhs.c_str(), rhs.c_str());
      code += 3;
    }
  } else {
    text.append("\n# ");
  }
  for (; valid && *code != kCheckArgEnd; ++code)
    valid = RenderCheckArg(*code, args, &text);
  if (!valid)
    text.append("[Invalid CheckArgType]");
  VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogError, "[%s][%s][::%s] %s",
                 kVoiceLogModule, "rtc_checks", "FatalLog", text.c_str());
}

}  // namespace

void FatalLog(const char* file,
              int line,
              const char* condition,
              const CheckArgType* args,
              ...) {
  va_list values;
  va_start(values, args);
  ReportCheckFailure(file, line, condition, args, &values);
  va_end(values);
}

void FatalLog(const char* file, int line, const char* condition) {
  FatalLog(file, line, condition, nullptr);
}

}  // namespace nimbra
