#include "host/commands/help_format.h"

#include <vector>

namespace host {

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (true) {
    const size_t next = text.find(separator, at);
    parts.push_back(text.substr(at, next == std::string::npos ? next : next - at));
    if (next == std::string::npos) return parts;
    at = next + 1;
  }
}

}  // namespace

std::string ValueName(const CLI::Option& option) {
  // The library writes "BASE:VALIDATOR:VALIDATOR"; a set of choices is "{a,b}".
  const std::vector<std::string> parts = Split(option.get_type_name(), ':');
  std::string name = parts.front();
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.size() > 2 && part.front() == '{' && part.back() == '}') {
      name.clear();
      for (const std::string& choice : Split(part.substr(1, part.size() - 2), ','))
        name += (name.empty() ? "" : "|") + choice;
    } else if (!part.empty() &&
               part.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos) {
      name = part;  // FILE, DIR, HEX: what the check takes
    }
  }
  if (name == "UINT" || name == "INT") return "N";
  if (name == "FLOAT") return "NUMBER";
  return name;
}

std::string OptionNotes(const CLI::Option& option) {
  std::vector<std::string> notes;
  if (option.get_type_size() != 0 && !option.get_default_str().empty())
    notes.push_back("default: " + option.get_default_str());
  if (option.get_required()) notes.push_back("required");
  for (const CLI::Option* other : option.get_needs())
    notes.push_back("with " + other->get_name());
  for (const CLI::Option* other : option.get_excludes())
    notes.push_back("not with " + other->get_name());
  std::string text;
  for (const std::string& note : notes)
    text += (text.empty() ? "(" : "; ") + note;
  return text.empty() ? text : text + ")";
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
  std::string text;
  if (option->get_type_size() != 0 && !ValueName(*option).empty()) text += " " + ValueName(*option);
  const std::string notes = OptionNotes(*option);
  if (!notes.empty()) text += " " + notes;
  return text;
}

}  // namespace host
