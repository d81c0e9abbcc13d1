// The name lists the name-corpus tests share.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <vk/core/name_corpus.hpp>

namespace vk::core {

inline std::shared_ptr<const NameCorpusData> test_corpus(NameCorpusMode mode) {
  CoreNameCorpusData s;
  s.first_names = {"Anna", "Maria", "John", "Pierre", "Jean", "Klaus", "Rajesh"};
  s.surnames = {"Schmidt", "M\u00fcller", "Smith", "Dupont", "Berg", "D'Souza"};
  s.title_tokens = {"Dr", "Prof", "Mr", "Herr", "Frau", "Monsieur", "Sensei"};
  s.title_abbreviations = {"dr", "prof", "mr"};
  s.excluded_words = {"The", "Und"};
  s.common_words = {"will", "may", "grace"};
  s.non_western_names = {"Rajesh", "Kumar", "Nguyen", "Wei",   "Tanaka",
                         "Ahmed",  "Hassan", "O'Neil", "Li",    "Grace",
                         "Nguy\u1ec5n",      // letters outside ASCII
                         "Venkataraman", "Subramanianpillai"};  // more than eight and sixteen bytes
  s.excluded_all_caps = {"USA", "CEO", "LI"};
  s.ja_suffixes = {"san", "sama"};
  s.arabic_connectors = {"bin", "al", "van", "de"};
  s.relation_connectors = {"s/o", "d/o"};
  s.hyphenated_prefixes = {"al"};
  s.cjk_non_person_terms = {"\u738b\u56fd"};                           // a kingdom, not a person
  s.cjk_surname_starters = {"\u738b", "\u674e", "\u5f20", "\U00020000"};  // one above U+FFFF
  s.organization_terms = {"bank", "gmbh", "\u94f6\u884c"};
  s.mode = mode;
  return build_name_corpus_data(std::move(s))->data;
}

// One to `most` pieces drawn at random, joined.
inline std::string joined_pieces(std::mt19937& rng, const std::vector<std::string>& pieces, unsigned most) {
  std::string text;
  for (unsigned n = 1 + static_cast<unsigned>(rng() % most); n > 0; --n) text += pieces[rng() % pieces.size()];
  return text;
}

}  // namespace vk::core
