#include "codecs/vexovc1/vexovc1_log.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vexovc1 {
namespace {

LogCallback g_log_callback = nullptr;
void* g_log_user_data = nullptr;

const char* LevelWord(int32_t level) {
  switch (level) {
    case kLogError:
      return "error";
    case kLogWarning:
      return "warning";
    case kLogInfo:
      return "info";
    default:
      return "debug";
  }
}

}  // namespace

void SetLogCallback(LogCallback callback) {
  g_log_callback = callback;
}

void SetLogUserData(void* user) {
  g_log_user_data = user;
}

}  // namespace vexovc1

void vexovc1_log(const char* module, int32_t level, const char* fmt, ...) {
  if (level < 1 || level > 4 || !fmt)
    return;
  char line[1024];
  int used = 0;
  if (module) {
    used = snprintf(line, sizeof(line), "%-4s [%s]: ", module,
                    vexovc1::LevelWord(level));
    if (used < 0)
      used = 0;
    if (used > static_cast<int>(sizeof(line)) - 1)
      used = static_cast<int>(sizeof(line)) - 1;
  }
  va_list args;
  va_start(args, fmt);
  vsnprintf(line + used, sizeof(line) - used, fmt, args);
  va_end(args);
  vexovc1::LogCallback callback = vexovc1::g_log_callback;
  if (callback) {
    callback(vexovc1::g_log_user_data, level, "%s\n", line);
  } else {
    fputs(line, stdout);
    fflush(stdout);
  }
}

namespace {

void* vexovc1_log_align_block(unsigned char* raw) {
  if (!raw)
    return nullptr;
  uintptr_t address = reinterpret_cast<uintptr_t>(raw);
  unsigned distance = 32u - static_cast<unsigned>(address % 32u);
  unsigned char* block = raw + distance;
  block[-1] = static_cast<unsigned char>(distance);
  return block;
}

}  // namespace

void* kq_malloc(uint32_t length, const char* /*tag*/) {
  if (length > vexovc1::kMaxAllocLength)
    return nullptr;
  return vexovc1_log_align_block(
      static_cast<unsigned char*>(malloc(static_cast<size_t>(length) + 32)));
}

void* kq_mallocz(uint32_t length, const char* tag) {
  void* block = kq_malloc(length, tag);
  if (block)
    memset(block, 0, length);
  return block;
}

void kq_free(void* block, const char* /*tag*/) {
  if (!block)
    return;
  unsigned char* p = static_cast<unsigned char*>(block);
  free(p - p[-1]);
}

void* kq_realloc(void* block, uint32_t length) {
  if (!block)
    return kq_malloc(length, "REALLOC");
  unsigned char* p = static_cast<unsigned char*>(block);
  unsigned distance = p[-1];
  unsigned char* raw = static_cast<unsigned char*>(
      realloc(p - distance, static_cast<size_t>(length) + distance));
  if (!raw)
    return nullptr;
  // The heap may move the block to an address of another alignment; the
  // distance stays as it was so that kq_free finds the heap block again.
  return raw + distance;
}

void kq_malloc_if_null(void** slot, uint32_t length) {
  if (slot && !*slot)
    *slot = kq_malloc(length, "MALLOC_IF_NULL");
}

void* kq_malloc_large(uint32_t length, const char* /*tag*/) {
  if (length > vexovc1::kMaxAllocLength)
    return nullptr;
  // Whole large pages, so that the hint covers the block's end too.
  constexpr size_t kLargePage = size_t{2} << 20;
  const size_t size =
      (static_cast<size_t>(length) + kLargePage - 1) & ~(kLargePage - 1);
  void* block = aligned_alloc(kLargePage, size ? size : kLargePage);
  if (block)
    madvise(block, size ? size : kLargePage, MADV_HUGEPAGE);
  return block;
}

void kq_free_large(void* block, const char* /*tag*/) {
  free(block);
}
