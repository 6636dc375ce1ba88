// The steps of reading one here-document, shared by its units and its tests.
#pragma once
#include "here_doc.h"
#include "sig.h"

// The here-document signal mode while alive (an interrupt ends the body, a quit does
// nothing); the mode of reading lines again when it ends, on every way out. Where that mode
// is kept (`kept`: the line's bodies_in_line_mode), nothing is installed: a quit is only
// recorded there, and is dropped at the end.
class here_doc_signal_mode {
  public:
    explicit here_doc_signal_mode(bool kept) : switched_(!kept) {
        if (switched_)
            (void)set_here_doc_mode_sig_handling();
    }
    ~here_doc_signal_mode() {
        if (switched_)
            (void)set_interactive_mode_sig_handling();
        else if (g_signum == SIGQUIT)
            g_signum = 0;
    }
    here_doc_signal_mode(const here_doc_signal_mode &) = delete;
    here_doc_signal_mode &operator=(const here_doc_signal_mode &) = delete;

  private:
    bool switched_;
};

// From here on the module's documents go to this list (a line record's), and its fatal-signal
// handler removes the files listed there.
void here_doc_files_attach(t_here_docs *list);
// The list's entries go (a file in /tmp stays: whoever wanted it removed released the line)
// and so does its room; when it is the attached list, the module reaches no list until the
// next attach.
void here_doc_files_detach(t_here_docs *list);
int setup_here_doc(t_worddesc *marker, int infd, char **filename);
// Closes the descriptor a body was written through; none (-1) for a memory document.
int close_body(int fd);
[[nodiscard]] char *here_doc_random_filename(void);
// Whether line is the delimiter; a matching line is freed. Allocates nothing.
bool is_marker(char *line, t_worddesc *marker);
// Whether line is the delimiter written as target (quotes as the tokenizer marked them).
[[nodiscard]] bool line_is_delimiter(const char *line, const t_worddesc *target);
[[nodiscard]] char *strip_newline(const char *str);
// Null only when the line could not be expanded (the line is released then).
[[nodiscard]] char *expand_line(char *line, t_vandrilox *app);
// Null at end of input, after an interrupt, or with the code VX_EERRNO when the line
// could not be written in full (errno holds the cause).
char *output_line_and_next(int infd, int outfd, char *line);
// The body written to fd is gathered from here on (finalize writes what is left); with fd -1,
// the body of the memory document adopted last: it waits in the block, and gets its file only
// when it outgrows the block.
void here_doc_out_start(int fd);
// Closes the finished file; a copy of its path (the empty string for a memory document, whose
// filename is null), or null (after here_doc_failed) when closing reports a lost write or the
// copy cannot be made.
char *finalize(int outfd, char *filename);
// The document adopted last goes, filename (the list's own) with it.
int interupted(int outfd, char *filename);
// Reports why the file could not be made: errno, as the failure left it.
void failed_to_open_tmp_file(void);
// A body that could not be kept whole: reports `err`, closes outfd (when not negative),
// removes the file and drops the document adopted last from the list, sets
// VX_EHEREDOC_FAILED; null.
char *here_doc_failed(int outfd, int err);
// Reads and drops the rest of a failed body, through its delimiter line, so that none of
// its lines is later taken for a command; stops at end of input or on an interrupt.
void skip_rest_of_body(int infd, const t_worddesc *target);
