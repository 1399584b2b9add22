// getErrorDescription knows every code an operation or an event of the public
// API gives, so an application can show a text for whatever it received.
#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "vexortc/vexo_rtc_defines.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {
namespace error_description_test_unit {

struct CodeSource {
  int code;
  const char* where;
};

const CodeSource kReportedCodes[] = {
    // Returns of the engine's and the rooms' operations.
    {-1, "invalid argument / nothing to act on"},
    {-2, "refused in the current state"},
    {-3, "device operation not supported"},
    {-4, "file or device could not be opened"},
    {-5, "already loaded"},
    {-6, "not found"},
    // Message send results.
    {100, "message while not joined"},
    {103, "message too long"},
    {104, "message to an empty user id"},
    {105, "message outside rooms before login"},
    {106, "server message without server parameters"},
    // Room state changes and room errors.
    {-1000, "token error"},
    {-1001, "join failed"},
    {-1002, "no publish permission"},
    {-1003, "no subscribe permission"},
    {-1004, "duplicate login"},
    {-1006, "kicked by the administrator"},
    {-1007, "invalid room id"},
    {-1009, "token expired"},
    {-1010, "token update refused"},
    {-1011, "room dissolved"},
    {-1012, "join refused with 451"},
    {-1013, "room id already held"},
    {-1070, "subscribe limit"},
    {-1080, "publication refused"},
    {-1082, "stream attribute update refused"},
    {-1083, "sync subscription failed"},
    {-1084, "signaling connection failed in the room"},
    // Connection errors of the engine.
    {vexortc::kConnectionErrorCertificateNotTrusted, "certificate refused"},
    {vexortc::kConnectionErrorServiceRefused, "connection refused"},
    {vexortc::kConnectionErrorServiceTimedOut, "access timed out"},
    {vexortc::kConnectionErrorHostNotResolved, "host not resolved"},
    {vexortc::kConnectionErrorServiceLost, "service lost mid-call"},
    {vexortc::kConnectionErrorServiceUnreachable, "host unusable otherwise"},
    // Room warnings.
    {-2000, "room information"},
    {-2001, "join retries"},
    {-2002, "publish 5xx"},
    {-2003, "subscribe 404"},
    {-2004, "subscribe 5xx"},
    {-2005, "should not be called"},
    {-2007, "invalid address"},
    {-2009, "publish without the host role"},
    {-2010, "manual subscription with automatic subscription on"},
    {-2011, "signaling not linked"},
    {-2013, "user notifications disabled"},
    {-2014, "local stream published in another room"},
    {-2016, "room replaced"},
    {-2017, "echo test running"},
    // Device errors and warnings.
    {-4000, "recording start"},
    {-4002, "recording permission"},
    {-4003, "recording failure"},
    {-4005, "recording busy"},
    {-4100, "playout start"},
    {-4102, "no playout device"},
    {-4103, "playout failure"},
    {-4202, "device stopped delivering"},
    {-4300, "screen audio start"},
    {-4302, "screen audio permission"},
    {-4303, "screen audio failure"},
    {-4305, "screen audio busy"},
    {-5001, "camera access"},
    {-5002, "microphone access"},
    {-5003, "recording device"},
    {-5004, "playout device"},
    {-5005, "recording busy"},
    {-5006, "playout busy"},
    {-5007, "recording silent"},
    {-5008, "capture refused"},
    {-5009, "screen audio source while capturing"},
    {-5010, "screen audio stream index while capturing"},
    {-5011, "pitch out of range"},
    {-5012, "pushed frame format"},
    {-5013, "audio API conflict"},
    {-6001, "canvas without a view"},
    {-6002, "setBusinessId with an invalid id"},
    // The forwarding errors the public header names.
    {vexortc::kForwardStreamErrorInvalidArgument, "forward: argument"},
    {vexortc::kForwardStreamErrorInvalidToken, "forward: token"},
    {vexortc::kForwardStreamErrorResponse, "forward: response"},
    {vexortc::kForwardStreamErrorRemoteKicked, "forward: kicked"},
    {vexortc::kForwardStreamErrorNotSupport, "forward: not supported"},
};

TEST(ErrorDescriptionTest, EveryReportedCodeHasAText) {
  for (const CodeSource& c : kReportedCodes) {
    SCOPED_TRACE(std::to_string(c.code) + " (" + c.where + ")");
    const char* text = getErrorDescription(c.code);
    ASSERT_NE(text, nullptr);
    EXPECT_STRNE(text, "No description.");
    EXPECT_GT(std::strlen(text), 10u);
  }
}

TEST(ErrorDescriptionTest, UnknownCodesSaySo) {
  for (int code : {0, 1, -7, -999, -2006, 99999})
    EXPECT_STREQ(getErrorDescription(code), "No description.") << code;
}

}  // namespace error_description_test_unit
}  // namespace vexo
