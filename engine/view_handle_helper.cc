#include "engine/view_handle_helper.h"

namespace vexo {

void* ViewHandleHelper::Retain(void* reference) {
  if (!reference)
    return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_[reference];
  return reference;
}

void ViewHandleHelper::Release(void* reference) {
  if (!reference)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = counts_.find(reference);
  if (it == counts_.end())
    return;
  if (--it->second <= 0)
    counts_.erase(it);
}

int ViewHandleHelper::RetainCount(void* reference) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = counts_.find(reference);
  return it == counts_.end() ? 0 : it->second;
}

ViewHandleHelper& GetViewHandleHelper() {
  static ViewHandleHelper* helper = new ViewHandleHelper();
  return *helper;
}

}  // namespace vexo
