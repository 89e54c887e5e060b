// userprep's work: the user list "User.dat" / "User.nx1" in the current
// directory, made from up to eight answers (letters A to H), and an empty
// message store for each user entered. The record is the messaging layer's
// (messaging/user_record.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"

namespace tools {

inline constexpr char kFirstLetter = 'A';
inline constexpr int kMaxUsers = 8;  // letters A to H

// The stored name for a typed answer: its first 16 characters, upper case
// (a..z only), filled with blanks to 16. Not trimmed: leading blanks stay.
std::string UserNameFromAnswer(const std::string& answer);

// The message directory of a user: the letter alone.
std::string MessageDirectoryOf(char letter);

// Gives the answer for one letter. Returning false means no more answers
// will come (end of a script, or the program is being ended): that letter
// and the later ones get no record.
class AnswerSource {
 public:
  virtual ~AnswerSource() = default;
  virtual bool Answer(char letter, int index, std::string* answer) = 0;
};

// The screen dialog: clears the screen, then for letter X on row
// y = 2, 4, ..., 16 writes "User X: ________________ (Max. 16 characters)"
// at column 5 and reads a line with the cursor at column 13.
class ConsoleDialog final : public AnswerSource {
 public:
  explicit ConsoleDialog(console::Console& console) : console_(console) {}
  void Start();  // clears the screen
  bool Answer(char letter, int index, std::string* answer) override;

 private:
  console::Console& console_;
};

// One line of standard input per letter; the end of input ends the answers.
class ScriptAnswers final : public AnswerSource {
 public:
  bool Answer(char letter, int index, std::string* answer) override;
};

// Where there is a terminal but it cannot show the screen dialog (a dumb
// terminal): each prompt as a plain line on standard output, the answer a
// line of standard input.
class PlainPromptAnswers final : public AnswerSource {
 public:
  bool Answer(char letter, int index, std::string* answer) override;
};

// The prompt of a letter: "User A: ________________ (Max. 16 characters)".
std::string UserPrompt(char letter);
inline constexpr int kPromptColumn = 5;
inline constexpr int kInputColumn = 13;
inline constexpr int PromptRow(int index) { return 2 + 2 * index; }  // index 0..7

struct UserListOutcome {
  std::vector<char> lettersEntered;    // in entry order
  std::vector<std::string> problems;   // message stores that could not be made
};

// Runs with the keyed-file engine started. `beforeFirstPrompt` runs after
// both files have been created (the dialog clears the screen there). When
// the answers end because the program is being ended (Ctrl-C), the files
// are still closed properly and the stores of the users entered so far are
// made before the end goes on.
UserListOutcome MakeUserList(AnswerSource& answers, const std::function<void()>& beforeFirstPrompt = {});

}  // namespace tools
