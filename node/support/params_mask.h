// Parameter texts as the add-on's log shows them: "rtc.proxy_info" carries
// proxy passwords, which never reach a log line in clear.
#ifndef NODE_SUPPORT_PARAMS_MASK_H_
#define NODE_SUPPORT_PARAMS_MASK_H_

#include <string>

// `parameters` with every "password" of the "http", "https" and "socks5"
// objects of "rtc.proxy_info" shown as "******" (a value of "rtc.proxy_info"
// that is not an object is shown as "******" whole). A text that is not a
// JSON object may hold a password that cannot be found, so it is shown by
// its length only. The empty text stays empty.
std::string MaskParametersForLog(const std::string& parameters);

#endif  // NODE_SUPPORT_PARAMS_MASK_H_
