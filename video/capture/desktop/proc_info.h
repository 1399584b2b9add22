// The process information call of the platform's libproc, over procfs:
// the path of a process's executable.
#ifndef VIDEO_CAPTURE_DESKTOP_PROC_INFO_H_
#define VIDEO_CAPTURE_DESKTOP_PROC_INFO_H_

#include <stdint.h>

namespace vexo {

// Writes the executable path of process `pid` into `buffer` (`size` octets,
// terminated) and answers its length; 0 or less when the process does not
// exist, cannot be read, or the path does not fit.
int proc_pidpath(int pid, void* buffer, uint32_t size);

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_PROC_INFO_H_
