// The input as a sweep's results database, on the way of one opened for a report, a status or a
// plot: whatever the file holds, the reader answers with its values or a message, never a crash.

#include "RunResults.h"
#include "SweepDatabase.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const std::string Path =
        "/tmp/zym-fuzz-sweepdb-" + std::to_string(::getpid()) + ".sqlite";
    if (FILE* File = std::fopen(Path.c_str(), "wb")) {
        std::fwrite(Data, 1, Size, File);
        std::fclose(File);
    } else {
        return 0;
    }
    std::string Problem;
    if (std::unique_ptr<TSweepDatabase> Database = TSweepDatabase::Open(Path, true, Problem)) {
        std::vector<std::string> Header;
        std::vector<std::vector<std::string>> Rows;
        Database->Report(Header, Rows, Problem);
        std::vector<TPendingSet> Sets;
        Database->ReadSets(Sets, false, Problem);
        TSweepDatabase::TCounts Counts;
        Database->Counts(Counts, Problem);
        TRunResults Results;
        Database->ReportResults(Results, Header.size() > 2 ? Header[2] : std::string(), Problem);
        Database->TraceResults(1, Results, Problem);
        Database->Difference(Database->Definition());
    } else if (Problem.empty()) {
        __builtin_trap(); // a refusal always says why
    }
    ::unlink(Path.c_str());
    return 0;
}
