/*
 * Builds the generator option sets the database tests loop over, and a label for each. Only fixes
 * a seed and a player count and lets a lambda switch options on; OptionCases pairs each such set
 * with the features it must yield; AllVariants puts them after the plain, awkward and edge sets.
 * Describe names a set in failure traces. Nothing is cached: each call builds its values afresh.
 */
#pragma once

// The generator options the database tests run over, shared by the test files.

#include <cstdint>
#include <string>
#include <vector>

#include "gen/generator.h"

namespace gentest {

// The lambdas passed in capture nothing, so they convert to this plain function pointer. It is
// called last, so it can also override the seed or the player count.
inline testgen::Options Only(void (*set)(testgen::Options&)) {
  testgen::Options o;
  o.seed = 7;
  o.players = 200;
  set(o);
  return o;
}

struct OptionCase {
  const char* name;
  testgen::Options options;
  std::vector<testgen::Feature> features;  // what the option must produce (junk appears anyway)
};

inline std::vector<OptionCase> OptionCases() {
  return {
      {"unknownCodes",
       Only([](auto& o) { o.unknownCodes = true; }),
       {testgen::Feature::kUnknownCodes}},
      {"zeroFullName",
       Only([](auto& o) { o.zeroFullNameLength = true; }),
       {testgen::Feature::kZeroFullName}},
      {"borderline",
       Only([](auto& o) { o.borderlineSizes = true; }),
       {testgen::Feature::kBorderline49, testgen::Feature::kBorderline50}},
      {"padded", Only([](auto& o) { o.paddedNames = true; }), {testgen::Feature::kPaddedName}},
      {"overlapping",
       Only([](auto& o) { o.overlappingShortRecords = true; }),
       {testgen::Feature::kOverlapping}},
      {"duplicateIds",
       Only([](auto& o) { o.duplicateIds = true; }),
       {testgen::Feature::kDuplicateId}},
      {"markerInside",
       Only([](auto& o) { o.markerInsideRecord = true; }),
       {testgen::Feature::kMarkerInside}},
  };
}

// Every generated database the cross-checks run over.
inline std::vector<testgen::Options> AllVariants() {
  // Four seeds with two sets each give 8, the two edge sets make 10, and the seven option cases
  // bring the total to 17.
  std::vector<testgen::Options> out;
  for (std::uint64_t seed : {1u, 2u, 3u, 2026u}) {
    testgen::Options o;
    o.seed = seed;
    o.players = 300;
    out.push_back(o);
    out.push_back(testgen::Options::Awkward(seed, 300));
  }
  testgen::Options noAlt;
  noAlt.alternateMarkers = false;
  out.push_back(noAlt);
  testgen::Options empty;
  empty.players = 0;
  out.push_back(empty);
  for (const auto& c : OptionCases()) out.push_back(c.options);
  return out;
}

inline std::string Describe(const testgen::Options& o) {
  return "seed " + std::to_string(o.seed) + ", " + std::to_string(o.players) + " players" +
         (o.unknownCodes ? ", unknown" : "") + (o.zeroFullNameLength ? ", zero" : "") +
         (o.borderlineSizes ? ", borderline" : "") + (o.paddedNames ? ", padded" : "") +
         (o.overlappingShortRecords ? ", overlapping" : "") +
         (o.duplicateIds ? ", duplicates" : "") + (o.markerInsideRecord ? ", inside" : "");
}

}  // namespace gentest
