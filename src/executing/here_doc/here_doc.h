// Here-documents: the body is read at parse time, kept in memory (until a redirection needs a
// memory file) or written to a file in /tmp, and the documents of the current command line are
// owned by the line record's list until the line has run.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vandrilox.h"

// Reads the body of the document delimited by marker from infd into a memory document or a
// new file in /tmp, and returns a copy of the file's path, or the empty string for a memory
// document, which has none (the document itself stays on the list below, the last entry).
// A check of the line (app->line.mode) reads the body and drops it, a probe reads nothing;
// both make no file and give the empty name.
[[nodiscard]] char *here_doc(t_worddesc *marker, int infd, t_vandrilox *app);

// A document whose operator cannot be read (the line failed before it, or its record could
// not be made) still owns its body: the lines through the delimiter written as target are
// read from infd and dropped, so that none of them runs as a command. In here-document mode,
// so that an interrupt ends it. The line's mode decides (app->line): a probe of the line
// reads nothing; an interrupt while dropping is noted in the line record.
void here_doc_drop_body(const t_worddesc *target, int infd, t_vandrilox *app);

// Gives the line the reader above (here_doc, here_doc_drop_body, here_doc_files_bind_last),
// through which its parse reads the bodies, and makes the line's list (line->here_docs) the
// one the functions below keep the documents on. One line at a time: attaching another
// leaves the first one's documents where they are, unreached.
void here_doc_reader_attach(t_line *line);
// The line record is done with: what its list still holds goes (a file in /tmp stays where it
// is, as here_doc_files_release(keep) leaves it), its room is freed, and the line has no
// reader any more.
void here_doc_reader_detach(t_line *line);

// The list of the attached line's documents, one entry each, in the order they were read.
// Room is reserved before a file is created, so that keeping track of it can never fail once
// it exists.
[[nodiscard]] bool here_doc_files_reserve(void);
// A file in /tmp, its path now the list's.
void here_doc_files_adopt_tmp(char *path);
// A memory document, whose body waits in memory until a redirection needs its file.
void here_doc_files_adopt_memory(void);
// The body of the memory document adopted last, kept in memory until a redirection needs a
// file; false (nothing kept) when the copy cannot be made or the document has its file already.
[[nodiscard]] bool here_doc_files_keep_body(const char *data, size_t n);
// The memory file of the document adopted last, made now if it has none yet; -1 (errno set)
// when it cannot be made.
[[nodiscard]] int here_doc_files_file_of_last(void);
// The document adopted last failed: its file is removed, its path freed.
void here_doc_files_forget_last(void);
// The document adopted last is the one redir reads (nothing when it already has its reader).
void here_doc_files_bind_last(const t_redirect *redir);
// From here on the bodies go to memory files (the shell's choice: nothing to remove, even
// after SIGKILL); until then, and in the parse driver, to files in /tmp.
void here_doc_files_use_memory(bool on);
// Whether the next body may go to a memory file (a line holds a bounded number of them open;
// past that, its documents are files in /tmp).
[[nodiscard]] bool here_doc_files_memory_wanted(void);
// What here_doc_files_entry_of gives for a redirection with no document on the list (one only
// checked, or one already opened or taken).
inline constexpr size_t k_here_doc_no_entry = SIZE_MAX;
// The entry of the document redir reads.
[[nodiscard]] size_t here_doc_files_entry_of(const t_redirect *redir);
// Whether the entry is a memory document (not a file in /tmp, nor gone).
[[nodiscard]] bool here_doc_files_in_memory(size_t entry);
// The memory document's file, now the caller's, for reading only (its offset is at the end of
// the body), made from the body kept in memory when there is none yet; -1 (errno set) when it
// cannot be made. The entry is gone either way.
[[nodiscard]] int here_doc_files_take(size_t entry);
// A builtin's document, which nothing reads: a memory document is dropped, with no file made
// for it. False when the entry is no memory document (a file in /tmp).
bool here_doc_files_drop_memory(size_t entry);
// A redirection opened the entry's file in /tmp and removed its name: nothing is left to remove.
void here_doc_files_opened(size_t entry);
// What the end of a line does with the files no redirection opened: an interpreter removes
// them; a child, whose siblings may not have opened theirs yet, and the parse driver keep them.
enum class t_here_doc_files_end { remove, keep };
// The end of the line (or of a failed parse): empties the list.
void here_doc_files_release(t_here_doc_files_end end);
// Whether no file of the line is in /tmp (nothing would be left to remove at its end).
[[nodiscard]] bool here_doc_files_none_in_tmp(void);
// Removes every file still listed and nothing else (async-signal-safe).
void here_doc_files_unlink_all(void);
