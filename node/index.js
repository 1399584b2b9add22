'use strict';
// The package's entry: the native module's six exports, nothing else. The
// add-on lies beside this file in the package, or under build/Release/ in a
// source tree where `npm install` compiled it.
const path = require('path');
const fs = require('fs');

function addonPath() {
  const packaged = path.join(__dirname, 'talvik_meeting_sdk.node');
  if (fs.existsSync(packaged)) return packaged;
  return path.join(__dirname, 'build', 'Release', 'talvik_meeting_sdk.node');
}

const native = require(addonPath());

module.exports = {
  zolvanVideo: native.zolvanVideo,
  zolvanRoom: native.zolvanRoom,
  stTest1: native.stTest1,
  getSDKVersion: native.getSDKVersion,
  getCurrentProcessId: native.getCurrentProcessId,
  getErrorDescription: native.getErrorDescription,
};
