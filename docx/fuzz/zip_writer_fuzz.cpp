// Fuzz target: the ZIP writer. The input lists entries as "name\n" +
// contents, separated by "\n--\n"; every entry the writer accepts must read
// back through the reader with its name and contents, in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vk/docx/zip.hpp"
#include "vk/docx/zip_writer.hpp"

using namespace vk::docx::zip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<std::string_view, std::string_view>> accepted;
  ZipWriter writer;
  while (!input.empty()) {
    std::size_t separator = input.find("\n--\n");
    std::string_view item = input.substr(0, separator);
    input = separator == std::string_view::npos ? std::string_view{} : input.substr(separator + 4);
    std::size_t newline = item.find('\n');
    std::string_view name = item.substr(0, newline);
    std::string_view contents = newline == std::string_view::npos ? std::string_view{} : item.substr(newline + 1);
    bool directory = !name.empty() && name.back() == '/';
    auto added = directory ? writer.add_directory(name) : writer.add_file(name, contents);
    if (added) accepted.emplace_back(name, directory ? std::string_view{} : contents);
  }
  auto bytes = std::move(writer).finish();
  if (!bytes) std::abort();
  auto archive = ZipArchive::open(*bytes);
  if (!archive) std::abort();
  // The reader merges records of one name into the first one's place.
  std::vector<std::pair<std::string_view, std::string_view>> expected;
  for (const auto& entry : accepted) {
    bool seen = false;
    for (auto& e : expected) {
      if (e.first == entry.first) e.second = entry.second, seen = true;
    }
    if (!seen) expected.push_back(entry);
  }
  if (archive->size() != expected.size()) std::abort();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::string out;
    if (archive->entry(i).name != expected[i].first) std::abort();  // names are bytes, flagged UTF-8 when not ASCII
    if (!archive->read(i, out, expected[i].second.size()) || out != expected[i].second) std::abort();
  }
  return 0;
}
