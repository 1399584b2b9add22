// The decoder's log sink and tagged allocator, shared by every stage of the
// VexoVC1 decoder.
//
// `vexovc1_log` formats one line "<module> [<level>]: <message>" (at most 1023
// characters) and hands it to the process-wide callback, or prints it to
// standard output when none is installed. The callback and its user pointer
// are plain globals: set them before decoders start decoding.
//
// `kq_malloc` returns 32-octet aligned blocks; the octet before a block holds
// its distance from the heap block. Tags only label a block. Every block goes
// back through `kq_free`.
#ifndef CODECS_VEXOVC1_VEXOVC1_LOG_H_
#define CODECS_VEXOVC1_VEXOVC1_LOG_H_

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace vexovc1 {

enum LogLevel : int32_t {
  kLogError = 1,
  kLogWarning = 2,
  kLogInfo = 3,
  kLogDebug = 4,
};

// printf-style callback: (user data, level, format, arguments).
using LogCallback = void (*)(void* user, int32_t level, const char* fmt, ...);

void SetLogCallback(LogCallback callback);
void SetLogUserData(void* user);

// Largest length kq_malloc accepts (2^31 - 33).
constexpr uint32_t kMaxAllocLength = 2147483615u;

}  // namespace vexovc1

void vexovc1_log(const char* module, int32_t level, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

void* kq_malloc(uint32_t length, const char* tag);
void* kq_mallocz(uint32_t length, const char* tag);
void kq_free(void* block, const char* tag);
void* kq_realloc(void* block, uint32_t length);
void kq_malloc_if_null(void** slot, uint32_t length);

// Large per-picture arrays (block records, grids): `kq_malloc_large` returns
// a block that starts on a 2 MiB boundary and asks the system for large
// pages over it (a hint only), so that records read a row apart share
// page-table entries. Length at most kMaxAllocLength; nullptr when the heap
// has no room. Such a block goes back through `kq_free_large` (nullptr is
// accepted), never through `kq_free`.
void* kq_malloc_large(uint32_t length, const char* tag);
void kq_free_large(void* block, const char* tag);

#endif  // CODECS_VEXOVC1_VEXOVC1_LOG_H_
