#include "room/signaling_request.h"

#include <gtest/gtest.h>

#include <string>

#include "room/signaling_message.h"

namespace vexo {
namespace {

TEST(SignalingRequestTest, Base64MatchesRfc4648Vectors) {
  const struct {
    const char* in;
    const char* out;
  } kVectors[] = {{"", ""},
                  {"f", "Zg=="},
                  {"fo", "Zm8="},
                  {"foo", "Zm9v"},
                  {"foob", "Zm9vYg=="},
                  {"fooba", "Zm9vYmE="},
                  {"foobar", "Zm9vYmFy"}};
  for (const auto& v : kVectors)
    EXPECT_EQ(Base64Encode(v.in), v.out) << v.in;
}

TEST(SignalingRequestTest, AuthorizationValue) {
  EXPECT_EQ(BuildAuthorizationValue("tok", "app", "room", "user"),
            "Bearer tok");
  EXPECT_EQ(BuildAuthorizationValue("", "app", "room", "user"),
            "Basic " + Base64Encode("app:room:user"));
}

TEST(SignalingRequestTest, MaskedBodyHidesCredentialsOnly) {
  auto request = MakeSignalingRequest(kRequestUpdateToken);
  request->room_id = "r";
  request->session_id = "s";
  request->fields["token"] = "Bearer secret";
  request->fields["Authorization"] = "Bearer secret";
  request->fields["userId"] = "u";
  std::string masked = request->ToMaskedJsonText();
  EXPECT_EQ(masked.find("secret"), std::string::npos);
  EXPECT_NE(masked.find("\"token\":\"******\""), std::string::npos);
  EXPECT_NE(masked.find("\"userId\":\"u\""), std::string::npos);
  // The request itself is unchanged.
  EXPECT_NE(request->ToJsonText().find("Bearer secret"), std::string::npos);
  EXPECT_EQ(request->name(), "updateToken");
}

TEST(SignalingRequestTest, IcePasswordsAreMasked) {
  std::string sdp =
      "v=0\r\na=ice-ufrag:abc\r\na=ice-pwd:topsecret\r\nm=audio\r\n"
      "a=ice-pwd:second";
  std::string masked = MaskIcePasswords(sdp);
  EXPECT_EQ(masked,
            "v=0\r\na=ice-ufrag:abc\r\na=ice-pwd:******\r\nm=audio\r\n"
            "a=ice-pwd:******");
}

TEST(SignalingRequestTest, UserAttributesWriteOnlySetKeys) {
  UserAttributes attributes;
  attributes.mute_audio = 1;
  attributes.enable_unbundle_mode = 7;
  Json::Value json = UserAttributesToJson(attributes);
  EXPECT_EQ(json.getMemberNames(),
            (std::vector<std::string>{"enableUnBundleMode", "muteaudio"}));
  EXPECT_TRUE(json["muteaudio"].asBool());
  EXPECT_TRUE(json["enableUnBundleMode"].asBool());
}

TEST(SignalingMessageTest, JoinAckDefaultsAndOwnUserLeftOut) {
  std::string body =
      R"({"code":200,"clientId":"me","clientsDetail":[{"clientId":"me"},)"
      R"({"clientId":"u2","attributes":{"serverMuteAudio":2}}],)"
      R"("config":{"engine_core_indicators":{"first_frame_timeout":0}}})";
  auto message = ParseSignalingMessage(1, body.data(), body.size());
  JoinRoomAck ack = ParseJoinRoomAck(*message, "me");
  EXPECT_EQ(ack.code, 200);
  ASSERT_EQ(ack.users.size(), 1u);
  EXPECT_EQ(ack.users[0].user_id, "u2");
  EXPECT_EQ(ack.users[0].server_mute_audio, 2);
  EXPECT_EQ(ack.first_frame_timeout, 10000);
  EXPECT_EQ(ack.network_quality_priority, 1);
  EXPECT_EQ(ack.ondemand_enable, -1);
  EXPECT_DOUBLE_EQ(ack.volume_scale, 1.0);
  EXPECT_EQ(ack.server_mute_video, -1);
}

TEST(SignalingMessageTest, BrokenBodiesParseToDefaults) {
  const std::string kBodies[] = {"", "[1,2]", "{\"code\":\"x\"}",
                                 "{\"code\":", std::string("\0{}", 3)};
  for (const std::string& body : kBodies) {
    auto message = ParseSignalingMessage(1, body.data(), body.size());
    EXPECT_EQ(message->code, 0);
    JoinRoomAck ack = ParseJoinRoomAck(*message, "me");
    EXPECT_TRUE(ack.users.empty());
  }
}

}  // namespace
}  // namespace vexo
