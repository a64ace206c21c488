// kova ls and kova cp against mtools on the same images: mdir -/ -a lists what
// kova ls lists, mcopy copies what kova cp copies (long names, subdirectories,
// a deleted entry, a FAT loop); and a table of damaged and wrong inputs, each
// ending with one line, a nonzero exit and no output.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/kova_process.h"

namespace kovatest {
namespace {

namespace fs = std::filesystem;

// Compares two readers of the same FAT image: kova, run as a child process, and the mtools
// commands. The fixture fills a fresh image with known files before each test. Listings from both
// sides become sets of the same "directory|name|size" strings, and copies are compared byte for
// byte. For the damage tests, FirstCluster finds where a chain starts and SetFat12 changes it in a
// copy held in memory, which has to be written to a file before kova sees it. Tests skip when the
// tools they need are not installed.
RunResult Mtool(const std::vector<std::string>& args) {
    const std::string tool = FindTool(args[0]);
    // 127 is the shell's code for a command that was not found, so a missing tool looks like a
    // failed run with the reason in Err.
    if (tool.empty()) return {127, "", args[0] + " is not installed"};
    return RunProgram(tool, {args.begin() + 1, args.end()});
}

// A failed ASSERT returns from this function, not from its caller: the test is marked as failed
// but goes on with its next line.
void MustRun(const std::vector<std::string>& args) {
    const RunResult r = Mtool(args);
    ASSERT_EQ(r.ExitCode, 0) << args[0] << ": " << r.Err;
}

// A 1.44M diskette made by mtools: long names, two levels of directories, an
// empty file, a hidden one, and a file deleted after the others were written.
struct MtoolsDiskette : ::testing::Test {
    TempDir dir;
    // Must stay below dir: members are initialised in the order they are declared, and this one
    // calls dir.Path.
    std::string image = dir.Path("disk.img");

    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests of this fixture need
        // no check of their own.
        if (FindTool("mformat").empty()) GTEST_SKIP() << "mtools is not installed";
        MustRun({"mformat", "-C", "-f", "1440", "-v", "KOVAFILES", "-i", image, "::"});
        MustRun({"mmd", "-i", image, "::/Docs", "::/Docs/Old ones"});
        Put("A long file name.txt", SampleBytes(6000, 1));
        Put("README.TXT", SampleBytes(700, 2));
        Put("EMPTY", {});
        // 20000 bytes take 40 clusters of 512, since 39 hold only 19968. The damage tests count on
        // this length, and on the clusters following one another as they do on a freshly formatted
        // disk.
        Put("Docs/Chapter one of the manual.doc", SampleBytes(20000, 3));
        Put("Docs/Old ones/NOTES.TXT", SampleBytes(1300, 4));
        // Written last and then deleted, so its directory entry stays in the root marked as free,
        // and a listing has to pass over it.
        Put("GONE.TXT", SampleBytes(512, 5));
        MustRun({"mdel", "-i", image, "::/GONE.TXT"});
        MustRun({"mattrib", "-i", image, "+h", "::/README.TXT"});
    }

    void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        // One host file is reused for each call; mcopy gives it its name on the diskette.
        const std::string staged = dir.Path("staged");
        WriteBytes(staged, bytes);
        MustRun({"mcopy", "-i", image, staged, "::/" + name});
    }
};

