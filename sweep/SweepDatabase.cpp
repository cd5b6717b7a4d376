/*
 * Keeps a sweep's definition, parameter sets and outcomes in one SQLite file. Create builds the
 * file under a temporary name and then goes through Open, which reads the definition back into
 * Stored; Difference compares that copy with another definition. ReadSets and TaskSets tell which
 * sets there are to run, Write records outcomes in one transaction, and MergeShard sends a shard's
 * finished sets through the same Write. The report and trace methods read the results back. Set
 * ids and parameter positions, both counted from 1 by this code, tie the tables together, and
 * several queries rely on rows keeping the order of their insertion.
 */
#include "SweepDatabase.h"

#include "CommonModule.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Create stores this text under the key "format" and LoadDefinition demands the very same text, so
// changing it makes existing files unreadable.
constexpr const char* FormatName = "zym-sweep 1";
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A prepared statement, finalised however the function using it ends.
class TStatement {
  public:
    // Prepared tells a query that could not be compiled, for instance because a table is missing,
    // from one that simply has no rows.
    TStatement(sqlite3* Db, const char* Sql) {
        Ok = sqlite3_prepare_v2(Db, Sql, -1, &Stmt, nullptr) == SQLITE_OK;
    }
    ~TStatement() { sqlite3_finalize(Stmt); }
    // A copy would finalise the same statement a second time.
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    bool Prepared() const { return Ok; }
    // Parameters count from 1, while the columns read below count from 0. Returning the statement
    // lets the calls be chained up to Run.
    TStatement& Bind(int Index, int64_t Value) {
        sqlite3_bind_int64(Stmt, Index, Value);
        return *this;
    }
    // NaN is kept as NULL.
    TStatement& Bind(int Index, double Value) {
        // Columns declared NOT NULL, such as the value in set_values and fixed, therefore refuse a
        // NaN, and the insert fails.
        if (std::isnan(Value))
            sqlite3_bind_null(Stmt, Index);
        else
            sqlite3_bind_double(Stmt, Index, Value);
        return *this;
    }
    TStatement& Bind(int Index, const std::string& Value) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's string may be gone
        // by the time the statement is stepped.
        sqlite3_bind_text(Stmt, Index, Value.data(), static_cast<int>(Value.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    // An empty text is kept as NULL.
    TStatement& BindOptional(int Index, const std::string& Value) {
        if (Value.empty()) {
            sqlite3_bind_null(Stmt, Index);
            return *this;
        }
        return Bind(Index, Value);
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return sqlite3_step(Stmt); }
    // For statements that give no rows. The reset and the cleared bindings make the statement
    // ready for the next pass of a loop, with no value carried over from the last one.
    bool Run() {
        const int Code = sqlite3_step(Stmt);
        sqlite3_reset(Stmt);
        sqlite3_clear_bindings(Stmt);
        return Code == SQLITE_DONE;
    }
    int64_t Int(int Column) const { return sqlite3_column_int64(Stmt, Column); }
    // SQLite reads NULL as 0.0, which would look like a measured value, so the type is asked
    // first. This undoes what Bind does with NaN.
    double Double(int Column) const {
        return sqlite3_column_type(Stmt, Column) == SQLITE_NULL
                   ? NaN
                   : sqlite3_column_double(Stmt, Column);
    }
    bool IsNull(int Column) const { return sqlite3_column_type(Stmt, Column) == SQLITE_NULL; }
    int Type(int Column) const { return sqlite3_column_type(Stmt, Column); }
    std::string Text(int Column) const {
        // The text is fetched before its length because fetching may convert the value, and the
        // length must be that of the converted text. NULL gives an empty string, the counterpart
        // of BindOptional.
        const auto* Chars = sqlite3_column_text(Stmt, Column);
        return Chars ? std::string(reinterpret_cast<const char*>(Chars),
                                   static_cast<size_t>(sqlite3_column_bytes(Stmt, Column)))
                     : std::string();
    }
    int Columns() const { return sqlite3_column_count(Stmt); }
    std::string ColumnName(int Column) const { return sqlite3_column_name(Stmt, Column); }

  private:
    sqlite3_stmt* Stmt = nullptr;
    bool Ok = false;
};

// Difference formats numbers that LoadDefinition has parsed back with TextNumber, so a value must
// survive the way to text and back unchanged or a sweep would no longer match itself.
std::string NumberText(double Value) { return TCommonModule::ExactDoubleToStr(Value); }

double TextNumber(const std::string& Text) {
    // A text that does not parse gives NaN rather than an error.
    double Value = NaN;
    if (!TCommonModule::StrToDouble(Text, Value))
        return NaN;
    return Value;
}

// Makes an SQL identifier, in which a double quote is doubled: a"b becomes "a""b". Labels and
// variable names may hold characters that a bare column name cannot.
std::string Quoted(const std::string& Name) {
    std::string Result = "\"";
    for (const char C : Name)
        Result += C == '"' ? std::string("\"\"") : std::string(1, C);
    return Result + "\"";
}

// Split is the inverse, so the names must hold no comma: one that did would be read back as two.
std::string Joined(const std::vector<std::string>& Names) {
    std::string Result;
    for (const std::string& Name : Names)
        Result += (Result.empty() ? "" : ",") + Name;
    return Result;
}

// An empty text gives no names, not one empty name, so a sweep that observes nothing keeps an
// empty list. For "V,Ca" the first pass takes "V" and moves Start to 2, and the second finds no
// comma, takes "Ca" and stops.
std::vector<std::string> Split(const std::string& Text) {
    std::vector<std::string> Result;
    size_t Start = 0;
    while (!Text.empty() && Start <= Text.size()) {
        const size_t Comma = Text.find(',', Start);
        Result.push_back(
            Text.substr(Start, Comma == std::string::npos ? std::string::npos : Comma - Start));
        if (Comma == std::string::npos)
            break;
        Start = Comma + 1;
    }
    return Result;
}

// The definition's values as the sweep table keeps them. Those of one group must all agree for
// a sweep to be resumed.
std::vector<std::pair<std::string, std::string>> RunKeys(const TSweepDefinition& D) {
    // Create writes these pairs and Difference compares them in this order. A new entry needs its
    // counterpart in LoadDefinition; without it the stored side would keep a default and any sweep
    // using another value would be refused.
    return {{"duration", NumberText(D.Run.Duration)},
            {"output", NumberText(D.Run.Output)},
            {"integrator", std::to_string(IntegratorNumber(D.Run.Integrator))},
            {"time_step", NumberText(D.Run.TimeStep)},
            {"relative_tolerance", NumberText(D.Run.RelativeTolerance)},
            {"absolute_tolerance", NumberText(D.Run.AbsoluteTolerance)},
            {"max_step", NumberText(D.Run.MaximumStep)},
            {"tier", std::string(TierName(D.Run.Tier))},
            {"beats", std::to_string(D.Beats)},
            {"record", std::to_string(D.Record)},
            {"period", NumberText(D.Period)},
            {"period_source", D.PeriodSource},
            {"voltage", D.Voltage},
            {"calcium", D.Calcium},
            {"observe", Joined(D.Observed)}};
}

// Kept apart from RunKeys so that Difference can tell a change of design from a change of run
// options.
std::vector<std::pair<std::string, std::string>> DesignKeys(const TSweepDefinition& D) {
    return {{"design", std::string(DesignKindName(D.Design))},
            {"count", std::to_string(D.Count)},
            {"seed", std::to_string(D.Seed)}};
}

// A set starts as 'pending' through the column's default, so Create inserts nothing but its id.
// Values in biomarkers and traces may be NULL, where nothing could be measured, but those in
// set_values may not. The traces table has no key of its own: the order of a trace's points is
// that of their rowids.
const char* Schema = R"(
CREATE TABLE sweep(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE parameters(position INTEGER PRIMARY KEY, name TEXT NOT NULL, scaled INTEGER NOT NULL,
                        spec TEXT NOT NULL, label TEXT NOT NULL);
CREATE TABLE fixed(name TEXT PRIMARY KEY, value REAL NOT NULL);
CREATE TABLE sets(id INTEGER PRIMARY KEY, status TEXT NOT NULL DEFAULT 'pending'
                  CHECK (status IN ('pending', 'done', 'failed')), message TEXT, wall_time REAL);
CREATE TABLE set_values(set_id INTEGER NOT NULL REFERENCES sets(id), position INTEGER NOT NULL,
                        value REAL NOT NULL, PRIMARY KEY (set_id, position));
CREATE TABLE beats(set_id INTEGER NOT NULL REFERENCES sets(id), beat INTEGER NOT NULL, note TEXT,
                   PRIMARY KEY (set_id, beat));
CREATE TABLE biomarkers(set_id INTEGER NOT NULL REFERENCES sets(id), beat INTEGER NOT NULL,
                        name TEXT NOT NULL, value REAL, PRIMARY KEY (set_id, beat, name));
CREATE TABLE traces(set_id INTEGER NOT NULL REFERENCES sets(id), variable TEXT NOT NULL,
                    time REAL NOT NULL, value REAL);
CREATE INDEX traces_of_set ON traces(set_id, variable);
CREATE TABLE submissions(id INTEGER PRIMARY KEY, tasks INTEGER NOT NULL, array_job TEXT,
                         merge_job TEXT);
CREATE TABLE task_sets(submission INTEGER NOT NULL REFERENCES submissions(id), task INTEGER NOT NULL,
                       set_id INTEGER NOT NULL REFERENCES sets(id));
CREATE INDEX task_sets_of_task ON task_sets(submission, task);
)";

// The report view: a column per parameter label, per biomarker and per observed range.
std::string ReportView(const TSweepDefinition& D) {
    // The labels and observed names become part of the view's text when the file is created. Two
    // varied parameters and one observed variable give 19 columns: set, beat, two labels, status,
    // message, ten biomarkers and three ranges. The LEFT JOIN keeps a set without beats as one row
    // whose beat is NULL.
    std::string Sql = "CREATE VIEW report AS SELECT s.id AS \"set\", b.beat AS beat";
    for (size_t I = 0; I < D.Varied.size(); ++I)
        Sql += ", (SELECT value FROM set_values WHERE set_id = s.id AND position = " +
               std::to_string(I + 1) + ") AS " + Quoted(D.Varied[I].Label());
    // A beat's own note comes before the message of the whole set.
    Sql += ", s.status AS status, coalesce(b.note, s.message) AS message";
    std::vector<std::string> Names(std::begin(BiomarkerNames), std::end(BiomarkerNames));
    for (const std::string& Name : ObservedColumnNames(D.Observed))
        Names.push_back(Name);
    for (const std::string& Name : Names) {
        // A view cannot hold bound parameters, so the name is written as an SQL string, with each
        // single quote doubled.
        std::string Literal = "'";
        for (const char C : Name)
            Literal += C == '\'' ? std::string("''") : std::string(1, C);
        Literal += "'";
        Sql += ", (SELECT value FROM biomarkers WHERE set_id = s.id AND beat = b.beat AND name = " +
               Literal + ") AS " + Quoted(Name);
    }
    Sql += " FROM sets s LEFT JOIN beats b ON b.set_id = s.id ORDER BY s.id, b.beat";
    return Sql;
}

// sqlite3_open_v2 leaves a null handle when it has no memory for one; after other failures the
// handle is there and holds the message.
std::string DbProblem(sqlite3* Db) { return Db ? sqlite3_errmsg(Db) : "out of memory"; }

// lstat does not follow links, so a symbolic link counts as existing even when its target is
// missing, and Create will not take its name.
bool FileExists(const std::string& Path) {
    struct stat Info {};
    return ::lstat(Path.c_str(), &Info) == 0;
}

} // namespace

// The variable "V" gives min_V, max_V and final_V. The report view looks for rows of these names
// in biomarkers, so outcomes must use the same spelling.
std::vector<std::string> ObservedColumnNames(const std::vector<std::string>& Observed) {
    std::vector<std::string> Names;
    for (const std::string& Name : Observed)
        for (const char* Prefix : {"min_", "max_", "final_"})
            Names.push_back(Prefix + Name);
    return Names;
}

// Reads the file in pieces of 64 KiB, so its size does not matter for memory. An empty result
// means failure, with the reason in Problem; an empty file still gives a full hash of 64 digits.
std::string FileSha256(const std::string& Path, std::string& Problem) {
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) {
        Problem = "'" + Path + "' cannot be read: " + std::strerror(errno);
        return {};
    }
    crypto_hash_sha256_state State;
    crypto_hash_sha256_init(&State);
    unsigned char Buffer[65536];
    for (;;) {
        const ssize_t Count = ::read(Fd, Buffer, sizeof Buffer);
        // A read interrupted by a signal has failed in no lasting way and is repeated.
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0) {
            Problem = "'" + Path + "' cannot be read: " + std::strerror(errno);
            ::close(Fd);
            return {};
        }
        if (Count == 0)
            break;
        crypto_hash_sha256_update(&State, Buffer, static_cast<unsigned long long>(Count));
    }
    ::close(Fd);
    unsigned char Hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&State, Hash);
    static const char Hex[] = "0123456789abcdef";
    std::string Text;
    for (const unsigned char Byte : Hash) {
        // The high half of the byte comes first: 0xAF gives 10 and then 15, hence "af".
        Text += Hex[Byte >> 4];
        Text += Hex[Byte & 15];
    }
    return Text;
}

