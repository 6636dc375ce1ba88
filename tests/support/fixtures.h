// Test helpers shared by several modules' tests: building and reading words and
// redirections, and watching a child process.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

#include "here_doc.h"
#include "vandrilox.h"

namespace vxtest {

// Marks written with letters: U a space mark, S an apostrophe mark, D a double-quote mark;
// '$' and '&' stand for themselves. An empty notation means U for each of len characters.
std::string marks_from(const std::string &notation, size_t len = 0);
// The notation of a marker (the reverse of marks_from); "" for null.
std::string notation_of(const char *marker);

// A word for building lists in tests: its marker in the notation above.
struct Word {
    std::string text;
    std::string marker = {};
    char flags = 0;
};
t_worddesc *make_word(const Word &w);
t_wordlist *make_list(const std::vector<Word> &words);

// The texts of the list's words, in order.
std::vector<std::string> word_texts(const t_wordlist *list);

// A zero-filled redirection of that kind, owning target and a copy of as_written (may be null).
t_redirect *make_redirect(t_redir_type type, t_worddesc *target, const char *as_written);
// Appends r to the command's redirections.
void add_redirect(t_simple_cmd *cmd, t_redirect *r);

// A test's line record with the here-document reader attached for as long as this lives:
// the documents of its parses go to the record's list, whose entries and room go with it
// (files in /tmp stay for the test to read and remove), so that no record of a test ends with
// the reader still reaching it.
class reader_attached {
  public:
    explicit reader_attached(t_line *line) : line_(line) { here_doc_reader_attach(line_); }
    ~reader_attached() { here_doc_reader_detach(line_); }
    reader_attached(const reader_attached &) = delete;
    reader_attached &operator=(const reader_attached &) = delete;

  private:
    t_line *line_;
};

// The one-letter state of a process ('S' asleep, 'R' running, 'Z' zombie), 0 when unknown.
char process_state(pid_t pid);

// True once pid sleeps inside read(2) (or, where the kernel hides the system call, just
// sleeps: the process under test does nothing else that blocks).
bool blocked_in_read(pid_t pid);

} // namespace vxtest
