// Not built yet: filled in by its module's work.
#include "console/line_editor.h"
#include <stdexcept>

std::string readLine(ScreenConsole&, const KeySource&) { throw std::logic_error("readLine"); }
bool keyLineShown() { return false; }
void resetLineEditorState() {}
KeySource& theKeySource() { static KeySource k; return k; }
