// The engine tests create engines: they keep them off the built-in hosts.
#include "tests/support/offline_hosts_environment.cc"  // NOLINT