// "DIRECTORY|NAME|SIZE or DIR" for every entry mdir -/ -a shows ("." and ".."
// left out): the short name columns, the size, the date and time, the long name.
std::set<std::string> MdirEntries(const std::string& image) {
    const RunResult r = Mtool({"mdir", "-i", image, "-/", "-a", "::"});
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value. A
    // failed mdir is recorded and the parsing goes on with what it printed.
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    std::set<std::string> entries;
    std::istringstream lines(r.Out);
    std::string line, directory;
    while (std::getline(lines, line)) {
        if (line.rfind("Directory for ::", 0) == 0) {
            // "Directory for ::" is 16 characters long, so what remains is the path from the root,
            // such as "/Docs/Old ones".
            directory = line.substr(16);
            continue;
        }
        // Passes over the heading before the first directory, blank lines, and the totals, which
        // start with a space. The length check also keeps the substr calls below within the line.
        if (directory.empty() || line.size() < 13 || line[0] == ' ') continue;
        // The name is cut by column (base in 0 to 7, extension in 9 to 11), and splitting at
        // blanks starts at column 12. A blank in the name part or an empty extension therefore
        // can't shift the size and date.
        std::istringstream fields(line.substr(12));
        std::string size, date, time;
        fields >> size >> date >> time;
        // A date with its separators has ten characters. A line such as "Total files listed:"
        // leaves just "listed:" after column 12, so its date is empty and the line is dropped.
        if (date.size() != 10) continue;
        std::string longName;
        std::getline(fields, longName);
        // Without a long name the search gives npos; min turns that into the string's size, the
        // string ends up empty, and the short name is used below.
        longName.erase(0, std::min(longName.find_first_not_of(' '), longName.size()));
        std::string base = line.substr(0, 8), extension = line.substr(9, 3);
        base.erase(base.find_last_not_of(' ') + 1);
        // For a blank extension, as EMPTY has, find_last_not_of gives npos, and npos + 1 wraps to
        // 0, so the whole string is erased.
        extension.erase(extension.find_last_not_of(' ') + 1);
        const std::string shortName = extension.empty() ? base : base + "." + extension;
        if (shortName == "." || shortName == "..") continue;
        // An entry reads, for example, "/Docs|Chapter one of the manual.doc|20000". KovaEntries
        // must build exactly the same form, or the sets differ.
        entries.insert(directory + "|" + (longName.empty() ? shortName : longName) + "|" +
                       (size == "<DIR>" ? "DIR" : size));
    }
    return entries;
}

nlohmann::json LsJson(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"ls", "--json"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult r = RunKova(all);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // After a failed run the empty object makes the caller's first at() throw, which ends the test
    // there with the exit code already reported.
    return r.ExitCode == 0 ? nlohmann::json::parse(r.Out) : nlohmann::json::object();
}

std::set<std::string> KovaEntries(const nlohmann::json& listing) {
    std::set<std::string> entries;
    // Reading with at() makes a field missing from the JSON an exception rather than a null. The
    // size is read for files, while a directory gets the word DIR as it does in MdirEntries.
    for (const auto& directory : listing.at("directories"))
        for (const auto& e : directory.at("entries"))
            entries.insert(directory.at("path").get<std::string>() + "|" +
                           e.at("name").get<std::string>() + "|" +
                           (e.at("directory").get<bool>()
                                ? "DIR"
                                : std::to_string(e.at("size").get<uint64_t>())));
    return entries;
}

TEST_F(MtoolsDiskette, LsListsWhatMdirLists) {
    const nlohmann::json listing = LsJson({image});
    EXPECT_EQ(KovaEntries(listing), MdirEntries(image));
    EXPECT_EQ(listing.at("label"), "KOVAFILES");
    // SetUp writes six files and deletes one. The two directories are not counted.
    EXPECT_EQ(listing.at("files"), 5);
    // The free space mdir gives, "1 423 360 bytes free".
    const RunResult mdir = Mtool({"mdir", "-i", image, "::"});
    std::string free = mdir.Out.substr(0, mdir.Out.find(" bytes free"));
    // Keeps the part after the last line break before " bytes free". The blanks that group the
    // digits are then removed, so "1 423 360" becomes 1423360 for stoull.
    free = free.substr(free.find_last_of('\n') + 1);
    free.erase(std::remove(free.begin(), free.end(), ' '), free.end());
    EXPECT_EQ(listing.at("filesystem").at("freeBytes"), std::stoull(free));
    // The short name and attributes of a long-named and a hidden file.
    bool sawLong = false, sawHidden = false;
    // The first directory in the listing has to be the root, where both files were put.
    for (const auto& e : listing.at("directories")[0].at("entries")) {
        if (e.at("name") == "A long file name.txt") {
            // The short name drops the blanks, turns to upper case and keeps six characters before
            // the number: "A long file name" gives ALONGF~1.
            sawLong = e.at("shortName") == "ALONGF~1.TXT";
        }
        if (e.at("name") == "README.TXT") sawHidden = e.at("attributes") == "-H--A";
    }
    // A flag also stays false when its entry is missing from the listing, so the whole listing is
    // printed on failure.
    EXPECT_TRUE(sawLong && sawHidden) << listing.dump(2);
    // The text listing names the deleted file nowhere.
    const RunResult text = RunKova({"ls", image});
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    EXPECT_EQ(text.Out.find("GONE"), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("Directory /Docs/Old ones"), std::string::npos) << text.Out;
}

