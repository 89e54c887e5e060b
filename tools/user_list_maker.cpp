#include "tools/user_list_maker.h"

#include <iostream>
#include <optional>

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "keyfiles/index_file.h"
#include "messaging/user_record.h"
#include "platform/program_end.h"
#include "platform/standard_input.h"
#include "tools/line_input.h"
#include "tools/message_store_setup.h"

namespace tools {

std::string UserNameFromAnswer(const std::string& answer) {
  using messaging::user_record::kNameCapacity;
  return console::PadRight(console::UpperCase(answer.substr(0, kNameCapacity)), kNameCapacity);
}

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

bool ScriptAnswers::Answer(char, int, std::string* answer) {
  return platform::ReadStandardInputLine(answer);
}

bool PlainPromptAnswers::Answer(char letter, int, std::string* answer) {
  std::cout << "User " << letter << ": " << std::flush;
  return platform::ReadStandardInputLine(answer);
}

UserListOutcome MakeUserList(AnswerSource& answers, const std::function<void()>& beforeFirstPrompt) {
  UserListOutcome outcome;
  keyfiles::DataFile users;
  keyfiles::IndexFile names;
  keyfiles::MakeFile(users, messaging::kUserDataName, messaging::user_record::kSize);  // result not tested: AddRec reports it
  keyfiles::MakeIndex(names, messaging::kUserIndexName, messaging::user_record::kKeyLength, 0);  // a refused create is fatal
  if (beforeFirstPrompt) beforeFirstPrompt();

  // Ctrl-C during a line read ends the program; the user list is closed
  // first so that the names entered so far are in consistent files.
  std::optional<platform::ProgramEnd> interrupted;
  for (int index = 0; index < kMaxUsers && !interrupted; ++index) {
    const char letter = static_cast<char>(kFirstLetter + index);
    std::string answer;
    try {
      if (!answers.Answer(letter, index, &answer)) break;
    } catch (const platform::ProgramEnd& end) {
      interrupted = end;
      break;
    }
    if (answer.empty()) continue;
    std::string name = UserNameFromAnswer(answer);
    const messaging::UserRecord record = messaging::BuildUserRecord(letter, name, MessageDirectoryOf(letter));
    keyfiles::DataRef ref = 0;
    keyfiles::AddRec(users, ref, record.data());
    keyfiles::AddKey(names, ref, name);  // a repeated name keeps its record but gets no key
    outcome.lettersEntered.push_back(letter);
  }
  keyfiles::CloseFile(users);
  keyfiles::CloseIndex(names);

  for (const char letter : outcome.lettersEntered) {
    std::string problem;
    if (EnsureMessageStore(MessageDirectoryOf(letter), &problem) == StoreSetup::kFailed)
      outcome.problems.push_back(problem);
  }
  if (interrupted) throw *interrupted;
  return outcome;
}

}  // namespace tools
