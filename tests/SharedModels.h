#pragma once

// The shared corpus beside the project: published models in real/ and a validation suite in
// suite/. A clone without it still passes: each test that needs it says so in one line and
// skips.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace SharedModels {

namespace fs = std::filesystem;

inline fs::path Folder() { return fs::path(ZYM_SHARED_MODELS); }

inline bool Present() {
    std::error_code Error;
    return fs::is_directory(Folder() / "real", Error);
}

inline const char* AbsentText() {
    return "the shared models (real/ and suite/) are absent: skipped";
}

// The CellML files of a folder, sorted, but for the excluded names; nothing when the folder is
// absent.
inline std::vector<fs::path> CellMLFiles(const fs::path& Folder,
                                         const std::vector<std::string>& Excluded = {}) {
    std::vector<fs::path> Result;
    std::error_code Error;
    for (fs::directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error)) {
        const fs::path& Path = It->path();
        if (Path.extension() == ".cellml" &&
            std::find(Excluded.begin(), Excluded.end(), Path.filename().string()) == Excluded.end())
            Result.push_back(Path);
    }
    std::sort(Result.begin(), Result.end());
    return Result;
}

// The published models, for suites with one test per model. Without the corpus the list holds
// one empty path, so that the suite has a test to skip (an empty suite fails).
inline std::vector<fs::path> RealModels(const std::vector<std::string>& Excluded = {}) {
    std::vector<fs::path> Result = CellMLFiles(Folder() / "real", Excluded);
    if (Result.empty())
        Result.emplace_back();
    return Result;
}

// The published models that every run takes: luo_rudy_1994 has a unit ZYM cannot read.
inline std::vector<fs::path> RunnableModels() { return RealModels({"luo_rudy_1994.cellml"}); }

// A test's name from a model's file name.
inline std::string TestName(const fs::path& Path) {
    if (Path.empty())
        return "corpus_absent";
    std::string Name = Path.stem().string();
    std::replace_if(
        Name.begin(), Name.end(),
        [](char C) { return !std::isalnum(static_cast<unsigned char>(C)); }, '_');
    return Name;
}

} // namespace SharedModels

// In a GoogleTest test or fixture set-up.
#define ZYM_SKIP_WITHOUT_SHARED_MODELS()                                                           \
    do {                                                                                           \
        if (!SharedModels::Present())                                                              \
            GTEST_SKIP() << SharedModels::AbsentText();                                            \
    } while (false)
