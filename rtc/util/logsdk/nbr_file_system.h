// The local store of downloaded resource files (engine-context component
// 33).
//
// Every registered resource has a directory of its own under the monitor
// directory ($HOME, or ".", followed by "/.vexortc/monitor/vexortc_log/"),
// named <type name>/<resource name>/, a temporary directory "tmp/" inside it
// for downloads in progress, and a budget of 10485760 bytes that its files
// must fit into. Which files a resource keeps is decided by the storage
// policy the registering caller supplies.
//
// All NBRFileSystem objects of the process share one ResourceRegistry, so a
// resource registered through one engine is known to every engine. Every
// operation holds the registry's recursive mutex for its whole run (policy
// operations are called with it held and may call back into the store). The
// operations never throw; an unknown name gives false or empty text.
#ifndef RTC_UTIL_LOGSDK_NBR_FILE_SYSTEM_H_
#define RTC_UTIL_LOGSDK_NBR_FILE_SYSTEM_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

// Decides which files of one resource are deleted. Implemented by the
// caller of RegisterResource; called with the registry mutex held. The file
// lists hold full paths as NBRFileSystem::ListFiles gives them.
class IResourceStoragePolicy {
 public:
  virtual ~IResourceStoragePolicy() = default;
  // The paths to delete so that `needed` bytes fit when `free` bytes are
  // left of the budget (`free` may be negative).
  virtual std::vector<std::string> SelectForSpace(
      const std::vector<std::string>& files,
      int64_t needed,
      int64_t free) = 0;
  // The paths to delete now that `new_file` was added.
  virtual std::vector<std::string> SelectAfterAdd(
      const std::vector<std::string>& files,
      const std::string& new_file) = 0;
  // The directory the policy manages; empty until SetDirectory.
  virtual std::string GetDirectory() = 0;
  virtual void SetDirectory(const std::string& directory) = 0;
};

// One registered resource.
struct RegisteredResource {
  static constexpr int32_t kBudgetBytes = 10485760;
  std::unique_ptr<IResourceStoragePolicy> policy;
  int32_t budget = kBudgetBytes;
  // 0 right after registration: the space check then measures the
  // directory.
  uint32_t used = 0;
};

// The process-wide table of registered resources; created on first use and
// never destroyed.
class ResourceRegistry {
 public:
  static ResourceRegistry* Instance();

  std::recursive_mutex& mutex() { return mutex_; }
  std::map<std::string, std::shared_ptr<RegisteredResource>>& resources() {
    return resources_;
  }

 private:
  ResourceRegistry() = default;
  std::recursive_mutex mutex_;
  std::map<std::string, std::shared_ptr<RegisteredResource>> resources_;
};

class NBRFileSystem {
 public:
  explicit NBRFileSystem(const EngineContextRef& engine);
  NBRFileSystem(const NBRFileSystem&) = delete;
  NBRFileSystem& operator=(const NBRFileSystem&) = delete;

  // Registers `name` of the resource type `type_name` ("model", "compent",
  // "testresource"): empties its temporary directory, creates the resource
  // and temporary directories and records the resource with budget
  // 10485760. The policy in `*policy_holder` is adopted (the holder is
  // emptied) when its directory is still empty; it then manages the
  // resource directory. A name registered already gives true and changes
  // nothing. False, with an error log line, when a directory cannot be
  // created.
  bool RegisterResource(const std::string& name,
                        const std::string& type_name,
                        std::unique_ptr<IResourceStoragePolicy>* policy_holder);
  // Whether a file of `size` bytes fits into the budget of `name`: the used
  // count (measured from the directory while it is 0) plus `size` must stay
  // below the budget. A negative size never fits. False, with an error log
  // line, for an unknown name.
  bool ExistEnoughSpace(const std::string& name, int32_t size);
  // The resource directory of `name` (ending with "/"), created when
  // missing; empty, with an error log line, for an unknown name or a
  // resource without policy.
  std::string GetResorucePath(const std::string& name);
  // The temporary directory of `name` (resource directory + "tmp/"),
  // created when missing; empty where GetResorucePath is.
  std::string GetTmpPath(const std::string& name);
  // Full paths of the resource's files (entries that are no directory and
  // do not begin with "."), in directory order; empty for an unknown name
  // or a resource without policy.
  std::vector<std::string> ListFiles(const std::string& name);
  // Accounts the file just placed at `path` and deletes what the policy's
  // SelectAfterAdd chooses. False for an unknown name.
  bool AddFile(const std::string& name, const std::string& path);
  // Drops the registry entry; directories and files stay.
  void UnregisterResource(const std::string& name);
  // Deletes what the policy's SelectForSpace chooses so that `size` bytes
  // fit (the used count is not changed). False for an unknown name.
  bool FreeSpaceFor(const std::string& name, int32_t size);

  // The resource directory a registration of `name` under `type_name`
  // uses: monitor directory + type name + "/" + name + "/".
  static std::string ResourceDirectoryFor(const std::string& type_name,
                                          const std::string& name);
  // Removes the entries of `tmp_dir` that do not begin with "." when the
  // process's cleaning lock file can be locked; true when it could.
  static bool CleanTmpDirectory(const std::string& tmp_dir);
  // The cleaning lock file: the log SDK's lock directory + "/_" + pid.
  static std::string CleaningLockPath();

 private:
  std::shared_ptr<RegisteredResource> Find(const std::string& name);
  std::vector<std::string> ListFilesOf(const RegisteredResource& resource);

  EngineContextRef engine_;
  ResourceRegistry* const registry_;
};

// Component glue of slot 33, run by the component manager.
void CreateFileSystemComponent(const EngineContextRef& engine);
void DestroyFileSystemComponent(const EngineContextRef& engine);
// Empty when slot 33 is empty.
std::weak_ptr<NBRFileSystem> GetFileSystemComponent(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_NBR_FILE_SYSTEM_H_
