/*
 * Runs a private cupsd for tests and finds the PDFs its queues produce. Start checks the
 * requirements, lays out a temporary folder with the configuration, spawns the daemon, waits for
 * its socket and then adds the queues. A test calls MarkOutput before it prints and PdfWith
 * afterwards; the two share the list of file versions already present, which is how new output is
 * told from old. The destructor stops the daemon before it removes the folder, and it also cleans
 * up after a Start that failed halfway.
 */
#include "tests/host/cups_server.h"

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/run_process.h"

extern char** environ;

namespace kovatest {
namespace {

namespace fs = std::filesystem;
constexpr const char* kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";

// Runs a CUPS tool; with `out`, what it printed on both outputs is added to it.
int Run(const std::vector<std::string>& args, std::string* out = nullptr) {
    const kovatest::ProcessResult run =
        kovatest::RunProcess(args, {}, std::nullopt, std::chrono::seconds(60));
    if (out) out->append(run.Out + run.Err);
    return run.ExitCode;
}

// The temporary stream closes at the end of the statement, so the file is complete before cupsd is
// started to read it.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The PDFs of a folder, each by its name and modification time: cups-pdf names a file after
// the job's title and replaces one of the same name.
std::vector<std::string> PdfFiles(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code error;
    // With the error code, a folder that doesn't exist yet gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (entry.path().extension() != ".pdf") continue;
        struct stat st {};
        // A file may vanish between the listing and this call; it is then left out.
        if (stat(entry.path().c_str(), &st) != 0) continue;
        files.push_back(entry.path().string() + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec) + "+" + std::to_string(st.st_size));
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

std::string CupsServer::Start() {
    // The requirements are checked before anything is created, so these early returns leave
    // nothing behind.
    if (geteuid() != 0) return "a private cupsd needs root (it runs its filters as lp)";
    for (const char* tool : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/sbin/cupsreject",
                             "/usr/bin/pdftotext", "/usr/lib/cups/backend/cups-pdf", kPpd})
        if (access(tool, F_OK) != 0) return std::string(tool) + " is not installed";
    const passwd* root = getpwuid(0);
    if (!root) return "no passwd entry for root";
    pdfDir_ = std::string(root->pw_dir) + "/PDF";  // cups-pdf's Out for the job's user

