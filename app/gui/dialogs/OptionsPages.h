#pragma once

// The pages of the Options dialog, in the order of its tabs, and the pages of its editor page.
enum class TOptionsPage { Internet, Editor, Computation };
enum class TEditorOptionsPage { General, Display, Colour, EquationViewer };
