#include "rtc/util/logsdk/wlan_monitor.h"

#include <dirent.h>
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/not_available.h"
#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {
namespace wlan_monitor {

constexpr char kComponent[] = "WlanMonitor";
constexpr int kWeakestDbm = -100;
constexpr int kStrongestDbm = -30;

std::mutex& SlotMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

// A number field such as "-56." or "200"; false when it is none.
bool ParseLevelField(const std::string& field, int* value) {
  if (field.empty())
    return false;
  char* end = nullptr;
  const long parsed = std::strtol(field.c_str(), &end, 10);
  if (end == field.c_str() || (*end != '\0' && *end != '.'))
    return false;
  if (parsed < -256 || parsed > 255)
    return false;
  *value = static_cast<int>(parsed);
  return true;
}

// Calls `on_message` (type, payload, payload size) for each message of a
// netlink buffer; false when a header is truncated or `on_message` refuses.
template <typename OnMessage>
bool WalkMessages(const uint8_t* data, size_t size, OnMessage on_message) {
  size_t offset = 0;
  while (offset < size) {
    if (size - offset < sizeof(struct nlmsghdr))
      return false;
    struct nlmsghdr header;
    memcpy(&header, data + offset, sizeof(header));
    if (header.nlmsg_len < NLMSG_HDRLEN || header.nlmsg_len > size - offset)
      return false;
    if (!on_message(header.nlmsg_type, data + offset + NLMSG_HDRLEN,
                    header.nlmsg_len - NLMSG_HDRLEN))
      return false;
    offset += std::min<size_t>(NLMSG_ALIGN(header.nlmsg_len), size - offset);
  }
  return true;
}

// Calls `on_attribute` (type, value, value size) for each attribute after
// `skip` bytes of fixed header; false when one is truncated.
template <typename OnAttribute>
bool WalkAttributes(const uint8_t* payload,
                    size_t size,
                    size_t skip,
                    OnAttribute on_attribute) {
  if (size < skip)
    return false;
  size_t offset = skip;
  while (offset < size) {
    if (size - offset < sizeof(struct nlattr))
      return false;
    struct nlattr attribute;
    memcpy(&attribute, payload + offset, sizeof(attribute));
    if (attribute.nla_len < NLA_HDRLEN || attribute.nla_len > size - offset)
      return false;
    on_attribute(static_cast<uint16_t>(attribute.nla_type & NLA_TYPE_MASK),
                 payload + offset + NLA_HDRLEN,
                 static_cast<size_t>(attribute.nla_len - NLA_HDRLEN));
    offset += std::min<size_t>(NLA_ALIGN(attribute.nla_len), size - offset);
  }
  return true;
}

std::vector<uint8_t> GenericRequest(uint16_t type,
                                    uint16_t flags,
                                    uint8_t command,
                                    uint32_t sequence) {
  std::vector<uint8_t> request(NLMSG_HDRLEN + GENL_HDRLEN, 0);
  struct nlmsghdr header;
  memset(&header, 0, sizeof(header));
  header.nlmsg_len = static_cast<uint32_t>(request.size());
  header.nlmsg_type = type;
  header.nlmsg_flags = flags;
  header.nlmsg_seq = sequence;
  memcpy(request.data(), &header, sizeof(header));
  struct genlmsghdr generic;
  memset(&generic, 0, sizeof(generic));
  generic.cmd = command;
  generic.version = 1;
  memcpy(request.data() + NLMSG_HDRLEN, &generic, sizeof(generic));
  return request;
}

void AppendAttribute(std::vector<uint8_t>* request,
                     uint16_t type,
                     const void* value,
                     size_t size) {
  struct nlattr attribute;
  attribute.nla_len = static_cast<uint16_t>(NLA_HDRLEN + size);
  attribute.nla_type = type;
  const uint8_t* head = reinterpret_cast<const uint8_t*>(&attribute);
  request->insert(request->end(), head, head + sizeof(attribute));
  const uint8_t* bytes = static_cast<const uint8_t*>(value);
  request->insert(request->end(), bytes, bytes + size);
  request->resize(NLMSG_ALIGN(request->size()), 0);
  const uint32_t length = static_cast<uint32_t>(request->size());
  memcpy(request->data(), &length, sizeof(length));
}

// A generic netlink socket with a receive timeout.
class GenericSocket {
 public:
  ~GenericSocket() {
    if (fd_ >= 0)
      close(fd_);
  }
  bool Open() {
    fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
    if (fd_ < 0) {
      VEXO_ENGINE_LOG(kEngineLogWarning, kComponent)
          << "generic netlink socket failed, errno:" << errno;
      return false;
    }
    struct timeval timeout = {2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    return true;
  }
  bool Send(const std::vector<uint8_t>& request) {
    struct sockaddr_nl kernel;
    memset(&kernel, 0, sizeof(kernel));
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd_, request.data(), request.size(), 0,
               reinterpret_cast<struct sockaddr*>(&kernel),
               sizeof(kernel)) < 0) {
      VEXO_ENGINE_LOG(kEngineLogWarning, kComponent)
          << "nl80211 request failed, errno:" << errno;
      return false;
    }
    return true;
  }
  bool Receive(std::vector<uint8_t>* reply) {
    reply->resize(kReplyBufferSize);
    for (;;) {
      const ssize_t got = recv(fd_, reply->data(), reply->size(), 0);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0) {
        VEXO_ENGINE_LOG(kEngineLogWarning, kComponent)
            << "nl80211 reply failed, errno:" << errno;
        return false;
      }
      reply->resize(static_cast<size_t>(got));
      return true;
    }
  }

 private:
  static constexpr size_t kReplyBufferSize = 32 * 1024;
  int fd_ = -1;
};

}  // namespace wlan_monitor

