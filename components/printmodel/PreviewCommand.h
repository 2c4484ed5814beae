// The preview command: a program the host's settings name, started on a finished document
// and left running on its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qelprt {

// The words of a command line: blanks (spaces, tabs) separate words, double quotes group
// blanks into a word and are removed ("" is an empty word). No other character is special.
// Throws QelError QELPRT_E_OUTPUT for a quote that is not closed.
std::vector<std::string> SplitCommandWords(std::string_view command);

// Runs the command's program, found through PATH unless it holds a slash, with the command's
// other words and then file as arguments. No shell is involved. Returns once the program has
// been started; it runs detached (own session, stdin from /dev/null) and is never waited for,
// and leaves no zombie behind. A command of no words starts nothing. A program that cannot be
// started is QelError QELPRT_E_OUTPUT "cannot start the preview command <program>: <reason>".
void StartPreviewCommand(std::string_view command, const std::string& file);

// The preview of the first of `paths`, the files a model wrote for it. When the command cannot
// be started the files are removed and `paths` emptied before the error goes on: a preview
// nobody sees is no document of the report.
void PreviewOrTakeBack(std::string_view command, std::vector<std::string>& paths);

}  // namespace qelprt