TEST_F(MtoolsDiskette, LsOfAPathListsItAndWhatLiesBelow) {
    // Lower case and no leading slash: the path has to be found all the same, and be reported
    // under its stored name "/Docs".
    const nlohmann::json docs = LsJson({image, "docs"});
    std::set<std::string> expected;
    // The prefix takes in the entries of /Docs and of /Docs/Old ones. Docs itself is listed as
    // "/|Docs|DIR" and so is not expected here.
    for (const std::string& entry : MdirEntries(image))
        if (entry.rfind("/Docs", 0) == 0) expected.insert(entry);
    EXPECT_EQ(KovaEntries(docs), expected);
    // The path of a file, given by its short name, lists that file under one directory.
    const nlohmann::json one = LsJson({image, "/Docs/CHAPTE~1.DOC"});
    // An ASSERT, because indexing a constant JSON array past its end is undefined.
    ASSERT_EQ(one.at("directories").size(), 1u);
    EXPECT_EQ(one.at("directories")[0].at("entries")[0].at("size"), 20000);
}

TEST_F(MtoolsDiskette, CpCopiesWhatMcopyCopies) {
    // Covers a long name in the root, a file without clusters, a file two levels down, and a path
    // whose case differs from the stored one.
    for (const std::string path : {"/A long file name.txt", "/EMPTY", "/Docs/Old ones/NOTES.TXT",
                                   "/docs/chapter one of the manual.doc"}) {
        const std::string ours = dir.Path("ours"), theirs = dir.Path("theirs");
        const RunResult r = RunKova({"cp", "-q", image + ":" + path, ours});
        ASSERT_EQ(r.ExitCode, 0) << path << ": " << r.Err;
        MustRun({"mcopy", "-n", "-i", image, "::" + path, theirs});
        EXPECT_EQ(ReadBytes(ours), ReadBytes(theirs)) << path;
        // Both copies go before the next round, so a command that wrote nothing can't be compared
        // by way of the file left from the round before.
        fs::remove(ours);
        fs::remove(theirs);
    }
    // To standard output.
    const RunResult out = RunKova({"cp", image + ":README.TXT", "-"});
    ASSERT_EQ(out.ExitCode, 0) << out.Err;
    const std::vector<uint8_t> readme = SampleBytes(700, 2);
    EXPECT_EQ(out.Out, std::string(readme.begin(), readme.end()));
}

// Every file of a folder tree, relative path -> bytes.
std::map<std::string, std::vector<uint8_t>> TreeOf(const std::string& root) {
    std::map<std::string, std::vector<uint8_t>> files;
    // Directories are entered too, with no bytes, so a folder missing from one side shows up in
    // the comparison.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files[fs::relative(entry.path(), root).string()] =
            entry.is_regular_file() ? ReadBytes(entry.path().string()) : std::vector<uint8_t>{};
    return files;
}

TEST_F(MtoolsDiskette, CpOfADirectoryCopiesTheTreeMcopyCopies) {
    // "ours" does not exist yet, so it becomes the copy of the root itself. Compare the copy into
    // an existing folder below, which adds the directory's own name.
    ASSERT_EQ(RunKova({"cp", "-q", image + ":/", dir.Path("ours")}).ExitCode, 0);
    fs::create_directory(dir.Path("theirs"));
    MustRun({"mcopy", "-s", "-n", "-i", image, "::/*", dir.Path("theirs")});
    EXPECT_EQ(TreeOf(dir.Path("ours")), TreeOf(dir.Path("theirs")));
    // Into an existing folder, under the directory's own name; never merged into one.
    fs::create_directory(dir.Path("into"));
    ASSERT_EQ(RunKova({"cp", "-q", image + ":/Docs", dir.Path("into")}).ExitCode, 0);
    EXPECT_EQ(TreeOf(dir.Path("into/Docs")), TreeOf(dir.Path("theirs/Docs")));
    // into/Docs is there from the run before, so the same command must now be refused.
    const RunResult again = RunKova({"cp", "-q", image + ":/Docs", dir.Path("into")});
    EXPECT_EQ(again.ExitCode, 5);
    EXPECT_NE(again.Err.find("exists already"), std::string::npos) << again.Err;
}

