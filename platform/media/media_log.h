// KOVA_MEDIA_LOG: one line per drive operation, appended as the operation returns:
//   OPERATION DRIVE CYLINDER HEAD RESULT      e.g. "write A: 3 1 0", "getmedium A: - - 31"
// with the operation names of faults files, "-" where an operation has no cylinder or head,
// and the return code in decimal.
#pragma once

#include "platform/media/drive.h"
#include "posix/unique_fd.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace media {

// An append-only log file, shared by the drives of one table. Each line is one write(2).
class MediaLog {
public:
    static std::shared_ptr<MediaLog> Open(const std::string& path, std::string& error);

    void Write(std::string_view operation, char letter, std::optional<std::uint16_t> cylinder,
               std::optional<std::uint16_t> head, Code result);

private:
    explicit MediaLog(posix::UniqueFd fd) : fd_(std::move(fd)) {}
    posix::UniqueFd fd_;
};

std::string FormatLogLine(std::string_view operation, char letter,
                          std::optional<std::uint16_t> cylinder, std::optional<std::uint16_t> head,
                          Code result);

// A drive that logs every operation made through it under its letter.
std::shared_ptr<Drive> ApplyLog(std::shared_ptr<Drive> drive, char letter,
                                std::shared_ptr<MediaLog> log);

}  // namespace media
