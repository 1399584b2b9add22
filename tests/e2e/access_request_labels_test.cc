// What an engine's access request tells the local service about the
// engine: the A/B test label of "rtc.ab_label" as "rtcAbLabel", and the
// address of "rtc.iceconnection_p2sportrange" as "cloudGameUserIP", which
// is left out while no such range is set.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "room/access/access_json.h"
#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/two_engine_call.h"
#include "vexortc/vexo_rtc_engine.h"

namespace e2e {
namespace access_request_labels_test {

class AccessRequestLabelsTest : public TwoEngineCall<> {
 protected:
  // The engine parameters with `members` (JSON members text) added.
  std::string ParametersWith(const std::string& members) const {
    std::string text = parameters_;
    if (!text.empty() && text.back() == '}')
      text.pop_back();
    return text + "," + members + "}";
  }
  // The first access request body that has "appID" `app`; false when none
  // came within `timeout_ms`.
  bool WaitForAccessBody(const std::string& app,
                         int timeout_ms,
                         Json::Value* body) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(timeout_ms);
    do {
      for (const std::string& text : local_->service().AccessRequestBodies()) {
        Json::Value parsed;
        if (vexo::access_json::ParseObject(text, &parsed) &&
            parsed["appID"].asString() == app) {
          *body = parsed;
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
};

TEST_F(AccessRequestLabelsTest, EngineLabelAndP2sAddressReachTheService) {
  const std::string parameters = ParametersWith(
      "\"rtc.ab_label\":\"ab-e2e\",\"rtc.iceconnection_p2sportrange\":"
      "{\"start_port\":0,\"end_port\":0,\"ip\":\"10.20.30.40\"}");
  alice_ = createRtcEngine("app-labels", &alice_events_, parameters.c_str());
  ASSERT_TRUE(alice_);
  Json::Value body;
  ASSERT_TRUE(WaitForAccessBody("app-labels", 60000, &body));
  EXPECT_EQ("ab-e2e", body["rtcAbLabel"].asString()) << body.toStyledString();
  ASSERT_TRUE(body.isMember("cloudGameUserIP")) << body.toStyledString();
  EXPECT_EQ("10.20.30.40", body["cloudGameUserIP"].asString());
}

TEST_F(AccessRequestLabelsTest, WithoutThemTheLabelIsEmptyAndNoAddressIsSent) {
  bob_ = createRtcEngine("app-plain", &bob_events_, parameters_.c_str());
  ASSERT_TRUE(bob_);
  Json::Value body;
  ASSERT_TRUE(WaitForAccessBody("app-plain", 60000, &body));
  ASSERT_TRUE(body.isMember("rtcAbLabel")) << body.toStyledString();
  EXPECT_EQ("", body["rtcAbLabel"].asString());
  EXPECT_FALSE(body.isMember("cloudGameUserIP")) << body.toStyledString();
}

}  // namespace access_request_labels_test
}  // namespace e2e
