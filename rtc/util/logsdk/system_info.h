// What the engine tells its services about the machine: operating system
// version, maker and model, processor, graphics adapters, memory and
// uptime. Every function reads its value anew at each call (nothing is
// cached); all are safe on any thread and never throw.
#ifndef RTC_UTIL_LOGSDK_SYSTEM_INFO_H_
#define RTC_UTIL_LOGSDK_SYSTEM_INFO_H_

#include <stdint.h>

#include <string>

namespace vexo {

// "linux" directly followed by VERSION_ID of /etc/os-release (no blank);
// "linux" alone when there is none.
std::string GetOsVersion();
// The same from the text of an os-release file.
std::string OsVersionFromOsRelease(const std::string& os_release);

// The machine's maker and model from /sys/class/dmi/id ("sys_vendor",
// "product_name"); "unknown" when unreadable.
std::string GetDeviceBrand();
std::string GetDeviceModel();

// The processor's brand string (extended processor identification leaves
// 0x80000002 to 0x80000004) up to its first zero byte; empty on processors
// without those leaves.
std::string GetCpuBrand();

// Each display-class PCI device (class 0x03....) as its "vendor:device"
// ids in lower-case hexadecimal followed by ";", in PCI address order;
// empty when there is none.
std::string GetGpuModel();
// The same over a directory laid out as /sys/bus/pci/devices.
std::string GpuModelFromPciDevices(const std::string& devices_dir);

// Installed memory in GiB, rounded to the nearest whole number (halves away
// from zero); 0 when it cannot be read.
int GetPhysicalMemoryGB();
int PhysicalMemoryGBFromBytes(uint64_t bytes);

// Always empty: this platform has no ROM version.
std::string GetRomVersion();

// Whole seconds since the machine booted (the time of day minus /proc/stat's
// "btime"); -1 when either cannot be read.
int GetSystemUptimeSec();

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SYSTEM_INFO_H_
