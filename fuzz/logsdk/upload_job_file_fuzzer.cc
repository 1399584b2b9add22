// Upload job files of arbitrary content, read as a resumed job reads them;
// a record that was read is written and read back to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtc/util/logsdk/src/log_upload_job_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vexo::UploadJob job;
  if (!vexo::UploadJobFromJson(text, &job))
    return 0;
  vexo::UploadJob again;
  if (!vexo::UploadJobFromJson(vexo::UploadJobToJson(job), &again) ||
      vexo::UploadJobToJson(again) != vexo::UploadJobToJson(job))
    abort();
  vexo::UploadAnswerCode(text);
  return 0;
}
