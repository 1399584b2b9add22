#include "base/rtc/field_trial.h"

#include <atomic>

namespace rtc {

namespace {

// Set once before use in practice; atomic so that a late setter is not a
// data race with readers.
std::atomic<const char*> g_trials_text{nullptr};

}  // namespace

void FieldTrial::SetFieldTrialsText(const char* trials_text) {
  g_trials_text.store(trials_text);
}

const char* FieldTrial::GetFieldTrialsText() {
  return g_trials_text.load();
}

std::string FieldTrial::FindFullName(const std::string& name) {
  const char* text = GetFieldTrialsText();
  if (text == nullptr)
    return std::string();
  const std::string trials(text);
  size_t pos = 0;
  while (pos < trials.size()) {
    size_t name_end = trials.find('/', pos);
    if (name_end == std::string::npos || name_end == pos)
      break;
    size_t value_end = trials.find('/', name_end + 1);
    if (value_end == std::string::npos || value_end == name_end + 1)
      break;
    if (trials.compare(pos, name_end - pos, name) == 0 &&
        name_end - pos == name.size()) {
      return trials.substr(name_end + 1, value_end - name_end - 1);
    }
    pos = value_end + 1;
  }
  return std::string();
}

}  // namespace rtc
