// Whether the diskette a drive has been using is still the one in it.
//
// The kernel counts the media a drive has seen (a disk's sequence number, the floppy driver's
// generation). The latch takes that mark at the first transfer that succeeds on a diskette;
// once the drive finds a change, the latch stays set until the drive lets the diskette go, so
// that every later operation answers "not ready" and a restore never goes on writing onto
// another diskette.
#pragma once

#include <cstdint>
#include <optional>

namespace media {

class MediumChangeLatch {
public:
    // A transfer succeeded on a diskette not yet in use: `mark` is the kernel's count for it,
    // none when it cannot be read (no change is then ever found).
    void Remember(std::optional<std::uint64_t> mark) {
        inUse_ = true;
        mark_ = mark;
    }
    // The kernel counted the diskette in use anew (a format changed its capacity): the new
    // mark is still that diskette's.
    void Renew(std::optional<std::uint64_t> mark) {
        if (inUse_) mark_ = mark;
    }
    // The drive let the diskette go: the next transfer starts over.
    void Forget() { *this = MediumChangeLatch(); }

    bool InUse() const { return inUse_; }
    // In use, but with no mark to compare: a change cannot be told.
    bool Blind() const { return inUse_ && !mark_; }

    // True once the diskette in use was changed. `changedSince(mark)` asks the kernel; it is
    // asked only while a diskette with a mark is in use and no change was found yet.
    template <typename Ask>
    bool Changed(Ask changedSince) {
        if (!changed_ && inUse_ && mark_ && changedSince(*mark_)) changed_ = true;
        return changed_;
    }

private:
    bool inUse_ = false;    // a transfer succeeded on the diskette now in the drive
    bool changed_ = false;  // that diskette was taken out or changed since
    std::optional<std::uint64_t> mark_;
};

}  // namespace media