TEST_F(MtoolsDiskette, TheSameFilesThroughASelfRestoringFileAnArchiveAndADrive) {
    const std::string exe = dir.Path("disk.exe");
    ASSERT_EQ(RunKova({"build", "-q", "-o", exe, image, "--password", "SECRET"}).ExitCode, 0);
    EXPECT_EQ(KovaEntries(LsJson({exe, "--password", "SECRET"})), MdirEntries(image));
    // With a wrong password nothing may be printed, not even part of a listing.
    const RunResult wrong = RunKova({"ls", exe, "--password", "WRONG"});
    EXPECT_EQ(wrong.ExitCode, 4);
    EXPECT_TRUE(wrong.Out.empty());

    // Without dsktrans just this block is left out; the drive and info checks below still run.
    if (!FindTool("dsktrans").empty()) {
        const std::string archive = dir.Path("disk.imd");
        MustRun({"dsktrans", "-itype", "raw", "-otype", "imd", image, archive});
        EXPECT_EQ(KovaEntries(LsJson({archive})), MdirEntries(image));
    }

    // env sets the variable for this one child process, so the other runs of kova don't see a
    // drive B.
    const RunResult fromDrive =
        RunProgram("/usr/bin/env", {"KOVA_DRIVE_B=file:" + image, KOVA_BINARY, "cp", "-q",
                                    "b:Docs/Old ones/NOTES.TXT", dir.Path("notes")});
    ASSERT_EQ(fromDrive.ExitCode, 0) << fromDrive.Err;
    EXPECT_EQ(ReadBytes(dir.Path("notes")), SampleBytes(1300, 4));

    const RunResult info = RunKova({"info", exe, "--password", "SECRET"});
    EXPECT_NE(info.Out.find("Filesystem:        FAT12, label KOVAFILES, 5 files"),
              std::string::npos)
        << info.Out;
}

// The clusters mshowfat gives for a file or directory: "<4-13>" -> 4.
uint32_t FirstCluster(const std::string& image, const std::string& path) {
    const RunResult r = Mtool({"mshowfat", "-i", image, "::" + path});
    const std::size_t open = r.Out.find('<');
    EXPECT_NE(open, std::string::npos) << r.Out << r.Err;
    // stoul stops at the first character that is no digit, so "4-13>" gives 4. 0 stands for
    // failure, as data clusters are numbered from 2.
    return open == std::string::npos ? 0 : std::stoul(r.Out.substr(open + 1));
}

// Sets a 12-bit FAT entry in both FATs of a 1.44M diskette.
void SetFat12(std::vector<uint8_t>& disk, uint32_t cluster, uint32_t value) {
    // The first FAT follows the boot sector at byte 512 and is 9 sectors long, so the second
    // starts at 5120. Both are changed alike, so that it makes no difference which one a reader
    // uses.
    for (std::size_t fat : {512u, 512u + 9 * 512u}) {
        // Two entries share three bytes, so the entry of cluster n starts in byte n * 3 / 2,
        // rounded down: byte 6 for cluster 4, byte 7 for cluster 5.
        uint8_t* p = disk.data() + fat + cluster * 3 / 2;
        uint16_t pair = static_cast<uint16_t>(p[0] | (p[1] << 8));
        // An odd cluster owns the upper 12 bits and an even one the lower 12; the other four
        // belong to a neighbour and are kept. Setting cluster 5 to 6 turns a pair of 0x1234 into
        // 0x0064. The value must fit in 12 bits.
        pair = cluster & 1 ? static_cast<uint16_t>((pair & 0x000F) | (value << 4))
                           : static_cast<uint16_t>((pair & 0xF000) | value);
        p[0] = static_cast<uint8_t>(pair);
        p[1] = static_cast<uint8_t>(pair >> 8);
    }
}

TEST_F(MtoolsDiskette, InfoCountsTheFilesAndShowsDamageWithoutFailing) {
    const RunResult json = RunKova({"info", "--json", image});
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    const nlohmann::json filesystem = nlohmann::json::parse(json.Out).at("filesystem");
    EXPECT_EQ(filesystem.at("type"), "FAT12");
    EXPECT_EQ(filesystem.at("label"), "KOVAFILES");
    EXPECT_EQ(filesystem.at("files"), 5);
    EXPECT_TRUE(filesystem.at("damage").is_null());

    // A directory that loops is named; the image itself is as sound as before.
    std::vector<uint8_t> disk = ReadBytes(image);
    const uint32_t docs = FirstCluster(image, "/Docs");
    // The directory's only cluster now names itself as the next one, so its chain has no end.
    SetFat12(disk, docs, docs);
    WriteBytes(image, disk);
    const RunResult text = RunKova({"info", image});
    // The same damage makes ls exit with 2 in the table of bad inputs below; info reports it and
    // still succeeds.
    EXPECT_EQ(text.ExitCode, 0) << text.Err;
    EXPECT_NE(text.Out.find("Filesystem:        FAT12, damaged FAT filesystem: the directory "
                            "/Docs loops"),
              std::string::npos)
        << text.Out;
}

