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

// The add-on's system libraries and their Debian packages, written by
// pack.js into the package (absent in a source tree).
function runtimeLibraries() {
  try {
    return JSON.parse(fs.readFileSync(path.join(__dirname, 'runtime_libraries.json'), 'utf8'));
  } catch (error) {
    return {};
  }
}

// Loads the add-on; when a library it needs is missing, the error names the
// library and what to install (the Debian package the package was built
// with, or this package itself for the framework library it ships).
function loadAddon(file) {
  try {
    return require(file);
  } catch (error) {
    const missing = /([^\s:/]+\.so[.\w]*): cannot open shared object file/.exec(String(error.message));
    if (!missing) throw error;
    const library = missing[1];
    let remedy;
    if (/^libCorvaneRTC\.so/.test(library)) {
      remedy = `it belongs beside ${path.basename(file)} in this package: reinstall talvik_meeting_sdk`;
    } else {
      const debian = runtimeLibraries()[library];
      remedy = debian
        ? `install the Debian package ${debian} (apt-get install ${debian})`
        : 'install the Debian package that holds it (node_modules/talvik_meeting_sdk/README.md lists them)';
    }
    const failure = new Error(`talvik_meeting_sdk: the library ${library} is missing: ${remedy}`, { cause: error });
    failure.code = 'ERR_DLOPEN_FAILED';
    failure.library = library;
    throw failure;
  }
}

const native = loadAddon(addonPath());

module.exports = {
  zolvanVideo: native.zolvanVideo,
  zolvanRoom: native.zolvanRoom,
  stTest1: native.stTest1,
  getSDKVersion: native.getSDKVersion,
  getCurrentProcessId: native.getCurrentProcessId,
  getErrorDescription: native.getErrorDescription,
};
