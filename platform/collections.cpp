// Arrays, lists and hash maps of texts.
#include "platform/collections.h"

#include <cstdint>

namespace plat {

namespace {

std::size_t to_count(long count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }

}  // namespace

void array_dim(long count, TextArray& array) { TextArray(to_count(count)).swap(array); }

void array_redim(long count, TextArray& array) { array.resize(to_count(count)); }

long array_size(const TextArray& array) { return static_cast<long>(array.size()) - 1; }

void list_new(TextList& list) { list = TextList(); }

Text& list_add(TextList& list) {
  // A current index left out of range by direct changes to items counts as the last element.
  std::size_t at = list.current < 0 ? 0 : static_cast<std::size_t>(list.current) + 1;
  if (at > list.items.size()) at = list.items.size();
  list.items.insert(list.items.begin() + static_cast<std::ptrdiff_t>(at), Text());
  list.current = static_cast<long>(at);
  return list.items[at];
}

long list_size(const TextList& list) { return static_cast<long>(list.items.size()); }

void list_reset(TextList& list) { list.current = -1; }

const Text* list_next(TextList& list) {
  if (list.current + 1 >= list_size(list)) return nullptr;
  ++list.current;
  return &list.items[static_cast<std::size_t>(list.current)];
}

std::size_t TextHash::operator()(const Text& t) const noexcept {
  // FNV-1a over the 16-bit characters: cheap, and spreads the short keys of info.xml well.
  std::uint64_t hash = 14695981039346656037ULL;
  for (char16_t c : t) {
    hash ^= static_cast<std::uint64_t>(c);
    hash *= 1099511628211ULL;
  }
  return static_cast<std::size_t>(hash);
}

void map_new(TextMap& map, std::size_t buckets) { TextMap(buckets).swap(map); }

Text& map_access(TextMap& map, const Text& key) { return map[key]; }

Text map_read(const TextMap& map, const Text& key) {
  const auto found = map.find(key);
  return found == map.end() ? Text() : found->second;
}

}  // namespace plat
