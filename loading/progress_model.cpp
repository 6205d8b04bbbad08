/*
 * Keeps the bar's arithmetic in plain ints, widening sums to 64 bits and clamping back so no span
 * or step overflows.
 */
#include "loading/progress_model.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace loading {
namespace {

int ToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

}  // namespace

void ProgressModel::SetRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
    // Widening first matters: lower -2147483648 and upper 2147483647 give span 4294967295, which
    // ToInt clamps to 2147483647.
    const int64_t span = std::llabs(static_cast<int64_t>(upper) - lower);
    range_ = span == 0 ? 1 : ToInt(span);
}

void ProgressModel::SetStep(int step) { step_ = step; }

void ProgressModel::SetPos(int position) {
    // Bounds given the wrong way round still make a valid interval.
    position_ = std::clamp(position, std::min(lower_, upper_), std::max(lower_, upper_));
}

void ProgressModel::StepIt() {
    int64_t next = static_cast<int64_t>(position_) + step_;
    // Example: bounds 0..1000, step 250 and position 1000 give 1250, which wraps to 250; the
    // result is not clamped.
    if (next > upper_) next = next + lower_ - upper_;
    position_ = ToInt(next);
}

int ProgressModel::Percent() const {
    const double percent = 100.0 / range_ * (static_cast<double>(position_) - lower_);
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

std::string ProgressModel::PercentText() const { return std::to_string(Percent()) + "%"; }

int ProgressModel::FillExtent(int innerSize) const {
    // The int is divided by the double 100.0, so 250 pixels at 37 percent gives 92.5, truncated to
    // 92.
    const float extent = static_cast<float>(innerSize / 100.0 * Percent());
    return static_cast<int>(extent);
}

}  // namespace loading
