// The native tables of this folder, one per topic file. Start-up opens each
// of them into the registry (boot::open_native_tables).
#pragma once

#include "natives/registry.h"

namespace zorva::natives {

extern const NativeTable kArithNatives;         // arith.cpp
extern const NativeTable kBitsetNatives;        // bitset.cpp
extern const NativeTable kBlockNatives;         // blocks.cpp
extern const NativeTable kChecksumNatives;      // checksum.cpp
extern const NativeTable kCompareNatives;       // compare.cpp
extern const NativeTable kCompressNatives;      // compress.cpp
extern const NativeTable kControlNatives;       // control.cpp
extern const NativeTable kConvertNatives;       // convert.cpp
extern const NativeTable kCopyNatives;          // copy.cpp
extern const NativeTable kEncodingNatives;      // encoding.cpp
extern const NativeTable kEnvNatives;           // env.cpp
extern const NativeTable kErrorNatives;         // errors.cpp
extern const NativeTable kFunctionNatives;      // functions.cpp
extern const NativeTable kHelpNatives;          // help.cpp
extern const NativeTable kJoinNatives;          // join.cpp
extern const NativeTable kLoadNatives;          // load.cpp
extern const NativeTable kLoopNatives;          // loops.cpp
extern const NativeTable kMakeNatives;          // make.cpp
extern const NativeTable kMakeObjectNatives;    // make_object.cpp
extern const NativeTable kMathNatives;          // math.cpp
extern const NativeTable kModifyNatives;        // modify.cpp
extern const NativeTable kNowNatives;           // now.cpp
extern const NativeTable kOutputNatives;        // output.cpp
extern const NativeTable kParseNatives;         // parse.cpp
extern const NativeTable kSearchNatives;        // search.cpp
extern const NativeTable kSeriesAccessNatives;  // series_access.cpp
extern const NativeTable kSetNatives;           // sets.cpp
extern const NativeTable kSortNatives;          // sort.cpp
extern const NativeTable kStringNatives;        // strings.cpp
extern const NativeTable kTypeNatives;          // types.cpp
extern const NativeTable kWordNatives;          // words.cpp

}  // namespace zorva::natives
