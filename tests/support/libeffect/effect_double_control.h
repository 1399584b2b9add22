// Test-side access to the control functions of the effect library double:
// opens the double by its absolute path (the same loaded image the engine's
// loader opens) and resolves them.
#ifndef TESTS_SUPPORT_LIBEFFECT_EFFECT_DOUBLE_CONTROL_H_
#define TESTS_SUPPORT_LIBEFFECT_EFFECT_DOUBLE_CONTROL_H_

#include <dlfcn.h>

#include <string>
#include <vector>

namespace vexo {
namespace testing_support {

class EffectDoubleControl {
 public:
  explicit EffectDoubleControl(const char* path)
      : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_)
      return;
    reset_ = reinterpret_cast<void (*)()>(dlsym(handle_, "vef_double_reset"));
    set_result_ = reinterpret_cast<void (*)(const char*, int)>(
        dlsym(handle_, "vef_double_set_result"));
    set_version_ = reinterpret_cast<void (*)(const char*)>(
        dlsym(handle_, "vef_double_set_version"));
    set_face_count_ = reinterpret_cast<void (*)(int)>(
        dlsym(handle_, "vef_double_set_face_count"));
    copy_call_log_ = reinterpret_cast<int (*)(char*, int)>(
        dlsym(handle_, "vef_double_copy_call_log"));
    live_handles_ =
        reinterpret_cast<int (*)()>(dlsym(handle_, "vef_double_live_handles"));
    if (reset_)
      reset_();
  }
  ~EffectDoubleControl() {
    if (handle_)
      dlclose(handle_);
  }
  EffectDoubleControl(const EffectDoubleControl&) = delete;
  EffectDoubleControl& operator=(const EffectDoubleControl&) = delete;

  bool ok() const {
    return handle_ && reset_ && set_result_ && set_version_ &&
           set_face_count_ && copy_call_log_ && live_handles_;
  }
  void Reset() { reset_(); }
  void SetResult(const char* entry, int result) { set_result_(entry, result); }
  void SetVersion(const char* text) { set_version_(text); }
  void SetFaceCount(int count) { set_face_count_(count); }
  int LiveHandles() { return live_handles_(); }

  // The calls since the last reset, one "entry(args)" per element.
  std::vector<std::string> Calls() {
    int size = copy_call_log_(nullptr, 0);
    std::string text(static_cast<size_t>(size) + 1, '\0');
    copy_call_log_(&text[0], size + 1);
    text.resize(static_cast<size_t>(size));
    std::vector<std::string> calls;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      calls.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return calls;
  }
  // The calls of one entry point, with their argument texts.
  std::vector<std::string> CallsOf(const std::string& entry) {
    std::vector<std::string> matching;
    for (const std::string& call : Calls()) {
      if (call.compare(0, entry.size() + 1, entry + "(") == 0)
        matching.push_back(call);
    }
    return matching;
  }

 private:
  void* handle_;
  void (*reset_)() = nullptr;
  void (*set_result_)(const char*, int) = nullptr;
  void (*set_version_)(const char*) = nullptr;
  void (*set_face_count_)(int) = nullptr;
  int (*copy_call_log_)(char*, int) = nullptr;
  int (*live_handles_)() = nullptr;
};

}  // namespace testing_support
}  // namespace vexo

#endif  // TESTS_SUPPORT_LIBEFFECT_EFFECT_DOUBLE_CONTROL_H_
