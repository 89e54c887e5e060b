#include "tools/user_list.h"
#include "tools/user_list_maker.h"

#include <iostream>

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/index_file.h"
#include "stores/user_record.h"
#include "platform/program_end.h"
#include "platform/standard_input.h"
#include "tools/command_line.h"
#include "tools/line_input.h"
#include "tools/message_store_setup.h"
#include "tools/user_list_writer.h"

namespace tools {

std::string MessageDirectoryOf(char letter) { return std::string(1, letter); }

std::string UserPrompt(char letter) {
  return std::string("User ") + letter + ": ________________ (Max. 16 characters)";
}

void ConsoleDialog::Start() { console_.ClrScr(); }

bool ConsoleDialog::Answer(char letter, int index, std::string* answer) {
  const int row = PromptRow(index);
  console_.WriteAt(kPromptColumn, row, UserPrompt(letter));
  console_.GotoXY(kInputColumn, row);
  *answer = ReadConsoleLine(console_);
  return true;
}

namespace {

// A line of standard input as code page 437; false at the end of input or
// (with `failure`) for a line the set cannot hold.
bool ReadAnswerLine(char letter, std::string* answer, std::string* failure) {
  std::string line;
  const platform::InputLine got = platform::ReadStandardInputLine(&line);
  if (got == platform::InputLine::kTooLong) {
    *failure = std::string("the line for user ") + letter + " is longer than " +
               std::to_string(platform::kMaxInputLineBytes) + " bytes; a name has at most 16 characters";
    return false;
  }
  if (got == platform::InputLine::kEnd) return false;
  return StoredTextFromUtf8(line, std::string("the name for user ") + letter, answer, failure);
}

}  // namespace

bool ScriptAnswers::Answer(char letter, int, std::string* answer) {
  return ReadAnswerLine(letter, answer, &failure_);
}

bool PlainPromptAnswers::Answer(char letter, int, std::string* answer) {
  std::cout << "User " << letter << ": " << std::flush;
  return ReadAnswerLine(letter, answer, &failure_);
}

UserListOutcome MakeUserList(AnswerSource& answers, bool syncs, const std::function<void()>& beforeFirstPrompt,
                             platform::FileSystem& files) {
  UserListOutcome outcome;
  // The new list is made beside the old one before the first prompt, so
  // that a directory where it cannot be made is known at once; it replaces
  // the old list only once every answer is in.
  UserListWriter writer(syncs, LastSync::kMade, files);
  if (!writer.Begin(&outcome.failure)) return outcome;
  if (beforeFirstPrompt) beforeFirstPrompt();

  // Ctrl-C during a line read ends the program and leaves the old list as
  // it was: the writer removes the new files.
  for (int index = 0; index < kMaxUsers; ++index) {
    const char letter = static_cast<char>(kFirstLetter + index);
    std::string answer;
    if (!answers.Answer(letter, index, &answer)) break;
    if (answer.empty()) continue;
    const std::string name = UserNameFromAnswer(answer);
    writer.Add(stores::BuildUserRecord(letter, name, MessageDirectoryOf(letter)));
    outcome.lettersEntered.push_back(letter);
  }
  if (!answers.Failure().empty()) {
    outcome.failure = answers.Failure() + "; the user list is unchanged";
    return outcome;
  }
  // Each store before the list that names it is renamed in (the list's
  // sync of this directory makes the stores' names durable too): a power
  // cut after the list never leaves a user without a store. A list that
  // cannot take the old one's place is known before (no store is made for
  // it then). A store that cannot be made is told; the list is still
  // written. A run cut short here left empty stores that the next run
  // finds there and keeps.
  if (!writer.Prepare(&outcome.failure)) return outcome;
  MakeStores(outcome.lettersEntered, syncs, &outcome.problems, files);
  if (!writer.Commit(&outcome.failure)) return outcome;
  outcome.written = true;
  return outcome;
}

void MakeStores(const std::vector<char>& letters, bool syncs, std::vector<std::string>* problems,
                platform::FileSystem& files) {
  for (const char letter : letters) {
    std::string problem;
    if (EnsureMessageStore(MessageDirectoryOf(letter), syncs, &problem, files) == StoreSetup::kFailed)
      problems->push_back(problem);
  }
}

}  // namespace tools