// A FAT16 diskette as mkfs.fat makes one (2.88M, a sector a cluster), with
// lower-case and mixed-case names, listed and copied as mtools does.
TEST(FatFiles, Fat16AsMtoolsSeesIt) {
    if (FindTool("mkfs.fat").empty() || FindTool("mcopy").empty())
        GTEST_SKIP() << "mtools or dosfstools are not installed";
    TempDir dir;
    const std::string image = dir.Path("f16.img");
    // The size is in blocks of 1024 bytes, so there are 5760 sectors. At one sector a cluster that
    // leaves more than the 4085 clusters FAT16 needs.
    MustRun({"mkfs.fat", "-F", "16", "-s", "1", "-n", "SIXTEEN", "-C", image, "2880"});
    MustRun({"mmd", "-i", image, "::/sub"});
    for (const auto& [name, seed] :
         {std::pair{"lower.txt", 1}, std::pair{"MiXed.Txt", 2}, std::pair{"sub/big.bin", 3}}) {
        // The seed also sets the size, so the files are 3000, 6000 and 9000 bytes long and a
        // mix-up shows in the listing too.
        WriteBytes(dir.Path("staged"), SampleBytes(3000 * seed, seed));
        MustRun({"mcopy", "-i", image, dir.Path("staged"), std::string("::/") + name});
    }
    const nlohmann::json listing = LsJson({image});
    EXPECT_EQ(listing.at("filesystem").at("type"), "FAT16");
    EXPECT_EQ(KovaEntries(listing), MdirEntries(image));
    ASSERT_EQ(RunKova({"cp", "-q", image + ":/", dir.Path("ours")}).ExitCode, 0);
    fs::create_directory(dir.Path("theirs"));
    MustRun({"mcopy", "-s", "-n", "-i", image, "::/*", dir.Path("theirs")});
    EXPECT_EQ(TreeOf(dir.Path("ours")), TreeOf(dir.Path("theirs")));
}

// One bad input and the way kova must end. Damage is a plain function pointer, so its lambdas
// capture nothing and get the start clusters as arguments; null leaves the image sound.
struct BadRow {
    const char* Name;
    // The damage done to the image, or none.
    void (*Damage)(std::vector<uint8_t>& disk, uint32_t fileCluster, uint32_t dirCluster);
    std::vector<std::string> Args;  // IMG stands for the image, OUT for the output
    // In this table 1 goes with a command that was put wrongly, and 2 with a path or image that
    // can't be read.
    int Code;
    const char* Says;
};

