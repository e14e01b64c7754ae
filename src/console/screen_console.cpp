// Not built yet: filled in by its module's work.
#include "console/screen_console.h"
#include <stdexcept>

ScreenConsole& theScreen() { static ScreenConsole s; return s; }
void loadStandardPalette(ScreenConsole&) { throw std::logic_error("loadStandardPalette"); }
void openScreen(ScreenConsole&, const DisplayInfo&) { throw std::logic_error("openScreen"); }
void advanceLine(ScreenConsole&) { throw std::logic_error("advanceLine"); }
void scrollWindow(ScreenConsole&) { throw std::logic_error("scrollWindow"); }
void putChar(ScreenConsole&, std::uint8_t) { throw std::logic_error("putChar"); }
void putText(ScreenConsole&, std::string_view) { throw std::logic_error("putText"); }
void putMessage(ScreenConsole&, std::uint16_t) { throw std::logic_error("putMessage"); }
void lineEnd(ScreenConsole&) { throw std::logic_error("lineEnd"); }
void endInputLine(ScreenConsole&) { throw std::logic_error("endInputLine"); }
int currentColumn(const ScreenConsole&) { throw std::logic_error("currentColumn"); }
int screenWidth(const ScreenConsole&) { throw std::logic_error("screenWidth"); }
void clearScreen(ScreenConsole&) { throw std::logic_error("clearScreen"); }
void setPalette(ScreenConsole&, std::int16_t, std::int32_t) { throw std::logic_error("setPalette"); }
void restoreScreen(ScreenConsole&) { throw std::logic_error("restoreScreen"); }
void writeCell(ScreenConsole&, std::uint8_t) { throw std::logic_error("writeCell"); }
void stepBack(ScreenConsole&) { throw std::logic_error("stepBack"); }
void soundBell(ScreenConsole&) { throw std::logic_error("soundBell"); }
void writeStream(ScreenConsole&, std::string_view) { throw std::logic_error("writeStream"); }