    // In /tmp rather than $TMPDIR: the socket's path must fit in 107 bytes.
    char name[] = "/tmp/kova-cups-XXXXXX";
    // mkdtemp writes the final name over the X's, which is why name is a writable array and not a
    // pointer to a literal.
    if (!mkdtemp(name)) return "mkdtemp failed";
    dir_ = name;
    for (const char* sub : {"etc", "etc/ppd", "spool", "tmp", "cache", "state", "log"})
        fs::create_directories(dir_ + "/" + sub);
    // cupsd's filters run as lp: they pass through the folder and write their temporary files.
    chmod(dir_.c_str(), 0755);
    chmod((dir_ + "/tmp").c_str(), 01777);
    chmod((dir_ + "/cache").c_str(), 01777);
    socket_ = dir_ + "/cups.sock";
    WriteText(dir_ + "/etc/cupsd.conf",
              "Listen " + socket_ +
                  "\nLogLevel debug\nWebInterface No\nBrowsing No\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    WriteText(dir_ + "/etc/cups-files.conf",
              "ServerRoot " + dir_ + "/etc\nRequestRoot " + dir_ + "/spool\nTempDir " + dir_ +
                  "/tmp\nCacheDir " + dir_ + "/cache\nStateDir " + dir_ + "/state\nErrorLog " +
                  dir_ + "/log/error_log\nAccessLog " + dir_ + "/log/access_log\nPageLog " + dir_ +
                  "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
    Run({"chgrp", "lp", dir_ + "/spool"});
    chmod((dir_ + "/spool").c_str(), 0770);

    const std::string conf = dir_ + "/etc/cupsd.conf";
    const std::string files = dir_ + "/etc/cups-files.conf";
    // With -f cupsd stays in the foreground, so the spawned pid remains the daemon's own and can
    // be waited for and signalled. The pointers refer into conf and files, which must live until
    // the spawn, and the list must end with a null.
    std::vector<char*> argv = {const_cast<char*>("cupsd"),
                               const_cast<char*>("-f"),
                               const_cast<char*>("-c"),
                               const_cast<char*>(conf.c_str()),
                               const_cast<char*>("-s"),
                               const_cast<char*>(files.c_str()),
                               nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/usr/sbin/cupsd", nullptr, nullptr, argv.data(), environ) != 0)
        return "cupsd could not be started";
    pid_ = pid;
    bool listening = false;
    for (int i = 0; i < 100 && !listening; ++i) {  // at most 20 s
        struct stat st {};
        // The socket appearing in the file system is the sign that cupsd is up; the tools below
        // need it to connect.
        listening = stat(socket_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
        if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // waitpid has already reaped the process, so its number is forgotten and the
            // destructor won't signal it.
            pid_ = -1;
            return "cupsd ended at once: " + Log();
        }
    }
    if (!listening) return "cupsd did not listen within 20 s: " + Log();
    // Set in this process's own environment, so children that inherit it reach the private server
    // too.
    setenv("CUPS_SERVER", socket_.c_str(), 1);

    // Gathers what all the tools print, for the message. The chain stops at the first failure, and
    // the refusing queue has to be added before cupsreject can name it.
    std::string out;
    if (Run({"lpadmin", "-h", socket_, "-p", kPdfQueue, "-E", "-v", "cups-pdf:/", "-P", kPpd,
             // Poppler's renderer keeps the text extractable through cups-pdf's PostScript.
             "-o", "pdftops-renderer-default=pdftocairo",
             // Each file named with its job's number: none replaces another's.
             "-o", "Label-default=2"},
            &out) != 0 ||
        Run({"lpadmin", "-h", socket_, "-p", kTitledPdfQueue, "-E", "-v", "cups-pdf:/", "-P", kPpd,
             "-o", "pdftops-renderer-default=pdftocairo"},
            &out) != 0 ||
        Run({"lpadmin", "-h", socket_, "-p", kRefusingQueue, "-E", "-v", "cups-pdf:/", "-P", kPpd},
            &out) != 0 ||
        Run({"cupsreject", "-h", socket_, kRefusingQueue}, &out) != 0)
        return "the queues could not be added: " + out;
    return "";
}

CupsServer::~CupsServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Gives cupsd up to 50 waits of 100 ms, about 5 s, to end in an orderly way.
        for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) != pid_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, WNOHANG);
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
}

// Has to run before the job is sent: a PDF already there at this moment is ignored by PdfWith.
void CupsServer::MarkOutput() { seen_ = PdfFiles(pdfDir_); }

std::string CupsServer::PdfWith(const std::string& marker, int seconds) {
    // A steady clock keeps the limit right when the system time is changed. The loop tests it only
    // at the end, so even 0 seconds gives one look at the folder.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Versions without the marker are passed over in this call only: one may hold what the
    // next call looks for.
    std::vector<std::string> passed;
    do {
        for (const std::string& version : PdfFiles(pdfDir_)) {
            if (std::find(seen_.begin(), seen_.end(), version) != seen_.end()) continue;
            if (std::find(passed.begin(), passed.end(), version) != passed.end()) continue;
            const std::string f = version.substr(0, version.rfind('@'));
            std::string text;
            // A file still being written does not convert yet; it is tried again.
            if (Run({"pdftotext", "-layout", f, "-"}, &text) != 0) continue;
            if (text.find(marker) == std::string::npos) {
                passed.push_back(version);
                continue;
            }
            std::error_code ignored;
            // Only the matching PDF is removed, so later calls don't find it again and files of
            // other servers stay.
            fs::remove(f, ignored);
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    } while (std::chrono::steady_clock::now() < end);
    return "";
}

std::string CupsServer::Log() const {
    std::ifstream in(dir_ + "/log/error_log");
    std::stringstream s;
    s << in.rdbuf();
    const std::string all = s.str();
    // Keeps the last 4000 bytes, where the newest entries are. A log that can't be opened gives an
    // empty string.
    return all.size() > 4000 ? all.substr(all.size() - 4000) : all;
}

}  // namespace kovatest