// The id is the set's place in the list plus one, so the same design listed in the same order
// gives the same ids.
std::vector<TPendingSet> TSweepDatabase::Numbered(const std::vector<TParameterSet>& Sets) {
    std::vector<TPendingSet> Result;
    Result.reserve(Sets.size());
    for (size_t I = 0; I < Sets.size(); ++I)
        Result.push_back({static_cast<int64_t>(I + 1), Sets[I]});
    return Result;
}

// Closing a null handle does nothing, so this also suits an object whose handle Create has already
// closed and cleared.
TSweepDatabase::~TSweepDatabase() { sqlite3_close_v2(Db); }

// Sql may hold several statements, which run in turn up to the first that fails. Problem is left
// alone on success.
bool TSweepDatabase::Exec(const char* Sql, std::string& Problem) {
    char* Error = nullptr;
    if (sqlite3_exec(Db, Sql, nullptr, nullptr, &Error) == SQLITE_OK)
        return true;
    Problem = Error ? Error : DbProblem(Db);
    // The message was allocated by SQLite and has to be given back to it; a null pointer is
    // accepted.
    sqlite3_free(Error);
    return false;
}

bool TSweepDatabase::IsSQLiteFile(const std::string& Path) {
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return false;
    char Header[16] = {};
    const ssize_t Count = ::read(Fd, Header, sizeof Header);
    ::close(Fd);
    // The 15 characters and the zero that ends the literal make up the 16 bytes compared. A
    // shorter file, or a directory, which opens but cannot be read, gives another Count and is
    // refused.
    return Count == 16 && std::memcmp(Header, "SQLite format 3", 16) == 0;
}

