// Telemetry of the P2P session: its connection status, close and NAT probe
// events are event-report functions (stats/traces/event_reports.h), and the
// p2p session id of the common header of later events is set with
// SetTelemetryP2pSessionId (stats/traces/telemetry_identity.h).
#ifndef STATS_TRACES_P2P_TELEMETRY_H_
#define STATS_TRACES_P2P_TELEMETRY_H_

#include "stats/traces/event_reports.h"
#include "stats/traces/telemetry_identity.h"

#endif  // STATS_TRACES_P2P_TELEMETRY_H_
