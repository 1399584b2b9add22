// Version of the CorvaneRTC framework.
#ifndef VEXORTC_VEXO_RTC_VERSION_H_
#define VEXORTC_VEXO_RTC_VERSION_H_

#include "vexortc/vexo_rtc_export.h"

// The SDK version text, for example "3.45.114". The text lives as long as the
// library is loaded.
VEXO_RTC_EXTERN_C VEXO_RTC_API const char* getSDKVersion();

#endif  // VEXORTC_VEXO_RTC_VERSION_H_
