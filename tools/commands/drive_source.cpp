/*
 * Reads a whole diskette from a drive and returns it only if the read was complete; every other
 * outcome becomes a ToolError. The reader collects the sectors while hooks feed the progress line
 * and a flag carries Ctrl-C, and its outcome is then judged before the bytes and geometry are
 * handed over.
 */
#include "tools/commands/drive_source.h"

#include "platform/media/drive.h"
#include "tools/drives/diskette_reader.h"
#include "tools/drives/drive_target.h"
#include "tools/drives/interrupt_flag.h"
#include "tools/drives/progress_line.h"
#include "tools/output/tool_error.h"
#include "tools/output/wording.h"

namespace tools {

DriveImage ReadWholeDrive(const std::string& operand, bool quiet) {
    const DriveTarget target = OpenDriveTarget(operand);
    RequireDisketteDrive(target);
    DriveImage image;
    image.Name = target.Describe;
    ProgressLine line("reading");
    InterruptFlag interrupt;
    RescueImage read;
    ReadHooks hooks;
    hooks.Progress = [&](const ReadProgress& p) {
        // The hook is set even when quiet, so the test sits inside it.
        if (!quiet) line.Show(p.TracksDone, p.Tracks, p.Retries, "");
    };
    const ReadOutcome r = ReadDiskette(*target.Drive, {}, read, hooks, interrupt.Flag());
    // Ends the progress line before any of the errors below is thrown.
    line.Finish();
    // Tested first, so a read cut short by Ctrl-C is reported as that and not as a drive failure.
    if (r.Interrupted)
        throw ToolError(ExitInterrupted, "interrupted while reading " + target.Describe);
    if (r.Stop)
        throw ToolError(ExitDrive, target.Describe + ": " + DriveStopText(*target.Drive, r.Stop));
    if (!r.Unreadable.empty())
        throw ToolError(ExitTracks,
                        target.Describe + ": " + Counted(r.Unreadable.size(), "sector", "sectors") +
                            " could not be read (kova read -o IMAGE keeps what can be read)");
    if (r.WrongFormat)
        throw ToolError(ExitDrive, target.Describe + ": the first " +
                                       std::to_string(DeadTracksForWrongFormat) +
                                       " tracks gave not one readable sector: the diskette is in "
                                       "another format");
    image.Bytes = std::move(read.Bytes);
    const media::Geometry& g = r.Geometry;
    // Only the geometry is filled in; the other fields keep their defaults, as nothing here reads
    // them from the boot sector.
    image.Fields.Cylinders = g.cylinders;
    image.Fields.Bpb.heads = g.heads;
    image.Fields.Bpb.sectorsPerTrack = g.sectorsPerTrack;
    image.Fields.Bpb.bytesPerSector = g.bytesPerSector;
    return image;
}

}  // namespace tools
