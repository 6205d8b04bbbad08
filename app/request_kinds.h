// The kinds of HTTP request that start-up, the loading stages and the
// self-update make through the application object. The kind travels as the
// request's user value and routes the answer back. Constants only.
#pragma once

namespace app {

enum RequestKind : int {
    kRequestStartParameters = 1,  // start-parameter document
    kRequestChecksums = 2,        // checksum text (hashkey)
    kRequestHashDictZip = 3,      // zipped hash dictionary (hashdictzip)
    kRequestMovie = 4,            // game movie file (swf)
    kRequestNotify = 5,           // notification address (asynUrl); answer unused
    kRequestVersion = 6,          // version text of the update server
    kRequestExecutable = 7,       // new executable
    kRequestSignature = 8,        // signature of the new executable (exeUrl + ".sig")
};

// Kinds answered by the self-update; every other kind goes to the loading stages.
inline bool IsUpdateRequest(int kind) {
    return kind == kRequestVersion || kind == kRequestExecutable || kind == kRequestSignature;
}

}  // namespace app
