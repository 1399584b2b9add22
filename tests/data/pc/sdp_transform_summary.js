#!/usr/bin/env node
// Reads an SDP text with npm's sdp-transform and prints what the SDP tests
// compare, one JSON object per media section: mid, type, payload types,
// rtpmap, fmtp parameters, rtcp-fb, ssrc lines, msid, extmap, rid,
// simulcast, ICE credentials and the DTLS fingerprint and setup role.
'use strict';
const fs = require('fs');
const path = require('path');
let transform;
try {
  transform = require('sdp-transform');
} catch (e) {
  const { execSync } = require('child_process');
  const root = execSync('npm root -g').toString().trim();
  transform = require(path.join(root, 'sdp-transform'));
}

const text = fs.readFileSync(process.argv[2], 'utf8');
const session = transform.parse(text);
const sorted = (list, key) =>
  (list || []).map(key).sort();
const out = (session.media || []).map((m) => {
  const fmtp = {};
  for (const f of m.fmtp || []) {
    // A value without name=value pairs (RED's "111/111") carries no
    // parameter for either reader.
    const params = transform.parseParams(f.config);
    for (const k of Object.keys(params)) {
      if (params[k] === undefined) delete params[k];
    }
    if (Object.keys(params).length > 0) fmtp[f.payload] = params;
  }
  return {
    mid: String(m.mid),
    type: m.type,
    payloads: String(m.payloads).trim(),
    rtp: sorted(m.rtp, (r) => `${r.payload} ${r.codec}/${r.rate}` +
                                (r.encoding && r.encoding !== 1 ? `/${r.encoding}` : '')),
    fmtp,
    rtcpFb: sorted(m.rtcpFb, (f) => `${f.payload} ${f.type}${f.subtype ? ' ' + f.subtype : ''}`),
    ssrcs: sorted((m.ssrcs || []).filter((s) => s.attribute === 'cname'),
                  (s) => `${s.id} ${s.value}`),
    ssrcGroups: sorted(m.ssrcGroups, (g) => `${g.semantics} ${g.ssrcs}`),
    msid: m.msid || '',
    ext: sorted(m.ext, (e) => `${e.value} ${e.uri}`),
    rids: sorted(m.rids, (r) => `${r.id} ${r.direction}`),
    simulcast: m.simulcast ? `${m.simulcast.dir1} ${m.simulcast.list1}` : '',
    iceUfrag: m.iceUfrag || session.iceUfrag || '',
    icePwd: m.icePwd || session.icePwd || '',
    fingerprint: (m.fingerprint || session.fingerprint || {}).hash || '',
    setup: m.setup || session.setup || '',
  };
});
process.stdout.write(JSON.stringify(out, null, 1) + '\n');
