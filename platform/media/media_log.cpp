/*
 * Wraps a drive so that its operations leave a line in the shared MediaLog. Each override calls
 * the inner drive first, as an argument of Log, which then writes the line and hands the result
 * back unchanged. Callers therefore see the same codes with or without a log. Kind, AliasOf and
 * Refusal are not overridden and pass through without a line.
 */
#include "platform/media/media_log.h"

#include "platform/media/forwarding_drive.h"

namespace media {
namespace {

class LoggingDrive final : public ForwardingDrive {
public:
    LoggingDrive(std::shared_ptr<Drive> inner, char letter, std::shared_ptr<MediaLog> log)
        : ForwardingDrive(std::move(inner)), letter_(letter), log_(std::move(log)) {}

    Code Open() override { return Log(op::kOpen, inner().Open()); }
    Code Close() override { return Log(op::kClose, inner().Close()); }
    Code Lock() override { return Log(op::kLock, inner().Lock()); }
    Code Unlock() override { return Log(op::kUnlock, inner().Unlock()); }
    // The output reference goes straight to the inner drive; the log records the return code, not
    // the value found.
    Code QueryRemovable(bool& removable) override {
        return Log(op::kRemovable, inner().QueryRemovable(removable));
    }
    Code QueryPresence() override { return Log(op::kPresence, inner().QueryPresence()); }
    Code QueryWriteProtected(bool& writeProtected) override {
        return Log(op::kWriteProtected, inner().QueryWriteProtected(writeProtected));
    }
    Code GetDefaultParams(DriveParams& out) override {
        return Log(op::kGetDefault, inner().GetDefaultParams(out));
    }
    Code GetMediumParams(DriveParams& out) override {
        return Log(op::kGetMedium, inner().GetMediumParams(out));
    }
    Code SetParams(SetCommand command, const DriveParams& params) override {
        return Log(op::SetParamsName(command), inner().SetParams(command, params));
    }
    Code FormatTrack(std::uint16_t cylinder, std::uint16_t head,
                     std::span<const SectorId> sectors) override {
        // Track operations pass their cylinder and head on to the log; the others leave both out
        // and get dashes.
        return Log(op::kFormat, inner().FormatTrack(cylinder, head, sectors), cylinder, head);
    }
    Code WriteTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                    std::uint16_t count, std::span<const std::uint8_t> data) override {
        return Log(op::kWrite, inner().WriteTrack(cylinder, head, firstSector, count, data),
                   cylinder, head);
    }
    Code ReadTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                   std::uint16_t count, std::span<std::uint8_t> data) override {
        return Log(op::kRead, inner().ReadTrack(cylinder, head, firstSector, count, data), cylinder,
                   head);
    }

private:
    // The operation has already finished when this runs, because its result is an argument. A line
    // thus appears after the work it describes, and an operation that never returns leaves none.
    Code Log(std::string_view operation, Code result,
             std::optional<std::uint16_t> cylinder = std::nullopt,
             std::optional<std::uint16_t> head = std::nullopt) {
        log_->Write(operation, letter_, cylinder, head, result);
        return result;
    }

    char letter_;
    std::shared_ptr<MediaLog> log_;
};

}  // namespace

// Builds the line with its newline, so that MediaLog::Write can pass it on in one piece. A read on
// B of cylinder 0, head 1 that ends in 27 gives "read B: 0 1 27".
std::string FormatLogLine(std::string_view operation, char letter,
                          std::optional<std::uint16_t> cylinder, std::optional<std::uint16_t> head,
                          Code result) {
    std::string line(operation);
    line += ' ';
    line += letter;
    line += ": ";
    // Tests whether a value is present, not whether it is nonzero, so cylinder 0 is written as 0.
    line += cylinder ? std::to_string(*cylinder) : "-";
    line += ' ';
    line += head ? std::to_string(*head) : "-";
    line += ' ';
    line += std::to_string(result);
    line += '\n';
    return line;
}

std::shared_ptr<Drive> ApplyLog(std::shared_ptr<Drive> drive, char letter,
                                std::shared_ptr<MediaLog> log) {
    // Without a log the drive itself is returned, so logging that is off adds no layer.
    if (!log) return drive;
    return std::make_shared<LoggingDrive>(std::move(drive), letter, std::move(log));
}

}  // namespace media
