#include "room/access/access_info_mask.h"

#include <json/json.h>

#include <memory>

namespace vexo {
namespace access_info_mask {

void MaskMembers(Json::Value* object,
                 std::initializer_list<const char*> names) {
  if (!object->isObject())
    return;
  for (const char* name : names) {
    if (object->isMember(name) && (*object)[name].isString())
      (*object)[name] = "***";
  }
}

// Node changes carry the node list under "nodes" too, and pushed messages
// may nest the answer one level down; every "nodes" and "proxyNodes" array
// of an object is masked.
void MaskObject(Json::Value* root) {
  if (!root->isObject())
    return;
  Json::Value& nodes = (*root)["nodes"];
  if (nodes.isArray()) {
    for (Json::Value& node : nodes) {
      MaskMembers(&node, {"certFingerprint", "msgKey", "msgKey256"});
      if (node.isObject() && node["iceParams"].isObject()) {
        MaskMembers(&node["iceParams"], {"clientIcePwd", "clientIceUfrag",
                                         "serverIcePwd", "serverIceUfrag"});
      }
      if (node.isObject()) {
        MaskMembers(&node, {"clientIcePwd", "clientIceUfrag", "serverIcePwd",
                            "serverIceUfrag"});
      }
    }
  } else if (nodes.isNull()) {
    root->removeMember("nodes");
  }
  Json::Value& proxies = (*root)["proxyNodes"];
  if (proxies.isArray()) {
    for (Json::Value& proxy : proxies)
      MaskMembers(&proxy, {"msgKey", "token"});
  } else if (proxies.isNull()) {
    root->removeMember("proxyNodes");
  }
  for (const std::string& name : root->getMemberNames()) {
    if (name != "nodes" && name != "proxyNodes")
      MaskObject(&(*root)[name]);
  }
}

}  // namespace access_info_mask

std::string MaskAccessInfo(const std::string& text) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) ||
      !root.isObject()) {
    return text;
  }
  access_info_mask::MaskObject(&root);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, root) + "\n";
}

}  // namespace vexo
