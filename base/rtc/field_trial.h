#ifndef BASE_RTC_FIELD_TRIAL_H_
#define BASE_RTC_FIELD_TRIAL_H_

#include <string>

namespace rtc {

// The process-wide field-trial text: name/value pairs that switch
// experimental behaviour on, each name and each value followed by a slash,
// for example "A/1/B/2/". Null by default.
class FieldTrial {
 public:
  // Stores the pointer, not a copy: the text must outlive its use.
  static void SetFieldTrialsText(const char* trials_text);
  static const char* GetFieldTrialsText();

  // The value of the named trial, or the empty string when the text is null
  // or the name is absent. The search ends at the first malformed pair (an
  // empty name or value, or a missing slash).
  static std::string FindFullName(const std::string& name);
};

}  // namespace rtc

#endif  // BASE_RTC_FIELD_TRIAL_H_
