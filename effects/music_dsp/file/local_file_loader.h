// Resources named by "file://" URIs, loaded from files under a list of
// search paths.
//
// A LocalFileLoader may serve several graphs and processors at once: its
// mutex guards the search paths and serialises loads (file reading
// included). A loaded resource owns its octets and does not depend on the
// loader afterwards. Failures raise as resolveFileUri and readFileToOctets
// do and leave the loader unchanged.
#ifndef EFFECTS_MUSIC_DSP_FILE_LOCAL_FILE_LOADER_H_
#define EFFECTS_MUSIC_DSP_FILE_LOCAL_FILE_LOADER_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Melodan::VuzezAVO::File {

class IResource {
 public:
  virtual ~IResource() = default;
  // A new copy of the content.
  virtual std::vector<uint8_t> getData() const = 0;
  // The URI the resource was loaded under.
  virtual std::string getUri() const = 0;
};

class InMemoryResource : public IResource {
 public:
  InMemoryResource(std::vector<uint8_t> data, std::string uri)
      : data_(std::move(data)), uri_(std::move(uri)) {}
  std::vector<uint8_t> getData() const override { return data_; }
  std::string getUri() const override { return uri_; }

 private:
  std::vector<uint8_t> data_;
  std::string uri_;
};

class IResourceLoader {
 public:
  virtual ~IResourceLoader() = default;
  virtual std::unique_ptr<IResource> load(const std::string& uri) = 0;
};

class LocalFileLoader : public IResourceLoader {
 public:
  explicit LocalFileLoader(std::vector<std::string> searchPaths)
      : searchPaths_(std::move(searchPaths)) {}

  std::unique_ptr<IResource> load(const std::string& uri) override;
  std::vector<std::string> getSearchPaths() const;
  void setSearchPaths(const std::vector<std::string>& searchPaths);

 private:
  std::vector<std::string> searchPaths_;
  mutable std::mutex mutex_;
};

// A loader without search paths (what rebuilding from a state uses).
std::unique_ptr<LocalFileLoader> makeLocalFileLoader();

}  // namespace Melodan::VuzezAVO::File

#endif  // EFFECTS_MUSIC_DSP_FILE_LOCAL_FILE_LOADER_H_
