#include "rtc/util/logsdk/nbr_file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/engine/engine_log.h"
#include "rtc/util/logsdk/src/log_directories.h"

namespace vexo {

namespace {

constexpr int32_t kFileSystemSlot = kSlotFileSystemUtility;

#define NBR_FS_LOG(severity, function) \
  EngineLogMessage(severity, VEXO_FROM_HERE, function, "Talv")

bool EnsureDirectory(const std::string& directory) {
  if (directory.empty())
    return false;
  return logsdk::IsDirectory(directory) || logsdk::MakeDirectories(directory);
}

uint32_t FileSizeU32(const std::string& path) {
  const int64_t size = logsdk::FileSize(path);
  return size > 0 ? static_cast<uint32_t>(size) : 0;
}

}  // namespace

ResourceRegistry* ResourceRegistry::Instance() {
  static ResourceRegistry* const registry = new ResourceRegistry();
  return registry;
}

NBRFileSystem::NBRFileSystem(const EngineContextRef& engine)
    : engine_(engine), registry_(ResourceRegistry::Instance()) {}

std::string NBRFileSystem::ResourceDirectoryFor(const std::string& type_name,
                                                const std::string& name) {
  return logsdk::MonitorLogDir() + type_name + "/" + name + "/";
}

std::string NBRFileSystem::CleaningLockPath() {
  return logsdk::LockDir() + "/" + "_" + logsdk::ProcessIdText();
}

bool NBRFileSystem::CleanTmpDirectory(const std::string& tmp_dir) {
  const std::string lock_dir = logsdk::LockDir();
  if (!logsdk::IsDirectory(lock_dir))
    logsdk::MakeDirectories(lock_dir);
  // The lock is taken on the existing file (never re-created), so that a
  // second cleaner of this process meets the lock of the first.
  const int fd =
      open(CleaningLockPath().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0755);
  if (fd < 0)
    return false;
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (locked) {
    for (const std::string& entry :
         logsdk::ListDirectory(tmp_dir, logsdk::kListAll))
      ::remove((tmp_dir + "/" + entry).c_str());  // files, empty dirs
    flock(fd, LOCK_UN);
  }
  close(fd);
  return locked;
}

bool NBRFileSystem::RegisterResource(
    const std::string& name,
    const std::string& type_name,
    std::unique_ptr<IResourceStoragePolicy>* policy_holder) {
  std::lock_guard<std::recursive_mutex> lock(registry_->mutex());
  auto& resources = registry_->resources();
  if (resources.count(name))
    return true;
  const std::string directory = ResourceDirectoryFor(type_name, name);
  const std::string tmp_directory = directory + "tmp/";
  CleanTmpDirectory(tmp_directory);
  if (!EnsureDirectory(directory)) {
    NBR_FS_LOG(kEngineLogError, "RegisterResource")
        << " mkdir " << directory << " failed ";
    return false;
  }
  if (!EnsureDirectory(tmp_directory)) {
    NBR_FS_LOG(kEngineLogError, "RegisterResource")
        << " mkdir " << tmp_directory << " failed ";
    return false;
  }
  CleanTmpDirectory(tmp_directory);
  auto resource = std::make_shared<RegisteredResource>();
  if (policy_holder && *policy_holder &&
      (*policy_holder)->GetDirectory().empty()) {
    (*policy_holder)->SetDirectory(directory);
    resource->policy = std::move(*policy_holder);
  }
  resources[name] = std::move(resource);
  return true;
}

std::shared_ptr<RegisteredResource> NBRFileSystem::Find(
    const std::string& name) {
  auto& resources = registry_->resources();
  auto it = resources.find(name);
  return it == resources.end() ? nullptr : it->second;
}

std::vector<std::string> NBRFileSystem::ListFilesOf(
    const RegisteredResource& resource) {
  std::vector<std::string> files;
  if (!resource.policy)
    return files;
  const std::string directory = resource.policy->GetDirectory();
  if (directory.empty())
    return files;
  for (const std::string& entry :
       logsdk::ListDirectory(directory, logsdk::kListFiles))
    files.push_back(directory + entry);
  return files;
}

bool NBRFileSystem::ExistEnoughSpace(const std::string& name, int32_t size) {
  std::lock_guard<std::recursive_mutex> lock(registry_->mutex());
  std::shared_ptr<RegisteredResource> resource = Find(name);
  if (!resource) {
    NBR_FS_LOG(kEngineLogError, "ExistEnoughSpace") << name << " not inited";
    return false;
  }
  if (resource->used == 0) {
    for (const std::string& file : ListFilesOf(*resource))
      resource->used += FileSizeU32(file);
  }
  // In 64 bits: a size near the 32-bit limit must not wrap into the budget.
  if (size < 0)
    return false;
  return static_cast<int64_t>(resource->used) + size < resource->budget;
}

std::string NBRFileSystem::GetResorucePath(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(registry_->mutex());
  std::shared_ptr<RegisteredResource> resource = Find(name);
  if (!resource) {
    NBR_FS_LOG(kEngineLogError, "GetResorucePath") << name << " not inited";
    return std::string();
  }
  if (!resource->policy)
    return std::string();
  const std::string directory = resource->policy->GetDirectory();
  EnsureDirectory(directory);
  return directory;
}

std::string NBRFileSystem::GetTmpPath(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(registry_->mutex());
  const std::string directory = GetResorucePath(name);
  // Without a resource directory there is no temporary one either (a bare
  // "tmp/" would name a directory relative to the working directory).
  if (directory.empty())
    return std::string();
  const std::string tmp_directory = directory + "tmp" + "/";
  EnsureDirectory(tmp_directory);
  return tmp_directory;
}

std::vector<std::string> NBRFileSystem::ListFiles(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(registry_->mutex());
  std::shared_ptr<RegisteredResource> resource = Find(name);
  if (!resource)
    return {};
  return ListFilesOf(*resource);
}

bool NBRFileSystem::AddFile(const std::string& name, const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(registry_->mutex());
  std::shared_ptr<RegisteredResource> resource = Find(name);
  if (!resource)
    return false;
  resource->used += FileSizeU32(path);
  if (resource->policy) {
    const std::vector<std::string> doomed =
        resource->policy->SelectAfterAdd(ListFilesOf(*resource), path);
    for (const std::string& file : doomed) {
      // Never below 0: a wrapped count would make every later file "not
      // fit"; 0 makes the next space check measure the directory again.
      const uint32_t size = FileSizeU32(file);
      resource->used = resource->used > size ? resource->used - size : 0;
      logsdk::RemoveFile(file);
    }
  }
  return true;
}

void NBRFileSystem::UnregisterResource(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(registry_->mutex());
  registry_->resources().erase(name);
}

bool NBRFileSystem::FreeSpaceFor(const std::string& name, int32_t size) {
  std::lock_guard<std::recursive_mutex> lock(registry_->mutex());
  std::shared_ptr<RegisteredResource> resource = Find(name);
  if (!resource)
    return false;
  if (resource->policy) {
    const int64_t free_bytes =
        static_cast<int64_t>(resource->budget) - resource->used;
    for (const std::string& file : resource->policy->SelectForSpace(
             ListFilesOf(*resource), size, free_bytes))
      logsdk::RemoveFile(file);
  }
  return true;
}

void CreateFileSystemComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kFileSystemSlot))
    return;
  engine.SetComponent(kFileSystemSlot, std::make_shared<NBRFileSystem>(engine));
}

void DestroyFileSystemComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kFileSystemSlot))
    engine.RemoveComponent(kFileSystemSlot);
}

std::weak_ptr<NBRFileSystem> GetFileSystemComponent(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<NBRFileSystem>(kFileSystemSlot);
}

#undef NBR_FS_LOG

}  // namespace vexo
