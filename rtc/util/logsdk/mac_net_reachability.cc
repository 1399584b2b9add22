#include "rtc/util/logsdk/mac_net_reachability.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

#include "base/engine/engine_log.h"

namespace vexo {
namespace mac_net_reachability {

constexpr char kLogTag[] = "NetReachability";
constexpr size_t kDumpBufferSize = 64 * 1024;

// An attribute's 32-bit value; false when the payload is too short.
bool ReadU32(const uint8_t* payload, size_t size, uint32_t* value) {
  if (size < sizeof(uint32_t))
    return false;
  memcpy(value, payload, sizeof(uint32_t));
  return true;
}

std::string AddressText(int family, const uint8_t* payload, size_t size) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (family == AF_INET && size >= 4)
    inet_ntop(AF_INET, payload, text, sizeof(text));
  else if (family == AF_INET6 && size >= 16)
    inet_ntop(AF_INET6, payload, text, sizeof(text));
  return text;
}

// The first usable next hop of an RTA_MULTIPATH attribute; 0 when none.
int FirstNextHop(const uint8_t* payload, size_t size) {
  size_t offset = 0;
  while (size - offset >= sizeof(struct rtnexthop)) {
    struct rtnexthop hop;
    memcpy(&hop, payload + offset, sizeof(hop));
    if (hop.rtnh_len < sizeof(hop) || hop.rtnh_len > size - offset)
      return 0;
    if (!(hop.rtnh_flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN)) &&
        hop.rtnh_ifindex > 0)
      return hop.rtnh_ifindex;
    offset += std::min<size_t>(RTNH_ALIGN(hop.rtnh_len), size - offset);
  }
  return 0;
}

// A RTM_NEWROUTE payload; false when it is truncated. `route` is set and
// `*usable` true when it is a usable default route of the main table.
bool ParseRoute(const uint8_t* payload,
                size_t size,
                NetDefaultRoute* route,
                bool* usable) {
  *usable = false;
  if (size < sizeof(struct rtmsg))
    return false;
  struct rtmsg message;
  memcpy(&message, payload, sizeof(message));
  uint32_t table = message.rtm_table;
  int ifindex = 0;
  uint32_t metric = 0;
  std::string gateway;
  size_t offset = NLMSG_ALIGN(sizeof(struct rtmsg));
  while (offset < size) {
    if (size - offset < sizeof(struct rtattr))
      return false;
    struct rtattr attribute;
    memcpy(&attribute, payload + offset, sizeof(attribute));
    if (attribute.rta_len < sizeof(attribute) ||
        attribute.rta_len > size - offset)
      return false;
    const uint8_t* value = payload + offset + RTA_LENGTH(0);
    const size_t value_size = attribute.rta_len - RTA_LENGTH(0);
    uint32_t number = 0;
    switch (attribute.rta_type) {
      case RTA_TABLE:
        if (ReadU32(value, value_size, &number))
          table = number;
        break;
      case RTA_OIF:
        if (ReadU32(value, value_size, &number))
          ifindex = static_cast<int>(number);
        break;
      case RTA_PRIORITY:
        if (ReadU32(value, value_size, &number))
          metric = number;
        break;
      case RTA_GATEWAY:
        gateway = AddressText(message.rtm_family, value, value_size);
        break;
      case RTA_MULTIPATH:
        if (ifindex == 0)
          ifindex = FirstNextHop(value, value_size);
        break;
      default:
        break;
    }
    offset += std::min<size_t>(RTA_ALIGN(attribute.rta_len), size - offset);
  }
  if (message.rtm_dst_len != 0 || message.rtm_type != RTN_UNICAST ||
      table != RT_TABLE_MAIN || ifindex <= 0 ||
      (message.rtm_flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN)) ||
      (message.rtm_family != AF_INET && message.rtm_family != AF_INET6))
    return true;
  route->family = message.rtm_family;
  route->ifindex = ifindex;
  route->metric = metric;
  route->gateway = gateway;
  *usable = true;
  return true;
}

std::string ReadFirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  if (file)
    std::getline(file, line);
  return line;
}

bool PathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::mutex& SharedMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

}  // namespace mac_net_reachability

