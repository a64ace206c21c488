// The outcome rule both restorers follow, as a table of faults: a restore
// succeeds exactly when every track was finally written; a failure a later pass
// overcame is none, a track given up after its last pass fails the restore with
// its code. Writes and reads are faulted on a formatted diskette, formats on a
// blank one (every track formatted).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kovatest {

struct OutcomeRow {
    std::string Operation;
    int Code;
    int Cylinder, Head;  // the first, a middle or the last track
    std::string Times;   // how often the fault answers
    bool GivenUp;
};

// The row as one line of a faults file.
inline std::string FaultRule(const OutcomeRow& row) {
    return row.Operation + " c=" + std::to_string(row.Cylinder) + " h=" + std::to_string(row.Head) +
           " code=" + std::to_string(row.Code) + " times=" + row.Times + "\n";
}

inline void PrintTo(const OutcomeRow& row, std::ostream* out) {
    std::string rule = FaultRule(row);
    rule.pop_back();
    *out << rule;
}

inline std::vector<OutcomeRow> OutcomeRows() {
    struct Fault {
        const char* Operation;
        int Code;
        const char* Recovered;  // times= a later pass or attempt overcomes
        const char* GivenUp;    // times= that gives the track up, or null
    };
    const Fault faults[] = {{"write", 27, "2", "*"},
                            {"write", 30, "2", "*"},
                            {"write", 31, "2", "*"},
                            {"format", 27, "3", "*"},
                            {"format", 31, "2", "*"},
                            // A failed read-back turns to formatting: always overcome.
                            {"read", 30, "1", nullptr},
                            {"read", 30, "*", nullptr}};
    const int tracks[][2] = {{0, 0}, {40, 0}, {79, 1}};
    std::vector<OutcomeRow> rows;
    for (const Fault& f : faults)
        for (const auto& t : tracks) {
            rows.push_back({f.Operation, f.Code, t[0], t[1], f.Recovered, false});
            if (f.GivenUp) rows.push_back({f.Operation, f.Code, t[0], t[1], f.GivenUp, true});
        }
    return rows;
}

}  // namespace kovatest
