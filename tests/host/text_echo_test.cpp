// The program's text on the host's terminal: code page 437 to UTF-8, line ends, the bell, and a
// new line where the program moves to another row.
#include "host/console/text_echo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "machine/text_console.h"

namespace {

// What a TextEcho writes, collected in memory.
std::string Echoed(bool keep_bell, const std::function<void(host::TextEcho&)>& write) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&buffer, &size);
  {
    host::TextEcho echo(stream, keep_bell);
    write(echo);
  }
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(TextEcho, CodePage437BecomesUtf8) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, " "},      {0x01, "\u263A"}, {0x1F, "\u25BC"}, {'A', "A"},
      {'\\', "\\"},     {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0x82, "\u00E9"},
      {0xB3, "\u2502"}, {0xC4, "\u2500"}, {0xDC, "\u2584"}, {0xDF, "\u2580"},
      {0xE1, "\u00DF"}, {0xF9, "\u2219"}, {0xFA, "\u00B7"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::Cp437Glyph(c.byte), c.utf8) << int{c.byte};
}

TEST(TextEcho, LineEndsAndTheBell) {
  const std::string message = "\aDatafile (Songs.h&b) is missing...";
  auto write_line = [&](host::TextEcho& echo) {
    echo.Write(message, 1);
    echo.Write("\r\n", 1);
  };
  EXPECT_EQ(Echoed(false, write_line), "Datafile (Songs.h&b) is missing...\n");
  EXPECT_EQ(Echoed(true, write_line), "\aDatafile (Songs.h&b) is missing...\n");
}

TEST(TextEcho, TextOnAnotherRowStartsANewLineAndTheLastLineIsEnded) {
  const std::string text = Echoed(false, [](host::TextEcho& echo) {
    echo.Write("\xC4\xC4", 2);  // two writes on one row stay on one line
    echo.Write("\xC4", 2);
    echo.Write("Quit To Dos", 18);
    echo.Write("line one\r\nline two", 20);  // its own line end moves to row 21
    echo.Write(" and more", 21);
    echo.Write("Error", 1);
  });
  EXPECT_EQ(text, "\u2500\u2500\u2500\nQuit To Dos\nline one\nline two and more\nError\n");
}

TEST(TextEcho, FollowsWhatTheConsoleWrites) {
  uint8_t memory[80 * 25 * 2] = {};
  machine::TextConsole console(memory);
  const std::string text = Echoed(false, [&](host::TextEcho& echo) {
    echo.Follow(console);
    console.GotoXY(10, 5);
    console.Write("Configure");
    console.GotoXY(10, 7);
    console.Write("Quit");
  });
  EXPECT_EQ(text, "Configure\nQuit\n");
  EXPECT_TRUE(console.text_written.empty()) << "a finished echo leaves the console";
}

}  // namespace
