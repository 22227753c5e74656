#pragma once
// The parsers of a lab script line: its words, and the count of a command's arguments. The
// values themselves are read with the program's vocabulary (common/vocabulary.h).
//
//   const std::vector<std::string> words = Words("wait 2.5  # a comment");   // {"wait", "2.5"}
//   ExpectCount("wait", args, 1, 1, "wait <seconds>");                       // throws CommandError
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ringside::app {

// Splits a line into words; a word starting with '#' ends the line.
std::vector<std::string> Words(std::string_view line);

void ExpectCount(std::string_view command, std::span<const std::string> args, std::size_t min, std::size_t max,
                 std::string_view usage);

}  // namespace ringside::app
