#ifndef BASE_MEDIA_NBR_HOST_INFO_H_
#define BASE_MEDIA_NBR_HOST_INFO_H_

#include <string>

namespace nbr {

// Processor and memory facts of the host. Each value is read from the
// system once per process (even when that read fails) and cached.

// The processor's model name; empty when unknown.
std::string NbrGetCpuBrand();
// Nominal frequency in MHz; 0 when unknown.
int NbrGetCpuFrequencyMhz();
// Physical core count; 0 when unknown. `threads_per_core` (optional) gets
// logical / physical processors, 0 when unknown.
int NbrGetCpuCores(int* threads_per_core = nullptr);
// Installed memory in MiB.
int NbrGetMemoryMb();
// The processor vendor as the host reports it ("GenuineIntel",
// "AuthenticAMD", ...); empty when unknown.
std::string NbrGetCpuVendor();
// The machine model; both out values (optional) are set to 0.
std::string NbrGetDeviceModel(int* major = nullptr, int* minor = nullptr);

// The processor's frequency in MHz from the files under `root` (normally
// "/"): cpu0's cpufreq "cpuinfo_max_freq" (kHz), else the first "cpu MHz"
// of proc/cpuinfo, truncated; -1 when neither gives a positive figure.
// Not cached.
int ReadCpuFrequencyMhz(const std::string& root);
// ReadCpuFrequencyMhz("/") on the first call, cached for the process.
int GetCpuFrequencyMhz();

// Facts found in the text of /proc/cpuinfo (exposed for tests).
struct NbrCpuInfoFacts {
  std::string brand;
  std::string vendor;
  int mhz = 0;             // "cpu MHz" of the first processor, truncated.
  int logical_count = 0;   // "processor" entries.
  int physical_cores = 0;  // Distinct (physical id, core id) pairs.
};
NbrCpuInfoFacts NbrParseCpuInfo(const std::string& text);
// MemTotal of /proc/meminfo in MiB; 0 when absent.
int NbrParseMemInfoMb(const std::string& text);

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_HOST_INFO_H_
