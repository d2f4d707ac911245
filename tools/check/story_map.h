#pragma once
// The story as one page to look at (nazotoki-check --map): chapters and sections as boxes with
// their talks in order, the ways between them as arrows, each puzzle with its picture and
// region, the clue lines marked and what the checker found at its place. Everything is in the
// one file (pictures as data: URIs, no outside scripts or fonts), so it opens anywhere.
#include <string>
#include <string_view>
#include <vector>

#include "content/content.h"
#include "content/json_places.h"

namespace nz::desk {

// One finding of the checker, at its place in the file.
struct Finding {
  int line = 1, column = 1;
  bool error = true;  // else a warning: worth knowing, nothing goes wrong in play
  std::string message;
  std::string path;  // the member it is about, "" for the whole file
  int chapter = -1, section = -1, talk = -1;
};

struct MapInput {
  const std::string& source;  // the file as named on the command line
  std::string_view text;
  const RemoteData& data;
  const JsonPlaces& places;
  const std::string& assetsDir;
  const std::vector<Finding>& findings;
};

bool WriteStoryMap(const MapInput& in, const std::string& file);
// The page itself.
std::string StoryMapHtml(const MapInput& in);

}  // namespace nz::desk
