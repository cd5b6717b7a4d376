#pragma once

// What the validation and analysis tests share: models written around their definitions, and
// the message lines a check leaves, compared as the messages view shows them.

#include "CommonModule.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace CheckMessages {

const std::string FileName = "m.txt";

// A model named m around the given definitions. They start with a line break, so that their
// first line is line 2 of the model.
inline std::string Doc(std::string_view Definitions) {
    return "def model m as" + std::string(Definitions) + "\nenddef;\n";
}

inline std::string Error(int LineNb, std::string_view Text) {
    return "[Error] " + FileName + " (" + std::to_string(LineNb) + "): " + std::string(Text);
}

inline std::string Warning(int LineNb, std::string_view Text) {
    return "[Warning] " + FileName + " (" + std::to_string(LineNb) + "): " + std::string(Text);
}

inline std::vector<std::string> MessageLines() {
    std::vector<std::string> Result;
    for (const TMessage& Msg : CommonModule().Msgs())
        Result.push_back(Msg.Line);
    return Result;
}

inline bool AnyError() {
    const auto& Msgs = CommonModule().Msgs();
    return std::any_of(Msgs.begin(), Msgs.end(),
                       [](const TMessage& Msg) { return Msg.Kind == TMsgKind::Error; });
}

} // namespace CheckMessages
