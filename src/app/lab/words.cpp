/*
 * Splits script lines at spaces and tabs and checks argument counts, throwing a CommandError that
 * carries the command's usage.
 */
#include "app/lab/words.h"

#include "app/common/vocabulary.h"

namespace ringside::app {

void ExpectCount(std::string_view command, std::span<const std::string> args, std::size_t min, std::size_t max,
                 std::string_view usage) {
  if (args.size() < min) throw CommandError(std::string(command) + ": missing argument (" + std::string(usage) + ")");
  // args[max] is the first surplus word, which exists whenever this test holds.
  if (args.size() > max)
    throw CommandError(std::string(command) + ": unexpected " + Quote(args[max]) + " (" + std::string(usage) + ")");
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Only a leading # starts a comment: `a#b` stays one word, and a blank line gives none.
    if (i >= line.size() || line[i] == '#') break;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    out.emplace_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace ringside::app