std::unique_ptr<TSweepDatabase> TSweepDatabase::Create(const std::string& Path,
                                                       const TSweepDefinition& Definition,
                                                       const std::vector<TPendingSet>& Sets,
                                                       std::string& Problem) {
    // This early test gives a clear message before any work is done; the link further down is what
    // claims the name.
    if (FileExists(Path)) {
        Problem = "'" + Path + "' exists already (to go on with the sweep it holds, add --resume)";
        return nullptr;
    }
    std::unique_ptr<TSweepDatabase> Database(new TSweepDatabase);
    Database->FilePath = Path;
    // Made under a temporary name and renamed when whole, so that a file of this name is always
    // a complete database.
    const std::string Temporary = Path + ".zym-new";
    ::unlink(Temporary.c_str());
    if (sqlite3_open_v2(Temporary.c_str(), &Database->Db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        // The handle stays in Database after a failed open, so its message can be read here and
        // the destructor closes it.
        Problem = "'" + Path + "' cannot be created: " + DbProblem(Database->Db);
        ::unlink(Temporary.c_str());
        return nullptr;
    }
    sqlite3* Db = Database->Db;
    // Callers run this while prepared statements are still alive. sqlite3_close_v2 allows that: it
    // puts off the real closing until the last of them is finalised. The handle is cleared so that
    // the destructor does not close it again.
    const auto Fail = [&](const std::string& What) {
        Problem = "'" + Path + "' cannot be written: " + What;
        sqlite3_close_v2(Db);
        Database->Db = nullptr;
        ::unlink(Temporary.c_str());
        ::unlink((Temporary + "-journal").c_str());
        return nullptr;
    };
    std::string Error;
    if (!Database->Exec("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL; BEGIN;", Error) ||
        !Database->Exec(Schema, Error) || !Database->Exec(ReportView(Definition).c_str(), Error))
        return Fail(Error);
    {
        // The enclosing block finalises its statements before the commit and the closing of the
        // database.
        TStatement Key(Db, "INSERT INTO sweep(key, value) VALUES (?, ?)");
        std::vector<std::pair<std::string, std::string>> Keys = {
            {"format", FormatName},
            {"model_file", Definition.ModelFile},
            {"model_sha256", Definition.ModelSha256},
            {"command_line", Definition.CommandLine},
            {"zym_version", Definition.Version}};
        for (auto& Pair : DesignKeys(Definition))
            Keys.push_back(std::move(Pair));
        for (auto& Pair : RunKeys(Definition))
            Keys.push_back(std::move(Pair));
        for (const auto& [Name, Value] : Keys)
            if (!Key.Bind(1, Name).Bind(2, Value).Run())
                return Fail(DbProblem(Db));
        TStatement Parameter(
            Db,
            "INSERT INTO parameters(position, name, scaled, spec, label) VALUES (?, ?, ?, ?, ?)");
        // Positions count from 1 here, in set_values and in the report view; all three must agree
        // for a value to appear under its own label.
        for (size_t I = 0; I < Definition.Varied.size(); ++I) {
            const TVaried& V = Definition.Varied[I];
            if (!Parameter.Bind(1, static_cast<int64_t>(I + 1))
                     .Bind(2, V.Name)
                     .Bind(3, int64_t(V.Scaled))
                     .Bind(4, V.Spec)
                     .Bind(5, V.Label())
                     .Run())
                return Fail(DbProblem(Db));
        }
        TStatement Fixed(Db, "INSERT INTO fixed(name, value) VALUES (?, ?)");
        for (const auto& [Name, Value] : Definition.Fixed)
            if (!Fixed.Bind(1, Name).Bind(2, Value).Run())
                return Fail(DbProblem(Db));
        TStatement Set(Db, "INSERT INTO sets(id) VALUES (?)");
        TStatement Value(Db, "INSERT INTO set_values(set_id, position, value) VALUES (?, ?, ?)");
        // A set of three values makes one row in sets and three in set_values, at positions 1 to 3
        // in the order of Varied. A set without values still gets its row in sets.
        for (const TPendingSet& S : Sets) {
            if (!Set.Bind(1, S.SetId).Run())
                return Fail(DbProblem(Db));
            for (size_t I = 0; I < S.Values.size(); ++I)
                if (!Value.Bind(1, S.SetId)
                         .Bind(2, static_cast<int64_t>(I + 1))
                         .Bind(3, S.Values[I])
                         .Run())
                    return Fail(DbProblem(Db));
        }
    }
    if (!Database->Exec("COMMIT;", Error))
        return Fail(Error);
    // The name is taken only now, and only if still free: two sweeps started at once with one
    // results file do not overwrite each other.
    if (::link(Temporary.c_str(), Path.c_str()) != 0) {
        // errno is saved before the cleanup calls can change it. Unlike rename, link fails with
        // EEXIST when the name is taken instead of replacing the file.
        const int Code = errno;
        return Fail(Code == EEXIST ? std::string("another sweep created it meanwhile")
                                   : std::strerror(Code));
    }
    // The file now has both names. The writing connection is closed before the temporary one is
    // removed and the file is opened again.
    sqlite3_close_v2(Db);
    Database->Db = nullptr;
    ::unlink(Temporary.c_str());
    // Going through Open fills Stored from the file itself, so a new database and a resumed one
    // behave alike.
    return Open(Path, false, Problem);
}

std::unique_ptr<TSweepDatabase> TSweepDatabase::Open(const std::string& Path, bool ReadOnly,
                                                     std::string& Problem) {
    if (!FileExists(Path)) {
        Problem = "'" + Path + "' does not exist";
        return nullptr;
    }
    if (!IsSQLiteFile(Path)) {
        Problem = "'" + Path + "' is not a results database of a sweep";
        return nullptr;
    }
    std::unique_ptr<TSweepDatabase> Database(new TSweepDatabase);
    Database->FilePath = Path;
    // Without the CREATE flag, a file that vanishes after the checks above gives an error and not
    // a new, empty database.
    const int Flags = ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(Path.c_str(), &Database->Db, Flags, nullptr) != SQLITE_OK) {
        Problem = "'" + Path + "' cannot be opened: " + DbProblem(Database->Db);
        return nullptr;
    }
    // Another connection's lock is waited for, up to 10 seconds, before a statement gives up as
    // busy.
    sqlite3_busy_timeout(Database->Db, 10000);
    // A file from elsewhere is not trusted: its schema may not call functions with side effects,
    // and writes may not corrupt it on purpose.
    sqlite3_db_config(Database->Db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // Views may then call just those functions that SQLite counts as harmless. The report view
    // needs no more than the built-in coalesce; an application-defined function added to it would
    // have to be marked as innocuous.
    sqlite3_db_config(Database->Db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    std::string Error;
    // LoadDefinition is part of opening: a database of some other program has no sweep table or
    // format key and is refused here.
    if (!Database->Exec("PRAGMA synchronous = FULL;", Error) || !Database->LoadDefinition(Error)) {
        Problem = "'" + Path + "' is not a results database of a sweep (" + Error + ")";
        return nullptr;
    }
    return Database;
}

// The whole sweep table goes into a map first, so the order of its rows does not matter. A missing
// key reads as an empty text, from which the integer fields become 0.
bool TSweepDatabase::LoadDefinition(std::string& Problem) {
    std::map<std::string, std::string> Keys;
    {
        TStatement Query(Db, "SELECT key, value FROM sweep");
        if (!Query.Prepared()) {
            Problem = DbProblem(Db);
            return false;
        }
        while (Query.Step() == SQLITE_ROW)
            Keys[Query.Text(0)] = Query.Text(1);
    }
    if (Keys["format"] != FormatName) {
        Problem = "its format is not '" + std::string(FormatName) + "'";
        return false;
    }
    TSweepDefinition& D = Stored;
    D.ModelFile = Keys["model_file"];
    D.ModelSha256 = Keys["model_sha256"];
    D.CommandLine = Keys["command_line"];
    D.Version = Keys["zym_version"];
    const std::string Design = Keys["design"];
    // Finds the kind by comparing names from DesignKindName, the function that DesignKeys writes
    // with, so there is no second table of names to keep in step.
    for (TDesignKind Kind :
         {TDesignKind::Grid, TDesignKind::Random, TDesignKind::LatinHypercube, TDesignKind::Sets})
        if (Design == DesignKindName(Kind))
            D.Design = Kind;
    D.Count = static_cast<size_t>(std::strtoull(Keys["count"].c_str(), nullptr, 10));
    // The seed covers all 64 bits, up to 18446744073709551615, which neither a signed integer nor
    // a double could hold exactly.
    D.Seed = std::strtoull(Keys["seed"].c_str(), nullptr, 10);
    D.Run.Duration = TextNumber(Keys["duration"]);
    D.Run.Output = TextNumber(Keys["output"]);
    // The number is kept as stored, beside the kind made from it, because Difference checks both.
    // A number that the conversion replaced with another kind could otherwise pass as a match.
    StoredIntegratorNumber = std::atoi(Keys["integrator"].c_str());
    D.Run.Integrator = IntegratorFromNumber(StoredIntegratorNumber, TIntegratorKind::ForwardEuler);
    D.Run.TimeStep = TextNumber(Keys["time_step"]);
    D.Run.RelativeTolerance = TextNumber(Keys["relative_tolerance"]);
    D.Run.AbsoluteTolerance = TextNumber(Keys["absolute_tolerance"]);
    D.Run.MaximumStep = TextNumber(Keys["max_step"]);
    TierFromName(Keys["tier"], D.Run.Tier);
    D.Beats = std::atoi(Keys["beats"].c_str());
    D.Record = std::atoi(Keys["record"].c_str());
    D.Period = TextNumber(Keys["period"]);
    D.PeriodSource = Keys["period_source"];
    D.Voltage = Keys["voltage"];
    D.Calcium = Keys["calcium"];
    D.Observed = Split(Keys["observe"]);
    {
        // The order by position restores the order in which each set's values are kept. The label
        // column is not read: Difference asks Label() anew.
        TStatement Query(Db, "SELECT name, scaled, spec FROM parameters ORDER BY position");
        while (Query.Step() == SQLITE_ROW) {
            TVaried V;
            V.Name = Query.Text(0);
            V.Scaled = Query.Int(1) != 0;
            V.Spec = Query.Text(2);
            D.Varied.push_back(std::move(V));
        }
    }
    {
        // The rowid gives back the order of insertion. Difference compares the fixed values as a
        // list, so another order would count as a difference.
        TStatement Query(Db, "SELECT name, value FROM fixed ORDER BY rowid");
        while (Query.Step() == SQLITE_ROW)
            D.Fixed.emplace_back(Query.Text(0), Query.Double(1));
    }
    return true;
}

// Gives the first reason found, or an empty text when the two agree. The model file's path, the
// command line and the version are not compared, so a model that was moved but has the same bytes
// still matches.
std::string TSweepDatabase::Difference(const TSweepDefinition& Other) const {
    if (Other.ModelSha256 != Stored.ModelSha256)
        return "it holds a sweep of another model, or of another version of the model (the model's "
               "SHA-256 differs)";
    // Joins the parameters into one text in their order, so the same parameters listed in another
    // order count as another design.
    const auto Varied = [](const TSweepDefinition& D) {
        std::string Text;
        for (const TVaried& V : D.Varied)
            Text += V.Label() + "=" + V.Spec + ";";
        return Text;
    };
    if (DesignKeys(Other) != DesignKeys(Stored) || Varied(Other) != Varied(Stored))
        return "it holds a sweep of another design (its parameters, values, design, count or seed "
               "differ)";
    // Numbers from RunKeys are compared as text, the integrator also by its stored number, and the
    // fixed values as exact doubles.
    if (RunKeys(Other) != RunKeys(Stored) ||
        IntegratorNumber(Other.Run.Integrator) != StoredIntegratorNumber ||
        Other.Fixed != Stored.Fixed)
        return "it holds a sweep with other run options (duration, output, integrator, steps, "
               "tolerances, tier, "
               "pacing, --set values or observed variables differ)";
    return {};
}

// The query gives one row per value, ordered by set and position. The rows (1, 0.5), (1, 2), (2,
// 0.7), (2, 2) become two sets of two values each. Any earlier content of Sets is dropped.
bool TSweepDatabase::ReadSets(std::vector<TPendingSet>& Sets, bool PendingOnly,
                              std::string& Problem) {
    Sets.clear();
    TStatement Query(
        Db, PendingOnly
                ? "SELECT s.id, v.value FROM sets s LEFT JOIN set_values v ON v.set_id = s.id "
                  "WHERE s.status = 'pending' ORDER BY s.id, v.position"
                : "SELECT s.id, v.value FROM sets s LEFT JOIN set_values v ON v.set_id = s.id "
                  "ORDER BY s.id, v.position");
    if (!Query.Prepared()) {
        Problem = DbProblem(Db);
        return false;
    }
    int Code;
    while ((Code = Query.Step()) == SQLITE_ROW) {
        const int64_t Id = Query.Int(0);
        // The order by id keeps a set's rows together, so a change of id is enough to start the
        // next one.
        if (Sets.empty() || Sets.back().SetId != Id)
            Sets.push_back({Id, {}});
        // A stored value cannot be NULL, so a NULL here comes from the LEFT JOIN and means that
        // the set has no values.
        if (!Query.IsNull(1))
            Sets.back().Values.push_back(Query.Double(1));
    }
    // The loop also ends on an error, which must not pass for a complete list.
    if (Code != SQLITE_DONE) {
        Problem = DbProblem(Db);
        return false;
    }
    return true;
}

// Either all the outcomes are stored or none. Earlier beats, biomarkers and traces of a set are
// deleted first, so writing a set again replaces its result and does not run into the primary
// keys.
bool TSweepDatabase::Write(const std::vector<TSetOutcome>& Outcomes, std::string& Problem) {
    if (Outcomes.empty())
        return true;
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
    // not midway through the rows.
    if (!Exec("BEGIN IMMEDIATE;", Problem))
        return false;
    // The message is read before the rollback, which would replace it on the connection. The
    // rollback's own error goes to Ignored so that the first cause is the one reported.
    const auto Fail = [&] {
        Problem = DbProblem(Db);
        std::string Ignored;
        Exec("ROLLBACK;", Ignored);
        return false;
    };
    TStatement Set(Db, "UPDATE sets SET status = ?, message = ?, wall_time = ? WHERE id = ?");
    TStatement ClearBeats(Db, "DELETE FROM beats WHERE set_id = ?");
    TStatement ClearBiomarkers(Db, "DELETE FROM biomarkers WHERE set_id = ?");
    TStatement ClearTraces(Db, "DELETE FROM traces WHERE set_id = ?");
    TStatement Beat(Db, "INSERT INTO beats(set_id, beat, note) VALUES (?, ?, ?)");
    TStatement Biomarker(Db,
                         "INSERT INTO biomarkers(set_id, beat, name, value) VALUES (?, ?, ?, ?)");
    TStatement Trace(Db, "INSERT INTO traces(set_id, variable, time, value) VALUES (?, ?, ?, ?)");
    for (const TSetOutcome& Outcome : Outcomes) {
        const std::string Status = Outcome.Failed ? "failed" : "done";
        if (!Set.Bind(1, Status)
                 .BindOptional(2, Outcome.Message)
                 .Bind(3, Outcome.WallTime)
                 .Bind(4, Outcome.SetId)
                 .Run() ||
            !ClearBeats.Bind(1, Outcome.SetId).Run() ||
            !ClearBiomarkers.Bind(1, Outcome.SetId).Run() ||
            !ClearTraces.Bind(1, Outcome.SetId).Run())
            return Fail();
        for (const TBeatOutcome& B : Outcome.Beats) {
            // An empty note has to be stored as NULL: the view's coalesce would take an empty text
            // as present and hide the set's message.
            if (!Beat.Bind(1, Outcome.SetId).Bind(2, int64_t(B.Beat)).BindOptional(3, B.Note).Run())
                return Fail();
            for (const auto& [Name, Value] : B.Biomarkers)
                if (!Biomarker.Bind(1, Outcome.SetId)
                         .Bind(2, int64_t(B.Beat))
                         .Bind(3, Name)
                         .Bind(4, Value)
                         .Run())
                    return Fail();
        }
        // The shorter of the two lists sets the number of rows: 3 times with 2 values store 2
        // points.
        for (const TTraceOutcome& T : Outcome.Traces)
            for (size_t I = 0; I < T.Time.size() && I < T.Values.size(); ++I)
                if (!Trace.Bind(1, Outcome.SetId)
                         .Bind(2, T.Variable)
                         .Bind(3, T.Time[I])
                         .Bind(4, T.Values[I])
                         .Run())
                    return Fail();
    }
    if (!Exec("COMMIT;", Problem)) {
        // A commit that fails, for instance because a reader holds the file, can leave the
        // transaction open, and the next BEGIN would then fail.
        std::string Ignored;
        Exec("ROLLBACK;", Ignored);
        return false;
    }
    return true;
}

// A status that no set has gives no row, so the counts start from zero.
bool TSweepDatabase::Counts(TCounts& Result, std::string& Problem) {
    Result = {};
    TStatement Query(Db, "SELECT status, count(*) FROM sets GROUP BY status");
    if (!Query.Prepared()) {
        Problem = DbProblem(Db);
        return false;
    }
    while (Query.Step() == SQLITE_ROW) {
        // The conditional selects the counter that is added to. Its last branch means 'pending',
        // the one other status that the table's CHECK admits.
        const std::string Status = Query.Text(0);
        (Status == "done"     ? Result.Done
         : Status == "failed" ? Result.Failed
                              : Result.Pending) += Query.Int(1);
    }
    return true;
}

// Returns the new submission's id, or 0 on failure. SQLite numbers these rows from 1, so 0 cannot
// be a real id.
int64_t TSweepDatabase::AddSubmission(int Tasks, const std::vector<std::vector<int64_t>>& TaskSets,
                                      std::string& Problem) {
    if (!Exec("BEGIN IMMEDIATE;", Problem))
        return 0;
    TStatement Submission(Db, "INSERT INTO submissions(tasks) VALUES (?)");
    if (!Submission.Bind(1, int64_t(Tasks)).Run()) {
        Problem = DbProblem(Db);
        Exec("ROLLBACK;", Problem);
        return 0;
    }
    // Read before the inserts below, each of which changes the connection's last rowid.
    const int64_t Id = sqlite3_last_insert_rowid(Db);
    TStatement Set(Db, "INSERT INTO task_sets(submission, task, set_id) VALUES (?, ?, ?)");
    // Tasks count from 0, like the array's indices. The lists {1, 3} and {2} store sets 1 and 3
    // for task 0 and set 2 for task 1.
    for (size_t Task = 0; Task < TaskSets.size(); ++Task)
        for (const int64_t SetId : TaskSets[Task])
            if (!Set.Bind(1, Id).Bind(2, static_cast<int64_t>(Task)).Bind(3, SetId).Run()) {
                Problem = DbProblem(Db);
                std::string Ignored;
                Exec("ROLLBACK;", Ignored);
                return 0;
            }
    if (!Exec("COMMIT;", Problem))
        return 0;
    return Id;
}

// The job ids come in a second write because sbatch gives them after it has received a script that
// already names the submission.
bool TSweepDatabase::SetSubmissionJobs(int64_t Submission, const std::string& ArrayJob,
                                       const std::string& MergeJob, std::string& Problem) {
    TStatement Update(Db, "UPDATE submissions SET array_job = ?, merge_job = ? WHERE id = ?");
    if (!Update.Bind(1, ArrayJob).Bind(2, MergeJob).Bind(3, Submission).Run()) {
        Problem = DbProblem(Db);
        return false;
    }
    return true;
}

bool TSweepDatabase::TaskSets(int64_t Submission, int Task, std::vector<int64_t>& SetIds,
                              std::string& Problem) {
    // A task that was given no sets, or an unknown submission, yields an empty list and still
    // counts as success.
    SetIds.clear();
    TStatement Query(
        Db, "SELECT set_id FROM task_sets WHERE submission = ? AND task = ? ORDER BY set_id");
    if (!Query.Prepared()) {
        Problem = DbProblem(Db);
        return false;
    }
    Query.Bind(1, Submission).Bind(2, int64_t(Task));
    while (Query.Step() == SQLITE_ROW)
        SetIds.push_back(Query.Int(0));
    return true;
}

bool TSweepDatabase::MergeShard(const std::string& ShardPath, int64_t& Added,
                                std::string& Problem) {
    // Just the sets still pending here are taken from the shard, so a result already held is kept
    // and merging the same shard again adds 0. The shard itself is opened for reading.
    Added = 0;
    std::unique_ptr<TSweepDatabase> Shard = Open(ShardPath, true, Problem);
    if (!Shard)
        return false;
    // Set ids mean the same in both files just when the definitions agree, so this must come
    // before any row is matched by id.
    if (const std::string Why = Shard->Difference(Stored); !Why.empty()) {
        Problem = "the shard '" + ShardPath + "' is not of this sweep: " + Why;
        return false;
    }
    // What the shard finished, read whole, then written here in one transaction.
    std::vector<TSetOutcome> Outcomes;
    // Maps a set's id to its index in Outcomes. An index stays right while the vector grows, which
    // a pointer would not.
    std::map<int64_t, size_t> ById;
    {
        TStatement Pending(Db, "SELECT id FROM sets WHERE status = 'pending'");
        std::vector<int64_t> Here;
        while (Pending.Step() == SQLITE_ROW)
            Here.push_back(Pending.Int(0));
        TStatement Finished(
            Shard->Db, "SELECT id, status, message, wall_time FROM sets WHERE status != 'pending'");
        while (Finished.Step() == SQLITE_ROW) {
            const int64_t Id = Finished.Int(0);
            if (!std::binary_search(Here.begin(), Here.end(), Id))
                continue;
            TSetOutcome Outcome;
            Outcome.SetId = Id;
            Outcome.Failed = Finished.Text(1) == "failed";
            Outcome.Message = Finished.Text(2);
            Outcome.WallTime = Finished.Double(3);
            ById[Id] = Outcomes.size();
            Outcomes.push_back(std::move(Outcome));
        }
    }
    {
        // Beats are read before the biomarkers, which are attached to the beats already listed.
        // Rows of sets that are not being taken are skipped through ById.
        TStatement Beats(Shard->Db, "SELECT set_id, beat, note FROM beats ORDER BY set_id, beat");
        while (Beats.Step() == SQLITE_ROW)
            if (auto It = ById.find(Beats.Int(0)); It != ById.end())
                Outcomes[It->second].Beats.push_back(
                    {static_cast<int>(Beats.Int(1)), {}, Beats.Text(2)});
        // Reading by rowid keeps the biomarkers in the order in which the shard wrote them.
        TStatement Values(Shard->Db,
                          "SELECT set_id, beat, name, value FROM biomarkers ORDER BY rowid");
        while (Values.Step() == SQLITE_ROW)
            if (auto It = ById.find(Values.Int(0)); It != ById.end())
                for (TBeatOutcome& B : Outcomes[It->second].Beats)
                    if (B.Beat == Values.Int(1))
                        B.Biomarkers.emplace_back(Values.Text(2), Values.Double(3));
        TStatement Traces(Shard->Db,
                          "SELECT set_id, variable, time, value FROM traces ORDER BY rowid");
        while (Traces.Step() == SQLITE_ROW)
            if (auto It = ById.find(Traces.Int(0)); It != ById.end()) {
                std::vector<TTraceOutcome>& List = Outcomes[It->second].Traces;
                const std::string Variable = Traces.Text(1);
                // Write stores each trace in one run of rows, so a new name marks the next trace:
                // rows for V, V, Ca make two traces, of two points and one.
                if (List.empty() || List.back().Variable != Variable)
                    List.push_back({Variable, {}, {}});
                List.back().Time.push_back(Traces.Double(2));
                List.back().Values.push_back(Traces.Double(3));
            }
    }
    if (!Write(Outcomes, Problem))
        return false;
    // Failed sets count as added too, as they are no longer pending.
    Added = static_cast<int64_t>(Outcomes.size());
    return true;
}

// Gives the report view as text, one row per beat, plus one for each set that has no beats, whose
// beat cell is empty.
bool TSweepDatabase::Report(std::vector<std::string>& Header,
                            std::vector<std::vector<std::string>>& Rows, std::string& Problem) {
    Header.clear();
    Rows.clear();
    TStatement Query(Db, "SELECT * FROM report");
    if (!Query.Prepared()) {
        Problem = DbProblem(Db);
        return false;
    }
    // The columns are known once the query is prepared, so the header is filled even when no row
    // follows.
    for (int I = 0; I < Query.Columns(); ++I)
        Header.push_back(Query.ColumnName(I));
    int Code;
    while ((Code = Query.Step()) == SQLITE_ROW) {
        std::vector<std::string> Row;
        // SQLite keeps a type with each value and not just with the column, so the form is chosen
        // cell by cell: set 3 prints as an integer, while a NULL gives an empty cell that cannot
        // be taken for 0.
        for (int I = 0; I < Query.Columns(); ++I)
            switch (Query.Type(I)) {
            case SQLITE_NULL: Row.emplace_back(); break;
            case SQLITE_INTEGER: Row.push_back(std::to_string(Query.Int(I))); break;
            case SQLITE_FLOAT: Row.push_back(NumberText(Query.Double(I))); break;
            default: Row.push_back(Query.Text(I)); break;
            }
        Rows.push_back(std::move(Row));
    }
    if (Code != SQLITE_DONE) {
        Problem = DbProblem(Db);
        return false;
    }
    return true;
}

// An unknown set or variable gives empty lists and true. A NULL value comes back as NaN, so both
// lists keep the same length.
bool TSweepDatabase::Trace(int64_t SetId, const std::string& Variable, std::vector<double>& Time,
                           std::vector<double>& Values, std::string& Problem) {
    Time.clear();
    Values.clear();
    TStatement Query(
        Db, "SELECT time, value FROM traces WHERE set_id = ? AND variable = ? ORDER BY rowid");
    if (!Query.Prepared()) {
        Problem = DbProblem(Db);
        return false;
    }
    Query.Bind(1, SetId).Bind(2, Variable);
    while (Query.Step() == SQLITE_ROW) {
        Time.push_back(Query.Double(0));
        Values.push_back(Query.Double(1));
    }
    return true;
}

bool TSweepDatabase::ReportResults(TRunResults& Results, const std::string& OrderBy,
                                   std::string& Problem) {
    Results.Clear();
    // Sets without a beat, such as those still pending, have no measurements and are left out;
    // Report does list them.
    TStatement Query(Db, "SELECT * FROM report WHERE beat IS NOT NULL");
    if (!Query.Prepared()) {
        Problem = DbProblem(Db);
        return false;
    }
    std::vector<TResultsColumn> Columns;
    // Holds the view's index of each column kept, since leaving out the two text columns shifts
    // the rest. With one varied parameter the view has status and message at 3 and 4, so this
    // holds 0, 1, 2, 5 and on.
    std::vector<int> Numeric;
    for (int I = 0; I < Query.Columns(); ++I) {
        const std::string Name = Query.ColumnName(I);
        if (Name == "status" || Name == "message")
            continue;
        // The free variable's place: the set's number.
        Columns.push_back(
            {{},
             Name,
             Name.rfind("APD", 0) == 0 || Name == "CaD90" || Name == "Ca_time_to_peak" ? "ms" : "",
             I == 0 ? TResultsColumnKind::Free : TResultsColumnKind::Unknown});
        Numeric.push_back(I);
    }
    std::vector<std::vector<double>> Rows;
    while (Query.Step() == SQLITE_ROW) {
        std::vector<double> Row;
        // Cells are read through the same indices, which keeps each row in step with Columns.
        for (const int I : Numeric)
            Row.push_back(Query.Double(I));
        Rows.push_back(std::move(Row));
    }
    if (!OrderBy.empty()) {
        const int Column = FindColumn(Columns, OrderBy);
        if (Column >= 0)
            std::stable_sort(Rows.begin(), Rows.end(), [Column](const auto& A, const auto& B) {
                return A[static_cast<size_t>(Column)] < B[static_cast<size_t>(Column)];
            });
    }
    // Columns is moved from here, so the search for OrderBy in it has to come earlier.
    Results.SetColumns(std::move(Columns));
    for (const std::vector<double>& Row : Rows)
        Results.AddRow(Row.data(), Row.size());
    Results.Title = FilePath;
    return true;
}

// Puts the observed variables' traces side by side, one row per time and one column per variable
// in the order of Stored.Observed.
bool TSweepDatabase::TraceResults(int64_t SetId, TRunResults& Results, std::string& Problem) {
    Results.Clear();
    {
        // Trace would give empty lists for an unknown id, so the set is looked up first to tell a
        // wrong number from a set without traces.
        TStatement Set(Db, "SELECT count(*) FROM sets WHERE id = ?");
        Set.Bind(1, SetId);
        if (Set.Step() != SQLITE_ROW || Set.Int(0) == 0) {
            Problem = "the sweep has no set " + std::to_string(SetId);
            return false;
        }
    }
    std::vector<std::vector<double>> Values;
    std::vector<double> Time;
    for (const std::string& Variable : Stored.Observed) {
        std::vector<double> T, V;
        if (!Trace(SetId, Variable, T, V, Problem))
            return false;
        if (Time.empty())
            Time = T;
        // The table has a single time column, so a trace recorded at other times cannot share its
        // rows. The comparison is exact, as REAL columns give doubles back unchanged.
        if (T != Time) {
            Problem = "the traces of set " + std::to_string(SetId) + " do not share their times";
            return false;
        }
        Values.push_back(std::move(V));
    }
    if (Time.empty()) {
        // Two cases end here: the sweep observed no variable at all, or this one set has stored
        // nothing.
        Problem = Stored.Observed.empty()
                      ? "the sweep kept no traces (run it with --observe NAME)"
                      : "set " + std::to_string(SetId) + " has no traces (it is pending or failed)";
        return false;
    }
    std::vector<TResultsColumn> Columns = {{{}, "time", "ms", TResultsColumnKind::Free}};
    for (const std::string& Variable : Stored.Observed)
        Columns.push_back({{}, Variable, "", TResultsColumnKind::Unknown});
    Results.SetColumns(std::move(Columns));
    // One buffer serves for each row, with the time in front: for the variables V and Ca it holds
    // the time, V's value and Ca's value at index I.
    std::vector<double> Row(Values.size() + 1);
    for (size_t I = 0; I < Time.size(); ++I) {
        Row[0] = Time[I];
        for (size_t J = 0; J < Values.size(); ++J)
            Row[J + 1] = Values[J][I];
        Results.AddRow(Row.data(), Row.size());
    }
    Results.Title = FilePath + ", set " + std::to_string(SetId);
    return true;
}
