#pragma once

#include <string>

// The equation around the caret, ready for the parser's equation mode, or empty when the caret
// is not inside an equation. Text is the document's lines, each followed by CR LF; CaretLine and
// CaretCol are 1-based, and a column past the end of its line stands just after the line.
std::string CrtEqn(const std::string& Text, int CaretLine, int CaretCol);
