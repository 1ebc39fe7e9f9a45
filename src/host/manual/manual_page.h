#pragma once
// The manual page harpsbells(1), written from the same option tables as --help: every option of
// every command, with what the commands share (devices, rates, keys, exit statuses) and the
// page's own sections (description, examples, files, environment).
#include <CLI/CLI.hpp>
#include <string>

namespace host {

// The page in man(7) markup.
std::string ManualPage(const CLI::App& app, const std::string& version);

}  // namespace host
