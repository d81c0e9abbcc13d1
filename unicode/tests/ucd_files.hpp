// Readers of the Unicode Character Database files used as references by the
// tests. The files come from the unicode-data package (/usr/share/unicode), so
// their release is the machine's: a test compares against them only when they
// are of the release the tables were generated from (ucd_version_mismatch).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vk/unicode.hpp"

namespace vk::unicode::testing {

inline constexpr const char* kUcdDir = "/usr/share/unicode/";

// The release a UCD file names in its header, as "major.minor.patch":
// "# PropList-15.0.0.txt" gives "15.0.0", emoji data's "Used with Emoji
// Version 15.0" gives "15.0.0". Empty when the file is missing or names none
// (UnicodeData.txt has no header).
inline std::string ucd_file_version(const std::string& name) {
  std::ifstream in(kUcdDir + name);
  std::string line;
  for (int i = 0; i < 12 && std::getline(in, line); ++i) {
    if (line.empty() || line[0] != '#') break;
    if (auto at = line.find("Emoji Version "); at != std::string::npos) {
      std::istringstream version(line.substr(at + 14));
      std::string major_minor;
      version >> major_minor;
      return major_minor + ".0";
    }
    const auto dash = line.rfind('-');
    if (dash == std::string::npos || !line.ends_with(".txt")) continue;
    std::string version = line.substr(dash + 1, line.size() - 4 - (dash + 1));
    if (!version.empty() && version.find_first_not_of("0123456789.") == std::string::npos) return version;
  }
  return {};
}

// Why `names` cannot stand as references for the tables: one of them is of
// another Unicode release than kUnicodeVersion. A file that names no release
// is taken to be of the release of DerivedAge.txt beside it; one whose release
// cannot be told is a reason too. Empty when they all match (or a file is
// missing, which ucd_lines reports as a failure).
inline std::string ucd_version_mismatch(std::initializer_list<std::string> names) {
  for (const std::string& name : names) {
    std::string version = ucd_file_version(name);
    std::string source = name;
    if (version.empty()) {
      version = ucd_file_version("DerivedAge.txt");
      source = "DerivedAge.txt (standing for " + name + ")";
    }
    if (version.empty() && std::ifstream(kUcdDir + name)) {
      return kUcdDir + name + " names no Unicode release, so it cannot be checked against the tables";
    }
    if (!version.empty() && version != kUnicodeVersion) {
      return kUcdDir + source + " is Unicode " + version + " but the tables are Unicode " +
             std::string(kUnicodeVersion) + ": regenerate them with unicode/gen/generate_tables.py";
    }
  }
  return {};
}

// Skips the calling test, naming the reason, when the UCD files it reads are
// of another Unicode release than the tables.
#define VK_SKIP_UNLESS_UCD_MATCHES_TABLES(...)                                           \
  if (std::string vk_ucd_why = ::vk::unicode::testing::ucd_version_mismatch({__VA_ARGS__}); \
      !vk_ucd_why.empty())                                                               \
  GTEST_SKIP() << vk_ucd_why

// Lines of a UCD file with comments and blank lines removed; fails the test
// when the file is missing.
inline std::vector<std::string> ucd_lines(const std::string& name) {
  std::vector<std::string> out;
  std::ifstream in(kUcdDir + name);
  if (!in) {
    ADD_FAILURE() << "cannot open " << kUcdDir << name << " (package unicode-data)";
    return out;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    out.push_back(line);
  }
  return out;
}

inline std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  if (!s.empty() && s.back() == sep) out.emplace_back();
  return out;
}

inline std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

inline std::vector<char32_t> hex_list(const std::string& s) {
  std::vector<char32_t> out;
  std::istringstream in(s);
  std::string tok;
  while (in >> tok) out.push_back(static_cast<char32_t>(std::stoul(tok, nullptr, 16)));
  return out;
}

// Code points per value of a "XXXX..YYYY ; Value" property file.
inline std::map<std::string, std::vector<bool>> ucd_property_sets(const std::string& name) {
  std::map<std::string, std::vector<bool>> out;
  for (const auto& line : ucd_lines(name)) {
    auto f = split(line, ';');
    if (f.size() < 2) continue;
    const std::string range = trim(f[0]);
    const std::string value = trim(f[1]);
    char32_t lo, hi;
    if (auto dots = range.find(".."); dots != std::string::npos) {
      lo = static_cast<char32_t>(std::stoul(range.substr(0, dots), nullptr, 16));
      hi = static_cast<char32_t>(std::stoul(range.substr(dots + 2), nullptr, 16));
    } else {
      lo = hi = static_cast<char32_t>(std::stoul(range, nullptr, 16));
    }
    auto& set = out[value];
    set.resize(0x110000);
    for (char32_t c = lo; c <= hi; ++c) set[c] = true;
  }
  return out;
}

// One UnicodeData.txt record, expanded over <..., First>/<..., Last> ranges.
struct UnicodeDataEntry {
  std::string gc = "Cn";
  int ccc = 0;
  std::vector<char32_t> canonical;  // empty: none (or a compatibility one)
  char32_t upper = 0, lower = 0;    // 0: none
};

inline std::vector<UnicodeDataEntry> unicode_data() {
  std::vector<UnicodeDataEntry> out(0x110000);
  char32_t first = 0;
  for (const auto& line : ucd_lines("UnicodeData.txt")) {
    auto f = split(line, ';');
    if (f.size() < 15) continue;
    const auto cp = static_cast<char32_t>(std::stoul(f[0], nullptr, 16));
    const std::string& name = f[1];
    if (name.size() > 8 && name.ends_with(", First>")) {
      first = cp;
      continue;
    }
    UnicodeDataEntry e;
    e.gc = f[2];
    e.ccc = std::stoi(f[3]);
    if (!f[5].empty() && f[5][0] != '<') e.canonical = hex_list(f[5]);
    if (!f[12].empty()) e.upper = static_cast<char32_t>(std::stoul(f[12], nullptr, 16));
    if (!f[13].empty()) e.lower = static_cast<char32_t>(std::stoul(f[13], nullptr, 16));
    const char32_t lo = name.ends_with(", Last>") ? first : cp;
    for (char32_t c = lo; c <= cp; ++c) out[c] = e;
  }
  return out;
}

}  // namespace vk::unicode::testing
