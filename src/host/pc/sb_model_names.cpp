/*
 * Maps a Sound Blaster model name to machine::SbModel, ignoring case, so "PRO" gives kSbPro; any
 * other name gives nothing.
 */
#include "host/pc/sb_model_names.h"

#include <array>
#include <cctype>
#include <utility>

namespace host {

namespace {

constexpr std::array<std::pair<std::string_view, machine::SbModel>, 5> kSbModels = {{
    {"none", machine::SbModel::kNone},
    {"1.x", machine::SbModel::kSb1},
    {"2.x", machine::SbModel::kSb2},
    {"pro", machine::SbModel::kSbPro},
    {"16", machine::SbModel::kSb16},
}};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast keeps bytes above 0x7F non-negative, as std::tolower requires.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::optional<machine::SbModel> SbModelByName(std::string_view name) {
  for (const auto& [model_name, model] : kSbModels) {
    if (SameIgnoringCase(name, model_name)) return model;
  }
  return std::nullopt;
}

}  // namespace host
