// userprep's work: the user list "User.dat" / "User.nx1" in the current
// directory, made from up to eight answers (letters A to H), and an empty
// message store for each user entered. The record is the messaging layer's
// (messaging/user_record.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/file_system.h"

namespace tools {

inline constexpr char kFirstLetter = 'A';
inline constexpr int kMaxUsers = 8;  // letters A to H

// The message directory of a user: the letter alone.
std::string MessageDirectoryOf(char letter);

// Gives the answer for one letter. Returning false means no more answers
// will come (end of a script, or the program is being ended): that letter
// and the later ones get no record.
class AnswerSource {
 public:
  virtual ~AnswerSource() = default;
  virtual bool Answer(char letter, int index, std::string* answer) = 0;
  // Why the answers ended early ("" when they did not): the list is then
  // not written.
  const std::string& Failure() const { return failure_; }

 protected:
  std::string failure_;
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
// Lines are UTF-8 and become code page 437; a line with a character the
// set lacks ends the answers with a failure.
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
  bool written = false;                // the new list is in place
  std::string failure;                 // why not (the old list is whole)
  std::vector<char> lettersEntered;    // in entry order
  std::vector<std::string> problems;   // message stores that could not be made
};

// Runs with the keyed-file engine started. The new list is made beside the
// old one (tools/user_list_writer.h) and replaces it once all answers are
// in and each entered user's store is made (MakeStores).
// `beforeFirstPrompt` runs after both new files have been created (the
// dialog clears the screen there). When the answers end because the
// program is being ended (Ctrl-C), the old list stays as it was and no
// store is made; when the new list cannot be put in place, the stores made
// for it stay (empty; a later run keeps them). `syncs`: the network's sync
// setting.
// Through `files` (the network's, a test's).
UserListOutcome MakeUserList(AnswerSource& answers, bool syncs, const std::function<void()>& beforeFirstPrompt = {},
                             platform::FileSystem& files = platform::FileSystem::Posix());

// An empty message store for each letter's user that has none; the
// problems of stores that could not be made.
void MakeStores(const std::vector<char>& letters, bool syncs, std::vector<std::string>* problems,
                platform::FileSystem& files = platform::FileSystem::Posix());

}  // namespace tools
