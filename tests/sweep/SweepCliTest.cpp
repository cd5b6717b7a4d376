#include "SweepCliTest.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

void SweepCli::SetUp() {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir = fs::temp_directory_path() /
          ("zym-sweep-test-" + std::to_string(::getpid()) + "-" + Info->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
}

void SweepCli::TearDown() { fs::remove_all(Dir); }

void SweepCli::WriteFile(const std::string& Name, const std::string& Text) const {
    std::ofstream(Dir / Name, std::ios::binary) << Text;
}

std::string SweepCli::ReadFile(const std::string& Name) const {
    std::ifstream Stream(Dir / Name, std::ios::binary);
    std::ostringstream Text;
    Text << Stream.rdbuf();
    return Text.str();
}

TCliRun SweepCli::Run(const std::vector<std::string>& Arguments) const {
    const std::string Out = Path("stdout"), Err = Path("stderr");
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&Actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> Argv = {ZYM_CLI};
    Argv.insert(Argv.end(), Arguments.begin(), Arguments.end());
    std::vector<char*> Pointers;
    for (std::string& Argument : Argv)
        Pointers.push_back(Argument.data());
    Pointers.push_back(nullptr);
    posix_spawn_file_actions_addchdir_np(&Actions, Dir.c_str());
    pid_t Child = 0;
    const int Code = ::posix_spawn(&Child, ZYM_CLI, &Actions, nullptr, Pointers.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    TCliRun Result;
    if (Code != 0)
        return Result;
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    Result.Out = ReadFile("stdout");
    Result.Err = ReadFile("stderr");
    return Result;
}

namespace {

std::string Query(sqlite3* Db, const char* Sql, bool Plain = false) {
    std::string Text;
    sqlite3_stmt* Stmt = nullptr;
    if (sqlite3_prepare_v2(Db, Sql, -1, &Stmt, nullptr) != SQLITE_OK)
        return std::string("error: ") + sqlite3_errmsg(Db);
    while (sqlite3_step(Stmt) == SQLITE_ROW) {
        for (int I = 0; I < sqlite3_column_count(Stmt); ++I) {
            char Number[64];
            switch (sqlite3_column_type(Stmt, I)) {
            case SQLITE_NULL: Text += "NULL"; break;
            case SQLITE_FLOAT:
                std::snprintf(Number, sizeof Number, Plain ? "%.6g" : "%a",
                              sqlite3_column_double(Stmt, I));
                Text += Number;
                break;
            default: Text += reinterpret_cast<const char*>(sqlite3_column_text(Stmt, I)); break;
            }
            Text += '|';
        }
        Text += '\n';
    }
    sqlite3_finalize(Stmt);
    return Text;
}

} // namespace

std::string DumpResults(const std::string& Database) {
    sqlite3* Db = nullptr;
    if (sqlite3_open_v2(Database.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(Db);
        return "cannot open " + Database;
    }
    std::string Text = Query(Db, "SELECT id, status, message FROM sets ORDER BY id");
    Text += Query(Db, "SELECT * FROM set_values ORDER BY set_id, position");
    Text += Query(Db, "SELECT * FROM beats ORDER BY set_id, beat");
    Text += Query(Db, "SELECT * FROM biomarkers ORDER BY set_id, beat, name");
    Text += Query(Db, "SELECT * FROM traces ORDER BY set_id, variable, time");
    sqlite3_close(Db);
    return Text;
}

std::string QueryResults(const std::string& Database, const std::string& Sql, bool Plain) {
    sqlite3* Db = nullptr;
    std::string Text = "cannot open " + Database;
    if (sqlite3_open_v2(Database.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        Text = Query(Db, Sql.c_str(), Plain);
    sqlite3_close(Db);
    return Text;
}

int CountSets(const std::string& Database, const std::string& Status) {
    sqlite3* Db = nullptr;
    int Count = -1;
    if (sqlite3_open_v2(Database.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(Db, 5000);
        sqlite3_stmt* Stmt = nullptr;
        if (sqlite3_prepare_v2(Db, "SELECT count(*) FROM sets WHERE status = ?", -1, &Stmt,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(Stmt, 1, Status.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(Stmt) == SQLITE_ROW)
                Count = sqlite3_column_int(Stmt, 0);
        }
        sqlite3_finalize(Stmt);
    }
    sqlite3_close(Db);
    return Count;
}
