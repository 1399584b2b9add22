#ifndef BASE_MEDIA_NBR_SYSCTL_H_
#define BASE_MEDIA_NBR_SYSCTL_H_

#include <cstddef>
#include <cstdint>

// The few kernel queries of the host's processor and memory that the media
// engine makes, answered on Linux from /proc, /sys and sysconf.
namespace nbr {

constexpr int CTL_HW = 6;
constexpr int HW_CPU_FREQ = 15;  // Nominal processor frequency in Hz.
constexpr int HW_MEMSIZE = 24;   // Installed memory in octets (64 bits).

// Names: "machdep.cpu.brand_string", "machdep.cpu.vendor", "hw.model".
// With a null `old_value` only the size (with the terminator) is reported.
// 0 on success, -1 for an unknown or empty value or a too small buffer.
int sysctlbyname(const char* name,
                 void* old_value,
                 size_t* old_size,
                 const void* new_value,
                 size_t new_size);

// {CTL_HW, HW_CPU_FREQ} (32 or 64 bits) and {CTL_HW, HW_MEMSIZE} (64 bits).
int sysctl(const int* name,
           unsigned name_length,
           void* old_value,
           size_t* old_size,
           const void* new_value,
           size_t new_size);

struct host_basic_info {
  int max_cpus = 0;
  int avail_cpus = 0;
  uint64_t max_mem = 0;
  int physical_cpu = 0;  // Physical cores.
  int logical_cpu = 0;   // Hardware threads.
};
constexpr int KERN_SUCCESS = 0;
constexpr int KERN_FAILURE = 5;
int host_info(host_basic_info* info);

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_SYSCTL_H_
