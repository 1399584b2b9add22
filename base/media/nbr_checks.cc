#include "base/media/nbr_checks.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>

#include "base/rtc/logging.h"

namespace nbr {

namespace {

void AppendFormat(std::string* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length > 0) {
    size_t old_size = out->size();
    out->resize(old_size + static_cast<size_t>(length) + 1);
    vsnprintf(&(*out)[old_size], static_cast<size_t>(length) + 1, format, args);
    out->resize(old_size + static_cast<size_t>(length));
  }
  va_end(args);
}

// Appends one value of the given code; false for an unknown code.
bool AppendArg(std::string* out, NbrCheckArgType code, va_list* args) {
  switch (code) {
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
    case kCheckArgCharPointer: {
      const char* text = va_arg(*args, const char*);
      if (text)
        out->append(text);
      return true;
    }
    case kCheckArgStdString: {
      const std::string* text = va_arg(*args, const std::string*);
      if (text)
        out->append(text->data(), text->size());
      return true;
    }
    case kCheckArgVoidPointer:
      AppendFormat(out, "%p", va_arg(*args, const void*));
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string NbrFormatFatalMessage(const char* file,
                                  int line,
                                  const char* condition,
                                  unsigned last_error,
                                  const NbrCheckArgType* codes,
                                  va_list args) {
  std::string message;
  AppendFormat(&message,
               "\n\n#\n# Fatal error in: %s, line %d\n# last system error: "
               "%u\n# Check failed: %s",
               file ? file : "", line, last_error, condition ? condition : "");
  va_list values;
  va_copy(values, args);
  const NbrCheckArgType* code = codes;
  if (code && *code == kCheckArgCheckOp) {
    ++code;
    std::string left, right;
    bool ok = *code != kCheckArgEnd && AppendArg(&left, *code++, &values);
    ok = ok && *code != kCheckArgEnd && AppendArg(&right, *code++, &values);
    if (ok) {
      message += " (" + left + " vs. " + right + ")\n# ";
    } else {
      message += "\n# ";
      code = nullptr;  // The operand codes were not understood; stop here.
    }
  } else {
    message += "\n# ";
  }
  while (code && *code != kCheckArgEnd) {
    if (!AppendArg(&message, *code, &values)) {
      message += "[Invalid CheckArgType]";
      break;
    }
    ++code;
  }
  va_end(values);
  return message;
}

void NbrFatalLog(const char* file,
                 int line,
                 const char* condition,
                 const NbrCheckArgType* codes,
                 ...) {
  const unsigned last_error = static_cast<unsigned>(errno);
  va_list args;
  va_start(args, codes);
  std::string message =
      NbrFormatFatalMessage(file, line, condition, last_error, codes, args);
  va_end(args);
  RTC_LOG_FILE_LINE(::rtc::LS_ERROR, "nbr_checks", __LINE__) << message;
  fflush(stdout);
  fputs(message.c_str(), stderr);
  fflush(stderr);
  abort();
}

}  // namespace nbr
