// CHeadlessLoadingLoop: the loading window's pump without a window. It runs a loading
// sequence on the calling thread with the window's fallback timer and, optionally, a
// wake-up that dispatches each answer as soon as the HTTP client has it, and it passes
// the tip and bar changes on to an observer.
//
// Ownership: the caller owns the loop, the sequence (made with this loop as its view) and
// the observer. Threads: Run and every view call on the calling thread; the HTTP
// client's transfer thread only signals the wake-up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "loading/loading_sequence.h"

namespace http {
class CCurlHttpClient;
}

namespace loading {

struct PumpSettings {
    std::chrono::milliseconds timerPeriod{1000};  // the window's timer
    bool wakeOnResponse = true;                   // dispatch as soon as an answer is ready
};

class CHeadlessLoadingLoop : public ILoadingView {
public:
    explicit CHeadlessLoadingLoop(PumpSettings settings, ILoadingView* observer = nullptr);
    ~CHeadlessLoadingLoop() override;
    CHeadlessLoadingLoop(const CHeadlessLoadingLoop&) = delete;
    CHeadlessLoadingLoop& operator=(const CHeadlessLoadingLoop&) = delete;

    // Starts `sequence` and pumps its answers until it has handed over, stopped or found
    // no service, or until `limit` has passed (zero: no limit). Returns its state then.
    LoadingState Run(CLoadingSequence& sequence,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(0));

    int TimerTicks() const { return timerTicks_; }
    int WakeUps() const { return wakeUps_; }

    void OnTipChanged(const std::string& text) override;
    void OnProgressChanged(const ProgressModel& bar) override;
    void StopTimer() override;
    void Close() override { closed_ = true; }

private:
    static void Wake(void* self);
    void RemoveHook();

    PumpSettings settings_;
    ILoadingView* observer_;
    http::CCurlHttpClient* hooked_ = nullptr;
    bool timerStopped_ = false;
    bool closed_ = false;
    int timerTicks_ = 0;
    int wakeUps_ = 0;

    std::mutex lock_;
    std::condition_variable wake_;
    bool woken_ = false;  // under lock_
};

}  // namespace loading
