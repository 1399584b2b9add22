#!/usr/bin/env python3
# Writes tests/engine/kit/recording_kits.h from the kit headers: one
# recording kit per kit, overriding every virtual operation. Run from the
# repository root, then format the output with clang-format-14.
import re
HDRS=[('engine/kit/audio_kit_impl_base.h','AudioKitImplBase','RecordingAudioKit','(const EngineContextRef& engine)','(engine)'),
      ('engine/kit/video_kit_impl_base.h','VideoKitImplBase','RecordingVideoKit','(const EngineContextRef& engine)','(engine)'),
      ('engine/kit/engine_kit_impl_base.h','EngineKitImplBase','RecordingEngineKit','(const EngineContextRef& engine)','(engine, "app")'),
      ('engine/kit/rtm_kit_impl_base.h','RtmKitImplBase','RecordingRtmKit','(const EngineContextRef& engine)','(engine)')]
out=[]
out.append('''// Kits that record each operation reaching them, with its arguments, so the
// facade tests can show which kit operation a public operation reaches.
// Generated from the kit headers; regenerate when a kit operation changes.
#ifndef TESTS_ENGINE_KIT_RECORDING_KITS_H_
#define TESTS_ENGINE_KIT_RECORDING_KITS_H_

#include <string>

#include "engine/kit/audio_kit_impl_base.h"
#include "engine/kit/engine_kit_impl_base.h"
#include "engine/kit/rtm_kit_impl_base.h"
#include "engine/kit/video_kit_impl_base.h"
#include "tests/engine/kit/kit_call_log.h"

namespace vexo {
namespace test {
''')
for path,base,name,ctor,basector in HDRS:
    s=open(path).read()
    cls=s[s.index('class '+base):]
    cls=cls[:cls.index('\n private:')]
    decls=re.findall(r'virtual ([^;]*?)\s*\b(\w+)\(([^;]*?)\)\s*;', cls, re.S)
    out.append('class %s : public %s {\n public:\n  %s%s\n      : %s%s, log_(log) {}\n'%(name,base,'explicit '+name if False else name, ctor[:-1]+', KitCallLog* log)',base,basector))
    for ret,fn,params in decls:
        ret=' '.join(ret.split())
        params=' '.join(params.split())
        ps=[p.strip() for p in params.split(',')] if params.strip() else []
        # rejoin template commas not needed
        names=[]
        plist=[]
        for i,p in enumerate(ps):
            m=re.match(r'(.*?)(\w+)(\[\d+\])?$',p)
            typ=m.group(1).strip(); nm=m.group(2); arr=m.group(3) or ''
            names.append(nm)
            plist.append('%s %s%s'%(typ,nm,arr))
        args=', '.join(names)
        rec='    log_->Add("%s.%s"%s);\n'%(base,fn, (', '+args) if args else '')
        if ret=='void':
            body=rec
        else:
            body=rec+'    return KitCallResult<%s>();\n'%ret
        out.append('  %s %s(%s) override {\n%s  }\n'%(ret,fn,', '.join(plist),body))
    out.append('\n private:\n  KitCallLog* log_;\n};\n\n')
out.append('''}  // namespace test
}  // namespace vexo

#endif  // TESTS_ENGINE_KIT_RECORDING_KITS_H_
''')
open('tests/engine/kit/recording_kits.h','w').write(''.join(out))
