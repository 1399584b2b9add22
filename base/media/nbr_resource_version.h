#ifndef BASE_MEDIA_NBR_RESOURCE_VERSION_H_
#define BASE_MEDIA_NBR_RESOURCE_VERSION_H_

#include <cstdint>
#include <string>
#include <vector>

namespace nbr {

// The version of a downloadable resource: up to three numbers 0..32767
// written major.minor.patch; absent parts are -1. Count 0 means invalid.
class NbrResourceVersion {
 public:
  NbrResourceVersion() = default;
  explicit NbrResourceVersion(int16_t major);
  NbrResourceVersion(int16_t major, int16_t minor);
  NbrResourceVersion(int16_t major, int16_t minor, int16_t patch);
  // Malformed text gives an invalid version (never throws).
  explicit NbrResourceVersion(const std::string& text);
  NbrResourceVersion(const NbrResourceVersion& other) = default;
  NbrResourceVersion(NbrResourceVersion&& other) noexcept;
  NbrResourceVersion& operator=(const NbrResourceVersion& other) = default;
  NbrResourceVersion& operator=(NbrResourceVersion&& other) noexcept;

  bool IsValid() const { return count_ != 0; }
  uint8_t Count() const { return count_; }
  int16_t Major() const { return major_; }
  int16_t Minor() const { return minor_; }
  int16_t Patch() const { return patch_; }

  std::string ToString() const;
  bool operator==(const NbrResourceVersion& other) const;
  bool operator!=(const NbrResourceVersion& other) const {
    return !(*this == other);
  }
  bool Equals(const std::string& text) const;

  // One part: the largest minor among the list's two-part versions with the
  // same major (as major.minor). Two or three parts: this version when the
  // list holds it. Invalid otherwise.
  NbrResourceVersion SelectFrom(
      const std::vector<NbrResourceVersion>& available) const;
  NbrResourceVersion SelectFrom(
      const std::vector<std::string>& available) const;

 private:
  int16_t major_ = -1;
  int16_t minor_ = -1;
  int16_t patch_ = -1;
  uint8_t count_ = 0;
};

// The handler object the media engine gives its model downloader.
class NbrDownloadHandler {
 public:
  NbrDownloadHandler() = default;
  virtual ~NbrDownloadHandler() = default;

  virtual std::vector<std::string> ExtraEntries() const { return {}; }
  // The list without every entry equal to `removed`, in order.
  virtual std::vector<std::string> Filter(
      const std::vector<std::string>& entries,
      const std::string& removed) const;
  virtual std::string path() const { return path_; }
  virtual void set_path(const std::string& path) { path_ = path; }

  const std::string& name() const { return name_; }

 protected:
  std::string name_;

 private:
  std::string path_;
};

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_RESOURCE_VERSION_H_
