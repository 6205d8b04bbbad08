// The arithmetic of the skinned progress bar, apart from its pixels: range, step,
// position, percent and the length of the filled part. The loading sequence keeps one
// and the skinned bar draws from it.
//
// A plain value owned by whoever shows the bar; one thread at a time (the
// user-interface thread in the launcher).
#pragma once

#include <string>

namespace loading {

class ProgressModel {
public:
    // Stores both bounds; the range is |upper - lower|, or 1 when that is 0. The
    // position is left as it is.
    void SetRange(int lower, int upper);
    // The amount StepIt adds.
    void SetStep(int step);
    // Stores `position` clamped into the bounds.
    void SetPos(int position);
    // Adds the step; a position past the upper bound wraps once to
    // position + lower - upper.
    void StepIt();

    int Lower() const { return lower_; }
    int Upper() const { return upper_; }
    int Range() const { return range_; }
    int Step() const { return step_; }
    int Pos() const { return position_; }

    // 100 / range * (position - lower), truncated toward zero, kept within 0..100.
    int Percent() const;
    // The percent as the bar writes it, e.g. "37%".
    std::string PercentText() const;
    // Length of the filled part of an inner width (or height) of `innerSize` pixels:
    // innerSize / 100 * percent, rounded to single precision and truncated.
    int FillExtent(int innerSize) const;

private:
    int lower_ = 0;
    int upper_ = 100;
    int range_ = 100;
    int step_ = 10;
    int position_ = 0;
};

}  // namespace loading
