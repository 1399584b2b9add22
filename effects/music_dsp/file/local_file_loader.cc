#include "effects/music_dsp/file/local_file_loader.h"

#include "effects/music_dsp/file/file_utilities.h"

namespace Melodan::VuzezAVO::File {

std::unique_ptr<IResource> LocalFileLoader::load(const std::string& uri) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string path = resolveFileUri(uri, searchPaths_, true);
  return std::make_unique<InMemoryResource>(readFileToOctets(path), uri);
}

std::vector<std::string> LocalFileLoader::getSearchPaths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return searchPaths_;
}

void LocalFileLoader::setSearchPaths(
    const std::vector<std::string>& searchPaths) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (&searchPaths != &searchPaths_) {
    searchPaths_ = searchPaths;
  }
}

std::unique_ptr<LocalFileLoader> makeLocalFileLoader() {
  return std::make_unique<LocalFileLoader>(std::vector<std::string>());
}

}  // namespace Melodan::VuzezAVO::File
