// Text from files on the terminal: what could ring the bell, move the cursor or change the
// terminal is escaped; printable ASCII and well-formed UTF-8 stay as they are.
#include "files/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableText, EscapesControlsAndBytesThatAreNoUtf8) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"Tecno 2", "Tecno 2"},
      {"Tec\a\x1b[2J", "Tec\\x07\\x1b[2J"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\nnext\r", "tab\\x09here\\x0anext\\x0d"},
      {"\x7f", "\\x7f"},
      {"Caf\xc3\xa9 \xe2\x99\xab \xf0\x9f\x8e\xb5", "Caf\xc3\xa9 \xe2\x99\xab \xf0\x9f\x8e\xb5"},
      {"\xff\xfe", "\\xff\\xfe"},                    // never in UTF-8
      {"\xc3", "\\xc3"},                             // cut short at the end
      {"\xc3(", "\\xc3("},                           // cut short by another character
      {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},          // C1's control sequence introducer
      {"\xc2\xa0", "\xc2\xa0"},  // U+00A0 is printable
  };
  for (const Case& c : cases)
    EXPECT_EQ(files::PrintableText(c.text), c.shown) << c.shown;
}

TEST(PrintableText, AByteOrderMarkAtTheStartIsSkippedOnlyThere) {
  EXPECT_EQ(files::WithoutByteOrderMark("\xEF\xBB\xBFitem1 = a.mod"), "item1 = a.mod");
  EXPECT_EQ(files::WithoutByteOrderMark("item1 = a.mod"), "item1 = a.mod");
  EXPECT_EQ(files::WithoutByteOrderMark("a\xEF\xBB\xBF"), "a\xEF\xBB\xBF");
  EXPECT_EQ(files::WithoutByteOrderMark("\xEF\xBB"), "\xEF\xBB");
}

}  // namespace
