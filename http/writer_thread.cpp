// The writer thread of CCurlHttpClient: stores the bodies DispatchResponses hands over,
// oldest first, so that the newest download of a path is the one that stays.
#include "http/cache_file_writer.h"
#include "http/curl_http_client.h"

namespace http {

void CCurlHttpClient::WriterThread() {
    orvex::container::CBaseList<CCurlHttpResponse*> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(writeLock);
            writerWake.wait(lock, [this] { return stopFlag.load() != 0 || writeQueue.count > 0; });
            if (stopFlag.load() != 0) break;
            batch.AddArray(writeQueue.items, writeQueue.count);
            writeQueue.count = 0;
        }
        int handled = 0;
        while (handled < batch.count && stopFlag.load() == 0) {
            CCurlHttpResponse* response = batch.items[handled++];
            // A body that cannot be stored is dropped: the file is fetched again next time.
            WriteCacheFile(response->request->localPath, response->body.data(),
                           response->body.size());
            DeleteWithRequest(response);
        }
        // Stopped in the middle: what is left is dropped like the queue.
        for (int i = handled; i < batch.count; ++i) DeleteWithRequest(batch.items[i]);
        {
            std::lock_guard<std::mutex> guard(writeLock);
            unwritten_ -= static_cast<size_t>(batch.count);
        }
        writesDone.notify_all();
        batch.count = 0;
    }
    // The queue's remains are deleted with the client.
    {
        std::lock_guard<std::mutex> guard(writeLock);
        unwritten_ = 0;
    }
    writesDone.notify_all();
}

}  // namespace http