TEST_F(MtoolsDiskette, BadInputsEndWithOneLineAndNoOutput) {
    const uint32_t file = FirstCluster(image, "/Docs/Chapter one of the manual.doc");
    const uint32_t docs = FirstCluster(image, "/Docs");
    const std::vector<uint8_t> sound = ReadBytes(image);
    // The file fills clusters f to f + 39 in order. Linking f + 3 back to f + 1 makes a loop;
    // 0xF00 is 3840, past the last cluster, 2848, yet no end mark; 0xFFF in f + 2 ends the chain
    // after f, f + 1 and f + 2, which is 3 of 40.
    const BadRow rows[] = {
        {"a path that is not there",
         nullptr,
         {"ls", "IMG", "/Docs/NOPE"},
         2,
         "is not in the diskette"},
        {"a file path that is not there",
         nullptr,
         {"cp", "IMG:/NOPE.TXT", "OUT"},
         2,
         "is not in the diskette"},
        {"no colon", nullptr, {"cp", "IMG", "OUT"}, 1, "give SOURCE:PATH"},
        {"a directory to stdout", nullptr, {"cp", "IMG:/Docs", "-"}, 1, "standard output"},
        {"a file's chain loops",
         [](std::vector<uint8_t>& d, uint32_t f, uint32_t) { SetFat12(d, f + 3, f + 1); },
         {"cp", "IMG:/Docs/Chapter one of the manual.doc", "OUT"},
         2,
         "loops"},
        {"a file's chain points past the end",
         [](std::vector<uint8_t>& d, uint32_t f, uint32_t) { SetFat12(d, f + 2, 0xF00); },
         {"cp", "IMG:/Docs", "OUT"},
         2,
         "points past the end"},
        {"a file's chain ends early",
         [](std::vector<uint8_t>& d, uint32_t f, uint32_t) { SetFat12(d, f + 2, 0xFFF); },
         {"cp", "IMG:/", "OUT"},
         2,
         "ends after 3 of its 40 clusters"},
        {"a directory that never ends",
         [](std::vector<uint8_t>& d, uint32_t, uint32_t c) { SetFat12(d, c, c); },
         {"ls", "IMG"},
         2,
         "the directory /Docs loops"},
        {"a directory inside itself",
         [](std::vector<uint8_t>& d, uint32_t, uint32_t c) {
             // The subdirectory of /Docs becomes /Docs again.
             uint8_t* entry = d.data() + 33 * 512 + (c - 2) * 512 + 2 * 32;
             while (entry[11] != 0x10) entry += 32;
             // The data area starts at sector 33 with cluster 2, and the first two entries of a
             // directory are "." and "..". The loop above goes past long-name entries to the one
             // whose attribute byte says directory. Bytes 26 and 27 hold its first cluster, low
             // byte first.
             entry[26] = static_cast<uint8_t>(c);
             entry[27] = static_cast<uint8_t>(c >> 8);
         },
         {"ls", "IMG"},
         2,
         "cross-linked"},
        {"a bad directory entry",
         [](std::vector<uint8_t>& d, uint32_t, uint32_t) {
             // The root directory takes sectors 19 to 32. Names are stored there padded to 8 and 3
             // characters without a dot, and the - 1 leaves the literal's closing zero out of the
             // search.
             const auto at = std::search(d.begin() + 19 * 512, d.begin() + 33 * 512,
                                         std::begin("README  TXT"), std::end("README  TXT") - 1);
             // A control character in place of the "A" is not allowed in a short name.
             at[2] = 0x01;
         },
         {"cp", "IMG:/", "OUT"},
         2,
         "bad directory entry"},
        {"no filesystem",
         [](std::vector<uint8_t>& d, uint32_t, uint32_t) { std::fill(d.begin(), d.end(), 0); },
         {"ls", "IMG"},
         2,
         "no FAT filesystem"},
    };
    for (const BadRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row starts from the sound image, so damage doesn't add up from row to row.
        std::vector<uint8_t> disk = sound;
        if (row.Damage) row.Damage(disk, file, docs);
        const std::string damaged = dir.Path("damaged.img"), out = dir.Path("out");
        WriteBytes(damaged, disk);
        std::vector<std::string> args;
        for (std::string a : row.Args) {
            // Replaces just the prefix, so "IMG:/Docs" keeps its ":/Docs". OUT has to be the whole
            // argument, and "-" passes through unchanged.
            if (a.rfind("IMG", 0) == 0) a = damaged + a.substr(3);
            if (a == "OUT") a = out;
            args.push_back(a);
        }
        const RunResult r = RunKova(args);
        EXPECT_EQ(r.ExitCode, row.Code) << r.Err;
        EXPECT_TRUE(r.Out.empty()) << r.Out;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        EXPECT_NE(r.Err.find(row.Says), std::string::npos) << r.Err;
        // Holds also for the rows that copy a whole tree, where sound files may come before the
        // bad one. The next row uses the same name and needs it free.
        EXPECT_FALSE(fs::exists(out));
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            EXPECT_EQ(entry.path().filename().string().find(".kova-"), std::string::npos)
                << "left behind: " << entry.path();
    }
}

TEST_F(MtoolsDiskette, AFatLoopStopsMcopyAndKovaCpButNotTheListings) {
    std::vector<uint8_t> disk = ReadBytes(image);
    const uint32_t file = FirstCluster(image, "/Docs/Chapter one of the manual.doc");
    SetFat12(disk, file + 5, file + 1);
    WriteBytes(image, disk);
    // The loop lies in a file's data and leaves the directory entries as they were, so ls still
    // has to succeed and agree with mdir.
    EXPECT_EQ(KovaEntries(LsJson({image})), MdirEntries(image));
    const std::string path = "/Docs/Chapter one of the manual.doc";
    // Of mcopy just the failure is asked, not what it leaves behind; kova must also leave no
    // output file.
    EXPECT_NE(Mtool({"mcopy", "-n", "-i", image, "::" + path, dir.Path("theirs")}).ExitCode, 0);
    const RunResult ours = RunKova({"cp", image + ":" + path, dir.Path("ours")});
    EXPECT_EQ(ours.ExitCode, 2);
    EXPECT_FALSE(fs::exists(dir.Path("ours")));
}

}  // namespace
}  // namespace kovatest
