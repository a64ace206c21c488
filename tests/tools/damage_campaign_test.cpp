// Real self-restoring files damaged at random in their header, stream and
// trailer (bit flips, changed bytes, cuts, insertions, deletions; most often
// in the first 4 KB of the stream, where the texts are), each run through
// kova info, kova extract and the text restorer with /D. None may die by a
// signal or hang, and none may end with exit 0 having written data that
// differ from the diskette the file was made from.
//
// KOVA_DAMAGE_FILES sets how many damaged files (scripts/damage_campaign.sh
// runs thousands), KOVA_DAMAGE_SEED the first seed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "tests/tools/image_file_reader.h"
#include "tests/tools/kova_process.h"

// Builds a set of good files once, then lets several threads make damaged copies of them and run
// three commands over each copy. A seed picks the good file and the changes, RunAll writes the
// copy into the thread's own folder and starts the commands through RunWithTimeout, and the
// outcomes gather in one Tally behind a mutex. The good files are not changed after the setup, so
// the threads read them without a lock. Faults become test failures after all threads have been
// joined. The control test sends the good files through the same RunAll.
extern char** environ;

namespace kovatest {
namespace {

// Used in three places that must agree: the build, the --password option and the keys typed to the
// restorer.
constexpr const char* Password = "FUZZ";
// Holds for one process, so a damaged file can take up to three times as long before its thread
// goes on.
constexpr int SecondsPerRun = 60;

// A process's end: its exit code, -signal, or Hung after SecondsPerRun.
constexpr int Hung = -1000;

// Starts argv[0], which must be a path since posix_spawn does not search PATH, and polls for its
// end. Standard output and standard error both go to `output`.
int RunWithTimeout(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& input, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The actions run in the order they were added, so descriptor 1 must be opened before it is
    // copied to 2.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.push_back(*e);
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> envp;
    // The pointers are taken after the last insertion, because a growing vector moves its strings.
    // They must stay valid until posix_spawn returns.
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    // Another worker's child may still hold a just-written program open for
    // a moment (ETXTBSY): try again.
    int spawned = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Only ETXTBSY is tried again, up to 50 times with 10 ms between, about half a second in
        // all. Any other result ends the loop at once.
        spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
        if (spawned != ETXTBSY) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    posix_spawn_file_actions_destroy(&actions);
    // 127 is what a shell returns for a command it cannot find.
    if (spawned != 0) return 127;
    // The steady clock is not moved by changes of the system time, which could cut a run short or
    // stretch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(SecondsPerRun);
    int status = 0;
    // With WNOHANG, 0 means that the child is still running.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this wait ends. It collects the child and makes sure
            // that it no longer writes to files the next command uses.
            waitpid(pid, &status, 0);
            return Hung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Exit codes are 0 to 255 and signals come out as small negative numbers, such as -11 for
    // SIGSEGV, so neither can be taken for Hung.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// A good file with what is needed to judge its damaged copies: Disk is the content a restore must
// give, Layout tells where the parts of Exe lie.
struct BaseFile {
    std::string Name;
    std::vector<uint8_t> Disk;
    std::vector<uint8_t> Exe;
    KovaFile Layout;
    bool Protected = false;
};

// Damages the header, the stream (half the time its first 4 KB) or the
// trailer of `exe` with one to three changes.
std::vector<uint8_t> Damage(const BaseFile& base, std::mt19937& random, std::string& what) {
    std::vector<uint8_t> bytes = base.Exe;
    const std::size_t header = base.Layout.ImageOffset;
    const std::size_t stream = header + 42;
    const std::size_t trailer = stream + base.Layout.StreamLength;
    // `to` is not included, and `from` must be below it.
    const auto pick = [&](std::size_t from, std::size_t to) {
        return std::uniform_int_distribution<std::size_t>(from, to - 1)(random);
    };
    const int changes = 1 + static_cast<int>(random() % 3);
    std::ostringstream log;
    // A cut can shorten the file for the changes after it. Going on only while something lies
    // beyond the header keeps the ranges below from being empty.
    for (int c = 0; c < changes && bytes.size() > stream; ++c) {
        // Of eight values, 0 picks the header, 1 to 4 the first 4096 bytes of the stream, 5 and 6
        // the whole stream and 7 the trailer.
        const unsigned area = random() % 8;
        // The offsets are those of the undamaged file. After an insertion or deletion the parts
        // are a few bytes off, and after a cut the stream ends where the file does.
        const std::size_t end = std::min(bytes.size(), trailer);
        std::size_t at = area == 0                   ? pick(header, stream)
                         : area <= 4 && end > stream ? pick(stream, std::min(end, stream + 4096))
                         : area <= 6 && end > stream
                             ? pick(stream, end)
                             : pick(std::min(trailer, bytes.size() - 1), bytes.size());
        at = std::min(at, bytes.size() - 1);
        // Of sixteen values, six flip a bit, five set a byte, two insert, two delete and one cuts
        // the file.
        const unsigned kind = random() % 16;
        if (kind < 6) {
            bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            log << " flip@" << at;
        } else if (kind < 11) {
            // The new value can equal the old one, so a copy may come out unchanged. That does no
            // harm: exit code 0 with the right data is no fault.
            bytes[at] = static_cast<uint8_t>(random());
            log << " byte@" << at;
        } else if (kind < 13) {
            const std::size_t n = 1 + random() % 16;
            std::vector<uint8_t> extra(n);
            for (uint8_t& b : extra) b = static_cast<uint8_t>(random());
            bytes.insert(bytes.begin() + static_cast<long>(at), extra.begin(), extra.end());
            log << " insert" << n << "@" << at;
        } else if (kind < 15) {
            // `at` lies inside the file, so at least one byte goes, and the limit keeps the erase
            // from running past the end.
            const std::size_t n = std::min<std::size_t>(1 + random() % 16, bytes.size() - at);
            bytes.erase(bytes.begin() + static_cast<long>(at),
                        bytes.begin() + static_cast<long>(at + n));
            log << " delete" << n << "@" << at;
        } else {
            bytes.resize(at);
            log << " cut@" << at;
        }
    }
    // Reads like "720K flip@9100 cut@20000": the good file's name and then the changes in the
    // order they were made.
    what = base.Name + log.str();
    return bytes;
}

// What the runs ended with, by command and exit code, and the faults seen.
struct Tally {
    // Guards Codes and Faults while the threads run. The tests read both without it, after the
    // work is done.
    std::mutex Lock;
    std::map<std::string, int> Codes;
    std::vector<std::string> Faults;

    // Called once for each command that ran. The key joins command and result, as in "extract 3",
    // "info -11" or "restore/D hang"; an empty `fault` means that the result was acceptable.
    void Record(const std::string& command, int code, const std::string& fault) {
        std::lock_guard<std::mutex> hold(Lock);
        const std::string key = command + " " + (code == Hung ? "hang" : std::to_string(code));
        ++Codes[key];
        if (!fault.empty()) Faults.push_back(fault);
    }
};

// An unset or empty variable gives the fallback. strtoull reads a leading decimal number and gives
// 0 if there is none.
std::size_t FromEnvironment(const char* name, std::size_t fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

class DamageCampaign : public testing::Test {
protected:
    // Builds each of the four diskettes unprotected and protected, which makes eight good files.
    // On a failure it notes the reason in setUpError_ and stops, and SetUp turns that into a
    // failure of each test.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        struct Kind {
            const char* Name;
            std::size_t Bytes;
            const char* Geometry;  // null: the standard format of the size
        };
        // The last one is 40 * 2 * 5 * 1024 = 409600 bytes and tests sectors that are not 512
        // bytes long.
        const Kind kinds[] = {{"160K", 163840, nullptr},
                              {"720K", 737280, nullptr},
                              {"1.44M", 1474560, nullptr},
                              {"odd-40x2x5x1024", 409600, "40x2x5x1024"}};
        WriteText(dir_->Path("label.txt"), "DAMAGE CAMPAIGN\nsecond line\n");
        WriteText(dir_->Path("message.txt"), "A message to the user.\n");
        // Counts up with each file, so the eight diskettes are filled from the seeds 3 to 10 and
        // not from one and the same.
        uint32_t seed = 3;
        for (const Kind& k : kinds)
            for (const bool locked : {false, true}) {
                BaseFile base;
                base.Name = std::string(k.Name) + (locked ? "-protected" : "");
                base.Protected = locked;
                base.Disk = SampleBytes(k.Bytes, seed++);
                WriteBytes(dir_->Path(base.Name + ".img"), base.Disk);
                std::vector<std::string> args = {"build",
                                                 "-q",
                                                 "-o",
                                                 dir_->Path(base.Name + ".exe"),
                                                 dir_->Path(base.Name + ".img"),
                                                 "--label",
                                                 dir_->Path("label.txt"),
                                                 "--message",
                                                 dir_->Path("message.txt")};
                if (k.Geometry) args.insert(args.end(), {"--geometry", k.Geometry});
                if (locked) args.insert(args.end(), {"--password", Password});
                const RunResult built = RunKova(args);
                if (built.ExitCode != 0) {
                    setUpError_ = base.Name + ": " + built.Err;
                    return;
                }
                base.Exe = ReadBytes(dir_->Path(base.Name + ".exe"));
                std::string why;
                if (!ParseKovaFile(base.Exe, base.Layout, why)) {
                    setUpError_ = base.Name + ": " + why;
                    return;
                }
                bases_.push_back(std::move(base));
            }
        // Given to the restorer as its standard input. Each line ends in a carriage return, and
        // unprotected files get the same keys.
        WriteText(dir_->Path("keys.txt"), std::string(Password) + "\r\r" + Password + "\r\r");
    }
    static void TearDownTestSuite() {
        delete dir_;
        bases_.clear();
    }
    void SetUp() override { ASSERT_TRUE(setUpError_.empty()) << setUpError_; }

    // Runs the three commands over `exe` in `work`; records what they did.
    static void RunAll(const BaseFile& base, const std::vector<uint8_t>& exe,
                       const std::string& what, const std::string& work, Tally& tally) {
        // Written with O_CLOEXEC, so that no other worker's child keeps it
        // open for writing when it is run.
        const std::string file = work + "/damaged.exe";
        // The mode makes the file executable, since the restorer is the damaged file itself.
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
        // A short write counts as a failure too, or the commands would run on a file with other
        // damage than `what` says.
        const bool written =
            fd >= 0 && write(fd, exe.data(), exe.size()) == static_cast<ssize_t>(exe.size());
        // Must come before the runs: a program still open for writing cannot be started.
        if (fd >= 0) close(fd);
        if (!written) {
            // Recorded as a fault, so that a full disk does not let the campaign pass without
            // having run anything.
            tally.Record("write", 1, what + ": cannot write " + file);
            return;
        }
        const std::string log = work + "/log.txt";
        const std::vector<std::string> password = {"--password", Password};

        std::vector<std::string> info = {KOVA_BINARY, "info", file};
        if (base.Protected) info.insert(info.end(), password.begin(), password.end());
        // With /dev/null as input, a command that asks for something meets the end of input and
        // does not wait for a key.
        const int infoCode = RunWithTimeout(info, {}, "/dev/null", log);
        // Any exit code will do for info on a damaged file; a signal or a hang, both negative,
        // will not.
        tally.Record("info", infoCode,
                     infoCode < 0 ? what + ": info ended with " + std::to_string(infoCode) : "");

        const std::string out = work + "/out.img";
        // The folder serves many damaged files in turn. An image left by the one before would
        // otherwise count as output of this run.
        std::filesystem::remove(out);
        std::vector<std::string> extract = {KOVA_BINARY, "extract", "-q", file, out};
        if (base.Protected) extract.insert(extract.end(), password.begin(), password.end());
        const int extractCode = RunWithTimeout(extract, {}, "/dev/null", log);
        std::string fault;
        // Three things are faults: a signal or hang, success with wrong data, and a failure that
        // leaves an output file behind.
        if (extractCode < 0) fault = what + ": extract ended with " + std::to_string(extractCode);
        else if (extractCode == 0 && ReadBytes(out) != base.Disk)
            fault = what + ": extract exited 0 with data that differ from the diskette";
        else if (extractCode != 0 && Exists(out)) fault = what + ": a failed extract left " + out;
        tally.Record("extract", extractCode, fault);

        const std::string restored = work + "/RESTORED.IMG";
        std::filesystem::remove(restored);
        // KOVA_TONES: the tones go to a file instead of taking their time.
        const int restoreCode = RunWithTimeout(
            {file, "/D=" + restored}, {"KOVA_SYSTEM=dos", "KOVA_TONES=" + work + "/tones.txt"},
            dir_->Path("keys.txt"), log);
        // The string is used again; without this a fault of extract would be recorded a second
        // time for the restorer.
        fault.clear();
        // Milder than for extract: a restorer that reports failure may leave a file, but exit code
        // 0 must mean the right data.
        if (restoreCode < 0)
            fault = what + ": the restorer ended with " + std::to_string(restoreCode);
        else if (restoreCode == 0 && ReadBytes(restored) != base.Disk)
            fault = what + ": the restorer exited 0 with data that differ from the diskette";
        tally.Record("restore/D", restoreCode, fault);
        KeepWhenFaulty(tally, file, what);
    }

    // KOVA_DAMAGE_KEEP names a directory that gets every file that made a
    // fault, named by its seed.
    static void KeepWhenFaulty(Tally& tally, const std::string& file, const std::string& what) {
        const char* keep = std::getenv("KOVA_DAMAGE_KEEP");
        std::lock_guard<std::mutex> hold(tally.Lock);
        if (!keep || tally.Faults.empty() || tally.Faults.back().rfind(what, 0) != 0) return;
        // With an error code the filesystem calls do not throw, so a copy that cannot be kept does
        // not end the campaign.
        std::error_code ignored;
        std::filesystem::create_directories(keep, ignored);
        // From "seed 17 720K flip@9100" the search from position 5 finds the blank after the
        // number, which gives "seed 17". Without its first five characters that names the copy
        // 17.exe.
        const std::string name = what.substr(0, what.find(' ', 5));
        std::filesystem::copy_file(file, std::string(keep) + "/" + name.substr(5) + ".exe",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }

    static TempDir* dir_;
    // Filled by the suite's setup and only read by the threads.
    static std::vector<BaseFile> bases_;
    static std::string setUpError_;
};

TempDir* DamageCampaign::dir_ = nullptr;
std::vector<BaseFile> DamageCampaign::bases_;
std::string DamageCampaign::setUpError_;

// The undamaged files pass every command: the campaign's control.
TEST_F(DamageCampaign, UndamagedFilesRestore) {
    for (const BaseFile& base : bases_) {
        SCOPED_TRACE(base.Name);
        // A fresh tally for each good file, so that each command must have been counted exactly
        // once.
        Tally tally;
        TempDir work;
        RunAll(base, base.Exe, base.Name, work.Path(""), tally);
        // gtest evaluates the streamed text only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(tally.Faults.empty()) << tally.Faults.front();
        // A command that ended otherwise has no such key; the lookup then creates it with 0, and
        // the comparison fails.
        for (const char* command : {"info", "extract", "restore/D"})
            EXPECT_EQ(tally.Codes[std::string(command) + " 0"], 1) << command;
    }
}

TEST_F(DamageCampaign, DamagedFilesNeverCrashHangOrPassWrongData) {
    const std::size_t files = FromEnvironment("KOVA_DAMAGE_FILES", KOVA_DAMAGE_FILES_DEFAULT);
    const std::size_t firstSeed = FromEnvironment("KOVA_DAMAGE_SEED", 1);
    // hardware_concurrency may return 0 when the number is not known; the outer max still gives
    // one worker.
    const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    Tally tally;
    std::atomic<std::size_t> next{0};
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            // One folder per thread, because RunAll uses the same file names every time.
            TempDir work;
            // The atomic counter gives each index to a single thread, whatever their speed.
            for (std::size_t i = next++; i < files; i = next++) {
                // The seed alone gives the damaged file, so any can be made again.
                const std::size_t seed = firstSeed + i;
                std::mt19937 random(static_cast<uint32_t>(seed));
                // Goes through the good files in turn: with eight of them, seed 8 takes the first
                // and seed 9 the second. SetUp has made sure that the list was built.
                const BaseFile& base = bases_[seed % bases_.size()];
                std::string what;
                const std::vector<uint8_t> exe = Damage(base, random, what);
                // KeepWhenFaulty takes the number out of this text, so it must go on starting with
                // "seed " and the number.
                RunAll(base, exe, "seed " + std::to_string(seed) + " " + what, work.Path(""),
                       tally);
            }
        });
    // After the joins no thread touches the tally any more, so it is read below without its lock.
    for (std::thread& t : threads) t.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::ostringstream summary;
    summary << files << " damaged files in " << seconds << " s; exit codes:";
    for (const auto& [key, count] : tally.Codes) summary << "\n  " << key << ": " << count;
    // Printed whether the test passes or not, so the spread of exit codes can be seen in good runs
    // too.
    std::printf("%s\n", summary.str().c_str());
    RecordProperty("summary", summary.str());
    for (const std::string& fault : tally.Faults) ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace kovatest