bool ParseNetlinkRouteMessages(const uint8_t* data,
                               size_t size,
                               NetlinkParseResult* result) {
  size_t offset = 0;
  while (offset < size) {
    if (size - offset < sizeof(struct nlmsghdr))
      return false;
    struct nlmsghdr header;
    memcpy(&header, data + offset, sizeof(header));
    if (header.nlmsg_len < NLMSG_HDRLEN || header.nlmsg_len > size - offset)
      return false;
    const uint8_t* payload = data + offset + NLMSG_HDRLEN;
    const size_t payload_size = header.nlmsg_len - NLMSG_HDRLEN;
    switch (header.nlmsg_type) {
      case NLMSG_DONE:
        result->done = true;
        break;
      case NLMSG_ERROR: {
        int error = 0;
        if (payload_size < sizeof(error))
          return false;
        memcpy(&error, payload, sizeof(error));
        if (error < 0)
          result->error = error;
        break;
      }
      case NLMSG_NOOP:
        break;
      case RTM_NEWLINK:
      case RTM_DELLINK:
      case RTM_NEWADDR:
      case RTM_DELADDR:
      case RTM_DELROUTE:
        ++result->changes;
        break;
      case RTM_NEWROUTE: {
        ++result->changes;
        NetDefaultRoute route;
        bool usable = false;
        if (!mac_net_reachability::ParseRoute(payload, payload_size, &route,
                                              &usable))
          return false;
        if (usable)
          result->default_routes.push_back(std::move(route));
        break;
      }
      default:
        ++result->unknown;
        break;
    }
    offset += std::min<size_t>(NLMSG_ALIGN(header.nlmsg_len), size - offset);
  }
  return true;
}

bool ReadKernelDefaultRoutes(std::vector<NetDefaultRoute>* routes) {
  using mac_net_reachability::kLogTag;
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) {
    VEXO_ENGINE_LOG(kEngineLogError, kLogTag)
        << "route socket failed, errno:" << errno;
    return false;
  }
  struct timeval timeout = {2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  struct {
    struct nlmsghdr header;
    struct rtmsg message;
  } request;
  memset(&request, 0, sizeof(request));
  request.header.nlmsg_len = sizeof(request);
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.message.rtm_family = AF_UNSPEC;
  struct sockaddr_nl kernel;
  memset(&kernel, 0, sizeof(kernel));
  kernel.nl_family = AF_NETLINK;
  if (sendto(fd, &request, sizeof(request), 0,
             reinterpret_cast<struct sockaddr*>(&kernel), sizeof(kernel)) < 0) {
    VEXO_ENGINE_LOG(kEngineLogError, kLogTag)
        << "route dump request failed, errno:" << errno;
    close(fd);
    return false;
  }
  std::unique_ptr<uint8_t[]> buffer(
      new uint8_t[mac_net_reachability::kDumpBufferSize]);
  NetlinkParseResult result;
  bool ok = true;
  while (!result.done) {
    const ssize_t got =
        recv(fd, buffer.get(), mac_net_reachability::kDumpBufferSize, 0);
    if (got <= 0) {
      if (got < 0 && errno == EINTR)
        continue;
      VEXO_ENGINE_LOG(kEngineLogError, kLogTag)
          << "route dump read failed, errno:" << errno;
      ok = false;
      break;
    }
    if (!ParseNetlinkRouteMessages(buffer.get(), static_cast<size_t>(got),
                                   &result)) {
      VEXO_ENGINE_LOG(kEngineLogError, kLogTag) << "route dump is malformed";
      ok = false;
      break;
    }
    if (result.error < 0) {
      VEXO_ENGINE_LOG(kEngineLogError, kLogTag)
          << "route dump refused, error:" << result.error;
      ok = false;
      break;
    }
  }
  close(fd);
  if (ok)
    *routes = std::move(result.default_routes);
  return ok;
}

MacNetReachability::MacNetReachability() : MacNetReachability(Seams()) {}

MacNetReachability::MacNetReachability(Seams seams)
    : seams_(std::move(seams)) {}

MacNetReachability* MacNetReachability::sharedReachability() {
  static MacNetReachability* shared = nullptr;
  std::lock_guard<std::mutex> lock(mac_net_reachability::SharedMutex());
  if (!shared)
    shared = new MacNetReachability();
  return shared;
}

bool MacNetReachability::ReadRoutes(std::vector<NetDefaultRoute>* routes) {
  if (seams_.read_default_routes)
    return seams_.read_default_routes(routes);
  return ReadKernelDefaultRoutes(routes);
}

std::string MacNetReachability::InterfaceName(int ifindex) {
  if (seams_.interface_name)
    return seams_.interface_name(ifindex);
  char name[IF_NAMESIZE] = {0};
  if (!if_indextoname(static_cast<unsigned>(ifindex), name))
    return std::string();
  return name;
}

bool MacNetReachability::isNetworkConnected() {
  std::vector<NetDefaultRoute> routes;
  return ReadRoutes(&routes) && !routes.empty();
}

