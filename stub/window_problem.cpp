/*
 * Turns what a failed window start leaves behind into one short phrase. WhyWindowDidNotStart tries
 * its sources in a fixed order: a reason after FailedReport, then the first error line of a
 * program that exited with 127, then the wait status, with the raw error line before the bare exit
 * code. LoaderProblem cuts the library and version out of the loader's wording and returns the
 * line unchanged when neither pattern fits.
 */
#include "stub/window_problem.h"

#include <sys/wait.h>

#include "stub/window_start.h"

namespace stub {
namespace {

std::string_view FirstLine(std::string_view text) {
    const auto end = text.find('\n');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

std::string_view BaseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The dynamic loader's complaint about a missing library or symbol version, as
//   PROGRAM: error while loading shared libraries: LIB: cannot open shared object file: ...
//   PROGRAM: /lib/x86_64-linux-gnu/libc.so.6: version `GLIBC_2.34' not found (required by ...)
std::string LoaderProblem(std::string_view line) {
    constexpr std::string_view kLoading = "error while loading shared libraries: ";
    if (const auto at = line.find(kLoading); at != std::string_view::npos) {
        std::string_view rest = line.substr(at + kLoading.size());
        const auto colon = rest.find(':');
        const std::string_view library = rest.substr(0, colon);
        // "libX.so.1: cannot open shared object file: ..." gives "libX.so.1 is missing"; any other
        // complaint is returned with the library name still in it.
        if (colon != std::string_view::npos &&
            rest.substr(colon).starts_with(": cannot open shared object file"))
            return std::string(library) + " is missing";
        return std::string(rest);
    }
    constexpr std::string_view kVersion = ": version `";
    if (const auto at = line.find(kVersion); at != std::string_view::npos) {
        const std::string_view before = line.substr(0, at);
        // In the second sample line the text after the last space is the library's path, so the
        // result reads "libc.so.6 is older than GLIBC_2.34".
        const auto space = before.rfind(' ');
        const std::string_view library =
            BaseName(space == std::string_view::npos ? before : before.substr(space + 1));
        std::string_view version = line.substr(at + kVersion.size());
        version = version.substr(0, version.find('\''));
        return std::string(library) + " is older than " + std::string(version);
    }
    return std::string(line);
}

}  // namespace

std::string WhyWindowDidNotStart(std::string_view report, std::string_view errors, int status) {
    if (const auto at = report.find(FailedReport); at != std::string_view::npos) {
        const std::string_view why = FirstLine(report.substr(at + FailedReport.size()));
        // A "failed " with no reason after it falls through to the other sources.
        if (!why.empty()) return std::string(why);
    }
    const std::string_view firstError = FirstLine(errors);
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 127 && !firstError.empty())
        return LoaderProblem(firstError);
    // -1 is no wait status, so it has to be sorted out before the W macros below read it.
    if (status == -1) return "it did not report";
    if (WIFSIGNALED(status)) return "it ended by signal " + std::to_string(WTERMSIG(status));
    if (!firstError.empty()) return std::string(firstError);
    return "it ended with exit code " + std::to_string(WEXITSTATUS(status)) + " before its window";
}

}  // namespace stub
