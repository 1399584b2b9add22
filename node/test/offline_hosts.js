'use strict';
// Engines the tests create stay on this machine, as the native tests'
// engines do: their parameters name a loopback address where nothing
// listens (port 1) in place of the built-in configuration, access and log
// upload hosts, so no test looks up or contacts a real host. `extra` adds
// or replaces keys (the end-to-end tests name the local test service).
const nowhere = '127.0.0.1:1';

function offlineParameters(extra = {}) {
  return JSON.stringify({
    config_hosts: [nowhere],
    access_hosts: [nowhere],
    'rtc.log_sdk_websocket_url': `wss://${nowhere}/report`,
    ...extra,
  });
}

module.exports = { offlineParameters };