bool MacWlanMonitor::HasWirelessInterface(const Paths& paths) {
  DIR* dir = opendir(paths.sys_class_net.c_str());
  if (!dir)
    return false;
  bool found = false;
  while (struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    const std::string base = paths.sys_class_net + "/" + entry->d_name;
    struct stat info;
    if (stat((base + "/wireless").c_str(), &info) == 0 ||
        stat((base + "/phy80211").c_str(), &info) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

std::string MacWlanMonitor::ReadWirelessTable(const Paths& paths) {
  std::ifstream file(paths.proc_net_wireless);
  if (!file)
    return std::string();
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool MacWlanMonitor::getChannelBandTo(long* band) {
  return getChannelBandTo(band, Paths());
}

bool MacWlanMonitor::getChannelBandTo(long* band, const Paths& paths) {
  *band = 0;
  if (!HasWirelessInterface(paths))
    return NotAvailable<bool>(wlan_monitor::kComponent, "Wi-Fi interface");
  std::vector<WlanInterfaceFrequency> interfaces;
  const bool read = paths.read_interface_frequencies
                        ? paths.read_interface_frequencies(&interfaces)
                        : ReadKernelInterfaceFrequencies(&interfaces);
  if (!read)
    return NotAvailable<bool>(wlan_monitor::kComponent, "channel band");
  for (const WlanInterfaceFrequency& entry : interfaces) {
    if (entry.frequency_mhz != 0) {
      *band = BandForFrequency(entry.frequency_mhz);
      break;
    }
  }
  return true;
}

int MacWlanMonitor::BandForFrequency(uint32_t frequency_mhz) {
  if (frequency_mhz >= 2400 && frequency_mhz <= 2500)
    return 1;
  if (frequency_mhz >= 4900 && frequency_mhz <= 5900)
    return 2;
  if (frequency_mhz >= 5925 && frequency_mhz <= 7125)
    return 3;
  return 0;
}

bool MacWlanMonitor::ParseFamilyReply(const uint8_t* data,
                                      size_t size,
                                      uint16_t* family_id,
                                      bool* done) {
  return wlan_monitor::WalkMessages(
      data, size,
      [&](uint16_t type, const uint8_t* payload, size_t payload_size) {
        if (type == NLMSG_DONE || type == NLMSG_ERROR) {
          *done = true;
          return true;
        }
        if (type != GENL_ID_CTRL)
          return true;
        return wlan_monitor::WalkAttributes(
            payload, payload_size, GENL_HDRLEN,
            [&](uint16_t attr, const uint8_t* value, size_t value_size) {
              uint16_t id = 0;
              if (attr == CTRL_ATTR_FAMILY_ID && value_size >= sizeof(id)) {
                memcpy(&id, value, sizeof(id));
                *family_id = id;
                *done = true;
              }
            });
      });
}

bool MacWlanMonitor::ParseInterfaceDump(
    const uint8_t* data,
    size_t size,
    uint16_t family_id,
    std::vector<WlanInterfaceFrequency>* interfaces,
    bool* done,
    int* error) {
  return wlan_monitor::WalkMessages(
      data, size,
      [&](uint16_t type, const uint8_t* payload, size_t payload_size) {
        if (type == NLMSG_DONE) {
          *done = true;
          return true;
        }
        if (type == NLMSG_ERROR) {
          int code = 0;
          if (payload_size < sizeof(code))
            return false;
          memcpy(&code, payload, sizeof(code));
          if (code < 0) {
            *error = code;
            *done = true;
          }
          return true;
        }
        if (type != family_id)
          return true;
        WlanInterfaceFrequency entry;
        const bool whole = wlan_monitor::WalkAttributes(
            payload, payload_size, GENL_HDRLEN,
            [&](uint16_t attr, const uint8_t* value, size_t value_size) {
              uint32_t number = 0;
              if (value_size < sizeof(number))
                return;
              memcpy(&number, value, sizeof(number));
              if (attr == NL80211_ATTR_IFINDEX)
                entry.ifindex = static_cast<int>(number);
              else if (attr == NL80211_ATTR_WIPHY_FREQ)
                entry.frequency_mhz = number;
            });
        if (whole && entry.ifindex > 0)
          interfaces->push_back(entry);
        return whole;
      });
}

bool MacWlanMonitor::ReadKernelInterfaceFrequencies(
    std::vector<WlanInterfaceFrequency>* interfaces) {
  wlan_monitor::GenericSocket socket;
  if (!socket.Open())
    return false;
  // The family's number first, then a dump of its interfaces.
  uint16_t family_id = 0;
  {
    std::vector<uint8_t> request = wlan_monitor::GenericRequest(
        GENL_ID_CTRL, NLM_F_REQUEST, CTRL_CMD_GETFAMILY, 1);
    wlan_monitor::AppendAttribute(&request, CTRL_ATTR_FAMILY_NAME,
                                  NL80211_GENL_NAME, sizeof(NL80211_GENL_NAME));
    if (!socket.Send(request))
      return false;
    bool done = false;
    while (!done) {
      std::vector<uint8_t> reply;
      if (!socket.Receive(&reply) ||
          !ParseFamilyReply(reply.data(), reply.size(), &family_id, &done))
        return false;
    }
  }
  if (family_id == 0) {
    VEXO_ENGINE_LOG(kEngineLogInfo, wlan_monitor::kComponent)
        << "the kernel has no nl80211 family";
    return false;
  }
  std::vector<uint8_t> request = wlan_monitor::GenericRequest(
      family_id, NLM_F_REQUEST | NLM_F_DUMP, NL80211_CMD_GET_INTERFACE, 2);
  if (!socket.Send(request))
    return false;
  bool done = false;
  int error = 0;
  std::vector<WlanInterfaceFrequency> found;
  while (!done) {
    std::vector<uint8_t> reply;
    if (!socket.Receive(&reply) ||
        !ParseInterfaceDump(reply.data(), reply.size(), family_id, &found,
                            &done, &error))
      return false;
  }
  if (error < 0) {
    VEXO_ENGINE_LOG(kEngineLogWarning, wlan_monitor::kComponent)
        << "nl80211 interface dump refused, error:" << error;
    return false;
  }
  *interfaces = std::move(found);
  return true;
}

bool MacWlanMonitor::GetSignalQualityTo(int* dbm) {
  return GetSignalQualityTo(dbm, Paths());
}

bool MacWlanMonitor::GetSignalQualityTo(int* dbm, const Paths& paths) {
  *dbm = 0;
  if (!HasWirelessInterface(paths))
    return NotAvailable<bool>(wlan_monitor::kComponent, "Wi-Fi interface");
  int level = 0;
  if (!WlanMonitor::ParseWirelessSignal(ReadWirelessTable(paths), &level))
    return false;
  *dbm = level;
  return true;
}

WlanMonitor::WlanMonitor() = default;

WlanMonitor::WlanMonitor(MacWlanMonitor::Paths paths)
    : paths_(std::move(paths)) {}

int WlanMonitor::GetChannelBand() {
  long band = 0;
  return MacWlanMonitor::getChannelBandTo(&band, paths_)
             ? static_cast<int>(band)
             : 0;
}

int WlanMonitor::GetSignalQuality() {
  int dbm = 0;
  if (!MacWlanMonitor::GetSignalQualityTo(&dbm, paths_))
    return 0;
  return dbm >= wlan_monitor::kWeakestDbm && dbm <= wlan_monitor::kStrongestDbm
             ? dbm
             : 0;
}

bool WlanMonitor::ParseWirelessSignal(const std::string& text, int* dbm) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Interface lines are "name: status link level noise ..."; the two
    // header lines have their colon-free "|" columns.
    const size_t colon = line.find(':');
    if (colon == std::string::npos || line.find('|') != std::string::npos)
      continue;
    std::istringstream fields(line.substr(colon + 1));
    std::string status, link, level;
    if (!(fields >> status >> link >> level))
      continue;
    int value = 0;
    if (!wlan_monitor::ParseLevelField(level, &value))
      continue;
    *dbm = value > 0 ? value - 256 : value;
    return true;
  }
  return false;
}

WlanMonitor* GetWlanMonitor(int64_t engine_id) {
  std::shared_ptr<EngineContext> context =
      EngineContextRegistry::Find(engine_id);
  if (!context)
    return nullptr;
  std::lock_guard<std::mutex> lock(wlan_monitor::SlotMutex());
  std::shared_ptr<WlanMonitor> monitor =
      context->GetComponentAs<WlanMonitor>(kSlotWifiMonitor);
  if (!monitor) {
    monitor = std::make_shared<WlanMonitor>();
    context->SetComponent(kSlotWifiMonitor, monitor);
  }
  return monitor.get();
}

}  // namespace vexo
