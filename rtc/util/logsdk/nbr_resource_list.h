// The resource list protocol: the request the resource manager posts to
// "<base URL>/rtc_resource/v1/resources/files" and the reader of the
// service's answer, a JSON document listing the resource's files with their
// download URLs, versions, digests and parameters.
//
// Pure functions without state; safe on any thread. The reader never throws
// and never reads past the text it is given.
#ifndef RTC_UTIL_LOGSDK_NBR_RESOURCE_LIST_H_
#define RTC_UTIL_LOGSDK_NBR_RESOURCE_LIST_H_

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexo {

// The path of the list below the service's base URL.
extern const char kResourceListPath[];
// Time-out of one list request.
constexpr int32_t kResourceListTimeoutMs = 5000;

// One file of the list.
struct ResourceFileEntry {
  std::string url;
  // Set for a SHA-256 digest, clear for MD5.
  bool sha256 = false;
  // Expected digest, lower-case hexadecimal; empty when the list gives none.
  std::string hash;
  // Dot-separated numbers such as "1.2.0", in list order.
  std::vector<std::string> versions;
  std::map<std::string, std::string> params;
  // Kept with the entry, not acted upon.
  std::string encrypt_type;
  std::string compress_type;
  // File size for the space check; 0 when the list gives none.
  int32_t size_byte = 0;
};

// An accepted answer of the resource service.
struct ResourceList {
  std::string name;
  int32_t type = 0;
  std::vector<ResourceFileEntry> files;
};

// The directory name of a resource type: 0 "model", 1 "compent",
// 2 "testresource"; empty for any other number.
std::string ResourceTypeName(int32_t type);

// The request body: {"name":<name>,"proto_version":"1","type":<type>} in
// the compact form, ending with a line end.
std::string BuildResourceListBody(const std::string& name, int32_t type);

// The request headers in the order they are set: "X-Ra-Did", "X-Ra-Appid",
// "Content-Type" "application/json", "version" (only when `version` is not
// empty), then the `extra` entries in ascending name order.
std::vector<std::pair<std::string, std::string>> BuildResourceListHeaders(
    const std::string& device_id,
    const std::string& app_id,
    const std::string& version,
    const std::map<std::string, std::string>& extra);

// Reads the body of a 200 answer into `*list`. False, leaving `*list` as it
// was, when the body is not a JSON object, lacks a string "name", a 32-bit
// integer "type" or a "files" array, or when a file lacks a string "url" or
// a "versions" array, or has a "hash" object without string "type" and
// "value". Non-string versions are skipped; a "params" member whose value
// is an object or array is skipped; "size_byte" is taken when it is a
// 32-bit integer.
bool ParseResourceList(const std::string& body, ResourceList* list);

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_NBR_RESOURCE_LIST_H_
