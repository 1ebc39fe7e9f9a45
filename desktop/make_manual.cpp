// Writes the manual page harpsbells(1) from the command line's own option tables.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "host/commands/command_line.h"
#include "host/manual/manual_page.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_manual VERSION OUTPUT\n";
    return 2;
  }
  CLI::App app;
  host::CommandAction action;
  host::BuildCommandLine(app, action, argv[1]);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << host::ManualPage(app, argv[1]);
  out.close();
  if (!out) {
    std::cerr << "make_manual: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
