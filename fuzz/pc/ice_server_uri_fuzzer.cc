// ICE server URIs from an application's configuration: each input line is
// one URI of a server with credentials; the first line that starts with
// "#" instead sets the server's hostname. Every accepted TURN entry has a
// port in 1..65535 and credentials.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "pc/peer_connection/ice_server_parsing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vexo::IceServer server;
  server.username = "user";
  server.password = "pass";
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] == '#' && server.hostname.empty())
      server.hostname = line.substr(1);
    else
      server.server_urls.push_back(line);
  }
  vexo::ServerAddresses stun;
  std::vector<vexo::RelayServerConfig> turn;
  vexo::ParseIceServerList({server}, &stun, &turn);
  for (const rtc::SocketAddress& address : stun) {
    if (address.port() == 0)
      abort();
  }
  for (const vexo::RelayServerConfig& config : turn) {
    if (config.ports.size() != 1 || config.credentials.username.empty() ||
        config.credentials.password.empty())
      abort();
    const int port = config.ports[0].address.port();
    if (port < 1 || port > 65535)
      abort();
  }
  // Each URI on its own, too.
  for (const std::string& uri : server.server_urls)
    vexo::ParseIceServerUri(server, uri, &stun, &turn);
  return 0;
}