int MacNetReachability::currentReachabilityStatus() {
  std::vector<NetDefaultRoute> routes;
  if (!ReadRoutes(&routes))
    return kNetNotReachable;
  return networkStatusForFlags(!routes.empty());
}

int MacNetReachability::networkStatusForFlags(bool reachable) {
  if (!reachable)
    return kNetNotReachable;
  const std::string primary = getCurrentBsdName();
  const std::vector<NetInterfaceRecord> records = getNetworkServiceorder();
  cur_info_ = DebugText(primary, records);
  return ClassifyPrimary(primary, records);
}

std::vector<NetInterfaceRecord> MacNetReachability::getNetworkServiceorder() {
  struct Entry {
    long index;
    NetInterfaceRecord record;
  };
  std::vector<Entry> entries;
  DIR* dir = opendir(seams_.sys_class_net.c_str());
  if (!dir)
    return {};
  while (struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.')
      continue;
    const std::string base = seams_.sys_class_net + "/" + name;
    Entry e;
    e.index = std::strtol(
        mac_net_reachability::ReadFirstLine(base + "/ifindex").c_str(), nullptr,
        10);
    e.record.bsd = name;
    e.record.name = name;
    if (mac_net_reachability::PathExists(base + "/wireless") ||
        mac_net_reachability::PathExists(base + "/phy80211"))
      e.record.ninterface = "IEEE80211";
    else if (mac_net_reachability::ReadFirstLine(base + "/type") == "1")
      e.record.ninterface = "Ethernet";
    else
      e.record.ninterface = "Other";
    entries.push_back(std::move(e));
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.index != b.index ? a.index < b.index : a.record.bsd < b.record.bsd;
  });
  std::vector<NetInterfaceRecord> records;
  records.reserve(entries.size());
  for (Entry& e : entries)
    records.push_back(std::move(e.record));
  return records;
}

std::string MacNetReachability::getCurrentBsdName() {
  std::vector<NetDefaultRoute> routes;
  if (!ReadRoutes(&routes))
    return std::string();
  const NetDefaultRoute* primary = PrimaryRoute(routes);
  return primary ? InterfaceName(primary->ifindex) : std::string();
}

std::string MacNetReachability::StateKey() {
  std::vector<NetDefaultRoute> routes;
  std::ostringstream key;
  if (!ReadRoutes(&routes))
    key << "unreadable;";
  std::sort(routes.begin(), routes.end(),
            [](const NetDefaultRoute& a, const NetDefaultRoute& b) {
              if (a.family != b.family)
                return a.family < b.family;
              if (a.metric != b.metric)
                return a.metric < b.metric;
              if (a.ifindex != b.ifindex)
                return a.ifindex < b.ifindex;
              return a.gateway < b.gateway;
            });
  for (const NetDefaultRoute& route : routes)
    key << route.family << "," << route.ifindex << "," << route.metric << ","
        << route.gateway << ";";
  key << "|";
  for (const NetInterfaceRecord& record : getNetworkServiceorder())
    key << record.bsd << "," << record.ninterface << ";";
  return key.str();
}

int MacNetReachability::ClassifyPrimary(
    const std::string& primary,
    const std::vector<NetInterfaceRecord>& records) {
  std::string type;
  std::string name;
  for (const NetInterfaceRecord& record : records) {
    if (!primary.empty() && record.bsd == primary) {
      type = record.ninterface;
      name = record.name;
    }
  }
  if (type.find("Ethernet") != std::string::npos ||
      name.find("LAN") != std::string::npos)
    return kNetReachableViaWired;
  if (type.find("IEEE80211") != std::string::npos ||
      name.find("Wi-Fi") != std::string::npos)
    return kNetReachableViaWiFi;
  return kNetReachableViaOther;
}

std::string MacNetReachability::DebugText(
    const std::string& primary,
    const std::vector<NetInterfaceRecord>& records) {
  Json::Value list(Json::arrayValue);
  for (const NetInterfaceRecord& record : records) {
    Json::Value item(Json::objectValue);
    item["name"] = record.name;
    item["ninterface"] = record.ninterface;
    item["bsd"] = record.bsd;
    list.append(item);
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  return "curbsd:" + (primary.empty() ? std::string("(null)") : primary) +
         ", allbsd:" + Json::writeString(builder, list);
}

const NetDefaultRoute* MacNetReachability::PrimaryRoute(
    const std::vector<NetDefaultRoute>& routes) {
  for (int family : {AF_INET6, AF_INET}) {
    const NetDefaultRoute* best = nullptr;
    for (const NetDefaultRoute& route : routes) {
      if (route.family == family && (!best || route.metric < best->metric))
        best = &route;
    }
    if (best)
      return best;
  }
  return nullptr;
}

}  // namespace vexo
