/*
 * Serves one connection's framed requests. OnRecvPacket sends type 1 to HandleSetAddresses, which
 * sets localDir and resourceUrl, and type 2 to HandleGetFile. HandleGetFile validates the name,
 * then either answers from the cached file through ServeFromCache or asks the server to download
 * it. The server's callback later answers through SendFileReply. Every reply is built by
 * BeginMessage, which reserves the 8-byte header, and is sent by FinishMessage, which writes the
 * payload length into that header.
 */
#include "fileserver/session_client.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstring>

#include "config/text.h"
#include "fileserver/cache_scramble.h"
#include "fileserver/check_value.h"
#include "fileserver/hash_dictionary.h"
#include "fileserver/path_rules.h"
#include "fileserver/protocol_constants.h"
#include "fileserver/session_server.h"
#include "orvex/clock.h"
#include "orvex/log.h"
#include "orvex/stream/stream.h"

namespace fileserver {
namespace {

constexpr int kAddressBufferBytes = 256;
constexpr int kTagBufferBytes = 128;
// Names are read whole (a u16 length bounds them) so that a long one is
// refused rather than cut into a different name.
constexpr int kNameReadBytes = 65536;
// Read size for copying a cached file into the reply packet. It is also the size of the per-thread
// buffer in ServeFromCache.
constexpr size_t kServeBlock = 64 * 1024;

uint32_t Tick32() { return static_cast<uint32_t>(orvex::CurrentTick()); }

// The buffer is trimmed at the first zero byte, while `declared` reports the length from the wire.
// A caller can compare the two to spot an embedded zero or a cut.
std::string ReadText(orvex::CDataPacket& body, int bufferBytes, int* declared = nullptr) {
    std::string buffer(static_cast<size_t>(bufferBytes), '\0');
    const int length = body.ReadString(buffer.data(), bufferBytes);
    if (declared) *declared = length;
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

}  // namespace

CSessionClient::CSessionClient(CSessionServer* owner) : server(owner) {}

void CSessionClient::OnDisconnected() { disconnectTick = orvex::CurrentTick(); }

void CSessionClient::OnRun() {
    CCustomKdServerClientSocket::OnRun();
    const uint64_t now = orvex::CurrentTick();
    // nextTrimTick starts at 0, so the first run trims at once, and after that at most once every
    // kTrimPeriodMs (60 s).
    if (now >= nextTrimTick) {
        TrimFreePackets();
        nextTrimTick = now + kTrimPeriodMs;
    }
}

// The caller passes at least sizeof kClientCheck (4) bytes; only those bytes are compared.
bool CSessionClient::CheckFirstPacket(const uint8_t* bytes) {
    return std::memcmp(bytes, kClientCheck, sizeof kClientCheck) == 0;
}

void CSessionClient::OnVerified() {
    orvex::LogMessage(orvex::kLogInfo, "连接新的客户端,localddr=%s", localDir.c_str());
    orvex::CDataPacket* packet = AllocPacket();
    packet->Clear();
    packet->WriteBytes(kGreeting, sizeof kGreeting);
    QueueOutgoing(packet);
}

const std::vector<std::string>& CSessionClient::AllowedOrigins() {
    return server->AllowedOrigins();
}

void CSessionClient::SetLocalDir(const std::string& dir) { localDir = WithTrailing(dir, '/'); }

void CSessionClient::SetResourceUrl(const std::string& url) {
    resourceUrl = WithTrailing(url, '/');
}

orvex::CDataPacket* CSessionClient::BeginMessage(uint8_t type) {
    orvex::CDataPacket* packet = AllocPacket();
    packet->Clear();
    if (packet->Capacity() < kFrameHeaderSize) packet->Reserve(kFrameHeaderSize);
    // Writing starts after the 8 header bytes, so the type byte is the first payload byte. The
    // header bytes themselves are filled in directly.
    packet->position = packet->dataEnd = packet->begin + kFrameHeaderSize;
    const uint32_t mark = kFrameMark;
    // The mark is stored least significant byte first, which gives FF CC EE CC on the wire.
    for (int i = 0; i < 4; ++i) packet->begin[i] = static_cast<uint8_t>(mark >> (8 * i));
    packet->WriteByte(type);
    return packet;
}

void CSessionClient::FinishMessage(orvex::CDataPacket* packet) {
    // The length counts everything after the header, the type byte included. For example, a type
    // byte plus 12 bytes of integers gives 13, stored little-endian in bytes 4 to 7.
    const uint32_t length = static_cast<uint32_t>(packet->Size() - kFrameHeaderSize);
    for (int i = 0; i < 4; ++i) packet->begin[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    QueueOutgoing(packet);
}

void CSessionClient::OnRecvPacket(uint8_t type, orvex::CDataPacket& body) {
    if (type == kMessageSetAddresses) {
        HandleSetAddresses(body);
    } else if (type == kMessageGetFile) {
        HandleGetFile(body);
    }
}

void CSessionClient::HandleSetAddresses(orvex::CDataPacket& body) {
    const std::string dir = ReadText(body, kAddressBufferBytes);
    // The directory decides where downloads are written: only the
    // application's resource directory or a folder below it is taken.
    if (config::Utf16Length(dir) + 1 > kMaxPathUnits ||
        !IsInsideDirectory(dir, server->DefaultLocalDir())) {
        orvex::LogMessage(orvex::kLogInfo, "地址设置error");
        return;
    }
    orvex::LogMessage(orvex::kLogInfo, "本地地址设置为%s", dir.c_str());
    // The stored form is normalised and gets a trailing '/' from SetLocalDir, so HandleGetFile can
    // append a relative name directly.
    SetLocalDir(NormalizePath(dir));

    const std::string url = ReadText(body, kAddressBufferBytes);
    if (config::Utf16Length(url) + 1 > kMaxPathUnits) {
        orvex::LogMessage(orvex::kLogError, "资源地址设置error");
        return;
    }
    orvex::LogMessage(orvex::kLogInfo, "资源地址设置为%s", url.c_str());
    SetResourceUrl(url);
}

void CSessionClient::HandleGetFile(orvex::CDataPacket& body) {
    // a, b and c are opaque to this class. They are echoed unchanged in every reply, including
    // refusals and download answers.
    const int a = body.ReadInt32();
    const int b = body.ReadInt32();
    const int c = body.ReadInt32();
    const std::string tag = ReadText(body, kTagBufferBytes);
    int declared = 0;
    const std::string name = ReadText(body, kNameReadBytes, &declared);
    // The URL is built before the checks so that a refusal reply can carry it.
    const std::string url = resourceUrl + name;

    const auto refuse = [&](const char* why) {
        orvex::LogMessage(orvex::kLogError, "get file %s refused: %s", name.c_str(), why);
        SendFileReply(true, {}, url, nullptr, 0, tag, a, b, c);
    };
    // A declared length of 10 whose text holds a zero at byte 2 leaves name.size() at 2, and the
    // request is refused.
    if (declared > kMaxNameBytes || static_cast<int>(name.size()) != declared) {
        return refuse("name longer than 127 bytes or with a zero byte");
    }
    if (!IsSafeResourceName(name)) return refuse("not a relative name inside the cache");
    if (config::Utf16Length(name) + 1 > kMaxPathUnits) return refuse("name too long");
    if (url.size() > kMaxUrlBytes) return refuse("URL longer than 255 bytes");

    // Backslashes are turned into '/' only after IsSafeResourceName, which already refused ".."
    // with either separator.
    std::string relative = name;
    for (char& ch : relative) {
        if (ch == '\\') ch = '/';
    }
    // Without a local directory there is no cache: the file is only fetched.
    const std::string localPath = localDir.empty() ? std::string() : localDir + relative;
    if (!localPath.empty() && ServeFromCache(name, localPath, tag, a, b, c)) return;

    orvex::LogMessage(orvex::kLogInfo, "gets file %s,tick=%u", relative.c_str(), Tick32());
    // localPath is passed even when empty; the server then downloads without saving.
    server->RequestRemoteFile(url, localPath, id, tag, a, b, c);
}

bool CSessionClient::ServeFromCache(const std::string& name, const std::string& localPath,
                                    const std::string& tag, int a, int b, int c) {
    using orvex::stream::CFileStream;
    CFileStream file(localPath, orvex::stream::kRead | orvex::stream::kShareRead);
    if (file.fileHandle < 0) return false;
    const int64_t size = file.GetSize();
    // The reply carries the size as an int32, so a file at or above 2 GiB is downloaded again
    // rather than served.
    if (size < 0 || size > INT32_MAX) return false;
    const uint32_t expected = HashDictLookup(name);
    // The check value: CRC-32 for listed extensions, the size for others, 0
    // for a path without an extension.
    std::string extension;
    // The index value is checked one of three ways. With no extension the file is served only when
    // the index holds 0. With an unlisted extension the file size must equal the index value. With
    // a listed extension the CRC-32 below is checked.
    const bool hasExtension = ExtensionOf(localPath, extension);
    const bool listed = hasExtension && IsListedExtension(extension, Suffixes());
    if (!hasExtension && expected != 0) return false;
    if (hasExtension && !listed && static_cast<uint32_t>(size) != expected) return false;

    // Read once into the reply; for listed extensions the CRC is taken over
    // the unscrambled bytes in the packet, which is what the index holds.
    orvex::CDataPacket* packet = BeginMessage(kMessageGetFile);
    packet->WriteInt32(a);
    packet->WriteInt32(b);
    packet->WriteInt32(c);
    packet->WriteString(tag.c_str());
    packet->WriteByte(0);
    packet->WriteInt32(static_cast<int32_t>(size));
    // This offset marks where the file bytes begin, so the scramble and the CRC act only on file
    // content.
    const int dataOffset = packet->Size();
    static thread_local uint8_t block[kServeBlock];
    int64_t done = 0;
    while (done < size) {
        const int64_t n = file.Read(block, std::min<int64_t>(size - done, kServeBlock));
        // A short or failed read stops the copy. The `done == size` check below then makes the
        // file not current.
        if (n <= 0) break;
        packet->WriteBytes(block, static_cast<int>(n));
        done += n;
    }
    uint8_t* data = packet->begin + dataOffset;
    CacheScramble(data, static_cast<size_t>(done));
    // A file that matched before and has not changed since (same inode, size
    // and modification time) needs no second CRC pass.
    CSessionServer::VerifiedFile identity;
    struct stat st {};
    // The identity includes `expected`, so a changed index value no longer matches an earlier
    // verification of the same file.
    const bool known = listed && fstat(file.fileHandle, &st) == 0;
    if (known) {
        identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                    static_cast<uint64_t>(st.st_size),
                    static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                    expected};
    }
    bool current = done == size;
    // The CRC is skipped only when this exact file identity was verified before.
    if (current && listed && !(known && server->IsVerified(localPath, identity))) {
        current = crc32(0, data, static_cast<uInt>(done)) == expected;
        if (current && known) server->MarkVerified(localPath, identity);
    }
    if (!current) {
        packet->Clear();
        QueuePacket(packet);  // back to the free list unsent
        return false;
    }
    FinishMessage(packet);
    return true;
}

void CSessionClient::SendFileReply(bool failed, const std::string& localPath,
                                   const std::string& url, const uint8_t* data, int size,
                                   const std::string& tag, int a, int b, int c) {
    orvex::LogMessage(orvex::kLogInfo, "get file from remote %s,tick=%u,usetime=%d",
                      localPath.c_str(), Tick32(), 0);
    orvex::CDataPacket* packet = BeginMessage(kMessageGetFile);
    packet->WriteInt32(a);
    packet->WriteInt32(b);
    packet->WriteInt32(c);
    packet->WriteString(tag.c_str());
    // In the flag byte, 1 means failure. A failed reply carries size 0 and then the URL, while a
    // success carries the downloaded bytes.
    packet->WriteByte(failed ? 1 : 0);
    packet->WriteInt32(size);
    if (failed) {
        packet->WriteString(url.c_str());
    } else if (size > 0) {
        packet->WriteBytes(data, size);
    }
    FinishMessage(packet);
}

}  // namespace fileserver
