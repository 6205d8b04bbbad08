/*
 * Pumps a loading sequence on the calling thread. It waits on a condition variable until the HTTP
 * client's ready hook signals, the next timer tick is due or the limit passes. It then calls the
 * sequence's OnResponsesReady after a signal and OnTimer after a tick. The hook is installed when
 * Run starts and removed when Run ends, when the timer stops, or on destruction. View calls are
 * forwarded to the optional observer.
 */
#include "loading/headless_loop.h"

#include "http/curl_http_client.h"

namespace loading {
namespace {

using Clock = std::chrono::steady_clock;

// Only kSetUp and kLoading keep the pump running; any other state ends Run.
bool Finished(LoadingState state) {
    return state != LoadingState::kSetUp && state != LoadingState::kLoading;
}

}  // namespace

CHeadlessLoadingLoop::CHeadlessLoadingLoop(PumpSettings settings, ILoadingView* observer)
    : settings_(settings), observer_(observer) {
    // A zero or negative period would leave nextTick stuck, firing OnTimer on every pass without
    // waiting, so it is raised to one millisecond.
    if (settings_.timerPeriod.count() <= 0) settings_.timerPeriod = std::chrono::milliseconds(1);
}

CHeadlessLoadingLoop::~CHeadlessLoadingLoop() { RemoveHook(); }

// Runs on the transfer thread. Setting the flag under lock_ means a signal that arrives before the
// pump starts waiting is not lost.
void CHeadlessLoadingLoop::Wake(void* self) {
    auto* loop = static_cast<CHeadlessLoadingLoop*>(self);
    {
        std::lock_guard<std::mutex> guard(loop->lock_);
        loop->woken_ = true;
    }
    loop->wake_.notify_one();
}

void CHeadlessLoadingLoop::RemoveHook() {
    // The hook is only cleared while the client it was installed on is still the existing one, so
    // a client that has since gone is not touched.
    if (hooked_ != nullptr && http::CCurlHttpClient::Existing() == hooked_) {
        hooked_->SetResponseReadyHook(nullptr, nullptr);
    }
    hooked_ = nullptr;
}

LoadingState CHeadlessLoadingLoop::Run(CLoadingSequence& sequence,
                                       std::chrono::milliseconds limit) {
    if (settings_.wakeOnResponse) {
        hooked_ = http::CCurlHttpClient::Instance();
        if (hooked_ != nullptr) hooked_->SetResponseReadyHook(&CHeadlessLoadingLoop::Wake, this);
    }
    // With a hook installed, failed requests wait for the next tick instead of being resent at
    // once.
    sequence.SetRetryOnTimer(hooked_ != nullptr);
    sequence.Start();

    const Clock::time_point start = Clock::now();
    Clock::time_point nextTick = start + settings_.timerPeriod;
    while (!closed_ && !timerStopped_ && !Finished(sequence.State())) {
        if (limit.count() > 0 && Clock::now() - start >= limit) break;
        Clock::time_point until = nextTick;
        // The wait ends at the next tick or at the limit, whichever is sooner; with a 1000 ms
        // period and a 300 ms limit, it waits at most 300 ms.
        if (limit.count() > 0 && start + limit < until) until = start + limit;
        bool woken = false;
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait_until(guard, until, [this] { return woken_; });
            woken = woken_;
            woken_ = false;
        }
        if (woken) {
            ++wakeUps_;
            sequence.OnResponsesReady();
        }
        // timerStopped_ is checked again because a dispatch may have stopped the timer. nextTick
        // advances by whole periods, so ticks do not drift by the time spent dispatching.
        if (!timerStopped_ && Clock::now() >= nextTick) {
            ++timerTicks_;
            nextTick += settings_.timerPeriod;
            sequence.OnTimer();
        }
    }
    RemoveHook();
    return sequence.State();
}

void CHeadlessLoadingLoop::OnTipChanged(const std::string& text) {
    if (observer_ != nullptr) observer_->OnTipChanged(text);
}

void CHeadlessLoadingLoop::OnProgressChanged(const ProgressModel& bar) {
    if (observer_ != nullptr) observer_->OnProgressChanged(bar);
}

void CHeadlessLoadingLoop::StopTimer() {
    timerStopped_ = true;
    RemoveHook();
}

}  // namespace loading
