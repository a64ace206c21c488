// The window restorer's answers at the record parser's five points: the
// cancel test, the label texts into the log, the command-line printouts and
// the wait for OK, the drive opening and writer preparation, and one written
// track with the progress bar moved after it. All run on the worker thread.
#pragma once

#include "image/ports.h"

namespace os2 {

class RestoreHandOvers final : public image::ParserFrontEnd {
public:
    uint16_t StepTest() override;
    uint16_t LabelRecordStart() override { return 0; }
    void LabelHandOver() override;
    uint16_t RestoreHandOver() override;
    uint16_t FullTrack() override;
    void ReportReadFailure(uint16_t code) override;
};

// The values the progress bar shows for the writer's position: the cylinder
// before CurrentCylinder (0 while it is 0 or 1), out of CylinderCount - 1 as
// an unsigned 16-bit count.
uint16_t ProgressCurrent();
uint16_t ProgressTotal();

}  // namespace os2
