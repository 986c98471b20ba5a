// Arrays, lists and hash maps of texts, as the programs keep them in process-wide variables.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "platform/text.h"

namespace plat {

using TextArray = std::vector<Text>;

/// Replaces the array with count empty texts (indices 0 .. count-1).
void array_dim(long count, TextArray& array);
/// Changes the element count, keeping the elements that remain; new ones are empty.
void array_redim(long count, TextArray& array);
/// The highest index (count - 1); -1 for an empty array.
long array_size(const TextArray& array);

/// A list of texts with a current element (none after list_new and list_reset). Its
/// elements are read in order by a range-for over items, which leaves the current element
/// alone and so may be done by a function that only reads the list; list_add's place is
/// what the current element is for.
struct TextList {
  std::vector<Text> items;
  long current = -1;  // index of the current element, -1 for none
};

/// Gives the variable a new, empty list.
void list_new(TextList& list);
/// Inserts an empty element after the current one (in front when none is current),
/// makes it current and returns it for the caller to fill.
Text& list_add(TextList& list);
long list_size(const TextList& list);
/// Makes no element current, so that list_next yields the first.
void list_reset(TextList& list);
/// Advances to the next element and returns it; nullptr at the end (the last stays current).
const Text* list_next(TextList& list);

struct TextHash {
  std::size_t operator()(const Text& t) const noexcept;
};
using TextMap = std::unordered_map<Text, Text, TextHash>;

/// Gives the variable a new, empty map with that many buckets.
void map_new(TextMap& map, std::size_t buckets);
/// The entry under exactly that key, added with the empty text when missing.
Text& map_access(TextMap& map, const Text& key);
/// The value under exactly that key, or the empty text; adds nothing.
Text map_read(const TextMap& map, const Text& key);

}  // namespace plat
